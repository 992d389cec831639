// page_test.mjs - the page end to end in headless Chromium.
//
//   node page_test.mjs CASE SITE_DIR QUILLOX_PROGRAM
//
// Cases:
//   dialog         the setup dialog shows the desktop's choices, captions, start values and banner;
//                  ZONK! pressed while the page still loads ends it for good: loading ends without
//                  a graphics or audio context, and Enter then starts no show
//   show           NINJA! at 16 bpp warns in the desktop's words, then starts the show in a window:
//                  frames drawn, the music clock advancing, the canvas at 4:3; Space plays the quack
//                  each time; Escape returns to the page
//   fullscreen     with Fullscreen ticked the show goes full screen; leaving full screen ends it
//   missing-music  without the music (neither its song nor its file) the page shows the desktop
//                  program's one line, and no frame is drawn
//   no-webgl2      a browser without WebGL 2 is told so in words, and offered no dialog
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdtempSync, mkdirSync, readdirSync, rmSync, symlinkSync} from "node:fs";
import {tmpdir} from "node:os";
import {join, resolve} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {animationFrames, launchBrowser, musicClockPace, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";

const [testCase, siteArgument, program] = process.argv.slice(2);
const cases = {dialog, show, fullscreen, "missing-music": missingMusic, "no-webgl2": noWebGl2};
if (!cases[testCase] || !siteArgument || !program) {
  console.error(`usage: node page_test.mjs ${Object.keys(cases).join("|")} SITE_DIR QUILLOX_PROGRAM`);
  process.exit(2);
}
const siteDir = resolve(siteArgument);

async function openPage(site, run, beforeLoad = async () => {}) {
  const {url, server} = await startServer(site);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await beforeLoad(page);
    await page.goto(url);
    await run(page);
    assert.deepEqual(errors, [], "the page threw");
  } finally {
    await browser.close();
    server.close();
  }
}

// ---- cases ---------------------------------------------------------------------------------------

// The music's song held back until ZONK! has been pressed, so that the press lands while the page
// loads (every way of playing needs it: the Worker renders it, or its absence sends the page to the
// Ogg file); and a count of the graphics and audio contexts the page makes for the show.
let releaseMusic = () => {};
async function holdMusicAndCountContexts(page) {
  const released = new Promise((resolve) => { releaseMusic = resolve; });
  await page.route("**/vm2005-4.song", async (route) => {
    await released;
    await route.continue();
  });
  await page.addInitScript(() => {
    const made = {webgl2: 0, audio: 0};
    window.contextsMade = made;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      if (kind === "webgl2" && this.id === "quillox-canvas") made.webgl2++;
      return getContext.call(this, kind, ...rest);
    };
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        made.audio++;
      }
    };
  });
}

async function dialog(page) {
  await waitForState(page, ["dialog"], 60000);
  assert.equal(await page.evaluate(() => window.quillox.module), null, "the dialog came while the page loads");
  assert.equal(await page.locator("#setup-caption").textContent(), "Velmora 2005 Quillox by Tarnel");
  for (const text of ["NINJA!", "ZONK!", "800 x 600", "1024 x 768", "Resolution", "Depth", "16 bpp", "32 bpp",
    "Misc stuff", "Fullscreen", "Beer", "Kung Fu"]) {
    assert.ok(await page.getByText(text, {exact: true}).isVisible(), `"${text}" is shown`);
  }
  const start = await page.evaluate(() => {
    const f = document.getElementById("setup-form");
    const state = (id) => ({checked: document.getElementById(id).checked, disabled: document.getElementById(id).disabled});
    const banner = document.getElementById("banner");
    return {
      resolution: f.elements.resolution.value, depth16: state("depth16"), depth32: state("depth32"),
      fullscreen: state("fullscreen"), beer: state("beer"), kungfu: state("kungfu"),
      banner: [banner.complete, banner.naturalWidth, banner.naturalHeight],
    };
  });
  assert.deepEqual(start, {
    resolution: "800x600", depth16: {checked: false, disabled: false}, depth32: {checked: true, disabled: false},
    fullscreen: {checked: true, disabled: false}, beer: {checked: true, disabled: true},
    kungfu: {checked: true, disabled: true}, banner: [true, 255, 98],
  });
  await page.click("#zonk");
  assert.equal(await waitForState(page, ["zonk"], 5000), "zonk");
  releaseMusic();
  // Judged once loading is over: that is when a page that forgot the ZONK! would bring the dialog back.
  await page.waitForFunction(() => window.quillox.module && window.quillox.loadingEnded, null, {timeout: 120000});
  assert.equal(await page.evaluate(() => window.quillox.state), "zonk", "the page stays zonked after loading");
  assert.ok(await page.locator("#zonked").isVisible());
  assert.ok(await page.locator("#setup").isHidden());
  await page.keyboard.press("Enter");
  await animationFrames(page, 30);
  assert.deepEqual(await page.evaluate(() => [window.quillox.state, window.quillox.framesDrawn()]), ["zonk", 0],
    "Enter after ZONK! starts no show");
  assert.deepEqual(await page.evaluate(() => window.contextsMade), {webgl2: 0, audio: 0},
    "no graphics or audio context is made for a visitor who has left");
}

async function show(page) {
  await waitForReadyDialog(page);
  await page.uncheck("#fullscreen");
  await page.check("input[value='1024x768']");
  await page.check("#depth16");
  await page.click("#ninja");
  await page.locator("#message-box").waitFor({state: "visible", timeout: 5000});
  assert.deepEqual([await page.locator("#message-caption").textContent(), await page.locator("#message-text").textContent()],
    ["16 bpp sucks hard", "16 bpp selected... which means... oh well..."]);
  assert.equal(await page.evaluate(() => window.quillox.framesDrawn()), 0, "the show waits for the warning");
  await page.click("#message-ok");
  await waitForState(page, ["show"], 5000);
  await page.waitForFunction(() => window.quillox.framesDrawn() > 0, null, {timeout: 60000});

  const canvas = await page.evaluate(() => {
    const c = document.getElementById("quillox-canvas");
    const box = c.getBoundingClientRect();
    return {width: c.width, height: c.height, shownWidth: box.width, shownHeight: box.height};
  });
  assert.equal(canvas.width, 1024);
  assert.equal(canvas.height, 768);
  assert.ok(Math.abs(canvas.shownWidth / canvas.shownHeight - 4 / 3) < 0.01, `shown at 4:3: ${JSON.stringify(canvas)}`);

  // The music clock runs with the audio context's clock.
  await page.waitForFunction(() => window.quillox.musicTime() > 0, null, {timeout: 30000});
  const audio = await page.evaluate(() => window.quillox.audio());
  assert.equal(audio.contextState, "running");
  assert.ok(audio.musicStarted);
  const pace = await musicClockPace(page);
  console.log(`the music clock against the page's: ${JSON.stringify(pace)}`);
  assert.ok(pace.ratio > 0.75 && pace.ratio < 1.33, `the music clock keeps time: ${JSON.stringify(pace)}`);
  const second = await page.evaluate(() => window.quillox.musicTime());

  // Each Space plays the quack through to its end on the audio context's clock, over the music.
  for (const plays of [1, 2]) {
    await page.keyboard.press("Space");
    await page.waitForFunction((n) => {
      const audio = window.quillox.audio();
      return audio.samplePlays === n && audio.sampleLog[audio.sampleLog.length - 1].endedAt !== null;
    }, plays, {timeout: 10000});
    const audio = await page.evaluate(() => window.quillox.audio());
    const played = audio.sampleLog[audio.sampleLog.length - 1];
    assert.ok(audio.sampleSeconds > 0.1, `the quack lasts ${audio.sampleSeconds} s`);
    // NOTE: no upper bound: the end is noted by an event on the page's thread, which SwiftShader's
    // frames keep busy; a quack that did not play (no buffer, cut) ends at once.
    assert.ok(played.endedAt - played.startedAt >= audio.sampleSeconds - 0.02,
      `the quack played ${played.endedAt - played.startedAt} s of ${audio.sampleSeconds} s`);
  }
  assert.ok((await page.evaluate(() => window.quillox.musicTime())) >= second, "the music went on");

  await page.keyboard.press("Escape");
  await waitForState(page, ["dialog"], 10000);
  assert.equal(await page.evaluate(() => window.quillox.showsEnded), 1);
  assert.ok(await page.locator("#stage").isHidden());
  assert.ok(await page.locator("#setup").isVisible());
  assert.equal(await page.evaluate(() => window.quillox.audio()), null, "the sound stopped with the show");
}

async function fullscreen(page) {
  await waitForReadyDialog(page);
  await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === "stage", null, {timeout: 10000});
  await page.waitForFunction(() => window.quillox.framesDrawn() > 0, null, {timeout: 60000});
  await page.evaluate(() => document.exitFullscreen());
  await waitForState(page, ["dialog"], 10000);
  assert.equal(await page.evaluate(() => document.fullscreenElement), null);
}

// The desktop program's own line for a missing music file, from a directory without it.
function desktopMissingMusicLine() {
  const directory = mkdtempSync(join(tmpdir(), "quillox-no-music-"));
  try {
    let stderr = "";
    try {
      execFileSync(program, ["--screenshot", "1", join(directory, "frame.png"), "--size", "64x48"],
        {cwd: directory, stdio: ["ignore", "ignore", "pipe"], encoding: "utf8"});
    } catch (error) {
      stderr = error.stderr;
    }
    const line = stderr.split("\n").find((l) => l.startsWith("quillox: cannot play the music"));
    assert.ok(line, `the desktop program said: ${stderr}`);
    return line;
  } finally {
    rmSync(directory, {recursive: true, force: true});
  }
}

async function missingMusic() {
  const expected = desktopMissingMusicLine();
  // The same site without the music: links to everything else.
  const site = mkdtempSync(join(tmpdir(), "quillox-site-"));
  const without = {datas: "vm2005-4.ogg", songs: "vm2005-4.song"};
  try {
    for (const name of readdirSync(siteDir)) {
      if (!without[name]) symlinkSync(join(siteDir, name), join(site, name));
    }
    for (const [folder, missing] of Object.entries(without)) {
      mkdirSync(join(site, folder));
      for (const name of readdirSync(join(siteDir, folder))) {
        if (name !== missing) symlinkSync(join(siteDir, folder, name), join(site, folder, name));
      }
    }
    await openPage(site, async (page) => {
      await waitForReadyDialog(page);
      await page.uncheck("#fullscreen");
      await page.click("#ninja");
      await page.waitForFunction(() => window.quillox.showsEnded === 1, null, {timeout: 30000});
      const seen = await page.evaluate(() => ({messages: window.quillox.messages, frames: window.quillox.framesDrawn(),
        shown: document.getElementById("messages").textContent}));
      assert.deepEqual(seen.messages, [expected]);
      assert.ok(seen.shown.includes(expected), "the line is on the page");
      assert.equal(seen.frames, 0, "no frame was drawn");
      assert.equal(await page.evaluate(() => window.quillox.state), "dialog");
    });
  } finally {
    rmSync(site, {recursive: true, force: true});
  }
}

async function noWebGl2() {
  // As a browser without it answers: no WebGL 2 context, whatever else the canvas offers.
  const withoutWebGl2 = (page) => page.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === "webgl2" ? null : getContext.call(this, kind, ...rest);
    };
  });
  await openPage(siteDir, async (page) => {
    await waitForState(page, ["no-webgl2"], 30000);
    const notice = await page.locator("#no-webgl2").textContent();
    assert.match(notice.replace(/\s+/g, " "), /with WebGL 2, and this browser does not offer it/);
    assert.ok(await page.locator("#no-webgl2").isVisible());
    assert.ok(await page.locator("#setup").isHidden());
    assert.ok(await page.locator("#stage").isHidden());
  }, withoutWebGl2);
}

try {
  if (testCase === "missing-music") await missingMusic();
  else if (testCase === "no-webgl2") await noWebGl2();
  else await openPage(siteDir, cases[testCase], testCase === "dialog" ? holdMusicAndCountContexts : undefined);
  console.log(`page ${testCase}: passed`);
  process.exitCode = 0;
} catch (error) {
  console.error(`page ${testCase}: FAILED: ${error.stack || error.message}`);
  process.exit(1);
}
