// start_test.mjs - NINJA! as a visitor presses it, twice in one page (1024x768, then 800x600 in a
// smaller window): what the click's task and each frame ask of WebGL and Web Audio. Counts, not
// timings (the time itself is web/drive/start_cost.mjs's, a benchmark).
//
//   node start_test.mjs SITE_DIR
//
// - While the page loads, before NINJA! can be pressed, the show's canvas gets its WebGL context
//   and the program is linked, and the audio context is made.
// - The click makes no WebGL context and no audio context, and uploads no picture: only the 2x2
//   solid textures the scenes make go up there.
// - No frame uploads more than two of the largest pictures with their levels.
// - Every texture of the show gets, frames later, the very levels a start that uploads everything
//   at once gives it (a fixed-step start in the same page, which does): the same texture in the
//   order made, the same level, size, format and bytes.
import assert from "node:assert/strict";
import {resolve} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";

const [siteArgument] = process.argv.slice(2);
if (!siteArgument) {
  console.error("usage: node start_test.mjs SITE_DIR");
  process.exit(2);
}
const siteDir = resolve(siteArgument);

// The largest picture's levels, as uploaded: 800x600 goes up as 1024x512 RGB, with its levels.
const largestPictureBytes = Math.ceil(1024 * 512 * 3 * 4 / 3);
const frameUploadBound = 2 * largestPictureBytes;

// Installed before the page's scripts. Every WebGL call lands in the bucket of the task it runs in:
// the NINJA! click's (until the next task or frame), one per animation frame, or "other".
function watchStart() {
  const GL = WebGL2RenderingContext;
  const proto = GL.prototype;
  const watch = {buckets: [], canvasContexts: 0, programsLinked: 0, audioContexts: 0, runs: []};
  let bucket = null;
  let run = null;   // the uploads of the current show or fixed-step start
  window.startWatch = watch;

  function open(kind) {
    bucket = {kind, uploadBytes: 0, uploads: 0, largestUpload: 0, canvasContexts: 0, audioContexts: 0,
      programsLinked: 0};
    watch.buckets.push(bucket);
  }
  function current() {
    if (!bucket) open("other");
    return bucket;
  }
  watch.startRun = (label) => {
    run = {label, textures: new Map(), uploads: []};
    watch.runs.push(run);
  };

  window.addEventListener("click", (event) => {
    if (!event.target || event.target.id !== "ninja") return;
    watch.startRun("show");
    open("click");
    // The click's task ends before this one runs.
    setTimeout(() => {
      if (bucket && bucket.kind === "click") bucket = null;
    }, 0);
  }, {capture: true});

  const animationFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = (callback) => animationFrame.call(window, (time) => {
    open("frame");
    try {
      return callback(time);
    } finally {
      bucket = null;
    }
  });

  const getContext = HTMLCanvasElement.prototype.getContext;
  const seen = new WeakSet();
  HTMLCanvasElement.prototype.getContext = function (...args) {
    const context = getContext.apply(this, args);
    if (context && this.id === "quillox-canvas" && !seen.has(context)) {
      seen.add(context);
      watch.canvasContexts++;
      current().canvasContexts++;
    }
    return context;
  };
  const Audio = window.AudioContext;
  window.AudioContext = class extends Audio {
    constructor(...args) {
      super(...args);
      watch.audioContexts++;
      current().audioContexts++;
    }
  };

  // Which texture each unit holds, to know what an upload goes to.
  const bound = new WeakMap();
  const unitsOf = (gl) => {
    if (!bound.has(gl)) bound.set(gl, {active: 0, textures: []});
    return bound.get(gl);
  };
  const wrap = (name, after) => {
    const original = proto[name];
    proto[name] = function (...args) {
      const result = original.apply(this, args);
      after(this, args, result);
      return result;
    };
  };
  wrap("createTexture", (gl, args, texture) => {
    if (run && texture) run.textures.set(texture, run.textures.size);
  });
  wrap("activeTexture", (gl, [unit]) => {
    unitsOf(gl).active = unit - GL.TEXTURE0;
  });
  wrap("bindTexture", (gl, [, texture]) => {
    const units = unitsOf(gl);
    units.textures[units.active] = texture;
  });
  wrap("linkProgram", () => {
    watch.programsLinked++;
    current().programsLinked++;
  });
  wrap("texImage2D", (gl, args) => {
    const [, level, internalFormat, width, height, , format, , pixels, offset = 0] = args;
    if (!ArrayBuffer.isView(pixels)) return;
    // WebGL 2's form: the whole memory of the module and where in it the pixels start.
    const bytes = new Uint8Array(pixels.buffer, pixels.byteOffset + offset * pixels.BYTES_PER_ELEMENT,
      width * height * (format === GL.RGBA ? 4 : format === GL.RGB ? 3 : 1));
    current().uploads++;
    current().uploadBytes += bytes.length;
    current().largestUpload = Math.max(current().largestUpload, width * height);
    if (!run) return;
    let hash = 2166136261;
    for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 16777619) >>> 0;
    const units = unitsOf(gl);
    const texture = run.textures.get(units.textures[units.active]);
    run.uploads.push(`texture ${texture} level ${level}: ${width}x${height} format ${internalFormat} bytes ${hash}`);
  });
}

async function showOnce(page, resolution) {
  await page.uncheck("#fullscreen");
  await page.check(`input[value='${resolution}']`);
  const firstBucket = await page.evaluate(() => window.startWatch.buckets.length);
  const contextsBefore = await page.evaluate(() => window.startWatch.canvasContexts);
  await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  // About 15 frames upload every picture; twice that leaves room for frames that draw one early.
  await page.waitForFunction(() => window.quillox.framesDrawn() > 30, null, {timeout: 180000, polling: 200});
  await page.keyboard.press("Escape");
  await waitForState(page, ["dialog"], 10000);
  const buckets = await page.evaluate((first) => window.startWatch.buckets.slice(first), firstBucket);
  const click = buckets.find((bucket) => bucket.kind === "click");
  assert.ok(click, `${resolution}: the click was seen`);
  assert.equal(click.canvasContexts, 0, `${resolution}: the click makes no WebGL context`);
  assert.equal(click.audioContexts, 0, `${resolution}: the click makes no audio context`);
  assert.ok(click.largestUpload <= 4,
    `${resolution}: the click uploads no picture, only 2x2 solid textures (${JSON.stringify(click)})`);
  assert.equal(await page.evaluate(() => window.startWatch.canvasContexts), contextsBefore,
    `${resolution}: the show made no WebGL context of its own`);
  const heaviest = buckets.reduce((most, bucket) => (bucket.uploadBytes > most.uploadBytes ? bucket : most));
  console.log(`${resolution}: click ${JSON.stringify(click)}; heaviest task ${JSON.stringify(heaviest)}; ` +
    `${buckets.filter((bucket) => bucket.uploads > 0).length} tasks upload`);
  assert.ok(heaviest.uploadBytes <= frameUploadBound,
    `${resolution}: no task uploads more than two of the largest pictures (${JSON.stringify(heaviest)})`);
  return page.evaluate(() => window.startWatch.runs.at(-1).uploads);
}

// The uploads of a start that makes every picture at once, in the same page.
async function uploadsAtOnce(page) {
  return page.evaluate(() => {
    const module = window.quillox.module;
    window.startWatch.startRun("fixed step");
    if (!module._quilloxWebStartFixedStep(320, 240, 10, 1)) return null;
    module._quilloxWebEndShow();
    return window.startWatch.runs.at(-1).uploads;
  });
}

const {url, server} = await startServer(siteDir);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(watchStart);
  await page.goto(url);
  await waitForReadyDialog(page);
  const loaded = await page.evaluate(() => ({...window.startWatch, buckets: undefined, runs: undefined}));
  assert.equal(loaded.canvasContexts, 1, "the show's canvas has its WebGL context before NINJA!");
  assert.ok(loaded.programsLinked >= 1, "the program was linked while the page loaded");
  assert.equal(loaded.audioContexts, 1, "the audio context was made while the page loaded");

  const shows = [await showOnce(page, "1024x768")];
  await page.setViewportSize({width: 800, height: 600});
  shows.push(await showOnce(page, "800x600"));

  const atOnce = await uploadsAtOnce(page);
  assert.ok(atOnce && atOnce.length > 25, `the fixed-step start uploaded the pictures: ${atOnce && atOnce.length}`);
  for (const [i, uploads] of shows.entries()) {
    // The same levels to the same textures; the order among textures is the frames' business.
    assert.deepEqual([...uploads].sort(), [...atOnce].sort(),
      `show ${i + 1} gives its textures the levels a start that uploads at once gives them`);
  }
  console.log(`${atOnce.length} levels uploaded by each show, as by a start that uploads at once`);
  assert.deepEqual(errors, []);
  console.log("start: passed");
} catch (error) {
  console.error(`start: FAILED: ${error.stack || error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
  server.close();
}
