// gl_cost.mjs - what one frame of the show asks of WebGL 2, at chosen music times, in headless
// Chromium: calls, draws, uniform and state calls, the ones that re-send a held value, and the
// bytes uploaded (gl_counter.js), and the main thread's time in the page's own step.
//
//   node web/drive/gl_cost.mjs SITE_DIR [WxH] [--time-only]   prints the table at the show's usual times
//
// As a module: measureGlCost(siteDir, {size, seconds, timing}) resolves to one row per time,
// {seconds, calls, draws, uniformCalls, stateCalls, resent, bytes, byMethod, stepMs}.
//
// Both passes use the page's fixed step (its ?screenshot mode) at 10 frames per second, as the frame
// tests do: the page draws every frame from music time 0 on software WebGL, and at 60 the passes
// would take a quarter of an hour; a frame at a given time is the same at either rate. The counts
// come from the frame at each time alone, read-back of the kept frame included; the time is the
// median of the 20 frames up to it, each stepped in its own animation frame, without the counter
// (whose wrapping costs time of its own).
import {readFileSync} from "node:fs";
import {fileURLToPath} from "node:url";
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForState} from "./browser.mjs";

export const showTimes = [5, 15, 30, 44, 50, 70, 130];
export const sceneAt = {5: "title", 15: "title", 30: "cube lattice", 44: "cubes + box arc", 50: "box arc",
  70: "slide show + duck", 130: "fog tunnel"};

const counterScript = readFileSync(fileURLToPath(new URL("./gl_counter.js", import.meta.url)), "utf8");

// Times the page's step around each probed frame; the median per kept time lands in `frames`.
// NOTE: the median, not the mean: on a shared machine one frame in twenty may wait tens of
// milliseconds for a core, which says nothing about the page's own code.
const timerScript = `(() => {
  const samples = new Map();
  let started = 0;
  window.quilloxFrameProbe = {
    framesPerSample: 20,
    frames: [],
    begin() { started = performance.now(); },
    end(seconds) {
      const list = samples.get(seconds) || [];
      list.push(performance.now() - started);
      samples.set(seconds, list);
      if (list.length === this.framesPerSample) {
        list.sort((a, b) => a - b);
        this.frames.push({seconds, stepMs: (list[9] + list[10]) / 2});
      }
    },
  };
})();`;

async function probeRun(url, size, fps, seconds, script, timeoutMs) {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript({content: script});
    await page.goto(`${url}?screenshot=${seconds.join(",")}&size=${size}&fps=${fps}`);
    await waitForState(page, ["screenshot-done"], timeoutMs);
    return await page.evaluate(() => window.quilloxFrameProbe.frames);
  } finally {
    await browser.close();
  }
}

export async function measureGlCost(siteDir, {size = "320x240", fps = 10, seconds = showTimes, counting = true,
  timing = true, timeoutMs = 1800000} = {}) {
  const {url, server} = await startServer(siteDir);
  try {
    const counted = counting ? await probeRun(url, size, fps, seconds, counterScript, timeoutMs) : [];
    const timed = timing ? await probeRun(url, size, fps, seconds, timerScript, timeoutMs) : [];
    return seconds.map((s) => ({
      seconds: s,
      ...counted.find((frame) => frame.seconds === s),
      stepMs: timing ? timed.find((frame) => frame.seconds === s).stepMs : null,
    }));
  } finally {
    server.close();
  }
}

export function formatGlCostTable(rows, size) {
  const lines = [
    `WebGL per frame at ${size}, fixed step 10 fps (calls include the kept frame's read-back)`,
    "| music time (scene) | WebGL calls | draws | uniform calls | bytes uploaded | re-sent of state+uniform calls | main thread ms (median) |",
    "|---|---|---|---|---|---|---|",
  ];
  for (const row of rows) {
    lines.push(`| ${row.seconds} s (${sceneAt[row.seconds] || "-"}) | ${row.calls ?? "-"} | ${row.draws ?? "-"} | ` +
      `${row.uniformCalls ?? "-"} | ${row.bytes === undefined ? "-" : row.bytes.toLocaleString("en") + " B"} | ` +
      `${row.resent === undefined ? "-" : `${row.resent} of ${row.stateCalls + row.uniformCalls}`} | ` +
      `${row.stepMs === null ? "-" : row.stepMs.toFixed(2)} |`);
  }
  return lines.join("\n");
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const [siteDir, size = "320x240"] = args.filter((arg) => arg !== "--time-only");
  if (!siteDir) {
    console.error("usage: node gl_cost.mjs SITE_DIR [WxH] [--time-only]");
    process.exit(2);
  }
  const rows = await measureGlCost(siteDir, {size, counting: !args.includes("--time-only")});
  console.log(formatGlCostTable(rows, size));
  if (process.env.QUILLOX_GL_COST_METHODS) for (const row of rows) console.log(row.seconds, JSON.stringify(row.byMethod ?? {}));
}
