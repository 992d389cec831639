// csp_test.mjs - the page under a host's strict Content Security Policy, as HOSTING.txt gives it:
// it loads, lays out its dialog and plays the show, and the browser reports no violation.
//
//   node csp_test.mjs SITE_DIR [POLICY]
//
// The policy is HOSTING.txt's unless given. A page that runs its program as inline text, has an
// inline handler, or compiles WebAssembly where the policy does not allow it fails here with the
// browser's own report of what was blocked.
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {dirname, join, resolve} from "node:path";
import {fileURLToPath} from "node:url";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";

const [siteArgument, policyArgument] = process.argv.slice(2);
if (!siteArgument) {
  console.error("usage: node csp_test.mjs SITE_DIR [POLICY]");
  process.exit(2);
}
// The policy a host is told to send: the line after "Content-Security-Policy:" in HOSTING.txt.
const hosting = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../packaging/HOSTING.txt"), "utf8");
const hostingPolicy = (hosting.match(/^\s*Content-Security-Policy: (.+)$/m) || [])[1];
const policy = policyArgument || hostingPolicy;
assert.ok(policy, "HOSTING.txt gives no Content-Security-Policy line");
console.log(`policy: ${policy}`);

const {url, server} = await startServer(resolve(siteArgument), 0, {"Content-Security-Policy": policy});
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (/Content.Security.Policy/i.test(message.text())) errors.push(message.text());
  });
  // Init scripts run outside the page's policy: the listener is there before the first violation.
  await page.addInitScript(() => {
    window.cspViolations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.cspViolations.push(`${event.violatedDirective} blocked ${event.blockedURI || "inline"}`));
  });
  await page.goto(url);
  try {
    await waitForReadyDialog(page);
  } catch (error) {
    // What the browser blocked says why far better than the time-out.
    const violations = await page.evaluate(() => window.cspViolations);
    throw new Error(`the page never became ready under the policy; blocked: ${JSON.stringify(violations)}; ` +
      `errors: ${JSON.stringify(errors)}`);
  }

  // The dialog's layout comes from the style attributes' positions: a policy that blocked them would
  // leave the controls stacked in a corner.
  const ninja = await page.evaluate(() => {
    const button = document.getElementById("ninja");
    return {x: getComputedStyle(button).getPropertyValue("--x").trim(), left: button.getBoundingClientRect().left};
  });
  assert.equal(ninja.x, "17", `NINJA!'s position from the page: ${JSON.stringify(ninja)}`);

  await page.uncheck("#fullscreen");
  await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  await page.waitForFunction(() => window.quillox.framesDrawn() > 10, null, {timeout: 60000});
  await page.waitForFunction(() => window.quillox.musicTime() > 0.5, null, {timeout: 30000});
  const played = await page.evaluate(() => ({frames: window.quillox.framesDrawn(), music: window.quillox.musicTime()}));
  await page.keyboard.press("Escape");
  await waitForState(page, ["dialog"], 10000);

  const violations = await page.evaluate(() => window.cspViolations);
  assert.deepEqual(violations, [], "the browser blocked part of the page");
  assert.deepEqual(errors, [], "the page threw or the browser complained");
  console.log(`csp: the show played under the policy (${played.frames} frames, music at ${played.music.toFixed(2)} s), no violation`);
} finally {
  await browser.close();
  server.close();
}
