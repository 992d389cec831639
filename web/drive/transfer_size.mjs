// transfer_size.mjs - what a viewer's browser transfers to open the page and load the show.
//
//   node web/drive/transfer_size.mjs SITE_DIR
//
// Loads the page in headless Chromium through our server (gzip where it helps, the Ogg file as it
// is) until NINJA! can be pressed, and prints the bytes sent, per file and in all.
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForReadyDialog} from "./browser.mjs";

const [siteDir] = process.argv.slice(2);
if (!siteDir) {
  console.error("usage: node transfer_size.mjs SITE_DIR");
  process.exit(2);
}
const {url, server, bytesSent} = await startServer(siteDir);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const files = new Map();
  page.on("response", async (response) => {
    const sizes = await response.request().sizes().catch(() => null);
    // Summed: quillox.js is asked for twice, and the second answer (a 304) brings no body.
    const path = new URL(response.url()).pathname;
    if (sizes) files.set(path, (files.get(path) || 0) + sizes.responseBodySize);
  });
  await page.goto(url);
  await waitForReadyDialog(page);
  await page.waitForTimeout(500);
  const rows = [...files].sort((a, b) => b[1] - a[1]);
  for (const [path, size] of rows) console.log(`${String(size).padStart(9)}  ${path}`);
  console.log(`${String(bytesSent()).padStart(9)}  in all (${(bytesSent() / 1e6).toFixed(2)} MB sent by the server)`);
} finally {
  await browser.close();
  server.close();
}
