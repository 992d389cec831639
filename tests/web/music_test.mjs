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
import assert from "node:assert/strict";
import {resolve} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForReadyDialog, waitForState} from "../../web/drive/browser.mjs";

const [testCase, siteArgument] = process.argv.slice(2);
const cases = {
  rendered: {},
  "no-worker": {blockWorker: true, useFiles: true},
  "slow-render": {slowWorker: true, useFiles: true, reason: /real time/},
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

async function run({blockWorker, slowWorker, useFiles, reason}) {
  const {url, server} = await startServer(siteDir);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const errors = [];
    const fetched = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("request", (request) => fetched.push(new URL(request.url()).pathname));
    if (blockWorker) await page.route("**/synth_worker.js", (route) => route.fulfill({status: 404, body: "not found"}));
    if (slowWorker) {
      await page.route("**/synth_worker.js", async (route) => {
        const original = await route.fetch();
        route.fulfill({response: original, body: slowDown + (await original.text())});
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
