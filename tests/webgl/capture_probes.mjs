// Serves the probe page on 127.0.0.1, opens it in Debian's headless Chromium (WebGL 2 through
// SwiftShader) and writes each probe's read-back pixels to OUT_DIR/<name>.rgb.
// Usage: node capture_probes.mjs SITE_DIR OUT_DIR
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [siteDir, outDir] = process.argv.slice(2);
if (!siteDir || !outDir) {
  console.error('usage: node capture_probes.mjs SITE_DIR OUT_DIR');
  process.exit(2);
}
const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(join(repoRoot, 'web', 'package.json'));
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  console.error('playwright-core is missing: run "npm ci" in web/ (scripts/install-deps.sh does)');
  process.exit(1);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
  const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/^\/+/, '') || 'probes.html';
  if (name === 'favicon.ico') {
    response.writeHead(204).end();
    return;
  }
  if (name.includes('..') || name.includes('/')) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = readFileSync(join(siteDir, name));
    response.writeHead(200, { 'Content-Type': types[extname(name)] || 'application/octet-stream' }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
const address = `http://127.0.0.1:${server.address().port}/probes.html`;

const profile = mkdtempSync(join(tmpdir(), 'quillox-probes-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless=new', '--no-sandbox', '--enable-unsafe-swiftshader', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let failed = false;
try {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (!message.text().includes('GPU stall due to ReadPixels')) console.error(`page: ${message.text()}`);
  });
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(address);
  await page.waitForFunction(() => window.probesDone === true, null, { timeout: 90000 });
  const { error, frames } = await page.evaluate(() => ({ error: window.probesError, frames: window.probeFrames || {} }));
  if (error) {
    console.error(`probe page: ${error}`);
    failed = true;
  }
  mkdirSync(outDir, { recursive: true });
  for (const [name, data] of Object.entries(frames)) writeFileSync(join(outDir, `${name}.rgb`), Buffer.from(data, 'base64'));
  console.log(`captured ${Object.keys(frames).length} probes from ${address}`);
} catch (error) {
  console.error(`probe capture failed: ${error.message}`);
  failed = true;
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
