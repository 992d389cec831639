// csp_test.mjs - the page under a host's strict Content Security Policy, as HOSTING.txt gives it:
// it loads, lays out its dialog and plays the show, and the browser reports no violation.
//
//   node csp_test.mjs SITE_DIR [POLICY]
//
// The policy is HOSTING.txt's unless given. A page that runs its program as inline text or from a
// blob: address, has an inline handler or style, or compiles WebAssembly where the policy does not
// allow it fails here with the browser's own report of what was blocked.
//
// The program runs from its own address with the manifest's digest as its integrity: that second
// request must be a revalidation of the copy the page fetched and checked, not a second download,
// and a server that answers it with other bytes must get a refusal the visitor reads, and a Retry
// that works.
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
  await browser.context.addInitScript(() => {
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

  // The dialog's layout comes from its positions in dialog units: were they inline styles, the policy
  // would drop them and leave the controls stacked in a corner.
  const ninja = await page.evaluate(() => {
    const button = document.getElementById("ninja");
    return {x: getComputedStyle(button).getPropertyValue("--x").trim(), left: button.getBoundingClientRect().left,
      dialogLeft: document.getElementById("setup-form").getBoundingClientRect().left};
  });
  assert.equal(ninja.x, "17", `NINJA!'s position from the page: ${JSON.stringify(ninja)}`);
  assert.ok(Math.abs(ninja.left - ninja.dialogLeft - 17 * 1.8) < 0.6, `NINJA! is not at 17 du: ${JSON.stringify(ninja)}`);

  // quillox.js asked for twice, by the page's check and by its script element; the second brought
  // headers only (a 304 or the cache's own copy), so the page transfers the program once.
  const program = await page.evaluate(() => performance.getEntriesByType("resource")
    .filter((entry) => new URL(entry.name).pathname === "/quillox.js")
    .map((entry) => ({by: entry.initiatorType, transfer: entry.transferSize, body: entry.encodedBodySize})));
  assert.deepEqual(program.map((entry) => entry.by), ["fetch", "script"], `quillox.js requests: ${JSON.stringify(program)}`);
  assert.ok(program[0].transfer > program[0].body && program[1].transfer < program[1].body,
    `the script's request downloaded quillox.js again: ${JSON.stringify(program)}`);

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
  console.log(`csp: the show played under the policy (${played.frames} frames, music at ${played.music.toFixed(2)} s), ` +
    `no violation; quillox.js sent ${program[0].transfer} then ${program[1].transfer} bytes`);

  // A server whose second answer for quillox.js is other bytes than the first (a release replaced
  // mid-load, a meddling proxy): the browser must not run them.
  await page.close();
  const tampered = await browser.context.newPage();
  const tamperedErrors = [];
  tampered.on("pageerror", (error) => tamperedErrors.push(error.message));
  let asked = 0;
  await tampered.route("**/quillox.js", async (route) => {
    if (++asked !== 2) return route.continue();
    const answer = await route.fetch();
    await route.fulfill({response: answer, body: (await answer.text()) + "\nwindow.tamperedRan = true;\n"});
  });
  await tampered.goto(url);
  await waitForState(tampered, ["load-failed"], 120000);
  const refused = await tampered.evaluate(() => ({problems: window.quillox.loading.problems,
    ran: window.tamperedRan === true, program: typeof window.createQuillox}));
  assert.deepEqual(refused, {problems: ["The show's program quillox.js could not be run: fetched again to run it, it " +
    "did not arrive, or its bytes were not those of the published file."], ran: false, program: "undefined"});
  // Retry fetches it again, checks it and runs it: the server now answers as it should.
  await tampered.click("#loading-retry");
  await waitForReadyDialog(tampered);
  assert.equal(asked, 4, "Retry asked for quillox.js other than once to check and once to run");
  assert.deepEqual(tamperedErrors, [], "the page threw after a refused program");
  assert.deepEqual(await tampered.evaluate(() => window.cspViolations), [], "the browser blocked part of the page on Retry");
  console.log("csp: other bytes for quillox.js were refused and the visitor told; Retry then started the show's program");
} finally {
  await browser.close();
  server.close();
}
