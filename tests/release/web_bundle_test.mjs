// web_bundle_test.mjs - the released web site, served as HOSTING.txt tells a host to, plays.
//
//   node web_bundle_test.mjs BUNDLE_DIR QUILLOX_PROGRAM OUT_DIR
//
// BUNDLE_DIR is the unzipped quillox-VERSION-web/ folder. Its site/ is served by a plain static
// server that knows nothing of Quillox: the Content-Type of each extension is read from the
// table in HOSTING.txt, every answer carries the strict Content-Security-Policy it offers, and a
// request is answered from FILE.br or FILE.gz when the browser
// accepts that encoding, as nginx's brotli_static and gzip_static do. Headless Chromium then
// runs the page's fixed-step mode to one frame, compared with the desktop program's frame.
//
// What would fail: a file missing from the bundle or a precompressed copy that does not decode to
// its original (the page stops with its own message), a wrong or missing type for the WebAssembly
// module, the compressed copies never used (checked), the program downloaded twice (checked), a
// wrong frame.
//
// Tolerance: that of tests/web/frames_test.mjs, for the same reasons (two rasterisers): at most
// 0.5 % of the pixels may differ by more than 8 in a channel, and the mean by at most 0.75.
import {createServer} from "node:http";
import {execFileSync} from "node:child_process";
import {existsSync, mkdirSync, readFileSync, statSync, writeFileSync} from "node:fs";
import {dirname, extname, join, normalize, resolve, sep} from "node:path";
import {launchBrowser, waitForState} from "../../web/drive/browser.mjs";
import {encodePng, rgbFromWebGl} from "../../web/drive/png.mjs";
import {comparePngFiles} from "../../web/drive/compare.mjs";

const seconds = 70;
const size = "320x240";
const fps = "10";

const [bundleDir, programArgument, outDir] = process.argv.slice(2);
if (!bundleDir || !programArgument || !outDir) {
  console.error("usage: node web_bundle_test.mjs BUNDLE_DIR QUILLOX_PROGRAM OUT_DIR");
  process.exit(2);
}
mkdirSync(outDir, {recursive: true});
const program = resolve(programArgument);

// "  .wasm  application/wasm    (note)" -> {".wasm": "application/wasm"}
function typesFromHostingText(path) {
  const types = {};
  for (const line of readFileSync(path, "utf8").split("\n")) {
    const match = /^ {2}(\.[a-z0-9]+) +(\S+(?:; charset=\S+)?)/.exec(line);
    if (match) types[match[1]] = match[2];
  }
  return types;
}

const types = typesFromHostingText(join(bundleDir, "HOSTING.txt"));
if (types[".wasm"] !== "application/wasm") throw new Error(`HOSTING.txt gives .wasm as ${types[".wasm"]}`);
// The strict policy HOSTING.txt offers, sent with every file as such a host would.
const policy = (readFileSync(join(bundleDir, "HOSTING.txt"), "utf8").match(/^\s*Content-Security-Policy: (.+)$/m) || [])[1];
if (!policy) throw new Error("HOSTING.txt gives no Content-Security-Policy line");
const root = resolve(bundleDir, "site");
const served = [];   // {path, encoding}
const untyped = new Set();

const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
  const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
  if ((file !== root && !file.startsWith(root + sep)) || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404, {"Content-Type": "text/plain"});
    response.end("not found\n");
    return;
  }
  const type = types[extname(file)];
  if (!type) untyped.add(path);
  const accepted = request.headers["accept-encoding"] || "";
  let body = file;
  let encoding = null;
  for (const [suffix, name] of [[".br", "br"], [".gz", "gzip"]]) {
    if (new RegExp(`\\b${name}\\b`).test(accepted) && existsSync(file + suffix)) {
      body = file + suffix;
      encoding = name;
      break;
    }
  }
  // The validator a static server sends unasked (nginx: the served file's time and size), which the
  // page's second request for quillox.js, the one that runs it, is answered by.
  const about = statSync(body);
  const tag = `"${Math.floor(about.mtimeMs / 1000).toString(16)}-${about.size.toString(16)}"`;
  const headers = {"Content-Type": type || "application/octet-stream", "Cache-Control": "no-cache", "Vary": "Accept-Encoding",
    "ETag": tag, "Content-Security-Policy": policy};
  if (request.headers["if-none-match"] === tag) {
    response.writeHead(304, headers);
    response.end();
    served.push({path, encoding, status: 304});
    return;
  }
  if (encoding) headers["Content-Encoding"] = encoding;
  const bytes = readFileSync(body);
  headers["Content-Length"] = bytes.length;
  response.writeHead(200, headers);
  response.end(bytes);
  served.push({path, encoding, status: 200});
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${server.address().port}/`;

const webPath = join(outDir, `web-${seconds}.png`);
const desktopPath = join(outDir, `desktop-${seconds}.png`);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(`${url}?screenshot=${seconds}&size=${size}&fps=${fps}`);
  await waitForState(page, ["screenshot-done"], 900000);
  const frame = (await page.evaluate(() => window.quillox.frames))[0];
  const rgba = new Uint8Array(Buffer.from(frame.rgbaBase64, "base64"));
  writeFileSync(webPath, encodePng(frame.width, frame.height, rgbFromWebGl(frame.width, frame.height, rgba)));
} finally {
  await browser.close();
  server.close();
}

let failures = 0;
const fail = (message) => { console.error(`FAIL: ${message}`); failures++; };
for (const want of ["/quillox.wasm", "/quillox.js"]) {
  const hit = served.find((entry) => entry.path === want);
  if (!hit) fail(`the page never fetched ${want}`);
  else if (hit.encoding !== "br") fail(`${want} was not served from its .br copy`);
}
// Fetched and checked, then run from its address with the manifest's digest: once sent, once revalidated.
const programAnswers = served.filter((entry) => entry.path === "/quillox.js").map((entry) => entry.status);
if (programAnswers.join() !== "200,304") fail(`quillox.js was answered ${programAnswers.join(", ")}, not sent once and then revalidated`);
if (untyped.size > 0) fail(`HOSTING.txt gives no type for ${[...untyped].join(", ")}`);

// The build tree's program reads datas/ from its own folder.
execFileSync(program, ["--screenshot", String(seconds), desktopPath, "--size", size, "--fps", fps],
  {stdio: "inherit", cwd: dirname(program)});
const figures = comparePngFiles(webPath, desktopPath, 8);
const compressed = served.filter((entry) => entry.encoding).length;
console.log(`web bundle: ${served.length} files served (${compressed} from .br/.gz copies); frame at ${seconds} s, ${size}: ` +
  `${(100 * figures.beyondShare).toFixed(3)} % of pixels beyond 8, mean difference ${figures.meanChannelDifference.toFixed(3)}`);
if (figures.beyondShare > 0.005 || figures.meanChannelDifference > 0.75)
  fail(`the served page's frame differs from the desktop program's beyond the tolerance (${webPath}, ${desktopPath})`);
process.exit(failures > 0 ? 1 : 0);
