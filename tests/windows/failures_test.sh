#!/bin/sh
# The Windows program meeting bad data: failures_test.sh CASE LINUX_QUILLOX WINDOWS_DIR PREFIX WORK
# [SEEDS_PROGRAM], where CASE is
#   missing-music  no datas/vm2005-4.ogg: the same words as the Linux program, exit 0, no frame;
#   hostile-models each hostile 3DS file (the fuzzer's seeds, cuts of the duck, noise) as
#                  datas/duck.3ds: the show runs to its frame and exits 0 every time, no crash.
set -eu
case_name="$1"
linux="$2"
windows="$3"
WORK="$5"
seeds="${6:-}"
PID=""
. "$(dirname "$0")/wine_session.sh"
begin_wine_test "$4"
mkdir -p "$WORK/run/datas"

cp "$windows/quillox.exe" "$WORK/run/"
cp "$windows/datas/"* "$WORK/run/datas/"
cd "$WORK/run"

case "$case_name" in
  missing-music)
    rm datas/vm2005-4.ogg
    "$linux" --windowed --size 640x480 >"$WORK/linux.out" 2>&1 || fail "the Linux program ended with status $?"
    wine ./quillox.exe --windowed --size 640x480 >"$WORK/windows.out" 2>&1 ||
      fail "quillox.exe ended with status $? (Linux: 0)"
    linux_words=$(grep music "$WORK/linux.out" || true)
    windows_words=$(grep music "$WORK/windows.out" | tr -d '\r' || true)
    [ -n "$linux_words" ] || fail "the Linux program said nothing of the music"
    [ "$windows_words" = "$linux_words" ] ||
      fail "quillox.exe said \"$windows_words\" where the Linux program says \"$linux_words\""
    echo "both: $windows_words" ;;
  hostile-models)
    mkdir -p "$WORK/models"
    "$seeds" "$WORK/models" || fail "the seed corpus could not be written"
    size=$(stat -c %s datas/duck.3ds)
    for cut in 6 100 $((size / 3)) $((size / 2)) $((size - 1)); do
      head -c "$cut" datas/duck.3ds >"$WORK/models/duck-cut-at-$cut.3ds"
    done
    head -c 4096 /dev/urandom >"$WORK/models/noise.3ds"
    cp datas/duck.3ds "$WORK/duck.3ds"
    count=0
    for model in "$WORK/models/"*.3ds; do
      cp "$model" datas/duck.3ds
      rm -f "$WORK/frame.png"
      wine ./quillox.exe --screenshot 75 "$WORK/frame.png" --size 160x120 --fps 4 >"$WORK/out" 2>&1 ||
        fail "$(basename "$model"): quillox.exe ended with status $?: $(tail -n 2 "$WORK/out")"
      [ -s "$WORK/frame.png" ] || fail "$(basename "$model"): no frame was written"
      count=$((count + 1))
    done
    echo "$count hostile models: the show ran to its frame every time" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "PASS"
