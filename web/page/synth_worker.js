// synth_worker.js - the show's music made in the page: synth.wasm (tools/synth's sources, see
// web/synth/synth_module.cpp) renders each song in this Worker, a piece at a time, so the page's
// thread stays free while the show loads.
//
//   worker.postMessage({wasm: ArrayBuffer, songs: [{name, text}], pieceSeconds})
//
// answers, per song in order:
//   {type: "begin", name, samples, rate}
//   {type: "piece", name, from, left, right, renderSeconds}   Float32Arrays, final samples
//   {type: "end", name, renderSeconds}
// and {type: "failed", reason} when the module cannot start or a song cannot be read; nothing
// more comes after that.
"use strict";

// synth.wasm asks nothing of its host but these: no environment, memory growth noticed by reading
// the memory's buffer afresh, and an exit that only a fault would call.
function imports() {
  const none = () => 0;
  return {
    env: {emscripten_notify_memory_growth: () => {}},
    wasi_snapshot_preview1: {
      environ_sizes_get: (countPointer, sizePointer) => {
        const view = new DataView(exports.memory.buffer);
        view.setUint32(countPointer, 0, true);
        view.setUint32(sizePointer, 0, true);
        return 0;
      },
      environ_get: none,
      proc_exit: (code) => { throw new Error("the synthesizer stopped (" + code + ")"); },
    },
  };
}

let exports = null;

function writeText(text) {
  const bytes = new TextEncoder().encode(text);
  const pointer = exports.malloc(bytes.length + 1);
  const heap = new Uint8Array(exports.memory.buffer, pointer, bytes.length + 1);
  heap.set(bytes);
  heap[bytes.length] = 0;
  return pointer;
}

function readText(pointer) {
  const heap = new Uint8Array(exports.memory.buffer);
  let end = pointer;
  while (heap[end] !== 0) end++;
  return new TextDecoder().decode(heap.subarray(pointer, end));
}

function renderSong({name, text}, pieceSeconds) {
  const textPointer = writeText(text);
  const samples = exports.synthStart(textPointer);
  exports.free(textPointer);
  if (samples < 0) throw new Error(name + ": " + readText(exports.synthError()));
  const rate = exports.synthRate();
  postMessage({type: "begin", name, samples, rate});
  const pieceSamples = Math.max(1, Math.round(pieceSeconds * rate));
  let sent = 0;
  let renderSeconds = 0;
  while (sent < samples) {
    const started = performance.now();
    const finished = exports.synthRenderMore(pieceSamples);
    renderSeconds += (performance.now() - started) / 1000;
    if (finished <= sent) continue;
    // Copies: the module's memory may grow (and move) on the next call.
    const left = new Float32Array(exports.memory.buffer, exports.synthLeft() + sent * 4, finished - sent).slice();
    const right = new Float32Array(exports.memory.buffer, exports.synthRight() + sent * 4, finished - sent).slice();
    postMessage({type: "piece", name, from: sent, left, right, renderSeconds}, [left.buffer, right.buffer]);
    sent = finished;
  }
  postMessage({type: "end", name, renderSeconds});
}

onmessage = async ({data}) => {
  try {
    const {instance} = await WebAssembly.instantiate(data.wasm, imports());
    exports = instance.exports;
    exports._initialize();
    for (const song of data.songs) renderSong(song, data.pieceSeconds || 1);
  } catch (error) {
    postMessage({type: "failed", reason: String(error && error.message || error)});
  }
};
