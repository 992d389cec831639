// web_audio_test.mjs - the float copies web_audio.js keeps of the sounds, in headless Chromium's own
// Web Audio: a sample longer than the show keeps (cut to its beginning, a copy of its own) is
// forgotten with its frames, so a sound handed over again at the same address plays its new frames.
//
//   node web_audio_test.mjs WEB_AUDIO_JS
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {launchBrowser} from "../../web/drive/browser.mjs";

const [script] = process.argv.slice(2);
if (!script) {
  console.error("usage: node web_audio_test.mjs WEB_AUDIO_JS");
  process.exit(2);
}

// What the sample plays after the sound at one address was handed over twice, each time cut to
// `kept` of its `frames` frames as the device cuts a long sample: the first frame of the buffer
// played, per hand-over.
function playedAfterHandOvers({frames, kept}) {
  const address = 4096;
  const played = [];
  const createBufferSource = AudioContext.prototype.createBufferSource;
  let lastSource = null;
  AudioContext.prototype.createBufferSource = function () {
    lastSource = createBufferSource.call(this);
    return lastSource;
  };
  const audio = window.quilloxWebAudio;
  for (const value of [1000, 2000]) {
    // As audio_decode_web.cpp hands a file over: the old copies forgotten, the new frames kept.
    audio.forgetFloats(address);
    const sound = new Int16Array(frames).fill(value);
    audio.keepFloats(address + ":" + frames, frames, (from, to) => sound.subarray(from, to));
    // As audio_device_web.cpp starts a show with it as the sample.
    audio.open();
    audio.setBuffer(1, address + ":" + kept, sound.subarray(0, kept));
    audio.restartSample();
    played.push(Math.round(lastSource.buffer.getChannelData(0)[0] * 32768));
    audio.close();
  }
  return played;
}

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.addScriptTag({content: "var Module = {};\n" + readFileSync(script, "utf8") + "\nwindow.quilloxWebAudio = quilloxWebAudio;"});
  for (const [name, sizes] of [["a sample played whole", {frames: 64, kept: 64}], ["a sample cut short", {frames: 64, kept: 16}]]) {
    assert.deepEqual(await page.evaluate(playedAfterHandOvers, sizes), [1000, 2000], `${name} plays the frames handed over last`);
  }
  console.log("web audio: passed");
} catch (error) {
  console.error(`web audio: FAILED: ${error.stack || error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
