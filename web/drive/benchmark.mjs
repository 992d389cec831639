// benchmark.mjs - the page's ?benchmark in headless Chromium: per-scene frames per second as JSON,
// the figures of the desktop's `quillox --benchmark` (bench/README.md), with the capture left out;
// then, on standard error, what one frame asks of WebGL 2 in each scene at 320x240 (gl_cost.mjs):
// calls, draws, uniform calls, bytes uploaded, re-sent state, and the main thread's time per frame;
// how long NINJA! holds the page up, for a first and a second show (start_cost.mjs); the download
// over emulated phone links: bytes per file and in all, seconds to NINJA! (link_load.mjs); and the
// page's own main-thread work while a show plays with its pictures arriving over slow 3G
// (show_cost.mjs).
//
//   node web/drive/benchmark.mjs SITE_DIR [WxH] [--no-gl-cost] [--no-start-cost] [--no-link-load]
//                                [--no-show-cost]
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForState} from "./browser.mjs";
import {formatGlCostTable, measureGlCost} from "./gl_cost.mjs";
import {formatStartCost, measureStartCost} from "./start_cost.mjs";
import {formatLinkLoads, measureLinkLoads} from "./link_load.mjs";
import {formatShowCost, measureShowCost} from "./show_cost.mjs";

const args = process.argv.slice(2);
const glCost = !args.includes("--no-gl-cost");
const startCost = !args.includes("--no-start-cost");
const linkLoad = !args.includes("--no-link-load");
const showCost = !args.includes("--no-show-cost");
const [siteDir, size = "1024x768"] = args.filter((arg) => !arg.startsWith("--no-"));
if (!siteDir) {
  console.error("usage: node benchmark.mjs SITE_DIR [WxH] [--no-gl-cost] [--no-start-cost] [--no-link-load] [--no-show-cost]");
  process.exit(2);
}
const {url, server} = await startServer(siteDir);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(`${url}?benchmark&size=${size}`);
  await waitForState(page, ["benchmark-done"], 3600000);
  console.log(JSON.stringify(await page.evaluate(() => window.quillox.benchmark), null, 2));
} finally {
  await browser.close();
  server.close();
}
if (glCost) console.error(formatGlCostTable(await measureGlCost(siteDir, {size: "320x240"}), "320x240"));
if (startCost) console.error(formatStartCost(await measureStartCost(siteDir)));
if (linkLoad) console.error(formatLinkLoads(await measureLinkLoads(siteDir)));
if (showCost) console.error(formatShowCost(await measureShowCost(siteDir)));
