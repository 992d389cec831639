#!/bin/sh
# Runs the tests that depend on time (clocks, the program's own pace, a real X server, key presses)
# TIMES times each while four busy processes (stress-ng) compete for the processors, and says
# per test how many runs failed. A test that fails only because the machine is busy would one day
# block a good change; this shows that none does. Not part of ./scripts/test.sh: it takes a while
# and loads the machine on purpose.
#   scripts/test-under-load.sh [BUILD_DIR] [TIMES] [REGEX]
# (defaults: build, 10, and every timing-dependent test; REGEX picks a part of them, such as web_ for
# the page's, which need the web build: ./scripts/test.sh makes it).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
times=${2:-10}
only=${3:-}
[ -f "$build/CTestTestfile.cmake" ] || { echo "test-under-load: no built tests in $build (run ./scripts/test.sh first)" >&2; exit 2; }
command -v stress-ng >/dev/null 2>&1 || { echo "test-under-load: stress-ng is missing (./scripts/install-deps.sh test installs it)" >&2; exit 2; }

# NOTE: keep in step with the tests: every test whose outcome could depend on how fast the machine
# runs belongs here. The page's tests wait on the live show (frames, the music clock, a context
# lost and restored, loading that stalls, a picture or music that comes late) with wall-clock
# ceilings; their RESOURCE_LOCK runs them one browser at a time.
timing='^(LiveMusic\.|FrameTimer\.|SetupEndToEnd\.|WindowContext\.|audio_e2e\.|window_e2e\.|capture_e2e\.interrupted|capture_faults\.(screenshot-output|signal-while-loading)|web_show\.|web_page\.|web_start$|web_load\.(stall|late-picture)$|web_music\.falls-behind$)'
# The benchmark case runs offscreen on a fixed step (and takes a minute): nothing there waits on time.
untimed='^window_e2e\.benchmark$'
if [ -n "$only" ]; then
  picked=$(ctest --test-dir "$build" -N -R "$timing" -E "$untimed" | sed -n 's/^ *Test *#[0-9]*: //p' | grep -E "$only" | sed 's/[.]/\\./g' | paste -sd'|' || true)
  [ -n "$picked" ] || { echo "test-under-load: no timing-dependent test matches $only" >&2; exit 2; }
  timing="^($picked)\$"
fi
# Four at a time: these tests mostly wait (on X servers, the sound, the encoder), so a round stays
# short and the load higher still.

stress-ng --cpu 4 --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null' EXIT
trap 'exit 130' INT TERM

results=$(mktemp -d)
round=1
while [ "$round" -le "$times" ]; do
  # ctest's own exit status is read from the list of failed tests it writes, below.
  failed="$build/Testing/Temporary/LastTestsFailed.log"
  rm -f "$failed"
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$build" -R "$timing" -E "$untimed" --timeout 900 -j4 --output-on-failure >"$results/round$round.log" 2>&1 || true
  if [ -s "$failed" ]; then cut -d: -f2- "$failed" >>"$results/failures"; else : >>"$results/failures"; fi
  echo "round $round of $times: $(grep -c . "$failed" 2>/dev/null || echo 0) failed, load average $(cut -d' ' -f1 /proc/loadavg)"
  round=$((round + 1))
done

tests=$(ctest --test-dir "$build" -N -R "$timing" -E "$untimed" | sed -n 's/^ *Test *#[0-9]*: //p')
echo
echo "Each test below ran $times times beside 'stress-ng --cpu 4' on $(nproc) processors."
bad=0
for t in $tests; do
  n=$(grep -cx "$t" "$results/failures" || true)
  echo "  $t: $n of $times failed"
  [ "$n" -eq 0 ] || bad=1
done
[ "$bad" -eq 0 ] || echo "logs of every round: $results"
[ "$bad" -eq 0 ] && rm -rf "$results"
exit "$bad"
