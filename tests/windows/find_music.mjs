// find_music.mjs PLAYED.wav REFERENCE.wav - is the music in a recording that went through a
// resampler (the program's own, then sox's back to 44100 Hz), where no frame can be compared
// exactly? Both mono 16-bit 44100 Hz WAV, the reference being the Linux program's own decode.
//
// Two pieces of the reference, 2 s each at 0.5 s and 5 s of music, are looked for by
// cross-correlation anywhere in the recording's first 12 s; each must be found with a normalised
// correlation of at least 0.99 (music pitched by a wrong rate, channels interleaved wrongly or a
// drifting resampler all fall far below), and the second must lie 4.5 s after the first, give or
// take the silence an unthrottled sink may have inserted when it outran the decoder (up to 1 s).
import {readFileSync} from "node:fs";

const rate = 44100;
function samples(path) {
  const data = readFileSync(path).subarray(44);
  return new Int16Array(data.buffer, data.byteOffset, Math.floor(data.length / 2));
}

// In-place iterative radix-2 FFT of re/im (length a power of two); inverse when `inverse`.
function fft(re, im, inverse) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const angle = ((inverse ? 2 : -2) * Math.PI) / size;
    const wr = Math.cos(angle), wi = Math.sin(angle);
    for (let start = 0; start < n; start += size) {
      let cr = 1, ci = 0;
      for (let k = 0; k < size / 2; k++) {
        const a = start + k, b = a + size / 2;
        const tr = re[b] * cr - im[b] * ci, ti = re[b] * ci + im[b] * cr;
        re[b] = re[a] - tr, im[b] = im[a] - ti;
        re[a] += tr, im[a] += ti;
        const nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr, cr = nr;
      }
    }
  }
}

const [playedPath, referencePath] = process.argv.slice(2);
const played = samples(playedPath);
const reference = samples(referencePath);
const searched = Math.min(played.length, 12 * rate);
const pieceLength = 2 * rate;
let size = 1;
while (size < searched + pieceLength) size <<= 1;

const recRe = new Float64Array(size), recIm = new Float64Array(size);
for (let i = 0; i < searched; i++) recRe[i] = played[i];
fft(recRe, recIm, false);

// Where the reference's piece from `from` s sits best in the recording, and how well.
function find(from) {
  const start = Math.round(from * rate);
  if (reference.length < start + pieceLength) throw new Error(`the reference is shorter than ${from + 2} s`);
  const re = new Float64Array(size), im = new Float64Array(size);
  for (let i = 0; i < pieceLength; i++) re[i] = reference[start + i];
  fft(re, im, false);
  for (let k = 0; k < size; k++) {
    // recording times the conjugate of the piece: correlation at each lag.
    const r = recRe[k] * re[k] + recIm[k] * im[k];
    const i = recIm[k] * re[k] - recRe[k] * im[k];
    re[k] = r, im[k] = i;
  }
  fft(re, im, true);
  let best = 0;
  for (let lag = 1; lag + pieceLength <= searched; lag++) if (re[lag] > re[best]) best = lag;
  let dot = 0, a = 0, b = 0;
  for (let i = 0; i < pieceLength; i++) {
    const x = played[best + i], y = reference[start + i];
    dot += x * y, a += x * x, b += y * y;
  }
  return {lag: best, correlation: a > 0 && b > 0 ? dot / Math.sqrt(a * b) : 0};
}

if (played.length < 8 * rate) {
  console.error(`the recording holds ${(played.length / rate).toFixed(2)} s, not the 8 s looked in`);
  process.exit(1);
}
const first = find(0.5), second = find(5);
const apart = (second.lag - first.lag) / rate;
const said = (p, from) => `music from ${from} s at ${(p.lag / rate).toFixed(3)} s of the recording, correlation ${p.correlation.toFixed(5)}`;
console.log(`${said(first, 0.5)}; ${said(second, 5)}`);
if (first.correlation < 0.99 || second.correlation < 0.99) {
  console.error("the recording is not the music: a correlation under 0.99");
  process.exit(1);
}
if (apart < 4.5 - 0.001 || apart > 5.5) {
  console.error(`the two pieces lie ${apart.toFixed(3)} s apart in the recording, not 4.5 s (and at most 1 s of inserted silence)`);
  process.exit(1);
}
