#!/bin/sh
# The whole show captured at 1024x768, 60 frames per second, to H.264 + AAC: wall and processor
# seconds and the share of real time, on two processors (taskset -c 0,1) and on all of them.
#   whole_show.sh QUILLOX [SIZE] [PRESET]     (run from the build directory, where datas/ is)
# A capture through a preset takes PRESET (video-site, party) instead of SIZE.
set -eu
quillox="$1"
size="${2:-1024x768}"
preset="${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
show=159.28   # 9557 frames at 60 per second: the music and five seconds
options="--size $size"
[ -z "$preset" ] || options="--preset $preset"
for cores in 2 all; do
  pre=""
  [ "$cores" = all ] || pre="taskset -c 0,1"
  load=$(cut -d' ' -f1 /proc/loadavg)
  # shellcheck disable=SC2086
  /usr/bin/time -f "%e %U %S" -o "$work/time" $pre "$quillox" --capture "$work/show.mp4" $options 2>"$work/log" ||
    { cat "$work/log"; exit 1; }
  read -r wall user system <"$work/time"
  awk -v c="$cores" -v w="$wall" -v u="$user" -v s="$system" -v show="$show" -v l="$load" 'BEGIN {
    printf "%s cores: %.1f s wall (%.0f %% of real time), %.1f s processor (user + system), load average %s at the start\n",
      c, w, 100 * w / show, u + s, l }'
done
