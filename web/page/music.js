// music.js - the show's sounds made in the page: synth.wasm renders the songs in a Worker
// (synth_worker.js) while the rest of the show loads, and each finished piece goes to the module
// as it arrives. The short sounds are rendered first; the show may begin once the music's first
// seconds are made, and plays it while the rest is rendered, ahead of the clock. Where the Worker
// cannot start, fails before NINJA! is ready, or renders too slowly to keep ahead (judged once, on
// the music's first seconds), the published Ogg and WAV files are fetched instead, without a word
// to the visitor: the show sounds the same either way. A render that fails later keeps what it
// made, and the rest of the show is silent.
//
//   const music = quilloxMusic.start();           at once, before anything has arrived
//   music.fileArrived(entry, result, entries)     each file as loading.js checks it in, with the
//                                                 manifest's entries
//   await music.handOver(module, entries, {fetchFile, handOverFile, whole})
//                                                 once the module runs: every sound in the module,
//                                                 rendered or fetched (fetchFile(entry) resolves to
//                                                 {bytes} or {missing}; handOverFile(module, path,
//                                                 result) decodes a fetched file into it). Resolves
//                                                 once the music may play, still being rendered;
//                                                 with whole, once it is all rendered (fixed-step
//                                                 frames read music the show has not reached).
//
// What tests read: window.quillox.music = {source: "synth" | "files", renderSpeed (seconds of
// song per second of rendering), reason (why the files were fetched), songs: {path: {samples,
// rate, received, done}}, playableAt (performance.now() when the show could begin with it)}.
// Main thread only.
"use strict";

window.quilloxMusic = (() => {
  // Looked up at the call, so that a page whose loading.js never arrived still reaches its own
  // words about it.
  const withString = (...args) => window.quilloxLoading.withString(...args);
  // Below this many seconds of music per second of rendering, the 3.7 MB Ogg file arrives sooner
  // than the render ends on most links; measured on the first pieces of the music.
  // At twice real time, the render gains a second on the clock every second, so music judged at
  // that speed stays ahead of the show to its end.
  const slowestSpeed = 2;
  const judgeAfterSeconds = 4;
  const pieceSeconds = 1;

  function start() {
    const status = {source: "synth", renderSpeed: null, reason: null, songs: {}, playableAt: null};
    window.quillox.music = status;
    const arrived = new Map();     // url -> bytes
    const songEntries = [];
    let worker = null;
    let started = false;
    let settle;
    // Resolves to true when every song is rendered, false when the files must be fetched.
    const rendered = new Promise((resolve) => { settle = resolve; });
    // Resolves to true when the show can begin with what is rendered, false likewise.
    let settlePlayable;
    const playable = new Promise((resolve) => { settlePlayable = resolve; });
    // NOTE: one state, read by every step, rather than the two promises' values, which a later
    // turn can no longer change:
    //   judging    the render's speed is measured on its first seconds; a failure or a slow start
    //              sends the page to the files
    //   committed  judged fast enough: the speed is not judged again (a main thread busy starting
    //              the module slows the Worker too); a failure still sends the page to the files,
    //              as nothing plays the render yet
    //   playing    the module may play the music as it grows: a failure keeps what was made, and
    //              the module is told no more is coming, so the rest of the show is silent
    //              rather than held for music that never comes
    //   files      the Ogg and WAV files, fetched by handOver
    let state = "judging";
    const pieces = new Map();      // path -> [{from, left, right}] not yet in the module
    let module = null;

    function giveUp(reason) {
      if (status.source !== "synth") return;
      if (worker) worker.terminate();
      worker = null;
      status.reason = reason;
      if (state === "playing") {
        // The sound is not replaced under a show: it keeps what was made.
        for (const [path, song] of Object.entries(status.songs)) {
          if (song.done || !song.begun) continue;
          flush(path);
          song.done = true;
          song.cutShort = true;
          endSound(path);
        }
        settle(true);
        return;
      }
      state = "files";
      status.source = "files";
      pieces.clear();
      settle(false);
      settlePlayable(false);
    }

    // Every song whole but the last one begun, whose first seconds are made fast enough.
    function checkPlayable() {
      if (status.playableAt !== null || songEntries.length === 0) return;
      const songs = songEntries.map((entry) => status.songs[entry.sound]);
      if (!songs.every((song) => song)) return;
      const growing = songs.filter((song) => !song.done);
      if (growing.length > 1) return;
      if (growing.length === 1) {
        const song = growing[0];
        if (song.received / song.rate < judgeAfterSeconds || !(song.renderSpeed >= slowestSpeed)) return;
      }
      status.playableAt = performance.now();
      state = "committed";
      settlePlayable(true);
    }

    function pathOf(name) {
      const entry = songEntries.find((e) => e.url === name);
      return entry ? entry.sound : name;
    }

    // The module takes the channels one after the other (platform/web/audio_decode_web.cpp).
    function feed(path, piece) {
      withString(module, path, (pathPointer) => {
        const count = piece.left.length;
        const buffer = module._quilloxWebSoundChunkBuffer(2 * count) >> 2;
        module.HEAPF32.set(piece.left, buffer);
        module.HEAPF32.set(piece.right, buffer + count);
        module._quilloxWebAddSoundChunk(pathPointer, count);
      });
    }

    function onMessage({data}) {
      if (status.source !== "synth") return;
      if (data.type === "failed") return giveUp("the synthesizer stopped: " + data.reason);
      const path = pathOf(data.name);
      const song = status.songs[path];
      if (data.type === "begin") {
        status.songs[path] = {samples: data.samples, rate: data.rate, received: 0, done: false, begun: false};
        pieces.set(path, []);
        if (module) beginSound(path, status.songs[path]);
      } else if (data.type === "piece") {
        song.received += data.left.length;
        const songSeconds = song.received / song.rate;
        song.renderSpeed = songSeconds / Math.max(data.renderSeconds, 1e-6);
        if (song.samples >= Math.max(...Object.values(status.songs).map((s) => s.samples))) status.renderSpeed = song.renderSpeed;
        // Judged once, on the first seconds: a render judged fast enough keeps its music.
        if (state === "judging" && songSeconds >= judgeAfterSeconds && song.renderSpeed < slowestSpeed) {
          return giveUp("rendering at " + song.renderSpeed.toFixed(1) + "x real time");
        }
        if (song.begun) feed(path, data);
        else pieces.get(path).push(data);
        checkPlayable();
      } else if (data.type === "end") {
        song.done = true;
        if (song.begun) endSound(path);
        checkPlayable();
        if (songEntries.every((entry) => status.songs[entry.sound] && status.songs[entry.sound].done)) {
          // Its memory (the whole song, twice over) goes with it.
          worker.terminate();
          worker = null;
          settle(true);
        }
      }
    }

    function startWorker() {
      const wasm = arrived.get("synth.wasm");
      if (started || !wasm || songEntries.length === 0 || !songEntries.every((entry) => arrived.has(entry.url))) return;
      started = true;
      try {
        worker = new Worker("synth_worker.js");
      } catch (error) {
        return giveUp("no Worker: " + error.message);
      }
      worker.onmessage = onMessage;
      worker.onerror = (event) => {
        event.preventDefault();
        giveUp("the Worker could not run: " + (event.message || "synth_worker.js did not load"));
      };
      // The short sounds first: the show needs them whole at its start, the music only its beginning.
      const songs = songEntries.slice().sort((a, b) => (a.size || 0) - (b.size || 0))
        .map((entry) => ({name: entry.url, text: new TextDecoder().decode(arrived.get(entry.url))}));
      const copy = wasm.slice().buffer;
      worker.postMessage({wasm: copy, songs, pieceSeconds}, [copy]);
    }

    function fileArrived(entry, result, manifestEntries) {
      expectSongs(manifestEntries);
      if (entry.kind !== "synth" && entry.kind !== "song") return;
      if (!result.bytes) return giveUp(entry.url + " is missing");
      arrived.set(entry.url, result.bytes);
      startWorker();
    }

    function expectSongs(entries) {
      for (const entry of entries) if (entry.kind === "song" && !songEntries.includes(entry)) songEntries.push(entry);
    }

    async function handOver(theModule, manifestEntries, {fetchFile, handOverFile, whole}) {
      module = theModule;
      expectSongs(manifestEntries);
      if (!manifestEntries.some((entry) => entry.kind === "synth") || songEntries.length === 0) giveUp("no synthesizer or songs published");
      // What has been rendered so far goes in now, the rest as it comes (onMessage).
      for (const [path, song] of Object.entries(status.songs)) if (status.source === "synth") beginSound(path, song);
      await (whole ? rendered : playable);
      // What the state is now, not what the promise said then: a failure may have come between.
      if (state !== "files") {
        state = "playing";
        for (const entry of songEntries) {
          if (status.songs[entry.sound].done) continue;
          withString(module, entry.sound, (pointer) => module._quilloxWebPlaySoundWhileAdding(pointer));
        }
        return;
      }
      for (const entry of manifestEntries.filter((e) => e.kind === "sound")) {
        await handOverFile(module, entry.path, await fetchFile(entry));
      }
    }

    function beginSound(path, song) {
      withString(module, path, (pointer) => module._quilloxWebBeginSound(pointer, 2, song.samples));
      song.begun = true;
      flush(path);
      if (song.done) endSound(path);
    }

    function endSound(path) {
      withString(module, path, (pointer) => module._quilloxWebEndSound(pointer));
    }

    function flush(path) {
      for (const piece of pieces.get(path) || []) feed(path, piece);
      pieces.set(path, []);
    }

    return {fileArrived, handOver};
  }

  return {start};
})();
