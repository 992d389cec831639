#!/bin/sh
# quillox.exe --benchmark against the Linux program's: benchmark_test.sh LINUX_QUILLOX WINDOWS_DIR
# PREFIX WORK. The same members and the same scenes in the same order, each with a positive frame
# rate (figures differ by machine; their shape may not). Without ffmpeg.exe on Wine's PATH the
# capture figures are null, as on a Linux machine without ffmpeg.
set -eu
linux="$1"
windows="$2"
WORK="$4"
. "$(dirname "$0")/wine_session.sh"
begin_wine_test "$3"

cd "$windows"
"$linux" --benchmark --size 160x120 >"$WORK/linux.json" || fail "the Linux program's benchmark failed"
wine ./quillox.exe --benchmark --size 160x120 >"$WORK/windows.json" 2>"$WORK/err" ||
  fail "quillox.exe --benchmark failed: $(tail -n 3 "$WORK/err")"
node --input-type=module - "$WORK/linux.json" "$WORK/windows.json" <<'JS' || fail "the two benchmarks differ in shape"
import {readFileSync} from "node:fs";
const [linux, windows] = process.argv.slice(2).map((path) => JSON.parse(readFileSync(path, "utf8")));
const shape = (value) => Object.keys(value).join(",");
const problems = [];
if (shape(linux) !== shape(windows)) problems.push(`members: ${shape(windows)} where Linux has ${shape(linux)}`);
const scenes = (report) => report.scenes.map((scene) => `${scene.scene}@${scene.from}`).join("; ");
if (scenes(linux) !== scenes(windows)) problems.push(`scenes: ${scenes(windows)} where Linux has ${scenes(linux)}`);
for (const scene of windows.scenes) {
  if (shape(scene) !== shape(linux.scenes[0])) problems.push(`scene ${scene.scene} has members ${shape(scene)}`);
  if (!(scene.fps > 0)) problems.push(`scene ${scene.scene} has no frame rate`);
}
if (!(windows.floor_fps > 0)) problems.push("no floor frame rate");
if (windows.size !== "160x120") problems.push(`size ${windows.size}`);
for (const problem of problems) console.error(problem);
console.log(`windows: renderer ${windows.renderer}, floor ${windows.floor_fps} fps, ${windows.scenes.length} scenes`);
process.exit(problems.length === 0 ? 0 : 1);
JS
echo "PASS"
