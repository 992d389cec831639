// music_states_test.mjs - web/page/music.js between its Worker and the module, in Node: a stand-in
// Worker whose messages the test sends when it likes, and a stand-in module that records every
// call, so that the moments a browser makes rare (a failure just after the render was judged
// playable, before the module runs; a failure in the middle of a show) come every time.
//
//   node music_states_test.mjs MUSIC_JS
//
// Cases, each a sequence of Worker messages and module steps, and what the module must end with:
//   slow-after-playable      the render slows below the judged speed once NINJA! may come, before the
//                            module runs: it is not judged again; the show plays the render
//   fails-before-module      the Worker fails once the render was judged playable, before the module
//                            runs: the files are fetched and handed over, nothing of the render is
//                            left for the show to play
//   fails-while-judged       the Worker fails during the judgement: the files, as before
//   fails-mid-show           the Worker fails while the show plays the music: what was made is kept,
//                            and the module is told no more is coming (the rest is silence)
//   fails-after-ready        the same once NINJA! may be pressed but before it is
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import vm from "node:vm";

const musicJs = process.argv[2];
if (!musicJs) {
  console.error("usage: node music_states_test.mjs MUSIC_JS");
  process.exit(2);
}

const rate = 100;          // samples a second: small pieces, the same arithmetic
const songSeconds = 20;
const entries = [
  {kind: "synth", url: "synth.wasm", size: 10},
  {kind: "song", sound: "datas/vm2005-4.ogg", url: "songs/vm2005-4.song", size: 15366},
  {kind: "song", sound: "datas/s.pak", url: "songs/quack.song", size: 1059},
  {kind: "sound", onDemand: true, path: "datas/vm2005-4.ogg", url: "datas/vm2005-4.ogg", size: 3676004},
  {kind: "sound", onDemand: true, path: "datas/s.pak", url: "datas/s.pak", size: 35324},
];

// The module's sound entry points as audio_decode_web.cpp keeps them: per path, its frames and flags.
function standInModule() {
  const sounds = new Map();
  const calls = [];
  const heap = new Float32Array(1 << 16);
  let chunkFloats = 0;
  const strings = new Map();
  let nextPointer = 16;
  const sound = (path) => {
    if (!sounds.has(path)) sounds.set(path, {frames: 0, announced: 0, complete: false, whileAdding: false, fromFiles: false});
    return sounds.get(path);
  };
  return {
    sounds, calls,
    HEAPF32: heap,
    lengthBytesUTF8: (text) => text.length,
    _malloc: () => nextPointer++,
    _free: (pointer) => strings.delete(pointer),
    stringToUTF8: (text, pointer) => strings.set(pointer, text),
    text: (pointer) => strings.get(pointer),
    _quilloxWebBeginSound(pointer, channels, frames) {
      const path = strings.get(pointer);
      calls.push(["begin", path]);
      sounds.set(path, {frames: 0, announced: frames, complete: false, whileAdding: false, fromFiles: false});
    },
    _quilloxWebSoundChunkBuffer(floats) {
      assert.ok(floats <= heap.length, "a chunk fits the stand-in's heap");
      chunkFloats = floats;
      return 0;
    },
    _quilloxWebAddSoundChunk(pointer, frames) {
      assert.ok(2 * frames <= chunkFloats, "the chunk was asked for first");
      sound(strings.get(pointer)).frames += frames;
    },
    _quilloxWebPlaySoundWhileAdding(pointer) {
      const path = strings.get(pointer);
      calls.push(["play-while-adding", path]);
      sound(path).whileAdding = true;
    },
    _quilloxWebEndSound(pointer) {
      const path = strings.get(pointer);
      calls.push(["end", path]);
      Object.assign(sound(path), {complete: true, whileAdding: false});
    },
  };
}

// One page: music.js run afresh with a Worker the test drives.
function loadMusic() {
  const workers = [];
  class Worker {
    constructor(url) {
      this.url = url;
      this.terminated = false;
      this.posted = [];
      workers.push(this);
    }
    postMessage(message) { this.posted.push(message); }
    terminate() { this.terminated = true; }
    // The test's side: what synth_worker.js would send.
    send(data) {
      if (!this.terminated && this.onmessage) this.onmessage({data});
    }
  }
  const withString = (module, text, use) => {
    const pointer = module._malloc(text.length + 1);
    module.stringToUTF8(text, pointer, text.length + 1);
    try {
      return use(pointer);
    } finally {
      module._free(pointer);
    }
  };
  const window = {quillox: {}, quilloxLoading: {withString}};
  const context = vm.createContext({window, Worker, performance, TextDecoder, console, Math, Promise, Map, Object});
  vm.runInContext(readFileSync(musicJs, "utf8"), context, {filename: musicJs});
  return {music: window.quilloxMusic.start(), status: window.quillox.music, workers};
}

// synth_worker.js's messages for one song: `seconds` of it from `from`, the song so far rendered
// at `speed` times real time (renderSeconds is the Worker's total for the song).
function render(worker, name, {from = 0, seconds, speed}) {
  for (let second = from; second < from + seconds; second++) {
    const left = new Float32Array(rate);
    worker.send({type: "piece", name, from: second * rate, left, right: left, renderSeconds: (second + 1) / speed});
  }
}

// The files as loading.js fetches them, and as page.js hands them to the module.
function files() {
  const fetched = [];
  return {
    fetched,
    fetchFile: async (entry) => { fetched.push(entry.url); return {bytes: new Uint8Array(4)}; },
    handOverFile: async (module, path) => {
      module.calls.push(["file", path]);
      module.sounds.set(path, {frames: 1000, announced: 1000, complete: true, whileAdding: false, fromFiles: true});
    },
  };
}

// The songs arrive, the Worker starts and renders the quack whole and the music's first `fast`
// seconds at ten times real time.
function beginRender(page, fast) {
  for (const entry of entries.filter((e) => e.kind === "synth" || e.kind === "song")) {
    page.music.fileArrived(entry, {bytes: new Uint8Array([0x23])}, entries);
  }
  assert.equal(page.workers.length, 1, "the Worker started once every song was in");
  const worker = page.workers[0];
  worker.send({type: "begin", name: "songs/quack.song", samples: rate, rate});
  render(worker, "songs/quack.song", {seconds: 1, speed: 100});
  worker.send({type: "end", name: "songs/quack.song", renderSeconds: 0.01});
  worker.send({type: "begin", name: "songs/vm2005-4.song", samples: songSeconds * rate, rate});
  render(worker, "songs/vm2005-4.song", {seconds: fast, speed: 10});
  return worker;
}

const tick = () => new Promise((done) => setImmediate(done));

// What the show will find when it opens the music: the module's music, and that it can be played.
function musicAtStart(module) {
  const music = module.sounds.get("datas/vm2005-4.ogg");
  assert.ok(music, "the module has the music");
  return music;
}

function playable(music) {
  return music.frames > 0 && (music.complete || music.whileAdding);
}

const cases = {
  async "slow-after-playable"() {
    const page = loadMusic();
    const worker = beginRender(page, 5);
    assert.ok(page.status.playableAt !== null, "judged playable on its first seconds");
    // The main thread is busy starting the module, and the Worker with it: the song so far now
    // comes at 1.2 times real time.
    render(worker, "songs/vm2005-4.song", {from: 5, seconds: 1, speed: 1.2});
    const module = standInModule();
    const sink = files();
    await page.music.handOver(module, entries, sink);
    assert.equal(page.status.source, "synth", `still the render: ${page.status.reason}`);
    assert.deepEqual(sink.fetched, [], "no file was fetched");
    const music = musicAtStart(module);
    assert.ok(playable(music) && music.whileAdding, `the show can play the music while it is made: ${JSON.stringify(music)}`);
    assert.equal(music.frames, 6 * rate);
    assert.ok(!worker.terminated, "the render goes on");
  },

  async "fails-before-module"() {
    const page = loadMusic();
    const worker = beginRender(page, 5);
    assert.ok(page.status.playableAt !== null, "judged playable on its first seconds");
    worker.send({type: "failed", reason: "out of memory"});
    const module = standInModule();
    const sink = files();
    await page.music.handOver(module, entries, sink);
    assert.equal(page.status.source, "files");
    assert.deepEqual(sink.fetched.sort(), ["datas/s.pak", "datas/vm2005-4.ogg"], "both files were fetched");
    for (const path of ["datas/vm2005-4.ogg", "datas/s.pak"]) {
      const sound = module.sounds.get(path);
      assert.ok(sound && sound.fromFiles && sound.complete, `${path} is the file's: ${JSON.stringify(sound)}`);
    }
    assert.ok(!module.calls.some(([call]) => call === "play-while-adding"), "nothing of the render is played");
  },

  async "fails-while-judged"() {
    const page = loadMusic();
    const worker = beginRender(page, 2);
    assert.equal(page.status.playableAt, null);
    const module = standInModule();
    const sink = files();
    const handed = page.music.handOver(module, entries, sink);
    await tick();
    worker.send({type: "failed", reason: "out of memory"});
    await handed;
    assert.equal(page.status.source, "files");
    assert.deepEqual(sink.fetched.sort(), ["datas/s.pak", "datas/vm2005-4.ogg"]);
    assert.ok(musicAtStart(module).fromFiles);
  },

  async "fails-mid-show"() {
    const page = loadMusic();
    const worker = beginRender(page, 5);
    const module = standInModule();
    const sink = files();
    await page.music.handOver(module, entries, sink);
    assert.ok(musicAtStart(module).whileAdding, "the show plays the music while it is made");
    render(worker, "songs/vm2005-4.song", {from: 5, seconds: 3, speed: 10});
    worker.send({type: "failed", reason: "the synthesizer stopped (1)"});
    const music = musicAtStart(module);
    assert.equal(music.frames, 8 * rate, "what was made stays");
    assert.ok(music.complete, `the module was told no more is coming: ${JSON.stringify(module.calls)}`);
    assert.deepEqual(sink.fetched, [], "the sound is not replaced under the show");
    assert.equal(page.status.source, "synth");
    assert.match(page.status.reason, /synthesizer stopped/);
    assert.ok(worker.terminated);
  },

  async "fails-after-ready"() {
    const page = loadMusic();
    const worker = beginRender(page, 5);
    const module = standInModule();
    await page.music.handOver(module, entries, files());
    worker.onerror({preventDefault() {}, message: "synth_worker.js: RangeError"});
    const music = musicAtStart(module);
    assert.ok(music.complete && music.frames === 5 * rate, `kept and ended: ${JSON.stringify(music)}`);
  },
};

let failed = 0;
for (const [name, run] of Object.entries(cases)) {
  try {
    await run();
    console.log(`music state ${name}: passed`);
  } catch (error) {
    failed++;
    console.error(`music state ${name}: FAILED: ${error.stack || error.message}`);
  }
}
process.exit(failed ? 1 : 0);
