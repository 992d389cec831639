// av_sync.mjs - the page's sound and picture as a viewer meets them: a real Chromium window on an
// X display, its sound through a private PulseAudio server into a null sink, both recorded by one
// ffmpeg (x11grab at 240 fps and the sink's monitor, each stamped with ffmpeg's own clock), and the
// events of the show (scene cuts, scheduled slide changes, the cube scene's kick warps) found in
// the recording and matched against the desktop program's frame-exact capture of the same show.
//
//   node web/drive/av_sync.mjs SITE_DIR QUILLOX SYNC_PROBE OUT_DIR [--query ?av-offset=MS] [--until S]
//
// Needs $DISPLAY (run it under xvfb-run -a, no window manager), pulseaudio, ffmpeg and Chromium.
// Prints JSON: the recording chain's own offset (sync_probe: a square drawn at the instant a
// click is heard, both through the same recording), and per kind of event the offsets
// (picture time minus sound time, the chain's taken off; positive: the sound comes first):
// median, p10, p90, count; each cut's offset and the longest gap between the page's frames
// around it, against its usual frame interval.
//
// The program's music time of each recorded sample comes from the recorded sound itself, lined up
// with the capture's music by cross-correlation at anchors every 10 s, so neither Chromium's nor
// the page's account of its latency enters the figures.
import {spawn, spawnSync} from "node:child_process";
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {dirname, join, resolve} from "node:path";
import {chromium} from "playwright-core";
import {chromiumPath} from "./browser.mjs";
import {startServer} from "./serve.mjs";
import {cutGaps, cutTimes, recordFrames} from "./live_cuts.mjs";

const rate = 44100;
const grabWidth = 640;
// NOTE: the screen is sampled at four times the show's frame rate. At 60 a second, where the
// page's frames fall between two samples depends on the phase of the browser's frame clock against
// the recorder's, which is fixed within a run and new in every run: the medians moved by a whole
// frame interval (-17 / 0 / +16 ms) from run to run of the same page.
const grabRate = 240;
const grabHeight = 480;
const small = [80, 60];   // the pictures compared, in grey
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// ---- processes ----------------------------------------------------------------------------------

function run(command, args, options = {}) {
  const result = spawnSync(command, args, {maxBuffer: 1 << 30, ...options});
  if (result.status !== 0) {
    throw new Error(`${command} ${args.join(" ")} failed (${result.status}): ${String(result.stderr).slice(-2000)}`);
  }
  return result.stdout;
}

// A private sound server: one null sink at 44100 Hz, reached through its own socket.
async function startPulse(dir) {
  const socket = join(dir, "native");
  const env = {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: join(dir, "pulse"),
    PULSE_STATE_PATH: join(dir, "state")};
  const server = spawn("pulseaudio", ["-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
    "--disable-shm=yes", "--log-target=stderr", "--log-level=error", "--system=no",
    "-L", `module-null-sink sink_name=quillox rate=${rate} channels=2`,
    "-L", `module-native-protocol-unix socket=${socket} auth-anonymous=1`], {env, stdio: ["ignore", "ignore", "pipe"]});
  let said = "";
  server.stderr.on("data", (chunk) => { said += chunk; });
  const clientEnv = {...process.env, PULSE_SERVER: `unix:${socket}`, HOME: dir, XDG_RUNTIME_DIR: dir};
  for (let i = 0; i < 100; i++) {
    if (spawnSync("pactl", ["info"], {env: clientEnv}).status === 0) {
      run("pactl", ["set-default-sink", "quillox"], {env: clientEnv});
      return {env: clientEnv, stop: () => server.kill("SIGTERM")};
    }
    if (server.exitCode !== null) break;
    await sleep(100);
  }
  server.kill("SIGKILL");
  throw new Error(`pulseaudio did not start: ${said}`);
}

// ffmpeg: the screen's region and the sink's monitor, each with ffmpeg's own input time stamps
// (both the wall clock), into two files.
function startRecording(dir, name, region, env) {
  const video = join(dir, `${name}-video.nut`);
  const audio = join(dir, `${name}-audio.nut`);
  const recorder = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y",
    "-thread_queue_size", "1024", "-f", "x11grab", "-framerate", String(grabRate), "-video_size", `${grabWidth}x${grabHeight}`,
    "-i", `${process.env.DISPLAY}+${region.x},${region.y}`,
    "-thread_queue_size", "1024", "-f", "pulse", "-fragment_size", "1764", "-sample_rate", String(rate), "-channels", "1", "-i", "quillox.monitor",
    "-copyts",
    "-map", "0:v", "-vf", `scale=${small[0]}:${small[1]}:flags=area,format=gray`, "-c:v", "rawvideo", "-fps_mode", "passthrough",
    "-enc_time_base", "1:1000000", video,
    "-map", "1:a", "-c:a", "pcm_s16le", audio], {env, stdio: ["pipe", "ignore", "pipe"]});
  let said = "";
  recorder.stderr.on("data", (chunk) => { said += chunk; });
  const ended = new Promise((done) => recorder.on("exit", done));
  return {
    video, audio,
    async stop() {
      recorder.stdin.write("q");
      recorder.stdin.end();
      const code = await Promise.race([ended, sleep(20000).then(() => "timeout")]);
      if (code === "timeout") recorder.kill("SIGKILL");
      if (code !== 0) throw new Error(`ffmpeg ended with ${code}: ${said}`);
    },
  };
}

// ---- reading the recordings ---------------------------------------------------------------------

function packetTimes(file, stream) {
  const text = String(run("ffprobe", ["-v", "error", "-select_streams", stream, "-show_entries", "packet=pts_time",
    "-of", "csv=p=0", file]));
  return text.split("\n").filter((line) => line.trim()).map(Number);
}

// The wall-clock time of the recorded sound's first sample. NOTE: ffmpeg's pulse input stamps each
// packet through a filter that takes a few seconds to settle (its first stamps are off by a fifth
// of a second), while the samples themselves come at the sink's steady rate: the settled stamps,
// less the samples before each, agree to a tenth of a millisecond.
function audioStartTime(file) {
  const text = String(run("ffprobe", ["-v", "error", "-select_streams", "a", "-show_entries", "packet=pts_time,size",
    "-of", "csv=p=0", file]));
  let samples = 0;
  const starts = [];
  for (const line of text.split("\n").filter((l) => l.trim())) {
    const [time, size] = line.split(",").map(Number);
    starts.push(time - samples / rate);
    samples += size / 2;
  }
  const settled = starts.slice(Math.floor(starts.length / 4)).sort((a, b) => a - b);
  return settled[settled.length >> 1];
}

function greyFrames(file, extra = []) {
  const bytes = run("ffmpeg", ["-v", "quiet", "-i", file, ...extra, "-vf", `scale=${small[0]}:${small[1]}:flags=area,format=gray`,
    "-fps_mode", "passthrough", "-f", "rawvideo", "-"]);
  const size = small[0] * small[1];
  const frames = [];
  for (let at = 0; at + size <= bytes.length; at += size) frames.push(bytes.subarray(at, at + size));
  return frames;
}

function monoSamples(file) {
  const bytes = run("ffmpeg", ["-v", "error", "-i", file, "-ac", "1", "-ar", String(rate), "-f", "s16le", "-"]);
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
}

function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

function brightness(frame) {
  let sum = 0;
  for (let i = 0; i < frame.length; i++) sum += frame[i];
  return sum / frame.length;
}

export function quantiles(values) {
  if (values.length === 0) return null;
  const sorted = values.slice().sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const ms = (s) => +(s * 1000).toFixed(1);
  return {median: ms(at(0.5)), p10: ms(at(0.1)), p90: ms(at(0.9)), count: values.length};
}

// ---- lining the sound up ------------------------------------------------------------------------

function envelope(samples, from, count, step) {
  const out = new Float64Array(Math.max(0, Math.floor(count / step)));
  for (let i = 0; i < out.length; i++) {
    let sum = 0;
    for (let j = 0; j < step; j++) sum += Math.abs(samples[from + i * step + j] || 0);
    out[i] = sum / step;
  }
  return out;
}

function bestLag(reference, recorded, lags) {
  let best = {lag: 0, score: -Infinity};
  for (const lag of lags) {
    let dot = 0, power = 0;
    for (let i = 0; i < reference.length; i++) {
      const value = recorded[i + lag] || 0;
      dot += reference[i] * value;
      power += value * value;
    }
    const score = dot / Math.sqrt(power || 1);
    if (score > best.score) best = {lag, score};
  }
  return best.lag;
}

// The recorded sample index at which the music is at `musicSeconds`, near `guess`: coarse on the
// envelopes, then to the sample on the waveform.
function sampleOfMusic(reference, recorded, musicSeconds, guess) {
  const span = Math.round(1.5 * rate);
  const from = Math.round(musicSeconds * rate);
  const step = 22;
  const searchSamples = Math.round(0.4 * rate);
  const refEnvelope = envelope(reference, from, span, step);
  const recEnvelope = envelope(recorded, guess - searchSamples, span + 2 * searchSamples, step);
  const mean = (v) => v.reduce((a, b) => a + b, 0) / (v.length || 1);
  const refMean = mean(refEnvelope), recMean = mean(recEnvelope);
  const coarseLags = Array.from({length: Math.floor(2 * searchSamples / step)}, (_, i) => i);
  const coarse = bestLag(refEnvelope.map((v) => v - refMean), recEnvelope.map((v) => v - recMean), coarseLags);
  const near = guess - searchSamples + coarse * step;
  const fineFrom = near - 3 * step;
  const refWave = reference.subarray(from, from + span);
  const recWave = recorded.subarray(Math.max(0, fineFrom), fineFrom + span + 6 * step);
  const fine = bestLag(refWave, recWave, Array.from({length: 6 * step}, (_, i) => i));
  return fineFrom + fine;
}

// ---- events ---------------------------------------------------------------------------------------

// The show's events in the capture: frame k shows music time k / 60. A cut's time is the scene
// table's; another event is a frame that differs much from the one before after a calm stretch.
function referenceEvents(frames, untilSeconds) {
  const differences = frames.map((frame, k) => (k === 0 ? 0 : meanDifference(frame, frames[k - 1])));
  const events = cutTimes.filter((t) => t < untilSeconds - 1).map((at) => ({kind: "cut", at}));
  const calmFrames = 9;
  for (let k = calmFrames + 1; k < differences.length && k / 60 < untilSeconds - 1; k++) {
    const seconds = k / 60;
    if (cutTimes.some((cut) => Math.abs(seconds - cut) < 0.5)) continue;
    const kind = seconds > 27.7 && seconds < 40.9 ? "kick" : seconds > 65.3 && seconds < 123.2 ? "slide" : null;
    if (!kind || differences[k] < 6) continue;
    let calm = true;
    for (let j = k - calmFrames; j < k; j++) if (differences[j] > differences[k] / 4) calm = false;
    // The event happened between the two frames' times.
    if (calm) events.push({kind, at: (k - 0.5) / 60});
  }
  return events;
}

// The recording's first frame in the window that shows the event: the first whose change from the
// one before is at least half the largest change in the window.
function findInRecording(frames, times, differences, expected) {
  let largest = 0;
  const inWindow = [];
  for (let i = 1; i < frames.length; i++) {
    if (times[i] < expected - 0.15 || times[i] > expected + 0.3) continue;
    inWindow.push(i);
    largest = Math.max(largest, differences[i]);
  }
  if (largest < 3) return null;
  const first = inWindow.find((i) => differences[i] >= largest / 2);
  return times[first];
}

// ---- the chain's own offset ---------------------------------------------------------------------

async function calibrate(dir, probe, env) {
  const recording = startRecording(dir, "probe", {x: 0, y: 0}, env);
  await sleep(1500);
  run(probe, ["8", "0", "0", String(grabWidth), String(grabHeight)], {env});
  await sleep(500);
  await recording.stop();
  const times = packetTimes(recording.video, "v");
  const frames = greyFrames(recording.video);
  const samples = monoSamples(recording.audio);
  const audioStart = audioStartTime(recording.audio);
  const flips = [];
  for (let i = 1; i < frames.length; i++) {
    if (brightness(frames[i]) > 128 && brightness(frames[i - 1]) <= 128) flips.push(times[i]);
  }
  const clicks = [];
  const quiet = Math.round(0.05 * rate);
  let lastLoud = -quiet;
  for (let n = 0; n < samples.length; n++) {
    if (Math.abs(samples[n]) < 8000) continue;
    if (n - lastLoud >= quiet) clicks.push(audioStart + n / rate);
    lastLoud = n;
  }
  const offsets = flips.map((flip) => {
    const click = clicks.reduce((best, c) => (Math.abs(c - flip) < Math.abs(best - flip) ? c : best), -1e9);
    return flip - click;
  }).filter((offset) => Math.abs(offset) < 0.2);
  if (offsets.length < 4) throw new Error(`the chain's calibration saw ${flips.length} squares and ${clicks.length} clicks`);
  return quantiles(offsets);
}

// ---- the show -----------------------------------------------------------------------------------

async function recordShow(dir, site, query, untilSeconds, env) {
  const {url, server} = await startServer(site);
  const profile = mkdtempSync(join(tmpdir(), "quillox-sync-"));
  // A window with nothing around the page (--kiosk) at the screen's top left, so that the canvas
  // is where the recording looks.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: false, viewport: null, env,
    args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--kiosk", "--window-position=0,0",
      `--window-size=${grabWidth},${grabHeight}`, "--autoplay-policy=user-gesture-required"],
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(url + (query || ""));
    await page.waitForFunction(() => window.quillox && window.quillox.state === "dialog" &&
      !document.getElementById("ninja").disabled, null, {timeout: 300000, polling: 200});
    await page.waitForFunction(() => window.quillox.loading.later.every((file) => file.state === "done"), null,
      {timeout: 300000, polling: 200});
    await page.uncheck("#fullscreen");
    const region = {x: 0, y: 0};
    const recording = startRecording(dir, "show", region, env);
    await sleep(1500);
    await page.click("#ninja");
    await page.waitForFunction(() => window.quillox.state === "show", null, {timeout: 10000});
    // A first guess of where the music starts on the wall clock, for the search.
    const start = await page.evaluate(async () => {
      while (!(window.quillox.musicTime() > 0.5)) await new Promise(requestAnimationFrame);
      return (performance.timeOrigin + performance.now()) / 1000 - window.quillox.musicTime();
    });
    const canvas = await page.evaluate(() => {
      const box = document.getElementById("quillox-canvas").getBoundingClientRect();
      return {x: box.x, y: box.y, width: box.width, height: box.height, screenX: window.screenX, screenY: window.screenY};
    });
    const frames = await recordFrames(page, untilSeconds);
    const waits = await page.evaluate(() => window.quillox.stage.waits);
    await recording.stop();
    return {recording, start, canvas, gaps: cutGaps(frames), waits, frameInterval: await page.evaluate(() => window.quillox.stage.frameIntervalMs)};
  } finally {
    await context.close();
    rmSync(profile, {recursive: true, force: true});
    server.close();
  }
}

export async function measure({site, quillox, probe, outDir, query = "", untilSeconds = 126}) {
  mkdirSync(outDir, {recursive: true});
  const dir = mkdtempSync(join(tmpdir(), "quillox-av-"));
  const pulse = await startPulse(dir);
  try {
    const chain = await calibrate(dir, probe, pulse.env);
    // The program's own frames and music, frame-exact.
    const reference = join(dir, "reference.mkv");
    run(quillox, ["--capture", reference, "--size", "160x120", "--fps", "60", "--to", String(untilSeconds + 1)],
      {cwd: dirname(quillox)});
    const referenceFrames = greyFrames(reference);
    const referenceMusic = monoSamples(reference);
    const show = await recordShow(dir, site, query, untilSeconds, pulse.env);
    const times = packetTimes(show.recording.video, "v");
    const frames = greyFrames(show.recording.video);
    const recorded = monoSamples(show.recording.audio);
    const audioStart = audioStartTime(show.recording.audio);
    const differences = frames.map((frame, i) => (i === 0 ? 0 : meanDifference(frame, frames[i - 1])));

    // Where the music is in the recorded sound, every 10 s.
    const anchors = [];
    for (let musicSeconds = 3; musicSeconds < untilSeconds - 2; musicSeconds += 10) {
      const guess = Math.round((show.start + musicSeconds - audioStart) * rate);
      const sample = sampleOfMusic(referenceMusic, recorded, musicSeconds, guess);
      anchors.push({musicSeconds, lag: audioStart + sample / rate - musicSeconds});
    }
    const lagAt = (t) => {
      let i = 0;
      while (i < anchors.length - 2 && anchors[i + 1].musicSeconds < t) i++;
      const a = anchors[i], b = anchors[i + 1] || anchors[i];
      const f = b === a ? 0 : Math.min(Math.max((t - a.musicSeconds) / (b.musicSeconds - a.musicSeconds), 0), 1);
      return a.lag + f * (b.lag - a.lag);
    };
    const lags = anchors.map((a) => a.lag);
    const lagSpreadMs = (Math.max(...lags) - Math.min(...lags)) * 1000;

    const chainSeconds = chain.median / 1000;
    const events = referenceEvents(referenceFrames, untilSeconds).map((event) => {
      const soundAt = event.at + lagAt(event.at);
      const pictureAt = findInRecording(frames, times, differences, soundAt);
      return {...event, offset: pictureAt === null ? null : pictureAt - soundAt - chainSeconds};
    });
    const kinds = {};
    for (const kind of ["kick", "slide", "cut"]) {
      kinds[kind] = quantiles(events.filter((e) => e.kind === kind && e.offset !== null).map((e) => e.offset));
    }
    const all = quantiles(events.filter((e) => e.offset !== null).map((e) => e.offset));
    const cuts = events.filter((e) => e.kind === "cut").map((e) => {
      const gap = show.gaps.cuts.find((c) => c.at === e.at) || {};
      return {at: e.at, offsetMs: e.offset === null ? null : +(e.offset * 1000).toFixed(1), worstGapMs: gap.worst, ratio: gap.ratio};
    });
    const result = {query, chain, all, ...kinds, cuts, unmatched: events.filter((e) => e.offset === null).length,
      frameIntervalMs: show.gaps.interval, pageFrameInterval: show.frameInterval, waits: show.waits,
      lagSpreadMs: +lagSpreadMs.toFixed(1), canvas: show.canvas};
    writeFileSync(join(outDir, "av_sync.json"), JSON.stringify({...result, events}, null, 1));
    return result;
  } finally {
    pulse.stop();
    rmSync(dir, {recursive: true, force: true});
  }
}

async function main() {
  const args = process.argv.slice(2);
  const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
  const positional = args.filter((arg, i) => !arg.startsWith("--") && !(i > 0 && args[i - 1].startsWith("--")));
  if (positional.length < 4) {
    console.error("usage: node web/drive/av_sync.mjs SITE_DIR QUILLOX SYNC_PROBE OUT_DIR [--query ?av-offset=MS] [--until S]");
    process.exit(2);
  }
  const [site, quillox, probe, outDir] = positional.map((p) => resolve(p));
  const result = await measure({site, quillox, probe, outDir, query: option("--query", ""), untilSeconds: Number(option("--until", "126"))});
  console.log(JSON.stringify(result));
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
