// loading.js - everything the show needs, fetched so that loading never hangs and every failure
// names its file: the manifest, the show's program (quillox.js, quillox.wasm) and the data.
//
//   const {module, loaded, entries, later} = await quilloxLoading.load({setState, moduleOptions});
//   later.start(onArrived)
//
// Resolves once every file the show needs at its start has arrived whole and the program has
// started: module is the running module, loaded a list of {entry, result} for those data files,
// result being {bytes} or, for a file the server does not have (404), {missing: reason}, which the
// show itself reports as the desktop does. Until then it never rejects: a problem is shown as
// plain sentences in #loading with a Retry button (state "load-failed"), and Retry fetches again
// what did not arrive.
//
// The pictures the show first draws after its first scene ("from" in the manifest: the music time
// of that scene) are not needed at the start: later.entries lists them, and later.start() fetches
// them in the show's order while it plays, two at a time, handing each to onArrived(entry, result)
// as it arrives whole. One that fails is fetched again after retrySeconds, for as long as the page
// is open (status.laterProblem says why meanwhile); one the server does not have arrives as {missing}.
// later.done resolves once every one has arrived or is missing.
//
// Checked for each file against manifest.json (written at build time by web/make_site.cmake):
// its size and its SHA-256 digest. A download that brings no byte for stallSeconds is given up
// and reported. At most `parallel` downloads run at once, so each one in flight really is being
// served and a silent one really has stalled (browsers queue the rest of a page's requests).
//
// What tests read: window.quillox.loading = {files: [{url, what, size, received, state}],
// problems: [sentence...], later: [{url, size, received, state}], laterProblem}. Main thread only.
"use strict";

// The page's other scripts, should one not arrive, are named in words. A listener rather than
// onerror attributes in the page: a strict Content Security Policy forbids inline handlers. (The
// error event of an element does not bubble; the capturing phase sees it.) Without loading.js
// itself, page.js stops on its first use of it and says the page stopped.
window.addEventListener("error", (event) => {
  const script = event.target;
  if (!(script instanceof HTMLScriptElement) || !script.src) return;
  const file = new URL(script.src).pathname.split("/").pop();
  const part = {"stage.js": "stage", "pictures.js": "pictures", "music.js": "music", "page.js": "script"}[file];
  if (!part) return;
  document.getElementById("loading-text").textContent =
    `The page's ${part} (${file}) is missing from the server, so the show cannot load. Reloading the page may help.`;
}, true);

window.quilloxLoading = (() => {
  const $ = (id) => document.getElementById(id);
  const stallSeconds = 15;
  const parallel = 4;
  // While the show plays: one picture arriving, the next already asked for.
  const laterParallel = 2;
  const retrySeconds = 3;

  const status = {files: [], problems: [], later: [], laterProblem: null};

  // ---- words ------------------------------------------------------------------------------------

  function describe(entry) {
    if (entry.kind === "module") return "the show's program";
    if (entry.kind === "bitmap") return "the picture";
    if (entry.kind === "synth") return "the music's synthesizer";
    if (entry.kind === "song") return "the song";
    if (/\.ogg$/.test(entry.url)) return "the music";
    if (entry.kind === "sound") return "the sound";
    if (/\.3ds$/.test(entry.url)) return "the model";
    return "the file";
  }

  const sentence = (text) => text.charAt(0).toUpperCase() + text.slice(1);

  function amount(bytes) {
    if (bytes >= 1e6) return (bytes / 1e6).toFixed(1) + " MB";
    if (bytes >= 1e4) return Math.round(bytes / 1e3) + " kB";
    return bytes.toLocaleString("en-US") + (bytes === 1 ? " byte" : " bytes");
  }

  // A problem the visitor is told about: its message is the sentence shown.
  class LoadProblem extends Error {}

  // ---- SHA-256 ----------------------------------------------------------------------------------
  // The browser's own digest exists only on secure pages (https, localhost); a page served over
  // plain http on a local network uses this one, FIPS 180-4 as written.

  const roundConstants = new Uint32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
  ]);

  function sha256Here(bytes) {
    // The message, a one bit, zeros, and its length in bits as 64 bits: a whole number of blocks.
    const blocks = Math.ceil((bytes.length + 9) / 64);
    const padded = new Uint8Array(blocks * 64);
    padded.set(bytes);
    padded[bytes.length] = 0x80;
    const view = new DataView(padded.buffer);
    view.setUint32(padded.length - 8, Math.floor(bytes.length / 0x20000000));
    view.setUint32(padded.length - 4, (bytes.length * 8) >>> 0);
    const hash = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
    const w = new Uint32Array(64);
    const rotate = (x, n) => (x >>> n) | (x << (32 - n));
    for (let block = 0; block < blocks; block++) {
      for (let i = 0; i < 16; i++) w[i] = view.getUint32(block * 64 + i * 4);
      for (let i = 16; i < 64; i++) {
        const s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >>> 3);
        const s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >>> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
      }
      let [a, b, c, d, e, f, g, h] = hash;
      for (let i = 0; i < 64; i++) {
        const t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + roundConstants[i] + w[i];
        const t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g; g = f; f = e; e = (d + t1) >>> 0;
        d = c; c = b; b = a; a = (t1 + t2) >>> 0;
      }
      hash[0] += a; hash[1] += b; hash[2] += c; hash[3] += d;
      hash[4] += e; hash[5] += f; hash[6] += g; hash[7] += h;
    }
    return Array.from(hash, (word) => word.toString(16).padStart(8, "0")).join("");
  }

  async function sha256(bytes) {
    if (!(window.crypto && window.crypto.subtle)) return sha256Here(bytes);
    const digest = new Uint8Array(await window.crypto.subtle.digest("SHA-256", bytes));
    return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
  }

  // ---- one download -----------------------------------------------------------------------------

  // The bytes of url, or throws a LoadProblem naming it as `name` ("the picture pictures/1.bmp").
  // A 404 resolves to {missing}. Every arriving chunk goes to onBytes(count).
  async function download(url, name, expectedSize, onBytes) {
    const abort = new AbortController();
    let lastByte = performance.now();
    let stalled = false;
    const watch = setInterval(() => {
      if (performance.now() - lastByte < stallSeconds * 1000) return;
      stalled = true;
      abort.abort();
    }, 500);
    let received = 0;
    const stalledProblem = () => new LoadProblem(sentence(name) + (received === 0
      ? " did not start arriving: the server sent nothing for " + stallSeconds + " seconds."
      : " stopped arriving: nothing came for " + stallSeconds + " seconds, after " + amount(received) +
        (expectedSize ? " of " + amount(expectedSize) : "") + "."));
    try {
      let response;
      try {
        response = await fetch(url, {signal: abort.signal, cache: "no-cache"});
      } catch (error) {
        if (stalled) throw stalledProblem();
        throw new LoadProblem(sentence(name) + " could not be fetched: the connection to the server failed.");
      }
      if (response.status === 404) return {missing: "No such file or directory"};
      if (!response.ok) {
        throw new LoadProblem(sentence(name) + " could not be fetched: the server answered " +
          (response.status + " " + response.statusText).trim() + ".");
      }
      lastByte = performance.now();
      const reader = response.body.getReader();
      const parts = [];
      for (;;) {
        let chunk;
        try {
          chunk = await reader.read();
        } catch (error) {
          if (stalled) throw stalledProblem();
          throw new LoadProblem(sentence(name) + " stopped arriving: the connection broke after " + amount(received) + ".");
        }
        if (chunk.done) break;
        lastByte = performance.now();
        parts.push(chunk.value);
        received += chunk.value.length;
        onBytes(chunk.value.length);
        // More than was published is not the file; no need to wait for the rest of it.
        if (expectedSize !== undefined && received > expectedSize) {
          reader.cancel().catch(() => {});
          break;
        }
      }
      const bytes = new Uint8Array(received);
      let at = 0;
      for (const part of parts) {
        bytes.set(part, at);
        at += part.length;
      }
      return {bytes};
    } finally {
      clearInterval(watch);
    }
  }

  async function checkWhole(entry, bytes) {
    const name = describe(entry) + " " + entry.url;
    if (bytes.length !== entry.size) {
      throw new LoadProblem(sentence(name) + " arrived damaged: " + amount(bytes.length) +
        (bytes.length > entry.size ? " (or more)" : "") + " where " + amount(entry.size) + " were expected.");
    }
    if ((await sha256(bytes)) !== entry.sha256) {
      throw new LoadProblem(sentence(name) + " arrived damaged: its bytes are not those of the published file.");
    }
  }

  // ---- the manifest -----------------------------------------------------------------------------

  const manifestName = "the list of the show's files (manifest.json)";

  async function fetchManifest() {
    const result = await download("manifest.json", manifestName, undefined, () => {});
    if (result.missing) {
      throw new LoadProblem(sentence(manifestName) + " is missing from the server, so the show cannot load. " +
        "The site is incomplete.");
    }
    let manifest;
    try {
      manifest = JSON.parse(new TextDecoder().decode(result.bytes));
    } catch (error) {
      manifest = null;
    }
    const good = manifest && Array.isArray(manifest.files) && manifest.files.every((entry) => entry &&
      typeof entry.url === "string" && Number.isSafeInteger(entry.size) && entry.size >= 0 &&
      /^[0-9a-f]{64}$/.test(entry.sha256));
    const has = (url) => good && manifest.files.some((entry) => entry.kind === "module" && entry.url === url);
    if (!good || !has("quillox.js") || !has("quillox.wasm")) {
      throw new LoadProblem(sentence(manifestName) + " arrived damaged: it is not the list this page expects.");
    }
    return manifest;
  }

  // ---- progress on the page ---------------------------------------------------------------------

  function showProgress() {
    const total = status.files.reduce((sum, file) => sum + file.size, 0) || 1;
    const received = status.files.reduce((sum, file) => sum + Math.min(file.received, file.size), 0);
    const fraction = Math.min(received / total, 1);
    $("loading-bar").value = fraction;
    $("loading-text").textContent = "Loading the show\u2026 " + Math.floor(100 * fraction) + " %";
    const lines = status.files.filter((file) => file.state === "loading").map((file) =>
      file.url + "  " + (file.size ? Math.floor(100 * Math.min(file.received / file.size, 1)) : 0) + " %");
    $("loading-files").textContent = lines.join("\n");
  }

  function showProblems(problems, setState) {
    status.problems = problems.slice();
    $("loading-bar").hidden = true;
    $("loading-text").textContent = "The show could not load:";
    $("loading-files").textContent = "";
    $("loading-problems").replaceChildren(...problems.map((problem) => {
      const line = document.createElement("p");
      line.textContent = problem;
      return line;
    }));
    $("loading-failure").hidden = false;
    setState("load-failed");
    $("loading-retry").focus();
    return new Promise((resolve) => {
      $("loading-retry").addEventListener("click", () => {
        $("loading-failure").hidden = true;
        $("loading-bar").hidden = false;
        status.problems = [];
        setState("loading");
        resolve();
      }, {once: true});
    });
  }

  // ---- the show's program -----------------------------------------------------------------------

  // quillox.js runs from its own address, as a file the page's Content Security Policy allows
  // ("script-src 'self'"), and the module is given the checked quillox.wasm. What runs is still
  // exactly what was checked: the script carries the manifest's digest as its integrity, so the
  // browser refuses any other bytes. Its request is the page's second for the file, answered from
  // the browser's cache (a revalidation where the host sends Cache-Control: no-cache).
  function integrity(hexDigest) {
    const bytes = hexDigest.match(/../g).map((pair) => parseInt(pair, 16));
    return "sha256-" + btoa(String.fromCharCode(...bytes));
  }

  // Resolves to whether the browser ran the file.
  function runScript(entry) {
    const script = document.createElement("script");
    script.src = entry.url;
    script.integrity = integrity(entry.sha256);
    return new Promise((resolve) => {
      const done = (event) => {
        script.remove();
        resolve(event.type === "load");
      };
      script.addEventListener("load", done, {once: true});
      script.addEventListener("error", done, {once: true});
      document.head.append(script);
    });
  }

  // A program the browser would not run is fetched again on Retry: the server's copy may have changed.
  class ScriptRefused extends LoadProblem {}

  async function startModule(scriptEntry, wasmBytes, moduleOptions) {
    if (typeof window.createQuillox !== "function") {
      if (!(await runScript(scriptEntry))) {
        throw new ScriptRefused("The show's program quillox.js could not be run: fetched again to run it, it " +
          "did not arrive, or its bytes were not those of the published file.");
      }
      if (typeof window.createQuillox !== "function") {
        throw new LoadProblem("The show's program quillox.js did not start in this browser.");
      }
    }
    try {
      return await window.createQuillox(Object.assign({}, moduleOptions, {wasmBinary: wasmBytes.buffer}));
    } catch (error) {
      console.error(error);
      throw new LoadProblem("The show's program quillox.wasm could not start in this browser: it needs " +
        "WebAssembly and enough free memory. Closing other tabs may help.");
    }
  }

  // ---- many at once -----------------------------------------------------------------------------

  // Runs fetchOne over entries, `parallel` at a time; collects each problem's sentence.
  async function fetchEach(entries, fetchOne, problems) {
    let next = 0;
    const worker = async () => {
      while (next < entries.length) {
        const entry = entries[next++];
        try {
          await fetchOne(entry);
        } catch (error) {
          if (!(error instanceof LoadProblem)) throw error;
          problems.push(error.message);
        }
      }
    };
    await Promise.all(Array.from({length: Math.min(parallel, entries.length)}, worker));
  }

  // A file fetched only when the show turns out to need it (onDemand in the manifest), with the
  // same checks: {bytes}, or {missing: the reason in the visitor's words}.
  async function fetchOnDemand(entry) {
    const name = describe(entry) + " " + entry.url;
    try {
      const result = await download(entry.url, name, entry.size, () => {});
      if (result.bytes) await checkWhole(entry, result.bytes);
      return result;
    } catch (error) {
      if (!(error instanceof LoadProblem)) throw error;
      return {missing: error.message};
    }
  }

  // ---- the show's order ---------------------------------------------------------------------------

  // The pictures not needed at the start: those first drawn after the first scene begins, and
  // those no scene draws ("from" absent), in the manifest's order, which is the show's.
  function laterPictures(entries) {
    const times = entries.filter((entry) => entry.kind === "bitmap" && typeof entry.from === "number")
      .map((entry) => entry.from);
    if (times.length === 0) return [];
    const start = Math.min(...times);
    return entries.filter((entry) => entry.kind === "bitmap" && !entry.onDemand && !(entry.from <= start));
  }

  function fetchLater(entries) {
    status.later = entries.map((entry) => ({url: entry.url, size: entry.size, received: 0, state: "waiting"}));
    let settleDone;
    const done = new Promise((resolve) => { settleDone = resolve; });
    const pause = () => new Promise((resolve) => setTimeout(resolve, retrySeconds * 1000));
    async function fetchOne(entry, file, onArrived) {
      for (;;) {
        file.state = "loading";
        file.received = 0;
        try {
          const name = describe(entry) + " " + entry.url;
          const result = await download(entry.url, name, entry.size, (count) => { file.received += count; });
          if (result.bytes) await checkWhole(entry, result.bytes);
          file.state = result.missing ? "missing" : "done";
          if (status.laterProblem && status.laterProblem.url === entry.url) status.laterProblem = null;
          await onArrived(entry, result);
          return;
        } catch (error) {
          if (!(error instanceof LoadProblem)) throw error;
          file.state = "retrying";
          status.laterProblem = {url: entry.url, sentence: error.message};
          console.warn("quillox: " + error.message + " Trying again in " + retrySeconds + " s.");
          await pause();
        }
      }
    }
    return {
      entries,
      done,
      start(onArrived) {
        let next = 0;
        const worker = async () => {
          while (next < entries.length) {
            const index = next++;
            await fetchOne(entries[index], status.later[index], onArrived);
          }
        };
        Promise.all(Array.from({length: Math.min(laterParallel, entries.length)}, worker)).then(() => settleDone());
      },
    };
  }

  // ---- all of it --------------------------------------------------------------------------------

  // onFile(entry, result, entries): each file as soon as it has arrived whole.
  async function load({setState, moduleOptions, onFile}) {
    window.quillox.loading = status;
    let manifest = null;
    let later = [];
    const results = new Map();   // url -> {bytes} or {missing}
    for (;;) {
      const problems = [];
      if (!manifest) {
        try {
          manifest = await fetchManifest();
          later = laterPictures(manifest.files);
          status.files = manifest.files.filter((entry) => !entry.onDemand && !later.includes(entry)).map((entry) => ({
            url: entry.url, what: describe(entry), size: entry.size, received: 0, state: "waiting"}));
        } catch (error) {
          if (!(error instanceof LoadProblem)) throw error;
          problems.push(error.message);
        }
      }
      if (manifest) {
        const pending = manifest.files.filter((entry) => !entry.onDemand && !later.includes(entry) && !results.has(entry.url));
        await fetchEach(pending, async (entry) => {
          const file = status.files.find((f) => f.url === entry.url);
          file.state = "loading";
          file.received = 0;
          showProgress();
          try {
            const name = describe(entry) + " " + entry.url;
            const result = await download(entry.url, name, entry.size, (count) => {
              file.received += count;
              showProgress();
            });
            if (result.missing && entry.kind === "module") {
              throw new LoadProblem(sentence(name) + " is missing from the server, so the show cannot play. " +
                "The site is incomplete.");
            }
            if (result.bytes) await checkWhole(entry, result.bytes);
            results.set(entry.url, result);
            file.state = result.missing ? "missing" : "done";
            if (onFile) onFile(entry, result, manifest.files);
          } catch (error) {
            file.state = "failed";
            throw error;
          } finally {
            showProgress();
          }
        }, problems);
      }
      if (problems.length === 0) {
        try {
          const script = manifest.files.find((entry) => entry.url === "quillox.js");
          const module = await startModule(script, results.get("quillox.wasm").bytes, moduleOptions);
          const loaded = manifest.files.filter((entry) => entry.kind !== "module" && !entry.onDemand && !later.includes(entry))
            .map((entry) => ({entry, result: results.get(entry.url)}));
          return {module, loaded, entries: manifest.files, later: fetchLater(later)};
        } catch (error) {
          if (!(error instanceof LoadProblem)) throw error;
          if (error instanceof ScriptRefused) results.delete("quillox.js");
          problems.push(error.message);
        }
      }
      await showProblems(problems, setState);
    }
  }

  // A string handed to the module's C functions: copied into its heap for the call, freed after.
  function withString(module, text, use) {
    const size = module.lengthBytesUTF8(text) + 1;
    const pointer = module._malloc(size);
    module.stringToUTF8(text, pointer, size);
    try {
      return use(pointer);
    } finally {
      module._free(pointer);
    }
  }

  return {load, fetchOnDemand, sha256, sha256Here, withString};
})();
