// browser.mjs - Debian's Chromium, headless, driven through playwright-core; and Debian's Firefox
// (firefox-esr) through the same driver's WebDriver BiDi channel, for the tests that check the page
// in a second engine.
//
// The flags: a software WebGL 2 (SwiftShader) where there is no GPU, nothing fetched from the
// network behind our back, a profile of our own that goes with the run.
import {chromium, devices, firefox} from "playwright-core";

// Emulated phones and tablets, for the tests that play a visitor on one.
export {devices};
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

export const chromiumPath = process.env.QUILLOX_CHROMIUM || "/usr/bin/chromium";
export const firefoxPath = process.env.QUILLOX_FIREFOX || "/usr/bin/firefox-esr";

// options: more of playwright's context options, such as an emulated phone's (viewport,
// deviceScaleFactor, isMobile, hasTouch); headed: a real window on $DISPLAY (Xvfb in the tests)
// whose sound goes to the system's sound server, rather than headless; args: more flags.
export async function launchBrowser({headed = false, args = [], ...options} = {}) {
  const profile = mkdtempSync(join(tmpdir(), "quillox-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: !headed,
    viewport: {width: 1024, height: 768},
    ...options,
    args: [
      ...(headed ? [] : ["--headless=new"]), "--no-sandbox", "--enable-unsafe-swiftshader", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--autoplay-policy=user-gesture-required", ...args,
    ],
  });
  const close = async () => {
    await context.close();
    rmSync(profile, {recursive: true, force: true});
  };
  return {context, close};
}

// Waits until the page's window.quillox.state is one of `states`; throws with what the page said
// when it ends up elsewhere or the time runs out.
export async function waitForState(page, states, timeoutMs) {
  try {
    await page.waitForFunction((wanted) => window.quillox && wanted.includes(window.quillox.state), states,
      {timeout: timeoutMs, polling: 200});
  } catch (error) {
    const seen = await page.evaluate(() => window.quillox && {state: window.quillox.state, messages: window.quillox.messages});
    throw new Error(`the page did not reach ${states.join(" or ")}: ${JSON.stringify(seen)}`);
  }
  return page.evaluate(() => window.quillox.state);
}

// The setup dialog shown and NINJA! pressable: the pictures and the music are in, so a show can start.
export async function waitForReadyDialog(page, timeoutMs = 120000) {
  await waitForState(page, ["dialog"], timeoutMs);
  await page.waitForFunction(() => !document.getElementById("ninja").disabled, null, {timeout: timeoutMs});
}

// Resolves after the page's next `count` animation frames: a wait measured in the page's own
// turns, which a busy machine stretches as it stretches the show's, where a wall-clock sleep would
// cover fewer of them the busier the machine is.
export async function animationFrames(page, count) {
  await page.evaluate(async (n) => {
    for (let i = 0; i < n; i++) await new Promise(requestAnimationFrame);
  }, count);
}

// How fast the show's music clock ran against the page's own clock over about `spanMs` of a
// running show: {pageSeconds, musicSeconds, ratio}. Both clocks are read together on the page, at
// the show's frames (the music clock is published once a frame), so neither the round trips to
// the page nor a frame's lateness counts; only what the music clock did.
export async function musicClockPace(page, spanMs = 2000) {
  return page.evaluate(async (span) => {
    const frameCeilingMs = 60000;
    // Read in the animation frame that drew a new frame, just after the show's own turn.
    const atNextFrame = async () => {
      const drawn = window.quillox.framesDrawn();
      const since = performance.now();
      while (window.quillox.framesDrawn() === drawn) {
        if (performance.now() - since > frameCeilingMs) throw new Error(`no frame drawn in ${frameCeilingMs / 1000} s`);
        await new Promise(requestAnimationFrame);
      }
      return {page: performance.now() / 1000, music: window.quillox.musicTime()};
    };
    const first = await atNextFrame();
    await new Promise((done) => setTimeout(done, span));
    const second = await atNextFrame();
    const pageSeconds = second.page - first.page;
    const musicSeconds = second.music - first.music;
    return {pageSeconds, musicSeconds, ratio: musicSeconds / pageSeconds};
  }, spanMs);
}

// Firefox as launchBrowser gives Chromium: {context, close}. NOTE: with a window, on the display
// the tests run under (Xvfb): headless, this Firefox offers no WebGL 2 without a GPU.
export async function launchFirefox(options = {}) {
  const browser = await firefox.launch({
    channel: "moz-firefox", executablePath: firefoxPath, headless: false,
    firefoxUserPrefs: {"webgl.force-enabled": true, "webgl.disable-fail-if-major-performance-caveat": true},
  });
  const context = await browser.newContext({viewport: {width: 1024, height: 768}, ...options});
  return {context, close: () => browser.close()};
}
