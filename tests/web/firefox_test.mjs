// firefox_test.mjs - the page in a second engine: Debian's Firefox (firefox-esr, through
// playwright-core's WebDriver BiDi channel), on the display the tests run under.
//
//   node firefox_test.mjs SITE_DIR QUILLOX_PROGRAM NATIVE_RESOURCES_DIR OUT_DIR
//
// - every WebP picture decodes, in Firefox too, to exactly the BMP it was made from (pictures.js
//   rebuilds the BMP; a picture that differs would be fetched as BMP, slower but right, and is
//   named here);
// - one frame of each scene, from the page's fixed-step mode, matches the desktop program's at the
//   same size and rate, with the frame tests' tolerance (frames_test.mjs says why there is one).
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdirSync, readFileSync} from "node:fs";
import {join} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {launchFirefox} from "../../web/drive/browser.mjs";
import {compareFrames} from "../../web/drive/compare.mjs";
import {openPictureCheck, rebuiltPicture} from "../../web/drive/picture_check.mjs";
import {decodePng} from "../../web/drive/png.mjs";
import {takeScreenshots} from "../../web/drive/screenshot.mjs";

const [siteDir, program, resourcesDir, outDir] = process.argv.slice(2);
if (!siteDir || !program || !resourcesDir || !outDir) {
  console.error("usage: node firefox_test.mjs SITE_DIR QUILLOX_PROGRAM NATIVE_RESOURCES_DIR OUT_DIR");
  process.exit(2);
}
mkdirSync(outDir, {recursive: true});
const manifest = JSON.parse(readFileSync(join(siteDir, "manifest.json"), "utf8"));
const problems = [];

// ---- the pictures ----------------------------------------------------------------------------------

const {url, server} = await startServer(siteDir);
const browser = await launchFirefox();
try {
  const page = await browser.context.newPage();
  await openPictureCheck(page, url);
  for (const entry of manifest.files.filter((e) => e.kind === "bitmap" && e.bmp)) {
    const rebuilt = await rebuiltPicture(page, entry);
    const bmp = readFileSync(join(resourcesDir, `${entry.id}.bmp`));
    if (rebuilt.error) problems.push(`${entry.url}: ${rebuilt.error}`);
    else if (!rebuilt.bytes.equals(bmp)) problems.push(`${entry.url}: not ${entry.id}.bmp's pixels`);
    else console.log(`${entry.url}: decodes to ${entry.id}.bmp exactly`);
  }
} finally {
  await browser.close();
  server.close();
}

// ---- one frame of each scene ---------------------------------------------------------------------

const size = "640x480";
const fps = "10";
const shots = [12, 30, 48, 90, 140].map((seconds) => ({
  seconds, path: join(outDir, `firefox-${seconds}.png`), desktop: join(outDir, `desktop-${seconds}.png`),
}));
await takeScreenshots(siteDir, size, fps, shots, 1800000, launchFirefox);
for (const shot of shots) {
  execFileSync(program, ["--screenshot", String(shot.seconds), shot.desktop, "--size", size, "--fps", fps], {stdio: "inherit"});
  const figures = compareFrames(decodePng(readFileSync(shot.path)), decodePng(readFileSync(shot.desktop)), 8);
  console.log(`frame at ${shot.seconds} s: ${JSON.stringify(figures)}`);
  if (!(figures.beyondShare <= 0.005 && figures.meanChannelDifference <= 0.75))
    problems.push(`the frame at ${shot.seconds} s differs from the desktop's (${JSON.stringify(figures)}; frames in ${outDir})`);
}

assert.deepEqual(problems, [], "the page in Firefox");
console.log("firefox: passed");
