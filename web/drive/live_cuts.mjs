// live_cuts.mjs - how smoothly the live show crosses its scene cuts in Chromium: the gaps between
// the frames the show draws around 27.45, 41.16 and 123.45 s of music, in the page's own
// animation-frame times, against the show's usual frame interval.
//
//   node web/drive/live_cuts.mjs SITE_DIR [--headed] [--size WxH]
//
// Plays the whole show (about two minutes) as a visitor does (NINJA!, not full screen) and prints
// JSON: {interval (the median gap between drawn frames, ms), cuts: [{at, before (the gap that ends
// with the new scene's first frame, ms), worst (the longest gap within half a second either side),
// ratio (worst / interval)}], elsewhere: the median over eight times without a cut of the same
// worst gap, which says what a busy machine does to any second of the show}. --headed runs Chromium in a window (under Xvfb: xvfb-run -a).
import {resolve} from "node:path";
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "./browser.mjs";

export const cutTimes = [27.45, 41.16, 123.45];

// In the page: every drawn frame's animation-frame time and music time until `untilSeconds` of music.
export async function recordFrames(page, untilSeconds) {
  return page.evaluate(async (until) => {
    const frames = [];
    let drawn = window.quillox.framesDrawn();
    for (;;) {
      const stamp = await new Promise(requestAnimationFrame);
      const now = window.quillox.framesDrawn();
      if (now !== drawn) frames.push([stamp, window.quillox.musicTime()]);
      drawn = now;
      if (window.quillox.musicTime() >= until || window.quillox.state !== "show") return frames;
    }
  }, untilSeconds);
}

export function cutGaps(frames) {
  const gaps = [];
  for (let i = 1; i < frames.length; i++) gaps.push(frames[i][0] - frames[i - 1][0]);
  const sorted = gaps.slice().sort((a, b) => a - b);
  const interval = sorted[Math.floor(sorted.length / 2)];
  const cuts = cutTimes.map((at) => {
    const first = frames.findIndex(([, music]) => music >= at);
    if (first < 1) return {at, missing: true};
    let worst = 0;
    for (let i = 1; i < frames.length; i++) {
      if (Math.abs(frames[i][1] - at) <= 0.5) worst = Math.max(worst, gaps[i - 1]);
    }
    const before = gaps[first - 1];
    return {at, before: +before.toFixed(1), worst: +worst.toFixed(1), ratio: +(worst / interval).toFixed(2)};
  });
  // The same look at times with no cut: what a busy machine's frames do anyway.
  const elsewhere = [10, 20, 35, 50, 60, 80, 100, 115].map((at) => {
    let worst = 0;
    for (let i = 1; i < frames.length; i++) if (Math.abs(frames[i][1] - at) <= 0.5) worst = Math.max(worst, gaps[i - 1]);
    return worst;
  }).filter((worst) => worst > 0).sort((a, b) => a - b);
  const typicalWorst = elsewhere.length ? elsewhere[elsewhere.length >> 1] : null;
  return {interval: +interval.toFixed(2), frames: frames.length, cuts,
          elsewhere: typicalWorst === null ? null : {worst: +typicalWorst.toFixed(1), ratio: +(typicalWorst / interval).toFixed(2)}};
}

async function main() {
  const args = process.argv.slice(2);
  const site = args.find((arg) => !arg.startsWith("--"));
  if (!site) {
    console.error("usage: node web/drive/live_cuts.mjs SITE_DIR [--headed] [--size WxH]");
    process.exit(2);
  }
  const sizeAt = args.indexOf("--size");
  const [width, height] = (sizeAt >= 0 ? args[sizeAt + 1] : "640x480").split("x").map(Number);
  const {url, server} = await startServer(resolve(site));
  const browser = await launchBrowser({viewport: {width, height}, headed: args.includes("--headed")});
  try {
    const page = await browser.context.newPage();
    await page.goto(url);
    await waitForReadyDialog(page, 300000);
    // Every picture in, so that no cut waits for one.
    await page.waitForFunction(() => window.quillox.loading.later.every((file) => file.state === "done"), null,
      {timeout: 300000, polling: 200});
    await page.uncheck("#fullscreen");
    await page.click("#ninja");
    await waitForState(page, ["show"], 10000);
    const frames = await recordFrames(page, cutTimes[cutTimes.length - 1] + 1);
    console.log(JSON.stringify(cutGaps(frames)));
  } finally {
    await browser.close();
    server.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
