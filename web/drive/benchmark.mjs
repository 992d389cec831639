// benchmark.mjs - the page's ?benchmark in headless Chromium: per-scene frames per second as JSON,
// the figures of the desktop's `quillox --benchmark` (bench/README.md), with the capture left out.
//
//   node web/drive/benchmark.mjs SITE_DIR [WxH]
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForState} from "./browser.mjs";

const [siteDir, size = "1024x768"] = process.argv.slice(2);
if (!siteDir) {
  console.error("usage: node benchmark.mjs SITE_DIR [WxH]");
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
