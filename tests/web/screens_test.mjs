// The page's full-screen show keeps its 4:3 on any window: node screens_test.mjs CASE SITE_DIR
//   wide       a 16:9 window (1920x1080): pillarboxed, black left and right
//   ultrawide  a 21:9 window (2560x1080): the same, wider bars
//   portrait   a phone held upright: letterboxed, and (the browser here will not turn the page)
//              a line asks the visitor to turn the phone
//   landscape  the phone turned: pillarboxed, no such line
// Judged from the browser's screenshot: everything outside the canvas exactly black, the bounding
// box of what is not black the canvas, and the canvas the largest centred 4:3 area of the window.
import assert from "node:assert/strict";
import {writeFileSync} from "node:fs";
import {join, resolve} from "node:path";
import {decodePng} from "../../web/drive/png.mjs";
import {startServer} from "../../web/drive/serve.mjs";
import {devices, launchBrowser, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";

const [testCase, siteArgument] = process.argv.slice(2);
const cases = {
  wide: {viewport: {width: 1920, height: 1080}, deviceScaleFactor: 1},
  ultrawide: {viewport: {width: 2560, height: 1080}, deviceScaleFactor: 1},
  portrait: devices["Pixel 5"],
  landscape: devices["Pixel 5 landscape"],
};
if (!cases[testCase] || !siteArgument) {
  console.error(`usage: node screens_test.mjs ${Object.keys(cases).join("|")} SITE_DIR`);
  process.exit(2);
}
const phone = testCase === "portrait" || testCase === "landscape";

const {url, server} = await startServer(resolve(siteArgument));
const browser = await launchBrowser(cases[testCase]);
try {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(url);
  await waitForReadyDialog(page);
  assert.ok(await page.locator("#fullscreen").isChecked(), "Fullscreen is ticked by default");
  if (phone) await page.tap("#ninja");
  else await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === "stage", null,
    {timeout: 10000});
  await page.waitForFunction(() => window.quillox.framesDrawn() > 10, null, {timeout: 60000});

  const seen = await page.evaluate(() => {
    const box = document.getElementById("quillox-canvas").getBoundingClientRect();
    return {window: [window.innerWidth, window.innerHeight], canvas: [box.left, box.top, box.width, box.height],
            ratio: window.devicePixelRatio, turnHint: getComputedStyle(document.getElementById("stage-turn")).display};
  });
  const [windowWidth, windowHeight] = seen.window;
  const [left, top, width, height] = seen.canvas;
  // The largest 4:3 area that fits, centred: a CSS pixel of slack for the browser's rounding.
  const fitWidth = Math.min(windowWidth, windowHeight * 4 / 3);
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1, `${what}: ${a}, expected ${b} (${JSON.stringify(seen)})`);
  near(width, fitWidth, "canvas width");
  near(height, fitWidth * 3 / 4, "canvas height");
  near(left, (windowWidth - fitWidth) / 2, "canvas left");
  near(top, (windowHeight - fitWidth * 3 / 4) / 2, "canvas top");

  // The picture as the visitor sees it. The hint (in the bar above a letterboxed picture) is left
  // out of the bars' count.
  await page.evaluate(() => { document.getElementById("stage-close").style.visibility = "hidden"; });
  const hintBox = await page.evaluate(() => {
    const hint = document.getElementById("stage-turn");
    if (getComputedStyle(hint).display === "none") return null;
    const box = hint.getBoundingClientRect();
    return [box.left, box.top, box.right, box.bottom];
  });
  const shotBytes = await page.screenshot();
  // QUILLOX_SCREENS_KEEP=DIR keeps the screenshot, for a reader to look at.
  if (process.env.QUILLOX_SCREENS_KEEP) writeFileSync(join(process.env.QUILLOX_SCREENS_KEEP, `web-${testCase}.png`), shotBytes);
  const shot = decodePng(shotBytes);
  const scale = shot.width / windowWidth;
  let lit = 0, minX = shot.width, minY = shot.height, maxX = -1, maxY = -1;
  const inHint = (x, y) => hintBox && x >= hintBox[0] * scale - 2 && x <= hintBox[2] * scale + 2 &&
    y >= hintBox[1] * scale - 2 && y <= hintBox[3] * scale + 2;
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < shot.width; ++x) {
      const at = (y * shot.width + x) * 3;
      if (shot.rgb[at] === 0 && shot.rgb[at + 1] === 0 && shot.rgb[at + 2] === 0) continue;
      if (inHint(x, y)) continue;
      minX = Math.min(minX, x), maxX = Math.max(maxX, x), minY = Math.min(minY, y), maxY = Math.max(maxY, y);
      const inside = x >= left * scale - 1 && x < (left + width) * scale + 1 && y >= top * scale - 1 &&
        y < (top + height) * scale + 1;
      if (!inside) ++lit;
    }
  }
  const extent = [minX, minY, maxX + 1 - minX, maxY + 1 - minY].map((v) => v / scale);
  console.log(`${testCase}: window ${windowWidth}x${windowHeight}, canvas ${width}x${height}+${left}+${top}, ` +
    `picture seen ${extent.map((v) => v.toFixed(1)).join(",")}, lit bar pixels ${lit}, turn hint ${seen.turnHint}`);
  assert.equal(lit, 0, "the bars are black");
  const close = (a, b, what) => assert.ok(Math.abs(a - b) <= 2, `${what}: picture ${a}, canvas ${b}`);
  close(extent[0], left, "picture left");
  close(extent[1], top, "picture top");
  close(extent[2], width, "picture width");
  close(extent[3], height, "picture height");
  // The browser here cannot turn the page, so an upright phone is asked to turn instead.
  assert.equal(seen.turnHint, testCase === "portrait" ? "block" : "none", "the line asking to turn the phone");

  await page.evaluate(() => document.exitFullscreen());
  await waitForState(page, ["dialog"], 10000);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("stage-turn")).display), "none",
    "the line goes with the show");
  assert.deepEqual(errors, [], "the page threw");
  console.log(`ok: ${testCase}`);
} finally {
  await browser.close();
  server.close();
}
