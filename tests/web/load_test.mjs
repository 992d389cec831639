// load_test.mjs - a visitor's page as it loads, when the query is wrong, and on a phone, in
// headless Chromium.
//
//   node load_test.mjs CASE SITE_DIR QUILLOX_PROGRAM
//
// Cases:
//   stall     the largest picture of the first scene stops arriving half way: after about 15 s the page names it and
//             offers Retry, and Retry brings the dialog
//   damaged   a picture altered and another cut short: both named as damaged, neither handed to
//             the show; Retry brings them whole. The page's own SHA-256 (for plain-http pages)
//             agrees with Node's
//   missing   the program (.js, .wasm) or the manifest missing, or the server's HTML page in their
//             place: a plain sentence each, no raw error, no bar left at 100 %
//   queries   a table of bad queries: each refused with why on the page, and the desktop's command
//             line refuses the same values
//   phone     an emulated phone: the dialog fits in portrait and landscape, text is readable and
//             every touch target is 44 px high and works; a desktop window keeps the dialog's
//             template layout
//   late-picture
//             the cubes' photo held back on its way: NINJA! is ready without it; the live show
//             waits where the cubes begin (music held, frames stopped, a note on the canvas) and
//             goes on when it arrives, no draw ever without it; a fixed-step show waits the same
//             way, and its frame after the wait matches the desktop program's
import assert from "node:assert/strict";
import {execFileSync, spawnSync} from "node:child_process";
import {createHash, randomBytes} from "node:crypto";
import {createServer, request as httpRequest} from "node:http";
import {mkdtempSync, readFileSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join, resolve} from "node:path";
import {compareFrames} from "../../web/drive/compare.mjs";
import {decodePng, encodePng, rgbFromWebGl} from "../../web/drive/png.mjs";
import {startServer} from "../../web/drive/serve.mjs";
import {devices, launchBrowser, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";

const [testCase, siteArgument, program] = process.argv.slice(2);
const cases = {stall, damaged, missing, queries, phone, "late-picture": latePicture};
if (!cases[testCase] || !siteArgument || !program) {
  console.error(`usage: node load_test.mjs ${Object.keys(cases).join("|")} SITE_DIR QUILLOX_PROGRAM`);
  process.exit(2);
}
const siteDir = resolve(siteArgument);
const manifest = JSON.parse(readFileSync(resolve(siteDir, "manifest.json"), "utf8"));
const entry = (url) => manifest.files.find((file) => file.url === url);

// A browser page on the site; run(page, url) does the rest. Any error the page throws fails.
async function withPage(run, {site = siteDir, contextOptions = {}, server: givenServer} = {}) {
  const {url, server} = givenServer || await startServer(site);
  const browser = await launchBrowser(contextOptions);
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await run(page, url);
    assert.deepEqual(errors, [], "the page threw");
  } finally {
    await browser.close();
    server.close();
  }
}

// What the visitor reads where loading was, once it has failed.
async function loadFailure(page) {
  await waitForState(page, ["load-failed"], 120000);
  return page.evaluate(() => ({
    text: document.getElementById("loading").innerText,
    problems: window.quillox.loading.problems,
    barShown: !document.getElementById("loading-bar").hidden,
    retryShown: !!document.getElementById("loading-retry").offsetParent,
    whole: document.body.innerText,
  }));
}

// ---- stall ---------------------------------------------------------------------------------------

// The site's own server behind a door that, once, sends the headers and half of one file and then
// holds the connection open without another byte.
async function stallingServer(stalledUrl) {
  const upstream = await startServer(siteDir);
  let stalls = 0;
  const held = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    if (path === "/" + stalledUrl && stalls === 0) {
      stalls++;
      const body = readFileSync(resolve(siteDir, stalledUrl));
      response.writeHead(200, {"Content-Type": "application/octet-stream", "Content-Length": body.length});
      response.write(body.subarray(0, body.length >> 1));
      held.push(response);
      return;
    }
    const headers = {...request.headers};
    delete headers["accept-encoding"];
    const forward = httpRequest(new URL(request.url, upstream.url), {method: request.method, headers}, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    forward.end();
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    stalls: () => stalls,
    server: {close: () => {
      for (const response of held) response.destroy();
      server.close();
      upstream.server.close();
    }},
  };
}

async function stall() {
  const picture = "pictures/201.webp";
  const door = await stallingServer(picture);
  await withPage(async (page, url) => {
    const started = Date.now();
    await page.goto(url);
    // While it waits, the page says what is loading, and never claims all of it.
    await page.waitForFunction((name) => document.getElementById("loading-files").textContent.includes(name), picture,
      {timeout: 60000});
    const failure = await loadFailure(page);
    const waited = (Date.now() - started) / 1000;
    assert.ok(waited >= 14, `gave up after ${waited} s, before 15 s of silence`);
    assert.equal(failure.problems.length, 1, JSON.stringify(failure.problems));
    assert.match(failure.problems[0], /^The picture pictures\/201\.webp stopped arriving: nothing came for 15 seconds, after .* of .*\.$/);
    assert.ok(failure.text.includes(failure.problems[0]), "the sentence is on the page");
    assert.ok(failure.retryShown, "Retry is offered");
    assert.ok(!failure.barShown, "no bar left standing");
    assert.ok(!/100 %/.test(failure.whole));
    assert.equal(await page.evaluate(() => document.getElementById("ninja").disabled), true, "no NINJA! without the picture");

    await page.click("#loading-retry");
    await waitForReadyDialog(page);
    assert.equal(door.stalls(), 1);
    const after = await page.evaluate(() => ({files: window.quillox.loading.files, messages: window.quillox.messages,
      loadingShown: !document.getElementById("loading").hidden}));
    assert.deepEqual(after.files.filter((file) => file.state !== "done"), [], "every file arrived");
    assert.deepEqual(after.messages, []);
    assert.ok(!after.loadingShown);
  }, {server: door, site: siteDir});
}

// ---- damaged -------------------------------------------------------------------------------------

async function damaged() {
  const picture = "pictures/183.webp";
  const music = "pictures/201.webp";   // the first scene's largest: cut short
  assert.ok(entry(picture) && entry(music), "the manifest lists both");
  await withPage(async (page, url) => {
    // One byte changed in the picture (same size), the music cut to its first 60 %.
    const damage = async (route) => {
      const response = await route.fetch();
      const body = Buffer.from(await response.body());
      if (route.request().url().endsWith(picture)) body[body.length >> 1] ^= 0x40;
      await route.fulfill({response, body: route.request().url().endsWith(music) ? body.subarray(0, Math.floor(body.length * 0.6)) : body});
    };
    await page.route("**/" + picture, damage);
    await page.route("**/" + music, damage);
    await page.goto(url);
    const failure = await loadFailure(page);
    const cut = Math.floor(entry(music).size * 0.6);
    assert.deepEqual(failure.problems.slice().sort(), [
      `The picture ${picture} arrived damaged: its bytes are not those of the published file.`,
      `The picture ${music} arrived damaged: ${Math.round(cut / 1e3)} kB where ${Math.round(entry(music).size / 1e3)} kB were expected.`,
    ]);
    assert.ok(failure.retryShown);
    assert.equal(await page.evaluate(() => window.quillox.module), null, "nothing was handed to the show");

    await page.unrouteAll();
    await page.click("#loading-retry");
    await waitForReadyDialog(page);
    assert.deepEqual(await page.evaluate(() => window.quillox.messages), []);

    // The digest a page on plain http computes itself, against Node's.
    for (const length of [0, 1, 55, 56, 63, 64, 65, 1000, 300001]) {
      const bytes = randomBytes(length);
      const ours = await page.evaluate((list) => window.quilloxLoading.sha256Here(new Uint8Array(list)), [...bytes]);
      assert.equal(ours, createHash("sha256").update(bytes).digest("hex"), `SHA-256 of ${length} bytes`);
    }
  });
}

// ---- missing -------------------------------------------------------------------------------------

async function missing() {
  const htmlPage = readFileSync(resolve(siteDir, "index.html"));
  const asHtml = (route) => route.fulfill({status: 200, contentType: "text/html", body: htmlPage});
  const notFound = (route) => route.fulfill({status: 404, contentType: "text/plain", body: "not found\n"});
  const table = [
    {url: "quillox.wasm", answer: notFound,
      says: "The show's program quillox.wasm is missing from the server, so the show cannot play. The site is incomplete."},
    {url: "quillox.js", answer: notFound,
      says: "The show's program quillox.js is missing from the server, so the show cannot play. The site is incomplete."},
    {url: "manifest.json", answer: notFound,
      says: "The list of the show's files (manifest.json) is missing from the server, so the show cannot load. The site is incomplete."},
    // A server that answers every unknown path with its home page: the raw parse error was
    // "Unexpected token '<'".
    {url: "manifest.json", answer: asHtml,
      says: "The list of the show's files (manifest.json) arrived damaged: it is not the list this page expects."},
    {url: "quillox.wasm", answer: asHtml, says: /^The show's program quillox\.wasm arrived damaged: .* where .* were expected\.$/},
    {url: "quillox.js", answer: asHtml, says: /^The show's program quillox\.js arrived damaged: .* where .* were expected\.$/},
    {url: "manifest.json", answer: (route) => route.fulfill({status: 503, body: "busy"}),
      says: "The list of the show's files (manifest.json) could not be fetched: the server answered 503 Service Unavailable."},
  ];
  await withPage(async (page, url) => {
    for (const row of table) {
      await page.unrouteAll();
      await page.route(`${url}${row.url}`, row.answer);
      await page.goto(url);
      const failure = await loadFailure(page);
      const story = `${row.url} answered by ${row.answer === notFound ? "404" : row.answer === asHtml ? "an HTML page" : "503"}`;
      assert.equal(failure.problems.length, 1, `${story}: ${JSON.stringify(failure.problems)}`);
      if (typeof row.says === "string") assert.equal(failure.problems[0], row.says, story);
      else assert.match(failure.problems[0], row.says, story);
      assert.ok(failure.text.includes(failure.problems[0]), `${story}: the sentence is on the page`);
      assert.ok(!/Unexpected token|SyntaxError|TypeError|undefined|100 %/.test(failure.whole), `${story}: ${failure.whole}`);
      assert.ok(failure.retryShown, story);
      assert.ok(!failure.barShown, story);
    }
    // Retry after the server has mended its files brings the dialog, without a reload.
    await page.unrouteAll();
    await page.click("#loading-retry");
    await waitForReadyDialog(page);
  });
}

// ---- queries -------------------------------------------------------------------------------------

// The desktop's verdict on the same values: exit status and the first line it printed.
function desktop(args) {
  const result = spawnSync(program, args, {encoding: "utf8", timeout: 300000});
  return {status: result.status, line: (result.stderr || "").split("\n")[0]};
}

async function queries() {
  // Each row: the query, what the page must say, the desktop's arguments for the same values and
  // the start of what the desktop says.
  const refusals = [
    {query: "screenshot=Infinity", says: "The query's screenshot=Infinity is refused: give seconds in plain decimals",
      args: ["--screenshot", "Infinity", "x.png"], desktop: "quillox: --screenshot: not a time in seconds: Infinity"},
    {query: "screenshot=1e300", says: "The query's screenshot=1e300 is refused",
      args: ["--screenshot", "1e300", "x.png"], desktop: "quillox: --screenshot: not a time in seconds"},
    {query: "screenshot=0x10", says: "The query's screenshot=0x10 is refused",
      args: ["--screenshot", "0x10", "x.png"], desktop: "quillox: --screenshot: not a time in seconds: 0x10"},
    {query: "screenshot=1,-2", says: "The query's screenshot=1,-2 is refused: give seconds in plain decimals, such as 12 or 12.5, from 0 to 86400, separated by commas (time 2 of 2 is \"-2\").",
      args: ["--screenshot", "-2", "x.png"], desktop: "quillox: --screenshot: not a time in seconds: -2"},
    {query: "screenshot=90000", says: "The query's screenshot=90000 is refused",
      args: ["--screenshot", "90000", "x.png"], desktop: "quillox: --screenshot: not a time in seconds: 90000"},
    {query: "screenshot=1&size=16385x16", says: "The query's size=16385x16 is refused: give WxH in pixels, such as 1024x768, each side from 1 to 16384.",
      args: ["--screenshot", "1", "x.png", "--size", "16385x16"], desktop: "quillox: --size: not a size WxH: 16385x16"},
    {query: "screenshot=1&size=0x600", says: "The query's size=0x600 is refused",
      args: ["--screenshot", "1", "x.png", "--size", "0x600"], desktop: "quillox: --size: not a size WxH: 0x600"},
    {query: "screenshot=1&fps=1/2", says: "The query's fps=1/2 is refused: give N or N/D frames per second, such as 60 or 60000/1001, from 1 to 1000000 frames per second.",
      args: ["--screenshot", "1", "x.png", "--fps", "1/2"], desktop: "quillox: --fps: not a frame rate: 1/2"},
    {query: "screenshot=1&fps=0x3c", says: "The query's fps=0x3c is refused",
      args: ["--screenshot", "1", "x.png", "--fps", "0x3c"], desktop: "quillox: --fps: not a frame rate: 0x3c"},
    {query: "benchmark&fps=30", says: "The query's fps= does not apply to the benchmark",
      args: ["--benchmark", "--fps", "30"], desktop: "quillox: --fps does not apply to --benchmark"},
    {query: "benchmark&size=640x", says: "The query's size=640x is refused",
      args: ["--benchmark", "--size", "640x"], desktop: "quillox: --size: not a size WxH: 640x"},
    {query: "screenshot=1&benchmark", says: "The query asks for both screenshot= and benchmark; choose one.",
      args: ["--screenshot", "1", "x.png", "--benchmark"], desktop: "quillox: --benchmark: --screenshot was given already"},
  ];
  const failures = [];
  await withPage(async (page, url) => {
    for (const row of refusals) {
      const started = Date.now();
      await page.goto(`${url}?${row.query}`);
      await waitForState(page, ["failed"], 120000);
      const seen = await page.evaluate(() => ({shown: document.getElementById("messages").innerText,
        frames: window.quillox.frames.length, dialog: !document.getElementById("setup").hidden}));
      if (!seen.shown.includes(row.says) || seen.frames !== 0 || seen.dialog) {
        failures.push(`?${row.query}: the page showed ${JSON.stringify(seen)}`);
      }
      const verdict = desktop(row.args);
      if (verdict.status !== 2 || !verdict.line.startsWith(row.desktop)) {
        failures.push(`${row.args.join(" ")}: the desktop said ${JSON.stringify(verdict)}`);
      }
      console.log(`?${row.query}: refused in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    }

    // The largest size the rules allow is not refused; a browser whose WebGL draws less says so.
    await page.goto(`${url}?screenshot=0&size=16384x16&fps=1`);
    const state = await waitForState(page, ["failed", "screenshot-done"], 300000);
    const result = await page.evaluate(() => ({messages: window.quillox.messages,
      frames: window.quillox.frames.map((frame) => [frame.width, frame.height])}));
    if (state === "failed") {
      assert.match(result.messages[0], /^quillox: this browser's WebGL cannot draw 16384x16 pixels \(it offers \d+x16\)$/);
    } else {
      assert.deepEqual(result.frames, [[16384, 16]]);
    }
    console.log(`16384x16: ${JSON.stringify(result)}`);

    // size= without a mode: said, and the dialog still comes.
    await page.goto(`${url}?size=1024x768`);
    await waitForReadyDialog(page);
    assert.ok((await page.locator("#messages").innerText()).includes(
      "The query's size= applies only with screenshot= or benchmark; the show's size is chosen in the dialog."));
  });
  assert.deepEqual(failures, []);
}

// ---- phone ---------------------------------------------------------------------------------------

// Everything a finger may aim at in the dialog, and the text it shows.
async function measureDialog(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
    };
    const setup = document.getElementById("setup");
    const targets = [...setup.querySelectorAll("button, label")].map((element) => ({
      name: element.textContent.trim(), box: box(element),
      // A box shown beside its label must lie within the label's row, or part of the row is dead.
      input: element.htmlFor ? box(document.getElementById(element.htmlFor)) : null,
    }));
    const fontSizes = [...setup.querySelectorAll("button, label, legend, h1")].map((element) => ({
      name: element.textContent.trim(), size: parseFloat(getComputedStyle(element).fontSize)}));
    return {
      dialog: box(setup), viewport: {width: innerWidth, height: innerHeight},
      scroll: {width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight},
      targets, fontSizes,
    };
  });
}

function checkFits(measured, how) {
  const {dialog, viewport, scroll, targets, fontSizes} = measured;
  const story = `${how} (${viewport.width}x${viewport.height})`;
  assert.ok(dialog.left >= 0 && dialog.top >= 0 && dialog.right <= viewport.width && dialog.bottom <= viewport.height,
    `${story}: the dialog ${JSON.stringify(dialog)} is on screen`);
  assert.ok(scroll.width <= viewport.width, `${story}: nothing to scroll sideways`);
  for (const target of targets) {
    assert.ok(target.box.height >= 44 && target.box.width >= 44, `${story}: "${target.name}" is ${target.box.width}x${target.box.height}`);
    if (target.input) {
      const {input, box} = target;
      assert.ok(input.top >= box.top && input.bottom <= box.bottom && input.left >= box.left && input.right <= box.right,
        `${story}: the box of "${target.name}" lies in its row`);
    }
  }
  for (let i = 0; i < targets.length; i++) {
    for (let j = i + 1; j < targets.length; j++) {
      const a = targets[i].box;
      const b = targets[j].box;
      const overlap = Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
      assert.ok(!overlap, `${story}: "${targets[i].name}" and "${targets[j].name}" overlap`);
    }
  }
  for (const text of fontSizes) assert.ok(text.size >= 14, `${story}: "${text.name}" is set at ${text.size} px`);
}

async function phone() {
  for (const [how, device] of [["portrait", devices["Pixel 5"]], ["landscape", devices["Pixel 5 landscape"]]]) {
    await withPage(async (page, url) => {
      await page.goto(url);
      await waitForReadyDialog(page);
      checkFits(await measureDialog(page), how);
      // Taps where a finger lands: the middle of a row, and a box itself.
      await page.tap("text=1024 x 768");
      await page.tap("label[for='depth16']");
      await page.tap("#fullscreen");
      const chosen = await page.evaluate(() => ({resolution: document.getElementById("setup-form").elements.resolution.value,
        depth16: document.getElementById("depth16").checked, fullscreen: document.getElementById("fullscreen").checked}));
      assert.deepEqual(chosen, {resolution: "1024x768", depth16: true, fullscreen: false}, how);
      await page.tap("#zonk");
      await waitForState(page, ["zonk"], 5000);
    }, {contextOptions: {...device, defaultBrowserType: undefined}});
  }

  // A desktop window: the dialog keeps its template's layout in dialog units, to the pixel.
  await withPage(async (page, url) => {
    await page.goto(url);
    await waitForReadyDialog(page);
    const boxes = await page.evaluate(() => [...document.querySelectorAll("#setup-form > *")].map((element) => {
      const client = document.getElementById("setup-form").getBoundingClientRect();
      const r = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      const unit = (name) => parseFloat(style.getPropertyValue(name));
      return {id: element.id || element.textContent.trim(),
        x: r.left - client.left - parseFloat(style.marginLeft), y: r.top - client.top - parseFloat(style.marginTop),
        width: r.width, height: r.height, du: [unit("--x"), unit("--y"), unit("--w"), unit("--h")]};
    }));
    for (const box of boxes) {
      const [x, y] = box.du;
      // A control left without its rule in style.css would sit at the corner, where 0 du is.
      assert.ok(Number.isFinite(x) && Number.isFinite(y), `${box.id} has no place in dialog units: ${box.du}`);
      assert.ok(Math.abs(box.x - x * 1.8) < 0.6 && Math.abs(box.y - y * 1.9) < 0.6, `${box.id} at ${box.x},${box.y} for ${x},${y} du`);
    }
    const ninja = boxes.find((box) => box.id === "ninja");
    assert.ok(Math.abs(ninja.height - 14 * 1.9) < 0.6, `NINJA! is ${ninja.height} px high, as the template's 14 du`);
    // And the README's picture of it is still true, pixel for pixel.
    await page.setViewportSize({width: 640, height: 480});
    const shot = decodePng(await page.screenshot());
    const difference = compareFrames(shot, decodePng(readFileSync(new URL("../../docs/web-page.png", import.meta.url))), 0);
    assert.equal(difference.differing, 0, `the page differs from docs/web-page.png: ${JSON.stringify(difference)}`);
  });
}

try {
  await cases[testCase]();
  console.log(`load ${testCase}: passed`);
  process.exitCode = 0;
} catch (error) {
  console.error(`load ${testCase}: FAILED: ${error.stack || error.message}`);
  process.exit(1);
}

// ---- late-picture --------------------------------------------------------------------------------

// A route that holds `url` back until release() (a link too slow for it); held() says whether the
// page has asked for it yet.
async function holdBack(page, url) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  let asked = false;
  await page.route("**/" + url, async (route) => {
    asked = true;
    await released;
    await route.continue();
  });
  return {release, asked: () => asked};
}

async function latePicture() {
  const picture = "pictures/180.webp";   // the cubes' photo: first drawn at 27.45 s
  assert.ok(entry(picture) && entry(picture).from > 0, "the manifest has it drawn after the first scene");

  // The live show.
  await withPage(async (page, url) => {
    const door = await holdBack(page, picture);
    await page.goto(url);
    await waitForReadyDialog(page);
    assert.ok(door.asked(), "the picture was asked for before NINJA!");
    assert.equal(await page.evaluate((name) => window.quillox.loading.later.find((f) => f.url === name).state, picture),
      "loading", "NINJA! is ready without it");
    await page.uncheck("#fullscreen");
    await page.click("#ninja");
    await waitForState(page, ["show"], 5000);
    await page.waitForFunction(() => window.quillox.stage.waiting === "pictures", null, {timeout: 90000, polling: 100});
    const read = () => page.evaluate(() => ({
      music: window.quillox.musicTime(), frames: window.quillox.framesDrawn(), audio: window.quillox.audio(),
      note: document.getElementById("stage-wait").hidden ? null : document.getElementById("stage-wait").textContent,
    }));
    const first = await read();
    await new Promise((done) => setTimeout(done, 2000));
    const second = await read();
    console.log(`waiting: music ${first.music.toFixed(3)} -> ${second.music.toFixed(3)} s, frames ${first.frames} -> ${second.frames}`);
    // The sound stops a moment after the show asks it to; no frame is drawn meanwhile (the
    // draws without their picture, below, say so).
    assert.ok(second.music < 27.45 + 0.25 && second.music > 26, `the show stands where the cubes begin: ${second.music} s`);
    assert.ok(Math.abs(second.music - first.music) < 0.05, "the music clock stands still");
    assert.equal(second.frames, first.frames, "no frame is drawn while it waits");
    assert.equal(second.audio.held, true, "the sound is held");
    assert.match(second.note || "", /^Waiting for the next scene's pictures to arrive/);

    door.release();
    await page.waitForFunction(() => !window.quillox.stage.waiting && window.quillox.musicTime() > 28, null,
      {timeout: 30000, polling: 100});
    const after = await page.evaluate(() => ({
      pictureless: window.quillox.picturelessDraws(), noteShown: !document.getElementById("stage-wait").hidden,
      held: window.quillox.audio().held, silent: window.quillox.stage.silent,
    }));
    assert.deepEqual(after, {pictureless: 0, noteShown: false, held: false, silent: false});
  });

  // A fixed-step show waits the same way; the frame after the wait is the desktop's.
  const seconds = 28;
  const fps = 10;
  await withPage(async (page, url) => {
    const door = await holdBack(page, picture);
    await page.goto(`${url}?screenshot=${seconds}&size=640x480&fps=${fps}`);
    await page.waitForFunction(() => window.quillox.fixedWaits > 0, null, {timeout: 120000, polling: 100});
    assert.equal(await page.evaluate(() => window.quillox.frames.length), 0);
    door.release();
    await waitForState(page, ["screenshot-done"], 120000);
    const shot = await page.evaluate(() => ({frame: window.quillox.frames[0], pictureless: window.quillox.picturelessDraws()}));
    assert.equal(shot.pictureless, 0);
    const rgba = Buffer.from(shot.frame.rgbaBase64, "base64");
    const web = {width: 640, height: 480, rgb: rgbFromWebGl(640, 480, new Uint8Array(rgba))};
    const outDir = mkdtempSync(join(tmpdir(), "quillox-late-picture-"));
    writeFileSync(join(outDir, "web.png"), encodePng(web.width, web.height, web.rgb));
    const desktopPath = join(outDir, "desktop.png");
    execFileSync(program, ["--screenshot", String(seconds), desktopPath, "--size", "640x480", "--fps", String(fps)],
      {stdio: "inherit"});
    // The frame tests' tolerance (tests/web/frames_test.mjs says why).
    const figures = compareFrames(web, decodePng(readFileSync(desktopPath)), 8);
    console.log(`frame at ${seconds} s after the wait: ${JSON.stringify(figures)}`);
    assert.ok(figures.beyondShare <= 0.005 && figures.meanChannelDifference <= 0.75,
      `the frame after the wait differs from the desktop's (frames in ${outDir})`);
  });
}
