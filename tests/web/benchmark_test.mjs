// benchmark_test.mjs - the page's ?benchmark and the desktop's --benchmark report the same things.
//
//   node benchmark_test.mjs SITE_DIR QUILLOX_PROGRAM
//
// Both run at 64x48 (the figures themselves are not judged: they are timings). What must agree:
// the JSON's members in the same order, the size, and the same scenes from the same music times,
// in the same order, each with a figure; the page has no capture and says so with null. A scene
// added to one side only, a start time typed differently or a member that one side lacks fails.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {startServer} from "../../web/drive/serve.mjs";
import {launchBrowser, waitForState} from "../../web/drive/browser.mjs";

const size = "64x48";
const [siteDir, program] = process.argv.slice(2);
if (!siteDir || !program) {
  console.error("usage: node benchmark_test.mjs SITE_DIR QUILLOX_PROGRAM");
  process.exit(2);
}

const desktop = JSON.parse(execFileSync(program, ["--benchmark", "--size", size], {encoding: "utf8", maxBuffer: 1 << 20}));

const {url, server} = await startServer(siteDir);
const browser = await launchBrowser();
let page;
try {
  const tab = await browser.context.newPage();
  await tab.goto(`${url}?benchmark&size=${size}`);
  await waitForState(tab, ["benchmark-done"], 900000);
  page = await tab.evaluate(() => window.quillox.benchmark);
} finally {
  await browser.close();
  server.close();
}

const scenesOf = (report) => report.scenes.map(({scene, from}) => ({scene, from}));
console.log("desktop:", JSON.stringify(scenesOf(desktop)));
console.log("page:   ", JSON.stringify(scenesOf(page)));

assert.deepEqual(Object.keys(page), Object.keys(desktop), "the same members in the same order");
assert.equal(page.size, size);
assert.equal(desktop.size, size);
assert.deepEqual(scenesOf(page), scenesOf(desktop), "the same scenes from the same music times");
assert.ok(desktop.scenes.some(({scene}) => scene === "cube lattice and box arc overlap"), "the overlap is measured");
for (const [side, report] of [["desktop", desktop], ["page", page]]) {
  assert.ok(report.floor_fps > 0, `${side}: a floor figure`);
  for (const scene of report.scenes) {
    assert.deepEqual(Object.keys(scene), ["scene", "from", "fps", "cost_vs_floor"], `${side}: ${scene.scene}'s members`);
    assert.ok(scene.fps > 0 && Number.isFinite(scene.cost_vs_floor), `${side}: a figure for ${scene.scene}`);
  }
  assert.ok(report.startup_to_music_s >= 0, `${side}: the start-up time`);
}
assert.equal(page.capture, null, "the page has no capture figures");
