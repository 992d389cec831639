// start_cost.mjs - how long NINJA! holds the page up: the longest task the main thread runs from the
// click to the show's first frame, for a first show and a second one at another size in the same
// page, in headless Chromium, as a visitor plays them.
//
//   node web/drive/start_cost.mjs SITE_DIR       prints the figures as JSON, then as lines
//
// As a module: measureStartCost(siteDir) resolves to {shows: [...]}, one entry per show:
//   {resolution, longestTaskMs, longestStepFirstSecondsMs, clickToFirstFrameMs, startCallMs, firstStepMs,
//    longTasks}
// - longestTaskMs: the longest "long task" (the browser reports those over 50 ms) between the click
//   and the end of the first frame; under 50 when there was none (reported as 0 then, with
//   longTasks empty);
// - longestStepFirstSecondsMs: the longest of the module's frames (drawing and the pictures'
//   uploads that follow it) in the first 5 seconds after the click. NOTE: not the longest task
//   there: on software WebGL (SwiftShader) the browser's own work around each frame, waiting for
//   the picture, makes every frame a task of hundreds of milliseconds on a loaded machine;
// - startCallMs / firstStepMs: the module's show start, and its first frame, timed around the calls;
// - longTasks: every long task in that span, [start relative to the click, duration].
//
// The module's entry points are wrapped from outside (the page calls them through the module
// object), so the page runs its own code unchanged.
import {fileURLToPath} from "node:url";
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "./browser.mjs";

// The span after the click over which longestStepFirstSecondsMs looks.
const showSpanMs = 5000;

// Installed before the page's scripts: long tasks and the click's moment.
function watchTasks() {
  const watch = {longTasks: [], clicks: []};
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) watch.longTasks.push([entry.startTime, entry.duration]);
  }).observe({type: "longtask", buffered: true});
  window.addEventListener("click", (event) => {
    if (event.target && event.target.id === "ninja") watch.clicks.push(performance.now());
  }, {capture: true});
  window.startWatch = watch;
}

// Run in the page: wraps the module's entry points `names` to time them, each call going to
// window[watch].calls as [name, start, end]. Also for show_cost.mjs.
export function timeModuleCalls({names, watch: watchName}) {
  const module = window.quillox.module;
  const watch = window[watchName];
  watch.calls = [];
  for (const name of names) {
    let original = module[name];
    const wrapper = (...args) => {
      const from = performance.now();
      try {
        return original(...args);
      } finally {
        watch.calls.push([name, from, performance.now()]);
        // Emscripten's export stub puts the bare export in its place at the first call.
        if (module[name] !== wrapper) {
          original = module[name];
          module[name] = wrapper;
        }
      }
    };
    module[name] = wrapper;
  }
}

async function playAndMeasure(page, resolution) {
  await page.uncheck("#fullscreen");
  await page.check(`input[value='${resolution}']`);
  const clicksBefore = await page.evaluate(() => window.startWatch.clicks.length);
  const callsBefore = await page.evaluate(() => window.startWatch.calls.length);
  await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  await page.waitForFunction(() => window.quillox.framesDrawn() > 3, null, {timeout: 120000});
  // The first seconds of the show, where the pictures still go up; long tasks are reported a
  // moment after they end.
  await page.waitForFunction(({n, span}) => performance.now() > window.startWatch.clicks[n] + span + 500,
    {n: clicksBefore, span: showSpanMs}, {timeout: 60000, polling: 100});
  const figures = await page.evaluate(({clicksBefore, callsBefore, showSpanMs}) => {
    const watch = window.startWatch;
    const clickAt = watch.clicks[clicksBefore];
    const calls = watch.calls.slice(callsBefore);
    const start = calls.find(([name]) => name === "_quilloxWebStartShow");
    const first = calls.find(([name]) => name === "_quilloxWebStepShow");
    const firstFrameEnd = first[2];
    // The task that holds the click began before the click listener ran.
    const tasks = watch.longTasks.filter(([from, length]) => from + length >= clickAt && from <= firstFrameEnd);
    const steps = calls.filter(([name, from]) => name === "_quilloxWebStepShow" && from <= clickAt + showSpanMs);
    return {
      longestTaskMs: Math.round(Math.max(0, ...tasks.map(([, length]) => length))),
      longestStepFirstSecondsMs: Math.round(Math.max(...steps.map(([, from, to]) => to - from))),
      clickToFirstFrameMs: Math.round(firstFrameEnd - clickAt),
      startCallMs: Math.round(start[2] - start[1]),
      firstStepMs: Math.round(first[2] - first[1]),
      longTasks: tasks.map(([from, length]) => [Math.round(from - clickAt), Math.round(length)]),
    };
  }, {clicksBefore, callsBefore, showSpanMs});
  await page.keyboard.press("Escape");
  await waitForState(page, ["dialog"], 10000);
  return {resolution, ...figures};
}

export async function measureStartCost(siteDir) {
  const {url, server} = await startServer(siteDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(watchTasks);
    await page.goto(url);
    await waitForReadyDialog(page);
    // The show's start and its steps; each show's first step is kept.
    await page.evaluate(timeModuleCalls, {names: ["_quilloxWebStartShow", "_quilloxWebStepShow"], watch: "startWatch"});
    const shows = [await playAndMeasure(page, "1024x768")];
    // A second show at another size, in another window size, in the same page.
    await page.setViewportSize({width: 800, height: 600});
    shows.push(await playAndMeasure(page, "800x600"));
    return {shows};
  } finally {
    await browser.close();
    server.close();
  }
}

// The figures as lines for a reader.
export function formatStartCost({shows}) {
  const lines = ["NINJA! to the first frame (main thread, headless Chromium):"];
  for (const [i, show] of shows.entries()) {
    const longest = show.longestTaskMs > 0 ? `${show.longestTaskMs} ms` : "under 50 ms (no long task)";
    lines.push(`  ${i === 0 ? "first show " : "second show"} ${show.resolution.padEnd(9)} longest task ${longest}; ` +
      `click to first frame ${show.clickToFirstFrameMs} ms (the module's start ${show.startCallMs} ms); ` +
      `longest frame of the first 5 s ${show.longestStepFirstSecondsMs} ms`);
  }
  return lines.join("\n");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [siteDir] = process.argv.slice(2);
  if (!siteDir) {
    console.error("usage: node start_cost.mjs SITE_DIR");
    process.exit(2);
  }
  const figures = await measureStartCost(siteDir);
  console.log(JSON.stringify(figures, null, 2));
  console.log(formatStartCost(figures));
}
