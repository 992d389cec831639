// page_screenshot.mjs - a picture of the page as a viewer first sees it (the README's).
//
//   node web/drive/page_screenshot.mjs SITE_DIR OUT.png
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForReadyDialog} from "./browser.mjs";

const [siteDir, out] = process.argv.slice(2);
if (!siteDir || !out) {
  console.error("usage: node page_screenshot.mjs SITE_DIR OUT.png");
  process.exit(2);
}
const {url, server} = await startServer(siteDir);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({width: 640, height: 480});
  await page.goto(url);
  await waitForReadyDialog(page);
  await page.screenshot({path: out});
} finally {
  await browser.close();
  server.close();
}
