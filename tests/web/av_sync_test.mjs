// av_sync_test.mjs - the page's sound and picture in step where a viewer meets them, measured end
// to end (web/drive/av_sync.mjs: Chromium in a window on Xvfb, PulseAudio, ffmpeg, the show's events
// against the desktop program's own capture, the recording chain calibrated and taken off).
//
//   xvfb-run -a -s "-screen 0 640x480x24" node av_sync_test.mjs SITE_DIR QUILLOX SYNC_PROBE OUT_DIR
//
// What must hold: the median offset over every event within 30 ms, and no frame at a cut longer
// than 4 of the show's frame intervals. NOTE: the aim is 15 ms, which the page meets in some runs
// and not in others: Chromium on Xvfb shows a frame one or two refreshes after its animation frame,
// and which of the two holds is settled anew in every run (the slide changes read -18, -16, +1 and
// +6 ms in four runs of the same page on an idle machine, the medians -20 to +16), so a ceiling
// under one frame interval fails at random. 30 ms still catches the faults it is here for: a frame
// drawn for the moment it is begun read +48 ms, the music's own clock without its output's latency
// more. At a cut the aim is 1.5 intervals, which the page does not reach yet in Chromium's software
// WebGL (2 to 3 intervals, also on an idle machine: bench/README.md keeps the figures); the
// ceiling catches a cut that stalls as it did before the scenes were warmed up (6 intervals).
// Software WebGL on a machine busy with other work draws late frames that say nothing of the
// page: there (a load above half the cores at the start or the end) the ceilings are generous, 45
// ms and 6 intervals, and the figures are printed either way. Always: the chain's calibration saw
// its clicks, the music went on without a hold (its place in the recording moves with the wall
// clock), most events were found.
import assert from "node:assert/strict";
import {cpus, loadavg} from "node:os";
import {resolve} from "node:path";
import {measure} from "../../web/drive/av_sync.mjs";

const [site, quillox, probe, outDir] = process.argv.slice(2).map((argument) => resolve(argument));
if (!outDir) {
  console.error("usage: node av_sync_test.mjs SITE_DIR QUILLOX SYNC_PROBE OUT_DIR");
  process.exit(2);
}
const busy = () => loadavg()[0] > cpus().length / 2;

try {
  const busyBefore = busy();
  const result = await measure({site, quillox, probe, outDir});
  const loaded = busyBefore || busy();
  console.log(JSON.stringify(result));
  const offsetCeiling = loaded ? 45 : 30;
  const gapCeiling = loaded ? 6 : 4;
  console.log(`av sync: ${loaded ? "a busy machine (load " + loadavg()[0].toFixed(1) + "): generous" : "strict"} ceilings, ` +
    `${offsetCeiling} ms and ${gapCeiling} frame intervals`);
  assert.ok(result.chain.count >= 6 && Math.abs(result.chain.median) < 30, `the chain's calibration: ${JSON.stringify(result.chain)}`);
  assert.equal(result.waits, 0, "the show never waited for pictures or music");
  assert.ok(result.lagSpreadMs < 20, `the music kept its place against the wall clock: spread ${result.lagSpreadMs} ms`);
  assert.ok(result.all && result.all.count >= 20 && result.unmatched <= result.all.count / 5,
    `events found: ${result.all && result.all.count}, not found: ${result.unmatched}`);
  assert.ok(Math.abs(result.all.median) <= offsetCeiling, `median offset ${result.all.median} ms`);
  for (const cut of result.cuts) {
    assert.ok(cut.offsetMs !== null, `the cut at ${cut.at} s was found`);
    assert.ok(cut.ratio <= gapCeiling, `the cut at ${cut.at} s: a frame of ${cut.worstGapMs} ms, ${cut.ratio} frame intervals`);
  }
  console.log("av sync: passed");
} catch (error) {
  console.error(`av sync: FAILED: ${error.stack || error.message}`);
  process.exit(1);
}
