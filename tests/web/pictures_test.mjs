// pictures_test.mjs - every picture the page downloads as WebP decodes, in Chromium, to exactly the
// BMP it was made from.
//
//   node pictures_test.mjs SITE_DIR NATIVE_RESOURCES_DIR
//
// The page's own code (pictures.js) decodes each WebP the manifest lists and rebuilds the BMP; the
// rebuilt bytes must be the native build's BMP, header and every pixel. A picture that differs is
// named with its first differing pixel.
//
// Then the page itself, given a WebP that decodes to other pixels (another picture's, published
// with its own size and digest, as a wrong build would): it fetches the BMP instead, says nothing
// on the page, and NINJA! comes as usual.
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {join} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForReadyDialog} from "../../web/drive/browser.mjs";
import {openPictureCheck, rebuiltPicture} from "../../web/drive/picture_check.mjs";

const [siteDir, resourcesDir] = process.argv.slice(2);
if (!siteDir || !resourcesDir) {
  console.error("usage: node pictures_test.mjs SITE_DIR NATIVE_RESOURCES_DIR");
  process.exit(2);
}
const manifest = JSON.parse(readFileSync(join(siteDir, "manifest.json"), "utf8"));
const webps = manifest.files.filter((entry) => entry.kind === "bitmap" && entry.bmp);
assert.ok(webps.length >= 18, `the pictures go out as WebP (${webps.length} do)`);

function pixelAt(bmp, index) {
  const offset = bmp.readUInt32LE(10);
  const width = bmp.readInt32LE(18);
  const stride = (width * 3 + 3) & ~3;
  const at = index - offset;
  return {x: Math.floor((at % stride) / 3), rowFromBottom: Math.floor(at / stride)};
}

const {url, server} = await startServer(siteDir);
const browser = await launchBrowser();
const problems = [];
try {
  const page = await browser.context.newPage();
  await openPictureCheck(page, url);
  for (const entry of webps) {
    const rebuilt = await rebuiltPicture(page, entry);
    const bmp = readFileSync(join(resourcesDir, `${entry.id}.bmp`));
    if (rebuilt.error) {
      problems.push(`${entry.url}: ${rebuilt.error}`);
      continue;
    }
    const bytes = rebuilt.bytes;
    if (bytes.equals(bmp)) {
      console.log(`${entry.url}: ${entry.size} bytes, the BMP's ${bmp.length} exactly`);
      continue;
    }
    let first = 0;
    while (first < Math.min(bytes.length, bmp.length) && bytes[first] === bmp[first]) first++;
    const where = first < 54 ? `header byte ${first}` : (({x, rowFromBottom}) => `pixel x ${x}, row ${rowFromBottom} from the bottom`)(pixelAt(bmp, first));
    problems.push(`${entry.url}: differs from ${entry.id}.bmp first at ${where} (${bytes.length} bytes against ${bmp.length})`);
  }

  // The wrong WebP: 214's entry points at 131's bytes (a valid download of other pixels).
  const wrong = webps.find((e) => e.id === 214);
  const other = webps.find((e) => e.id === 131);
  const visitor = await browser.context.newPage();
  const fetched = [];
  visitor.on("request", (request) => fetched.push(new URL(request.url()).pathname));
  await visitor.route("**/manifest.json", (route) => route.fulfill({contentType: "application/json", body: JSON.stringify({
    files: manifest.files.map((e) => (e === wrong ? {...e, url: other.url, size: other.size, sha256: other.sha256} : e)),
  })}));
  await visitor.goto(url);
  await waitForReadyDialog(visitor, 300000);
  const said = await visitor.evaluate(() => ({messages: window.quillox.messages, problems: window.quillox.loading.problems}));
  if (!fetched.includes(`/${wrong.bmp.url}`)) problems.push(`a wrong WebP: the page did not fetch ${wrong.bmp.url}`);
  if (said.messages.length || said.problems.length) problems.push(`a wrong WebP: the page said ${JSON.stringify(said)}`);
  if (!problems.length) console.log(`a WebP decoding to other pixels: the page fetched ${wrong.bmp.url} instead`);
} finally {
  await browser.close();
  server.close();
}
for (const problem of problems) console.error(problem);
if (problems.length) process.exit(1);
console.log(`all ${webps.length} pictures decode to their BMP, pixel for pixel`);
