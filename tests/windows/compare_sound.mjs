// compare_sound.mjs PLAYED.wav REFERENCE.wav SECONDS - is the music played through the device
// the decoded music? Both mono 16-bit 44100 Hz WAV: the recording of the device's output and the
// Linux program's own decode of the same file (its capture sound track).
//
// An ALSA file sink takes sound as fast as it is given, far faster than real time, so the
// decoder thread falls behind it now and then; the output then does what it does on a starved
// device: it plays silence until the music is there, and the music goes on where it stopped. So
// the recording is followed frame by frame: every frame is either the music's next frame, within
// 1 LSB of the reference (two Vorbis decoders may round a sample differently, never more), or
// inserted silence. SECONDS of music must be found that way, from the recording's start.
import {readFileSync} from "node:fs";

const rate = 44100;
function samples(path) {
  // The recording's header may never have been finished: its data follow the 44-byte header.
  const data = readFileSync(path).subarray(44);
  return new Int16Array(data.buffer, data.byteOffset, Math.floor(data.length / 2));
}
const [playedPath, referencePath, secondsText] = process.argv.slice(2);
const played = samples(playedPath);
const reference = samples(referencePath);
const wanted = Math.round(Number(secondsText) * rate);
const close = (a, b) => Math.abs(a - b) <= 1;
const runMatches = (p, r, length) => {
  for (let i = 0; i < length; i++) if (!close(played[p + i], reference[r + i])) return false;
  return true;
};

// Near-silent music matches inserted silence too: a gap may have been taken for music for a while.
// When the recording then plays music that does not follow, the music is looked for a little
// earlier, where the gap really began.
let p = 0, r = 0, inserted = 0, largest = 0, resumed = 0;
while (r < wanted) {
  if (p >= played.length) {
    console.error(`the recording ends after ${(r / rate).toFixed(2)} s of music`);
    process.exit(1);
  }
  if (close(played[p], reference[r])) {
    largest = Math.max(largest, Math.abs(played[p] - reference[r]));
    p++, r++;
  } else if (played[p] === 0) {
    p++, inserted++;
  } else {
    let earlier = -1;
    for (let k = r - 1; k >= Math.max(0, r - 4096) && earlier < 0; k--) if (runMatches(p, k, 64)) earlier = k;
    if (earlier < 0) {
      console.error(`recording frame ${p} is ${played[p]}, where the music's frame ${r} ` +
        `(${(r / rate).toFixed(3)} s) is ${reference[r]}: not the music`);
      process.exit(1);
    }
    inserted += r - earlier;
    r = earlier;
    resumed++;
  }
}
console.log(`${secondsText} s of music found in the recording, every frame within ${largest} LSB of the ` +
  `decoded music; ${inserted} frames of silence inserted where the unthrottled sink outran the decoder` +
  (resumed > 0 ? ` (${resumed} of them first taken for quiet music)` : ""));
