// compare_sample.mjs PLAYED.wav EXPECTED.wav - did the device play the sample as its very samples?
// PLAYED: the recording of a show whose music is digital silence and in which Space was pressed
// once; EXPECTED: the sound the sample file was made from, mono 16-bit at 44100 Hz. From the
// recording's first sound on, every frame must be the expected sound's, from its own first
// non-zero frame on, and the rest of the recording silence again.
import {readFileSync} from "node:fs";

// The samples of a WAV file's data chunk; a recording whose header was never finished has its
// data from byte 44 to its end.
function samples(path, unfinished) {
  const bytes = readFileSync(path);
  let at = 12, start = 44, end = bytes.length;
  while (!unfinished && at + 8 <= bytes.length) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString("latin1", at, at + 4) === "data") {
      start = at + 8;
      end = Math.min(bytes.length, start + size);
      break;
    }
    at += 8 + size + (size & 1);
  }
  const data = bytes.subarray(start, end);
  return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + (data.length & ~1)));
}
const [playedPath, expectedPath] = process.argv.slice(2);
const played = samples(playedPath, true);
const expected = samples(expectedPath, false);
const p0 = played.findIndex((v) => v !== 0);
const e0 = expected.findIndex((v) => v !== 0);
if (p0 < 0) { console.error("the recording is silence: no sample was played"); process.exit(1); }
const length = expected.length - e0;
if (played.length < p0 + length) {
  console.error(`the recording ends ${p0 + length - played.length} frames before the sample does`);
  process.exit(1);
}
for (let k = 0; k < length; k++) {
  if (played[p0 + k] !== expected[e0 + k]) {
    console.error(`frame ${k} of the sample played as ${played[p0 + k]}, where the sound has ${expected[e0 + k]}`);
    process.exit(1);
  }
}
const after = played.subarray(p0 + length).findIndex((v) => v !== 0);
if (after >= 0) { console.error(`sound again ${after} frames after the sample's end`); process.exit(1); }
console.log(`the sample played as its sound's very ${length} frames, from frame ${p0} of the recording`);
