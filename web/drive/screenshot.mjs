// screenshot.mjs - frames of the show from the page's fixed-step mode, as PNG files.
//
//   node web/drive/screenshot.mjs SITE_DIR WxH FPS SECONDS=OUT.png [SECONDS=OUT.png ...]
//
// One run of the page draws from music time 0 and keeps every asked frame, so several frames cost
// one pass over the show. Exit status 1, with the page's own words, when a frame cannot be had.
import {writeFileSync} from "node:fs";
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForState} from "./browser.mjs";
import {encodePng, rgbFromWebGl} from "./png.mjs";

// launch: the browser to use (browser.mjs's launchBrowser, Chromium, unless told).
export async function takeScreenshots(siteDir, size, fps, shots, timeoutMs = 1800000, launch = launchBrowser) {
  const {url, server} = await startServer(siteDir);
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    const seconds = shots.map((shot) => shot.seconds).join(",");
    await page.goto(`${url}?screenshot=${seconds}&size=${size}&fps=${fps}`);
    await waitForState(page, ["screenshot-done"], timeoutMs);
    const frames = await page.evaluate(() => window.quillox.frames);
    for (const shot of shots) {
      const frame = frames.find((f) => f.seconds === shot.seconds);
      const rgba = new Uint8Array(Buffer.from(frame.rgbaBase64, "base64"));
      writeFileSync(shot.path, encodePng(frame.width, frame.height, rgbFromWebGl(frame.width, frame.height, rgba)));
    }
  } finally {
    await browser.close();
    server.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [siteDir, size, fps, ...pairs] = process.argv.slice(2);
  if (!siteDir || !size || !fps || pairs.length === 0) {
    console.error("usage: node screenshot.mjs SITE_DIR WxH FPS SECONDS=OUT.png ...");
    process.exit(2);
  }
  const shots = pairs.map((pair) => {
    const [seconds, path] = pair.split("=");
    return {seconds: Number(seconds), path};
  });
  try {
    await takeScreenshots(siteDir, size, fps, shots);
  } catch (error) {
    console.error(`quillox: web screenshot failed: ${error.message}`);
    process.exit(1);
  }
}
