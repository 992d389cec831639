#!/bin/sh
# Sound and picture in step as a viewer takes them in, on the live program: a private PulseAudio
# server with a null sink and a private X server, both recorded by one ffmpeg (record_live.sh),
# the chain calibrated by quillox-flip-click, each event of the first 46 s of the show matched
# against where its music is heard (analyse_sync.py).
#
#   sync_e2e.sh QUILLOX FLIP_CLICK PATH
#
# PATH is the output the program is asked for (QUILLOX_AUDIO): pulse or alsa (ALSA's default
# device, which a machine running PulseAudio routes through its plug-in). The aim is the kick
# warps' median offset within 15 ms either way and no frame at a cut longer than one and a half of
# the show's frame intervals (1/60 s, or the run's own pace if a loaded machine drew slower). On a
# machine busy with other work (a load above half the processors at the start or the end) the
# offset's ceiling is 30 ms: there one run of 46 s has read up to 24 ms where the whole show read
# 2, while the faults it is there for read 40 ms and more (SDL's one-buffer model through ALSA's
# plug-in: -41; no latency counted: +35 and more). The figures are printed; bench/sync has the
# whole show's.
# Exit 77 (skipped) when a tool is missing.
set -eu
quillox=$1; flip=$2; path=$3
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/quillox-sync-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
fail() { echo "sync_e2e ($path): $*" >&2; exit 1; }

# The music as the show plays it, from the program's own frame-exact capture.
mkdir -p "$work/ref"
"$quillox" --capture "$work/ref/%05d.png" --size 16x16 --fps 1 --from 0 --to 48 >"$work/ref.log" 2>&1 ||
  { cat "$work/ref.log"; fail "the reference capture failed"; }

load_at_start=$(cut -d' ' -f1 /proc/loadavg)
status=0
sh "$here/record_live.sh" "$work/cal" 22 "$flip" 20 || status=$?
[ "$status" -ne 77 ] || exit 77
[ "$status" -eq 0 ] || fail "the calibration run failed"
"$python" "$here/analyse_sync.py" --calibrate "$work/cal/rec.mkv" --json "$work/chain.json"
chain=$("$python" -c "import json,sys; print(json.load(open(sys.argv[1]))['chain_median_ms'])" "$work/chain.json")
[ "$chain" != "None" ] || fail "the calibration found no flip at a click"

sh "$here/record_live.sh" "$work/show" 50 env QUILLOX_AUDIO="$path" QUILLOX_TRACE=1 \
  "$quillox" --windowed --size 320x240 || fail "the recorded run failed"
sed 's/^/  program: /' "$work/show/command.log"
grep -q "audio output: $path" "$work/show/command.log" || fail "the program did not play through $path"
"$python" "$here/analyse_sync.py" "$work/show/rec.mkv" "$work/ref/audio.wav" --chain "$chain" --until 46 \
  --json "$work/show.json"
"$python" - "$work/show.json" "$work/show/command.log" "$load_at_start" <<'CHECK'
import json, os, re, sys
result = json.load(open(sys.argv[1]))
busy = max(float(sys.argv[3]), os.getloadavg()[0]) > (os.cpu_count() or 1) / 2
ceiling = 30 if busy else 15
problems = []
if len(result["warps"]) < 15:
    problems.append("only %d kick warps found in the recording" % len(result["warps"]))
elif abs(result["warp_median_ms"]) > ceiling:
    problems.append("kick warps off by %+.1f ms (median), more than %d%s" % (
        result["warp_median_ms"], ceiling, " (a busy machine's ceiling)" if busy else ""))
cuts = re.findall(r"cut at music ([0-9.]+) s: longest frame ([0-9.]+) ms \(frames ([0-9.]+) ms apart\)",
                  open(sys.argv[2]).read())
if len(cuts) < 2:
    problems.append("the program traced %d cuts, not the 27.45 and 41.16 s ones" % len(cuts))
for music, longest, apart in cuts:
    interval = max(1000 / 60, float(apart))
    if float(longest) > 1.5 * interval:
        problems.append("the frame at the cut at %s s took %s ms, over 1.5 frame intervals (%.1f ms)" % (
            music, longest, 1.5 * interval))
for p in problems:
    print("sync_e2e: " + p)
sys.exit(1 if problems else 0)
CHECK
