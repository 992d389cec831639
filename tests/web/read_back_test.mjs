// read_back_test.mjs - a frame the page keeps is read back even when drawing it left a WebGL error
// behind: the read-back answers for its own errors, not for the frame's.
//
//   node read_back_test.mjs SITE_DIR
//
// Every draw of the page first asks WebGL for a texture target that does not exist, which leaves
// INVALID_ENUM waiting and draws nothing different. The fixed step must still keep the frame.
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForState} from "../../web/drive/browser.mjs";

const errorScript = `(() => {
  window.quilloxErrorsLeft = 0;
  const prototype = WebGL2RenderingContext.prototype;
  for (const name of ["drawArrays", "drawElements"]) {
    const draw = prototype[name];
    prototype[name] = function (...args) {
      this.bindTexture(0x1234, null);
      window.quilloxErrorsLeft++;
      return draw.apply(this, args);
    };
  }
})();`;

const [siteDir] = process.argv.slice(2);
if (!siteDir) {
  console.error("usage: node read_back_test.mjs SITE_DIR");
  process.exit(2);
}

const {url, server} = await startServer(siteDir);
const browser = await launchBrowser();
let failure = null;
try {
  const page = await browser.context.newPage();
  await page.addInitScript({content: errorScript});
  await page.goto(`${url}?screenshot=5&size=160x120&fps=10`);
  const state = await waitForState(page, ["screenshot-done", "failed"], 600000);
  const {errorsLeft, frames, messages} = await page.evaluate(() => ({
    errorsLeft: window.quilloxErrorsLeft, frames: window.quillox.frames.length, messages: window.quillox.messages}));
  if (errorsLeft === 0) failure = "no draw left an error behind: the test shows nothing";
  else if (state !== "screenshot-done" || frames !== 1)
    failure = `the frame was not kept (${state}, ${frames} frames): ${JSON.stringify(messages)}`;
  else console.log(`the frame at 5 s kept after ${errorsLeft} draws that left an error behind`);
} finally {
  await browser.close();
  server.close();
}
if (failure) {
  console.error(failure);
  process.exit(1);
}
