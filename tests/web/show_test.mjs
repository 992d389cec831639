// show_test.mjs - the live show in headless Chromium, as visitors meet it: shows one after another,
// a lost GPU, an error, a browser that keeps the audio off, a phone.
//
//   node show_test.mjs CASE SITE_DIR QUILLOX_PROGRAM OUT_DIR
//
// Cases:
//   second-show     a show at 1024x768, then one at 640x480 in the same page: the second draws into
//                   all of its buffer, and its frame at 22 s (a fixed-step show, the title card
//                   having moved in the first) matches the desktop program's at that size
//   replays         three shows in one page: after each, the WebGL objects alive are those before
//                   the first (the 25 pictures included); the pointer hides when still
//   lost-context    the WebGL context is lost mid-show: a line says so and drawing stops; restored,
//                   the picture moves again, is not black, and the pictures are made again
//   lost-for-good   the context is lost and never restored: a message, the music stopped, the
//                   dialog back, and the next NINJA! plays on a fresh canvas
//   frame-throws    a frame throws: the music stops, the error is told, the dialog is back and
//                   plays again; after a trap in the module the page offers a reload instead
//   no-audio        the browser keeps the audio context suspended: the show plays on silently,
//                   the picture moves and a note says there is no sound
//   phone           an emulated phone: the buffer is the canvas's size in device pixels, a tap
//                   quacks, the close control leaves, and so does the back gesture
//   read-back-fails ?screenshot= in a browser whose read-back fails: the page says so and ends
//                   the show, whose pictures go with it
//
// Every case counts the WebGL objects the page creates and deletes (an init script wraps the
// WebGL 2 context's create and delete calls) and records the last viewport set.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdirSync, readFileSync, writeFileSync} from "node:fs";
import {join, resolve} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {animationFrames, launchBrowser, musicClockPace, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";
import {compareFrames} from "../../web/drive/compare.mjs";
import {decodePng, encodePng, rgbFromWebGl} from "../../web/drive/png.mjs";

const [testCase, siteArgument, program, outArgument] = process.argv.slice(2);
const cases = {
  "second-show": secondShow, replays, "lost-context": lostContext, "lost-for-good": lostForGood,
  "frame-throws": frameThrows, "no-audio": noAudio, phone, "read-back-fails": readBackFails,
};
if (!cases[testCase] || !siteArgument || !program || !outArgument) {
  console.error(`usage: node show_test.mjs ${Object.keys(cases).join("|")} SITE_DIR QUILLOX_PROGRAM OUT_DIR`);
  process.exit(2);
}
const siteDir = resolve(siteArgument);
const outDir = resolve(outArgument);
mkdirSync(outDir, {recursive: true});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// ---- fixtures ----------------------------------------------------------------------------------

// Live WebGL objects by kind, and the last viewport: independent of the module's own bookkeeping.
function watchWebGl() {
  const live = {texture: 0, buffer: 0, program: 0, shader: 0, vertexArray: 0, framebuffer: 0, renderbuffer: 0};
  const watch = {live, viewport: null};
  const proto = WebGL2RenderingContext.prototype;
  for (const [kind, create, remove] of [["texture", "createTexture", "deleteTexture"],
    ["buffer", "createBuffer", "deleteBuffer"], ["program", "createProgram", "deleteProgram"],
    ["shader", "createShader", "deleteShader"], ["vertexArray", "createVertexArray", "deleteVertexArray"],
    ["framebuffer", "createFramebuffer", "deleteFramebuffer"], ["renderbuffer", "createRenderbuffer", "deleteRenderbuffer"]]) {
    const made = new WeakSet();
    const originalCreate = proto[create];
    const originalRemove = proto[remove];
    proto[create] = function (...args) {
      const object = originalCreate.apply(this, args);
      if (object) {
        made.add(object);
        live[kind]++;
      }
      return object;
    };
    proto[remove] = function (object) {
      if (object && made.has(object)) {
        made.delete(object);
        live[kind]--;
      }
      return originalRemove.call(this, object);
    };
  }
  const viewport = proto.viewport;
  proto.viewport = function (...args) {
    watch.viewport = args;
    return viewport.apply(this, args);
  };
  window.glWatch = watch;
}

async function openPage(run, {device = {}, beforeLoad = async () => {}, query = ""} = {}) {
  const {url, server} = await startServer(siteDir);
  const browser = await launchBrowser(device);
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(watchWebGl);
    await beforeLoad(page);
    await page.goto(url + query);
    await run(page, errors);
  } finally {
    await browser.close();
    server.close();
  }
}

async function startShow(page, {resolution = "800x600"} = {}) {
  await page.uncheck("#fullscreen");
  await page.check(`input[value='${resolution}']`);
  await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  await framesMove(page);
}

async function framesMove(page, timeout = 60000) {
  const before = await page.evaluate(() => window.quillox.framesDrawn());
  await page.waitForFunction((n) => window.quillox.framesDrawn() > n + 2, before, {timeout});
}

async function endShow(page) {
  await page.keyboard.press("Escape");
  await waitForState(page, ["dialog"], 10000);
}

const liveObjects = (page) => page.evaluate(() => ({...window.glWatch.live}));
const canvasState = (page) => page.evaluate(() => {
  const canvas = document.getElementById("quillox-canvas");
  const box = canvas.getBoundingClientRect();
  return {width: canvas.width, height: canvas.height, shownWidth: box.width, shownHeight: box.height,
    ratio: window.devicePixelRatio, viewport: window.glWatch.viewport};
});

// The canvas as the visitor sees it, as {width, height, rgb}.
async function shownPicture(page) {
  return decodePng(await page.locator("#quillox-canvas").screenshot());
}

function brightShare(picture) {
  let bright = 0;
  for (let i = 0; i < picture.rgb.length; i += 3) {
    if (Math.max(picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]) > 40) bright++;
  }
  return bright / (picture.rgb.length / 3);
}

// The shown picture once more than `share` of it is lit; fails after `timeoutMs` with the last share seen.
async function litPicture(page, share, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const picture = await shownPicture(page);
    const lit = brightShare(picture);
    if (lit > share) return picture;
    assert.ok(Date.now() < until, `the picture stays black: ${lit} of it lit after ${timeoutMs / 1000} s`);
    await sleep(500);
  }
}

function differingShare(a, b) {
  return compareFrames(a, b, 16).beyondShare;
}

async function loseContext(page) {
  await page.evaluate(() => {
    const gl = document.getElementById("quillox-canvas").getContext("webgl2");
    window.loseContext = gl.getExtension("WEBGL_lose_context");
    window.loseContext.loseContext();
  });
  await page.waitForFunction(() => window.quillox.stage.lost, null, {timeout: 5000});
}

// ---- cases ---------------------------------------------------------------------------------------

async function secondShow(page, errors) {
  await waitForReadyDialog(page);
  // The first show runs past 13.73 s, where the title card starts to move.
  await startShow(page, {resolution: "1024x768"});
  assert.deepEqual((await canvasState(page)).viewport, [0, 0, 1024, 768]);
  await page.waitForFunction(() => window.quillox.musicTime() > 15, null, {timeout: 60000, polling: 500});
  await endShow(page);

  await page.setViewportSize({width: 640, height: 480});
  await startShow(page);
  const second = await canvasState(page);
  assert.equal(second.width, 640);
  assert.equal(second.height, 480);
  assert.deepEqual(second.viewport, [0, 0, 640, 480], "the second show draws into all of its buffer");
  await endShow(page);

  // The same page, a show on a fixed step through the module's own entry points, to a fixed time.
  const seconds = 22;
  const fps = 10;
  const frame = await page.evaluate(async ({seconds, fps}) => {
    const module = window.quillox.module;
    if (!module._quilloxWebStartFixedStep(640, 480, fps, 1)) return null;
    const wanted = Math.round(seconds * fps);
    while (module._quilloxWebStepFixed(wanted, 8) <= wanted) await new Promise(requestAnimationFrame);
    const pointer = module._quilloxWebFramePixels();
    const rgba = Array.from(module.HEAPU8.subarray(pointer, pointer + 640 * 480 * 4));
    module._quilloxWebEndShow();
    return rgba;
  }, {seconds, fps});
  assert.ok(frame, "the fixed-step show started");
  const web = {width: 640, height: 480, rgb: rgbFromWebGl(640, 480, new Uint8Array(frame))};
  writeFileSync(join(outDir, "second-show-web.png"), encodePng(web.width, web.height, web.rgb));
  const desktopPath = join(outDir, "second-show-desktop.png");
  execFileSync(program, ["--screenshot", String(seconds), desktopPath, "--size", "640x480", "--fps", String(fps)],
    {stdio: "inherit"});
  // The frame tests' tolerance (tests/web/frames_test.mjs says why).
  const figures = compareFrames(web, decodePng(readFileSync(desktopPath)), 8);
  console.log(`second show at 22 s, 640x480: ${JSON.stringify(figures)}`);
  assert.ok(figures.beyondShare <= 0.005 && figures.meanChannelDifference <= 0.75,
    `the second show's frame differs from the desktop's (frames in ${outDir})`);
  assert.deepEqual(errors, []);
}

async function replays(page, errors) {
  await waitForReadyDialog(page);
  // The dialog's warm-up holds the show's pictures while it runs (a busy machine can still be in
  // it here): counted from before it is over, a show that ends it seems to make none.
  await page.waitForFunction(() => window.quillox.warmedUp === true, null, {timeout: 120000, polling: 100});
  const before = await liveObjects(page);
  for (let show = 1; show <= 3; show++) {
    await startShow(page);
    const during = await liveObjects(page);
    assert.ok(during.texture - before.texture >= 25, `show ${show} made its pictures: ${JSON.stringify(during)}`);
    if (show === 1) {
      // Still, the pointer hides; moved, it is back.
      await page.waitForFunction(() => document.getElementById("stage").classList.contains("pointer-idle"), null,
        {timeout: 5000});
      await page.mouse.move(200, 200);
      await page.mouse.move(220, 210);
      assert.ok(!(await page.evaluate(() => document.getElementById("stage").classList.contains("pointer-idle"))));
    }
    await endShow(page);
    assert.deepEqual(await liveObjects(page), before, `after show ${show}, the WebGL objects are those before it`);
  }
  assert.equal(await page.evaluate(() => window.quillox.showsEnded), 3);
  assert.deepEqual(errors, []);
}

async function lostContext(page, errors) {
  await waitForReadyDialog(page);
  await startShow(page);
  const objects = await liveObjects(page);
  await loseContext(page);
  assert.ok(await page.locator("#stage-note").isVisible(), "a line over the canvas says the picture is lost");
  assert.match(await page.locator("#stage-note").textContent(), /picture was lost/);
  // Counted in the page's own animation frames, each a turn in which the show would draw.
  const stopped = await page.evaluate(() => window.quillox.framesDrawn());
  await animationFrames(page, 30);
  assert.equal(await page.evaluate(() => window.quillox.framesDrawn()), stopped, "no frame is drawn without a context");
  const musicAtRestore = await page.evaluate(() => window.quillox.musicTime());

  await page.evaluate(() => window.loseContext.restoreContext());
  await page.waitForFunction(() => !window.quillox.stage.lost, null, {timeout: 10000});
  await framesMove(page);
  assert.ok(await page.locator("#stage-note").isHidden());
  assert.equal(await page.evaluate(() => window.quillox.state), "show");
  // The pictures, program and buffers were made again; the dead ones are forgotten.
  assert.deepEqual(await liveObjects(page), objects);
  // NOTE: a lost picture is black to the last pixel; early in the title only the spinning mesh is
  // lit (under 2 % of the picture, far less in some of its turns), so the test waits, with a
  // generous ceiling, for a picture with a lit share that no stray pixel makes.
  const first = await litPicture(page, 0.002, 60000);
  // Shown after a few more frames and 2 s more music, however long a busy SwiftShader takes to draw them.
  const shownAt = await page.evaluate(() => [window.quillox.framesDrawn(), window.quillox.musicTime()]);
  await page.waitForFunction(([frames, music]) => window.quillox.framesDrawn() > frames + 2 && window.quillox.musicTime() > music + 2,
    shownAt, {timeout: 120000});
  const second = await shownPicture(page);
  const moved = differingShare(first, second);
  assert.ok(moved > 0.002, `the picture moves again (${moved} of it changed)`);
  assert.ok((await page.evaluate(() => window.quillox.musicTime())) > musicAtRestore, "the music went on");
  await endShow(page);
  assert.deepEqual(errors, []);
}

async function lostForGood(page, errors) {
  await waitForReadyDialog(page);
  await startShow(page);
  await loseContext(page);
  await waitForState(page, ["dialog"], 15000);
  assert.ok(await page.locator("#message-box").isVisible());
  assert.match(await page.locator("#message-text").textContent(), /WebGL context was lost.*did not give it back/);
  assert.equal(await page.evaluate(() => window.quillox.audio()), null, "the music stopped");
  assert.ok(await page.locator("#stage").isHidden());
  await page.click("#message-ok");

  // The next show gets a canvas of its own and plays.
  await startShow(page);
  await endShow(page);
  assert.deepEqual(errors, []);
}

async function frameThrows(page, errors) {
  await waitForReadyDialog(page);
  for (const fault of ["error", "trap"]) {
    await startShow(page);
    await page.evaluate((fault) => {
      const module = window.quillox.module;
      const step = module._quilloxWebStepShow;
      module._quilloxWebStepShow = () => {
        module._quilloxWebStepShow = step;
        if (fault === "trap") throw new WebAssembly.RuntimeError("unreachable");
        throw new TypeError("a frame went wrong");
      };
    }, fault);
    await waitForState(page, ["dialog"], 10000);
    assert.equal(await page.evaluate(() => window.quillox.audio()), null, "the music stopped");
    assert.ok(await page.locator("#message-box").isVisible());
    const text = await page.locator("#message-text").textContent();
    assert.match(text, /The show could not go on: .*The music has been stopped/);
    await page.click("#message-ok");
    if (fault === "error") {
      assert.match(text, /a frame went wrong.*Press NINJA! to play it again/);
      assert.ok(await page.locator("#reload").isHidden());
    } else {
      assert.match(text, /internal error \(unreachable\).*Reload the page/);
      assert.ok(await page.locator("#reload").isVisible(), "a reload is offered");
      assert.ok(await page.locator("#ninja").isDisabled());
    }
  }
  assert.deepEqual(errors, []);
}

async function noAudio(page, errors) {
  await waitForReadyDialog(page);
  await startShow(page);
  await page.waitForFunction(() => window.quillox.stage.silent, null, {timeout: 10000});
  assert.ok(await page.locator("#stage-sound").isVisible());
  assert.match(await page.locator("#stage-sound").textContent(), /No sound output/);
  // On the page's clock now, so the music keeps its pace.
  const pace = await musicClockPace(page);
  console.log(`the silent clock against the page's: ${JSON.stringify(pace)}`);
  assert.ok(pace.ratio > 0.75 && pace.ratio < 1.33, `the clock keeps time: ${JSON.stringify(pace)}`);
  await framesMove(page);
  await endShow(page);
  assert.deepEqual(errors, []);
}

// As a browser or an extension that never lets the audio run.
async function keepAudioSuspended(page) {
  await page.addInitScript(() => {
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        Original.prototype.suspend.call(this);
      }
      resume() {
        return Promise.resolve();
      }
    };
  });
}

async function phone(page, errors) {
  await waitForReadyDialog(page);
  for (const leave of ["close control", "back gesture"]) {
    await page.uncheck("#fullscreen");
    await page.tap("#ninja");
    await waitForState(page, ["show"], 5000);
    await framesMove(page);
    const canvas = await canvasState(page);
    assert.equal(canvas.width, Math.round(canvas.shownWidth * canvas.ratio), `sharp: ${JSON.stringify(canvas)}`);
    assert.equal(canvas.height, Math.round(canvas.width * 3 / 4));
    assert.deepEqual(canvas.viewport, [0, 0, canvas.width, canvas.height]);
    if (leave === "close control") {
      const plays = await page.evaluate(() => window.quillox.audio().samplePlays);
      await page.tap("#quillox-canvas");
      await page.waitForFunction((n) => window.quillox.audio().samplePlays === n + 1, plays, {timeout: 5000});
      const close = await page.locator("#stage-close").boundingBox();
      assert.ok(close.width >= 44 && close.height >= 44, "the close control is a finger's size");
      await page.tap("#stage-close");
    } else {
      await page.goBack();
    }
    await waitForState(page, ["dialog"], 10000);
    assert.equal(await page.evaluate(() => window.quillox.audio()), null, `the ${leave} ended the show`);
  }
  assert.deepEqual(errors, []);
}

// As a browser whose read-back goes wrong: every readPixels raises a WebGL error and reads nothing.
async function failReadBack(page) {
  await page.addInitScript(() => {
    WebGL2RenderingContext.prototype.readPixels = function () {
      this.pixelStorei(this.PACK_ALIGNMENT, 3);
    };
  });
}

async function readBackFails(page, errors) {
  await waitForState(page, ["failed", "screenshot-done"], 120000);
  const seen = await page.evaluate(() => ({state: window.quillox.state, messages: window.quillox.messages,
    live: {...window.glWatch.live}}));
  assert.equal(seen.state, "failed");
  assert.deepEqual(seen.messages, ["quillox: screenshot failed: could not read the frame back from WebGL"]);
  assert.equal(seen.live.texture, 0, `the show ended with its pictures: ${JSON.stringify(seen.live)}`);
  assert.deepEqual(errors, []);
}

const devices = {
  phone: {viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
};

try {
  await openPage(cases[testCase], {
    device: devices[testCase] || {},
    beforeLoad: {"no-audio": keepAudioSuspended, "read-back-fails": failReadBack}[testCase] || (async () => {}),
    query: testCase === "read-back-fails" ? "?screenshot=1&size=64x48" : "",
  });
  console.log(`show ${testCase}: passed`);
  process.exitCode = 0;
} catch (error) {
  console.error(`show ${testCase}: FAILED: ${error.stack || error.message}`);
  process.exit(1);
}
