#!/bin/sh
# The release, checked as its viewers and distributions meet it. scripts/test.sh runs this after
# the tests, with build/ built; it needs root (chroot, mounts).
#
#   tests/release/check.sh
#
# 1. Two release builds (scripts/release.sh) that differ in what reproducible builds vary: the
#    second from a copy of the source (no .git) in another path (with a space and a letter beyond
#    ASCII, as home folders have), as another user (nobody), with
#    another umask, locale and time zone, the clock a day ahead (faketime) and no compiler cache.
#    The same bytes.
# 2. lintian on the package and on the source package (dpkg-source -b of the same tree; no error,
#    no warning), appstreamcli validate, desktop-file-validate, the listing's id the desktop
#    entry's.
# 3. A clean root of the machine's own Debian release, made by mmdebstrap from the machine's own
#    package sources: the package installed there by apt alone (Depends only), and as a plain user
#    "quillox --screenshot 70 out.png" gives the build tree's picture; in a second copy of that
#    root, with only the runtime packages packaging/runtime-packages names, the unpacked tarball
#    does the same. The pictures must be the same bytes when the root's Mesa is the machine's
#    version; with another Mesa (a mirror a point release ahead), within the tolerance the web
#    frame checks allow (channels within 8, at most 0.5 % of pixels beyond, mean under 0.75).
#    In a third copy the source package is built the Debian way (apt-get build-dep, then
#    dpkg-buildpackage as a plain user): the same files, modes, md5sums and control as the
#    release's package.
# 4. The web zip unpacked and served as HOSTING.txt says, one fixed-step frame in Chromium
#    (web_bundle_test.mjs).
# 5. The Windows zips unpacked: every file there, the music the build's, no DLL beyond Windows' own.
#
# The clean root's base and every package it downloads are kept between runs in
# QUILLOX_RELEASE_CACHE (default /var/cache/quillox-release): the first run fetches them (minutes),
# later ones unpack the base and install from the cache. The base is made again when the sources
# change or it is a week old. Everything else goes to build/release-check/.
set -eu
cd "$(dirname "$0")/../.."
repo=$PWD
check="$repo/build/release-check"
cache="${QUILLOX_RELEASE_CACHE:-/var/cache/quillox-release}"
program="$repo/build/quillox"
started=$(date +%s)
last=$started
failures=0

fail() { echo "release check: FAIL: $*" >&2; failures=$((failures + 1)); }
fatal() { echo "release check: FAIL: $*" >&2; exit 1; }
lap() {
  now=$(date +%s)
  echo "release check: $1 ($((now - last)) s)"
  last=$now
}
[ -x "$program" ] || fatal "build/quillox is not built; run scripts/test.sh"
[ "$(id -u)" -eq 0 ] || fatal "the clean-root checks need root (chroot and mounts)"
rm -rf "$check"
mkdir -p "$check"
elsewhere=""
trap 'rm -rf "$elsewhere"' EXIT

# The source tree as a source package has it: the files git knows (changed or not) and new ones
# not ignored, without .git; a tree with no .git is taken whole, build folders aside.
export_source() {
  mkdir -p "$1"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
      tar --null -T - -cf - | tar -C "$1" -xf -
  else
    tar --exclude='./build*' --exclude=./dist --exclude=./web/node_modules -cf - . | tar -C "$1" -xf -
  fi
}

# ---- 1. two release builds -----------------------------------------------------------------------
./scripts/release.sh --out "$check/dist-a" --work "$check/work-a" >"$check/release-a.log" 2>&1 ||
  { tail -30 "$check/release-a.log"; fatal "scripts/release.sh failed (log: $check/release-a.log)"; }
lap "release build A made"
elsewhere=$(mktemp -d /tmp/quillox-release-b.XXXXXX)
export_source "$elsewhere/another path/Quillox ä"
mkdir -p "$elsewhere/home" "$elsewhere/out"
chown -R nobody:nogroup "$elsewhere"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$elsewhere/home" LANG=fr_FR.UTF-8 TZ=Pacific/Chatham CCACHE_DISABLE=1 \
  sh -c 'umask 077 && cd "$1" && exec faketime -f +1d ./scripts/release.sh --out "$2" --work "$3"' sh \
  "$elsewhere/another path/Quillox ä" "$elsewhere/out/dist-b" "$elsewhere/out/work-b" >"$check/release-b.log" 2>&1 ||
  { tail -30 "$check/release-b.log"; fatal "the second scripts/release.sh failed (log: $check/release-b.log)"; }
mv "$elsewhere/out/dist-b" "$check/dist-b"
lap "release build B made (another path, user, umask, locale, time zone, clock a day ahead, no compiler cache)"
dist="$check/dist-a"
for file in "$dist"/* "$check/dist-b"/*; do
  name=$(basename "$file")
  if ! cmp -s "$dist/$name" "$check/dist-b/$name"; then
    fail "the two release builds differ in $name (see diffoscope $dist/$name $check/dist-b/$name)"
  fi
done
[ "$(ls "$dist" | wc -l)" -eq "$(ls "$check/dist-b" | wc -l)" ] || fail "the two release builds made different files"
grep -v "^$" "$dist/SHA256SUMS" | sed 's/^/  /'
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
deb=$(ls "$dist"/quillox_*_"$(dpkg --print-architecture)".deb)
tarball=$(ls "$dist"/quillox-*-linux-"$(uname -m)".tar.gz)
webzip=$(ls "$dist"/quillox-*-web.zip)

# ---- 2. what distributions check -----------------------------------------------------------------
source_package="$check/source"
source_folder="quillox-$(dpkg-parsechangelog -l debian/changelog -S Version)"
export_source "$source_package/$source_folder"
(cd "$source_package" && dpkg-source -b "$source_folder" >"$check/dpkg-source.log" 2>&1) ||
  { cat "$check/dpkg-source.log"; fatal "dpkg-source -b failed"; }
dsc=$(ls "$source_package"/quillox_*.dsc)
for checked in "$deb" "$dsc"; do
  status=0
  lintian --fail-on error,warning --display-info "$checked" >"$check/lintian.txt" 2>"$check/lintian-errors.txt" || status=$?
  # (lintian's advice against running as root aside: this check needs root.)
  grep -v "running with root privileges" "$check/lintian-errors.txt" >>"$check/lintian.txt" || true
  [ "$status" -eq 0 ] ||
    fail "lintian $(basename "$checked"): $(grep -c '^[EW]:' "$check/lintian.txt") error(s) or warning(s)"
  echo "  lintian $(basename "$checked"): $(grep -c . "$check/lintian.txt") line(s)"
  sed 's/^/  lintian: /' "$check/lintian.txt"
done
contents="$check/deb-contents"
dpkg-deb -x "$deb" "$contents"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml >"$check/appstream.txt" 2>&1 ||
  { sed 's/^/  /' "$check/appstream.txt"; fail "appstreamcli validate"; }
for desktop in "$contents"/usr/share/applications/*.desktop; do
  desktop-file-validate "$desktop" || fail "desktop-file-validate $(basename "$desktop")"
  id=$(basename "$desktop" .desktop)
  grep -q "<id>$id</id>" "$contents/usr/share/metainfo/$id.metainfo.xml" ||
    fail "no AppStream listing whose id is the desktop entry's, $id"
done
# The manual page's synopsis is the program's own --help: each option it lists is in the page.
for option in $("$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
  zcat "$contents/usr/share/man/man1/quillox.1.gz" | sed 's/\\-/-/g; s/\\f[BRI]//g' | grep -q -- "$option" ||
    fail "the manual page does not list $option"
done
lap "lintian, appstreamcli, desktop-file-validate run"

# ---- 3. a clean root -----------------------------------------------------------------------------
. tests/support/debian_root.sh
debian_root_base
lap "clean root base ready"
# Mesa draws the pictures: the same version must give the same bytes; another version may round
# differently, and is held to the web frame check's tolerance instead. (The machine's own
# architecture's Mesa: with i386 added for Wine, dpkg-query would print both versions.)
arch=$(dpkg --print-architecture)
mesa_version() { in_root "$1" dpkg-query -W -f='${Version}' "libgl1-mesa-dri:$arch" 2>/dev/null || true; }
host_mesa=$(dpkg-query -W -f='${Version}' "libgl1-mesa-dri:$arch")
same_picture() {
  root_mesa=$(mesa_version "$4")
  if [ "$root_mesa" = "$host_mesa" ]; then
    if cmp -s "$1" "$2"; then
      echo "release check: $3: the same picture as build/quillox's (Mesa $host_mesa on both sides)"
    else
      fail "$3: not the build tree's picture, with the same Mesa $host_mesa ($1 and $2: $(node web/drive/compare.mjs "$1" "$2" 0))"
    fi
  elif figures=$(node --input-type=module -e "
      import {comparePngFiles} from '$repo/web/drive/compare.mjs';
      const f = comparePngFiles(process.argv[1], process.argv[2], 8);
      console.log(JSON.stringify(f));
      process.exit(f.beyondShare <= 0.005 && f.meanChannelDifference <= 0.75 ? 0 : 1);" "$1" "$2"); then
    echo "release check: $3: the build tree's picture within the tolerance (Mesa $root_mesa there, $host_mesa here): $figures"
  else
    fail "$3: not the build tree's picture (Mesa $root_mesa there, $host_mesa here; $1 and $2: $figures)"
  fi
}

# The build tree's pictures (its program reads datas/ in build/), the big one drawn meanwhile; a
# check that stops on the way stops it too.
(cd build && exec "$program" --screenshot 70 "$check/reference.png") >"$check/reference.log" 2>&1 &
reference=$!
# (|| true: under set -e a failing command in the trap would end it before the clean-up.)
trap 'kill "$reference" 2>/dev/null || true; rm -rf "$elsewhere"' EXIT
(cd build && "$program" --screenshot 70 "$check/reference-small.png" --size 320x240 --fps 10) >>"$check/reference.log" 2>&1 ||
  fatal "build/quillox --screenshot 70 --size 320x240 --fps 10 failed: $(cat "$check/reference.log")"

packaged="$check/root-package"
new_root "$packaged"
cp "$deb" "$packaged/tmp/"
apt_in_root "$packaged" "/tmp/$(basename "$deb")"
lap "package installed in a clean root"
as_viewer "$packaged" "quillox --screenshot 70 out.png" || fail "the installed quillox --screenshot 70 failed"
wait "$reference" || fatal "build/quillox --screenshot 70 failed: $(cat "$check/reference.log")"
same_picture "$packaged/home/viewer/out.png" "$check/reference.png" "installed quillox --screenshot 70 out.png" "$packaged"
lap "installed program run"

# The runtime packages the tarball's readers are told to install.
runtime=$(grep -v '^#' packaging/runtime-packages)
[ -n "$runtime" ] || fatal "packaging/runtime-packages names no package"
unpacked="$check/root-tarball"
new_root "$unpacked"
# shellcheck disable=SC2086
apt_in_root "$unpacked" $runtime
cp "$tarball" "$unpacked/home/viewer/"
as_viewer "$unpacked" "tar -xzf $(basename "$tarball") && ./$(basename "$tarball" .tar.gz)/quillox --screenshot 70 small.png --size 320x240 --fps 10" ||
  fail "the unpacked tarball's quillox failed"
same_picture "$unpacked/home/viewer/small.png" "$check/reference-small.png" "the tarball's quillox --screenshot 70 (320x240)" "$unpacked"
lap "tarball run in a clean root with packaging/runtime-packages"
rm -rf "$packaged" "$unpacked"

# What a package holds, bar the time stamps: control, files with mode, owner and size, md5sums.
package_contents() {
  dpkg-deb --info "$1" control
  dpkg-deb --contents "$1" | awk '{$4 = $5 = ""; print}'
  dpkg-deb --ctrl-tarfile "$1" | tar -xOf - ./md5sums
}
builder="$check/root-build"
new_root "$builder"
cp "$dsc" "$source_package"/quillox_*.tar.* "$builder/home/viewer/"
apt_in_root "$builder" dpkg-dev
in_root "$builder" sh -c "cd /home/viewer && DEBIAN_FRONTEND=noninteractive apt-get build-dep --yes --quiet ./$(basename "$dsc")" \
  >>"$check/apt.log" 2>&1 || { tail -20 "$check/apt.log"; fatal "apt-get build-dep failed in the clean root"; }
lap "build dependencies installed in a clean root"
in_root "$builder" chown -R viewer:viewer /home/viewer
as_viewer "$builder" "dpkg-source -x $(basename "$dsc") quillox && cd quillox && dpkg-buildpackage -us -uc -b" \
  >"$check/dpkg-buildpackage.log" 2>&1 || { tail -30 "$check/dpkg-buildpackage.log"; fatal "dpkg-buildpackage failed in the clean root"; }
debian_deb=$(ls "$builder"/home/viewer/quillox_*.deb)
package_contents "$deb" >"$check/release-package.txt"
package_contents "$debian_deb" >"$check/debian-package.txt"
if diff -u "$check/release-package.txt" "$check/debian-package.txt" >"$check/package.diff"; then
  echo "release check: dpkg-buildpackage in the clean root made the release's package: $(grep -c . "$check/release-package.txt") lines of control, files and md5sums alike"
  cmp -s "$deb" "$debian_deb" && echo "release check: (and the same bytes: $(sha256sum <"$deb" | cut -c1-16))"
else
  sed 's/^/  /' "$check/package.diff"
  fail "the package dpkg-buildpackage made differs from the release's ($check/package.diff)"
fi
lap "source package built in a clean root"
rm -rf "$builder"

# ---- 4. the web site -----------------------------------------------------------------------------
bundle="$check/web"
mkdir -p "$bundle"
(cd "$bundle" && unzip -q "$webzip")
bundle=$(ls -d "$bundle"/quillox-*-web)
find "$bundle/site" -name '*.gz' -o -name '*.br' | while IFS= read -r packed; do
  case "$packed" in *.gz) gzip -dc "$packed" ;; *.br) brotli -dc "$packed" ;; esac | cmp -s - "${packed%.*}" ||
    { echo "release check: FAIL: $packed is not its original compressed" >&2; exit 1; }
done || failures=$((failures + 1))
node tests/release/web_bundle_test.mjs "$bundle" "$program" "$check/web-frames" || fail "the served web bundle"
lap "web bundle served and played"

# ---- 5. the Windows zips ---------------------------------------------------------------------------
# What a Windows viewer unpacks: the .exe (a static one: only Windows' own DLLs), its data and the
# texts. tests/windows runs the program itself under Wine; this is the zip as shipped.
# Named by architecture, not by this machine: they are cross builds.
for arch in x86_64 i686; do
  winzip=$(ls "$dist"/quillox-*-windows-$arch.zip 2>/dev/null) || { fail "no Windows $arch zip"; continue; }
  unpacked="$check/windows-$arch"
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  (cd "$unpacked" && unzip -q "$winzip")
  folder=$(ls -d "$unpacked"/quillox-*-windows-$arch)
  for file in quillox.exe datas/vm2005-4.ogg datas/s.pak datas/duck.3ds README.txt file_id.diz COPYRIGHT.txt; do
    [ -s "$folder/$file" ] || fail "the Windows $arch zip has no $file"
  done
  cmp -s "$folder/datas/vm2005-4.ogg" "$repo/build/datas/vm2005-4.ogg" || fail "the Windows $arch zip's music is not the build's"
  imports=$("$arch-w64-mingw32-objdump" -p "$folder/quillox.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  echo "  windows $arch quillox.exe: $(stat -c %s "$folder/quillox.exe") bytes, imports $imports"
  case "$imports" in *lib*.dll*) fail "the Windows $arch program needs a DLL Windows does not have: $imports" ;; esac
done
lap "Windows zips unpacked and checked"

echo "release check: $(($(date +%s) - started)) s in all"
ls -l "$dist" | awk 'NR > 1 {printf "  %10d  %s\n", $5, $NF}'
if [ "$failures" -gt 0 ]; then
  echo "release check: $failures failure(s)" >&2
  exit 1
fi
echo "release check: ok"
