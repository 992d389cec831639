// gentle_test.mjs - the gentle show on the page: the warning and the switch in the dialog, ticked
// from the start where the browser asks for reduced motion or the link says &gentle, and the
// fixed-step mode's &gentle drawing the desktop's gentle frames.
//
//   node gentle_test.mjs SITE_DIR QUILLOX_PROGRAM OUT_DIR
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdirSync, writeFileSync} from "node:fs";
import {join} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";
import {comparePngFiles} from "../../web/drive/compare.mjs";
import {encodePng, rgbFromWebGl} from "../../web/drive/png.mjs";

const [siteDir, program, outDir] = process.argv.slice(2);
if (!siteDir || !program || !outDir) {
  console.error("usage: node gentle_test.mjs SITE_DIR QUILLOX_PROGRAM OUT_DIR");
  process.exit(2);
}
mkdirSync(outDir, {recursive: true});
// frames_test.mjs's tolerance between the two rasterisers, and why.
const channelTolerance = 8, largestBeyondShare = 0.005, largestMeanDifference = 0.75;

async function onPage(query, options, run) {
  const {url, server} = await startServer(siteDir);
  const browser = await launchBrowser(options);
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(url + query);
    await run(page);
    assert.deepEqual(errors, [], "the page threw");
  } finally {
    await browser.close();
    server.close();
  }
}

async function switchState(page) {
  await waitForReadyDialog(page);
  assert.ok(await page.locator("#gentle").isVisible(), "the switch is shown");
  assert.ok(await page.getByText("Gentle show (less flashing)").isVisible());
  const warning = (await page.locator("#flash-text").textContent()).replace(/\s+/g, " ");
  assert.match(warning, /the show has flashing lights/);
  assert.ok(await page.locator("#flash-text").isVisible(), "the warning is shown");
  return page.locator("#gentle").isChecked();
}

try {
  await onPage("", {}, async (page) => {
    assert.equal(await switchState(page), false, "the show itself unless asked");
    // The switch is the visitor's to tick, and the show starts with it.
    await page.check("#gentle");
    await page.uncheck("#fullscreen");
    await page.click("#ninja");
    await waitForState(page, ["show"], 10000);
    await page.waitForFunction(() => window.quillox.framesDrawn() > 0, null, {timeout: 60000});
  });
  await onPage("", {reducedMotion: "reduce"}, async (page) => {
    assert.equal(await switchState(page), true, "ticked where the browser asks for reduced motion");
  });
  await onPage("?gentle", {}, async (page) => {
    assert.equal(await switchState(page), true, "ticked by the link's &gentle");
  });

  // The tunnel's frame, gentle on the page and on the desktop, and the show's own on the desktop.
  const size = "160x120", fps = "10", seconds = 130;
  const web = join(outDir, "web-gentle.png"), desktop = join(outDir, "desktop-gentle.png"), show = join(outDir, "desktop-show.png");
  await onPage(`?screenshot=${seconds}&size=${size}&fps=${fps}&gentle`, {}, async (page) => {
    await waitForState(page, ["screenshot-done"], 1800000);
    const [frame] = await page.evaluate(() => window.quillox.frames);
    const rgba = new Uint8Array(Buffer.from(frame.rgbaBase64, "base64"));
    writeFileSync(web, encodePng(frame.width, frame.height, rgbFromWebGl(frame.width, frame.height, rgba)));
  });
  execFileSync(program, ["--screenshot", String(seconds), desktop, "--size", size, "--fps", fps, "--gentle"], {stdio: "inherit"});
  execFileSync(program, ["--screenshot", String(seconds), show, "--size", size, "--fps", fps], {stdio: "inherit"});
  const within = (f) => f.beyondShare <= largestBeyondShare && f.meanChannelDifference <= largestMeanDifference;
  const same = comparePngFiles(web, desktop, channelTolerance);
  const other = comparePngFiles(web, show, channelTolerance);
  console.log(`gentle ${seconds} s: against the desktop's gentle frame mean ${same.meanChannelDifference.toFixed(3)}, ` +
    `against the show's own mean ${other.meanChannelDifference.toFixed(3)}`);
  assert.ok(within(same), "the page's gentle frame is the desktop's");
  assert.ok(!within(other), "the page's gentle frame is not the show's own");
  console.log("gentle: passed");
} catch (error) {
  console.error(`gentle: FAILED: ${error.stack || error.message}`);
  process.exit(1);
}
