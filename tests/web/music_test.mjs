// music_test.mjs - where the page's sounds come from, as a visitor hears them.
//
//   node music_test.mjs CASE SITE_DIR
//
// Cases:
//   rendered       the page renders the music and the quack itself: the Ogg and WAV files are never
//                  fetched, the show's music clock runs with it and Space plays the quack; NINJA!
//                  comes before the render ends, and the render stays ahead of what is heard
//   no-worker      the Worker's script cannot be had: the page fetches the files instead, says
//                  nothing about it, and the show plays the same way
//   slow-render    the Worker renders under real time (each piece held up in the Worker): the
//                  page falls back to the files in the same silent way
//   falls-behind   the render keeps ahead at first, then falls under real time mid-show: the
//                  show waits for the music (a note, the clock held) rather than play silence;
//                  the clock never passes what is made, and no piece comes after its time
//   fails-mid-show the render stops with an error while the show waits for it: the show goes on
//                  with what was made and silence after it, its clock running, the note gone
import assert from "node:assert/strict";
import {resolve} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";

const [testCase, siteArgument] = process.argv.slice(2);
const cases = {
  rendered: {},
  "no-worker": {blockWorker: true, useFiles: true},
  "slow-render": {slowWorker: true, useFiles: true, reason: /real time/},
  "falls-behind": {fallsBehind: true},
  "fails-mid-show": {failsMidShow: true},
};
if (!cases[testCase] || !siteArgument) {
  console.error(`usage: node music_test.mjs ${Object.keys(cases).join("|")} SITE_DIR`);
  process.exit(2);
}
const siteDir = resolve(siteArgument);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Put in front of synth_worker.js: each piece of the render takes a wall-clock second more, as on a
// device far too slow for the song.
const slowDown = `{
  const instantiate = WebAssembly.instantiate.bind(WebAssembly);
  WebAssembly.instantiate = async (...args) => {
    const {instance} = await instantiate(...args);
    const exports = {...instance.exports, synthRenderMore: (samples) => {
      const until = performance.now() + 1000;
      while (performance.now() < until) {}
      return instance.exports.synthRenderMore(samples);
    }};
    return {instance: {exports}};
  };
}
`;

// The same, after the first `fastPieces` pieces (the quack's and the music's first seconds, on
// which the page judges the render): then each second of music takes three to make.
const fallBehind = (fastPieces) => `{
  const instantiate = WebAssembly.instantiate.bind(WebAssembly);
  let pieces = 0;
  WebAssembly.instantiate = async (...args) => {
    const {instance} = await instantiate(...args);
    const exports = {...instance.exports, synthRenderMore: (samples) => {
      if (++pieces > ${fastPieces}) {
        const until = performance.now() + 3000;
        while (performance.now() < until) {}
      }
      return instance.exports.synthRenderMore(samples);
    }};
    return {instance: {exports}};
  };
}
`;

// After the first `fastPieces` pieces, the next takes `seconds` and then fails, as a Worker that
// runs out of memory does.
const failLater = (fastPieces, seconds) => `{
  const instantiate = WebAssembly.instantiate.bind(WebAssembly);
  let pieces = 0;
  WebAssembly.instantiate = async (...args) => {
    const {instance} = await instantiate(...args);
    const exports = {...instance.exports, synthRenderMore: (samples) => {
      if (++pieces > ${fastPieces}) {
        const until = performance.now() + ${seconds} * 1000;
        while (performance.now() < until) {}
        throw new Error("out of memory");
      }
      return instance.exports.synthRenderMore(samples);
    }};
    return {instance: {exports}};
  };
}
`;

// Polls the show for `seconds`: the music clock against what is made, and the waits.
async function watchFallingBehind(page, seconds) {
  return page.evaluate(async (span) => {
    const song = () => window.quillox.music.songs["datas/vm2005-4.ogg"];
    const seen = {ahead: 0, aheadOfMade: [], musicWaits: 0, notes: new Set()};
    let wasWaiting = null;
    const until = performance.now() + span * 1000;
    while (performance.now() < until) {
      await new Promise(requestAnimationFrame);
      const made = song().received / song().rate;
      const heard = window.quillox.musicTime();
      if (heard > made + 0.05) seen.aheadOfMade.push([heard, made]);
      const waiting = window.quillox.stage.waiting;
      if (waiting === "music" && wasWaiting !== "music") seen.musicWaits++;
      if (waiting) seen.notes.add(document.getElementById("stage-wait").textContent);
      wasWaiting = waiting;
    }
    return {aheadOfMade: seen.aheadOfMade.slice(0, 5), musicWaits: seen.musicWaits, notes: [...seen.notes],
            late: window.quillox.audio().musicLate, heard: window.quillox.musicTime(), made: song().received / song().rate};
  }, seconds);
}

async function fallingBehind(page) {
  await page.uncheck("#fullscreen");
  await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  const seen = await watchFallingBehind(page, 25);
  console.log(`falling behind: ${JSON.stringify(seen)}`);
  assert.deepEqual(seen.aheadOfMade, [], "the music clock never passes what is made");
  assert.ok(seen.musicWaits >= 1, "the show waited for the music");
  assert.deepEqual(seen.notes, ["Waiting for the music to be made\u2026"]);
  assert.equal(seen.late, 0, "no piece came after its time");
  assert.ok(seen.heard > 6, `the show went on: ${seen.heard} s heard`);
  await page.keyboard.press("Escape");
  await waitForState(page, ["dialog"], 10000);
}

// The show waits for the render, the render fails: the show must go on in silence.
async function failingMidShow(page) {
  await page.uncheck("#fullscreen");
  await page.click("#ninja");
  await waitForState(page, ["show"], 5000);
  await page.waitForFunction(() => window.quillox.stage.waiting === "music", null, {timeout: 60000, polling: 50});
  await page.waitForFunction(() => window.quillox.music.reason !== null, null, {timeout: 60000, polling: 100});
  const failedAt = await page.evaluate(() => ({heard: window.quillox.musicTime(), reason: window.quillox.music.reason,
    made: window.quillox.music.songs["datas/vm2005-4.ogg"].received / window.quillox.music.songs["datas/vm2005-4.ogg"].rate}));
  console.log(`the render failed: ${JSON.stringify(failedAt)}`);
  assert.match(failedAt.reason, /out of memory/);
  await sleep(6000);
  const later = await page.evaluate(() => ({heard: window.quillox.musicTime(), waiting: window.quillox.stage.waiting,
    note: document.getElementById("stage-wait").textContent, hidden: document.getElementById("stage-wait").hidden,
    state: window.quillox.state}));
  console.log(`six seconds later: ${JSON.stringify(later)}`);
  assert.equal(later.state, "show");
  assert.equal(later.waiting, null, "the show no longer waits for the music");
  assert.ok(later.hidden, "the note is gone");
  assert.ok(later.heard > failedAt.made + 2, `the clock ran on past what was made: ${later.heard} s heard, ${failedAt.made} s made`);
  await page.keyboard.press("Escape");
  await waitForState(page, ["dialog"], 10000);
}

async function run({blockWorker, slowWorker, useFiles, reason, fallsBehind, failsMidShow}) {
  const {url, server} = await startServer(siteDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    const fetched = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("request", (request) => fetched.push(new URL(request.url()).pathname));
    if (blockWorker) await page.route("**/synth_worker.js", (route) => route.fulfill({status: 404, body: "not found"}));
    if (slowWorker || fallsBehind || failsMidShow) {
      // The quack is one piece; then the music's first five seconds come fast.
      const prelude = slowWorker ? slowDown : fallsBehind ? fallBehind(6) : failLater(6, 8);
      await page.route("**/synth_worker.js", async (route) => {
        const original = await route.fetch();
        route.fulfill({response: original, body: prelude + (await original.text())});
      });
    }
    await page.goto(url);
    await waitForReadyDialog(page, 300000);

    const music = await page.evaluate(() => window.quillox.music);
    const sounds = ["/datas/vm2005-4.ogg", "/datas/s.pak"];
    const song = (status) => status.songs["datas/vm2005-4.ogg"];
    if (useFiles) {
      assert.equal(music.source, "files", `the files were used: ${JSON.stringify(music)}`);
      if (reason) assert.match(music.reason, reason);
      for (const sound of sounds) assert.ok(fetched.includes(sound), `${sound} was fetched`);
    } else {
      assert.equal(music.source, "synth", `the page rendered the music: ${JSON.stringify(music)}`);
      assert.ok(music.renderSpeed > 1, `rendered faster than it plays: ${music.renderSpeed}x`);
      assert.ok(!song(music).done, `NINJA! waited for the whole render (${song(music).received} of ${song(music).samples} samples)`);
      for (const sound of sounds) assert.ok(!fetched.includes(sound), `${sound} was not fetched`);
    }
    // Nothing on the page about where the music came from.
    const said = await page.evaluate(() => ({messages: window.quillox.messages, text: document.getElementById("messages").textContent,
      problems: window.quillox.loading.problems}));
    assert.deepEqual(said, {messages: [], text: "", problems: []});
    if (fallsBehind || failsMidShow) {
      await (fallsBehind ? fallingBehind(page) : failingMidShow(page));
      assert.deepEqual(errors, [], "the page threw");
      return;
    }

    await page.uncheck("#fullscreen");
    await page.click("#ninja");
    await waitForState(page, ["show"], 5000);
    await page.waitForFunction(() => window.quillox.musicTime() > 0, null, {timeout: 60000});
    const first = await page.evaluate(() => [window.quillox.musicTime(), window.quillox.audio()]);
    await sleep(2000);
    const second = await page.evaluate(() => window.quillox.musicTime());
    assert.ok(first[1].musicStarted, "the music started");
    assert.ok(second - first[0] > 1.0 && second - first[0] < 3.5, `the music clock moved from ${first[0]} to ${second}`);
    if (!useFiles) {
      // The rest of the song comes during the show, each piece before the clock reaches it.
      await page.waitForFunction(() => window.quillox.music.songs["datas/vm2005-4.ogg"].done, null, {timeout: 120000, polling: 500});
      await sleep(500);
      const heard = await page.evaluate(() => window.quillox.audio());
      assert.ok(heard.musicPieces > 1, `the music came in ${heard.musicPieces} pieces`);
      assert.equal(heard.musicLate, 0, "no piece came after its time");
    }
    await page.keyboard.press("Space");
    await page.waitForFunction(() => window.quillox.audio().samplePlays === 1, null, {timeout: 10000});
    const audio = await page.evaluate(() => window.quillox.audio());
    assert.ok(audio.sampleSeconds > 0.3 && audio.sampleSeconds < 0.5, `the quack lasts ${audio.sampleSeconds} s`);
    await page.keyboard.press("Escape");
    await waitForState(page, ["dialog"], 10000);
    assert.deepEqual(errors, [], "the page threw");
  } finally {
    await browser.close();
    server.close();
  }
}

try {
  await run(cases[testCase]);
  console.log(`music ${testCase}: passed`);
} catch (error) {
  console.error(`music ${testCase}: FAILED: ${error.stack || error.message}`);
  process.exit(1);
}
