// show_cost.mjs - the page's own work on the main thread while the show plays, with the pictures
// arriving over an emulated phone link: NINJA! is clicked as soon as it can be, and the show runs
// through the first SECONDS of music (70: past the slides' start, when every picture has been
// drawn once). In headless Chromium, as a visitor plays it.
//
//   node web/drive/show_cost.mjs SITE_DIR [SECONDS]     prints the figures as JSON, then as lines
//
// As a module: measureShowCost(siteDir, seconds, link) resolves to {link, seconds,
// longestStepMs, longestPictureMs, pictureCalls, longestTaskMs, waits}:
// - longestStepMs: the longest of the module's frames (drawing and the uploads after it);
// - longestPictureMs: the longest making of a picture's levels once it has arrived
//   (_quilloxWebPreparePicture) after the click; pictureCalls how many there were;
// - longestTaskMs: the longest "long task" after the click (on software WebGL the browser's own
//   work around a frame makes many frames long tasks on a loaded machine: read it beside the two
//   above, which are the page's own);
// - waits: how often the show waited for a picture or the music.
// The module's entry points are wrapped from outside, so the page runs its own code unchanged.
import {fileURLToPath} from "node:url";
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "./browser.mjs";
import {links, pageOnLink} from "./link_load.mjs";
import {timeModuleCalls} from "./start_cost.mjs";

function watchTasks() {
  const watch = {longTasks: [], calls: [], clickAt: null};
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) watch.longTasks.push([entry.startTime, entry.duration]);
  }).observe({type: "longtask", buffered: true});
  window.addEventListener("click", (event) => {
    if (event.target && event.target.id === "ninja") watch.clickAt = performance.now();
  }, {capture: true});
  window.showWatch = watch;
}

export async function measureShowCost(siteDir, seconds = 70, link = links[1]) {
  const {url, server} = await startServer(siteDir);
  const browser = await launchBrowser();
  try {
    const page = await pageOnLink(browser, link);
    await page.addInitScript(watchTasks);
    await page.goto(url);
    await page.waitForFunction(() => window.quillox && window.quillox.module, null, {timeout: 600000, polling: 50});
    await page.evaluate(timeModuleCalls, {names: ["_quilloxWebStepShow", "_quilloxWebPreparePicture"], watch: "showWatch"});
    await waitForReadyDialog(page, 600000);
    await page.uncheck("#fullscreen");
    await page.click("#ninja");
    await waitForState(page, ["show"], 5000);
    await page.waitForFunction((s) => window.quillox.musicTime() > s, seconds, {timeout: (seconds + 300) * 1000, polling: 500});
    // Long tasks are reported a moment after they end.
    await page.waitForTimeout(500);
    const figures = await page.evaluate(() => {
      const watch = window.showWatch;
      const after = (list) => list.filter(([, from]) => from >= watch.clickAt);
      const longest = (calls) => Math.round(Math.max(0, ...calls.map(([, from, to]) => to - from)));
      const steps = after(watch.calls).filter(([name]) => name === "_quilloxWebStepShow");
      const pictures = after(watch.calls).filter(([name]) => name === "_quilloxWebPreparePicture");
      const tasks = watch.longTasks.filter(([from]) => from >= watch.clickAt);
      return {longestStepMs: longest(steps), longestPictureMs: longest(pictures), pictureCalls: pictures.length,
              longestTaskMs: Math.round(Math.max(0, ...tasks.map(([, length]) => length))),
              waits: window.quillox.stage.waits || 0};
    });
    await page.keyboard.press("Escape");
    return {link: link.name, seconds, ...figures};
  } finally {
    await browser.close();
    server.close();
  }
}

export function formatShowCost(figures) {
  return `The show's first ${figures.seconds} s over ${figures.link}, clicked as soon as NINJA! was ready ` +
    `(main thread, headless Chromium): longest frame ${figures.longestStepMs} ms; longest picture made during the ` +
    `show ${figures.longestPictureMs} ms (${figures.pictureCalls} made); longest task ${figures.longestTaskMs} ms; ` +
    `waits ${figures.waits}`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [siteDir, seconds] = process.argv.slice(2);
  if (!siteDir) {
    console.error("usage: node show_cost.mjs SITE_DIR [SECONDS]");
    process.exit(2);
  }
  const figures = await measureShowCost(siteDir, seconds ? Number(seconds) : 70);
  console.log(JSON.stringify(figures, null, 2));
  console.log(formatShowCost(figures));
}
