// frames_test.mjs - the show in the browser against the desktop program, frame by frame.
//
//   node frames_test.mjs SITE_DIR QUILLOX_PROGRAM OUT_DIR
//
// Frames at a handful of music times in every scene: `quillox --screenshot` on the desktop and the
// page's fixed-step mode in headless Chromium, same size, same frame rate, compared per pixel.
//
// Size and rate: 320x240 at 10 frames per second. The browser draws every frame from 0 on
// SwiftShader, which costs tens of milliseconds per full-screen layer at 1024x768; at this size the
// whole show is a few minutes. Ten frames per second steps the fades and slides exactly as sixty
// would on both sides, since both run the same fixed step.
//
// Tolerance, and why: a pixel may differ by at most 8 in any channel, except on at most 0.5 % of
// the pixels, and the mean difference per channel must stay under 0.75. The two rasterisers
// (llvmpipe's fixed function and our shaders on SwiftShader) decide edge pixels differently, which
// shows as a few pixels far apart along polygon edges (measured: at most 0.09 % of a frame), and
// round blending, fog and filtering differently in the last bits (measured: at most 8 inside
// shapes, mean at most 0.26). A wrong picture, fog, blend or texture environment moves whole
// areas: far more pixels than 0.5 %, and the mean with them.
import {execFileSync} from "node:child_process";
import {mkdirSync} from "node:fs";
import {join} from "node:path";
import {takeScreenshots} from "../../web/drive/screenshot.mjs";
import {comparePngFiles} from "../../web/drive/compare.mjs";

const size = "320x240";
const fps = "10";
const channelTolerance = 8;
const largestBeyondShare = 0.005;
const largestMeanDifference = 0.75;

const scenes = [
  {scene: "title", seconds: [3, 12, 22]},
  {scene: "cube lattice", seconds: [30, 38, 44]},
  {scene: "box arc", seconds: [48, 58]},
  {scene: "slide show and duck", seconds: [70, 90, 110]},
  {scene: "fog tunnel", seconds: [128, 140, 150]},
];

const [siteDir, program, outDir] = process.argv.slice(2);
if (!siteDir || !program || !outDir) {
  console.error("usage: node frames_test.mjs SITE_DIR QUILLOX_PROGRAM OUT_DIR");
  process.exit(2);
}
mkdirSync(outDir, {recursive: true});

const shots = scenes.flatMap(({scene, seconds}) => seconds.map((s) => ({
  scene, seconds: s, path: join(outDir, `web-${s}.png`), desktop: join(outDir, `desktop-${s}.png`),
})));

const webStart = Date.now();
await takeScreenshots(siteDir, size, fps, shots);
const webSeconds = (Date.now() - webStart) / 1000;
const desktopStart = Date.now();
for (const shot of shots) {
  execFileSync(program, ["--screenshot", String(shot.seconds), shot.desktop, "--size", size, "--fps", fps], {stdio: "inherit"});
}
const desktopSeconds = (Date.now() - desktopStart) / 1000;

let failures = 0;
console.log(`frames at ${size}, ${fps} fps; web ${webSeconds.toFixed(0)} s, desktop ${desktopSeconds.toFixed(0)} s`);
console.log("scene                 time  differ%  beyond%  largest  mean");
for (const shot of shots) {
  const figures = comparePngFiles(shot.path, shot.desktop, channelTolerance);
  const ok = figures.beyondShare <= largestBeyondShare && figures.meanChannelDifference <= largestMeanDifference;
  if (!ok) failures++;
  console.log(`${shot.scene.padEnd(20)} ${String(shot.seconds).padStart(5)}  ${(100 * figures.differing / figures.pixels).toFixed(2).padStart(7)}` +
    `  ${(100 * figures.beyondShare).toFixed(3).padStart(7)}  ${String(figures.largest).padStart(7)}  ${figures.meanChannelDifference.toFixed(3)}` +
    (ok ? "" : "   <-- beyond the tolerance"));
}
if (failures > 0) {
  console.error(`${failures} frame(s) differ beyond the tolerance; the frames are in ${outDir}`);
  process.exit(1);
}
