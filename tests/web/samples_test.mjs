// samples_test.mjs - the music the page renders is the desktop synthesizer's, bit for bit.
//
//   node samples_test.mjs SITE_DIR SYNTH_PROGRAM SONG_DIR OUT_DIR
//
// The native synth renders each song to raw floats; in Chromium, synth_worker.js runs the site's
// synth.wasm on the site's song and hands its pieces over as the page gets them. Every piece must
// follow the last, the first must come long before the song is done (the page plays the start
// while the rest is made), and every sample of both channels must be the native one.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdirSync, readFileSync} from "node:fs";
import {join} from "node:path";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser} from "../../web/drive/browser.mjs";

const [siteDir, synth, songDir, outDir] = process.argv.slice(2);
if (!siteDir || !synth || !songDir || !outDir) {
  console.error("usage: node samples_test.mjs SITE_DIR SYNTH_PROGRAM SONG_DIR OUT_DIR");
  process.exit(2);
}
mkdirSync(outDir, {recursive: true});

// In the page: the worker's pieces, checked for order, and the song's samples gathered.
async function renderInPage(songUrl) {
  const wasm = await (await fetch("synth.wasm")).arrayBuffer();
  const text = await (await fetch(songUrl)).text();
  const worker = new Worker("synth_worker.js");
  const started = performance.now();
  return new Promise((resolve, reject) => {
    let left = null, right = null, next = 0, pieces = 0, firstPieceAt = null, rate = 0;
    worker.onerror = (event) => reject(new Error("the worker failed: " + event.message));
    worker.onmessage = ({data}) => {
      if (data.type === "failed") return reject(new Error(data.reason));
      if (data.type === "begin") {
        left = new Float32Array(data.samples);
        right = new Float32Array(data.samples);
        rate = data.rate;
      } else if (data.type === "piece") {
        if (data.from !== next) return reject(new Error(`a piece from ${data.from} where ${next} was next`));
        left.set(data.left, data.from);
        right.set(data.right, data.from);
        next += data.left.length;
        pieces++;
        if (firstPieceAt === null) firstPieceAt = (performance.now() - started) / 1000;
      } else if (data.type === "end") {
        worker.terminate();
        const bytes = new Uint8Array(left.length * 8);
        bytes.set(new Uint8Array(left.buffer), 0);
        bytes.set(new Uint8Array(right.buffer), left.length * 4);
        let binary = "";
        for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        resolve({samples: left.length, received: next, rate, pieces, firstPieceAt,
          wallSeconds: (performance.now() - started) / 1000, renderSeconds: data.renderSeconds, base64: btoa(binary)});
      }
    };
    worker.postMessage({wasm, songs: [{name: songUrl, text}], pieceSeconds: 1}, [wasm]);
  });
}

const {url, server} = await startServer(siteDir);
const browser = await launchBrowser();
let failures = 0;
try {
  const page = await browser.context.newPage();
  // Any page of the site will do: the worker and the module are fetched from its origin.
  await page.goto(url + "manifest.json");
  for (const song of ["quack", "vm2005-4"]) {
    const nativeFile = join(outDir, song + ".f32");
    execFileSync(synth, ["render", join(songDir, song + ".song"), nativeFile], {stdio: "inherit"});
    const native = readFileSync(nativeFile);
    const rendered = await page.evaluate(renderInPage, `songs/${song}.song`);
    const bytes = Buffer.from(rendered.base64, "base64");
    const seconds = rendered.samples / rendered.rate;
    console.log(`${song}: ${rendered.samples} samples (${seconds.toFixed(2)} s) in ${rendered.pieces} pieces, ` +
      `first after ${rendered.firstPieceAt.toFixed(2)} s, all after ${rendered.wallSeconds.toFixed(2)} s; ` +
      `rendering ${(seconds / rendered.renderSeconds).toFixed(1)}x real time in the worker`);
    try {
      assert.equal(rendered.received, rendered.samples, "every sample arrived");
      assert.equal(bytes.length, native.length, "as many samples as the native render");
      const floats = native.length / 4;
      for (let i = 0; i < floats; i++) {
        if (bytes.readUInt32LE(i * 4) !== native.readUInt32LE(i * 4)) {
          const channel = i < floats / 2 ? "left" : "right";
          const sample = i % (floats / 2);
          assert.fail(`${channel} sample ${sample}: ${bytes.readFloatLE(i * 4)} in the page, ${native.readFloatLE(i * 4)} natively`);
        }
      }
      if (seconds > 10) {
        assert.ok(rendered.pieces >= seconds / 2, "the song comes in pieces");
        assert.ok(rendered.firstPieceAt < rendered.wallSeconds / 4, "the first piece comes long before the last");
      }
    } catch (error) {
      failures++;
      console.error(`${song}: ${error.message}`);
    }
  }
} finally {
  await browser.close();
  server.close();
}
if (failures) process.exit(1);
console.log("the page's samples are the native render's, bit for bit");
