#!/bin/sh
# Configures and builds the program and its data as a package ships them, with Debian's hardening
# flags (what lintian looks for), without -g: the binaries are stripped anyway. scripts/release.sh
# and debian/rules both build through here, so their packages hold the same bytes.
#
#   packaging/build_native.sh BUILD_DIR [CMAKE_OPTION...]
#
# Run from the top of the source tree: -ffile-prefix-map (among the flags) maps that folder away,
# so the source path stays out of the objects. The build's output goes to BUILD_DIR/native.log.
set -eu
[ $# -ge 1 ] || { echo "usage: packaging/build_native.sh BUILD_DIR [CMAKE_OPTION...]" >&2; exit 2; }
build="$1"
shift
DEB_BUILD_MAINT_OPTIONS=hardening=+all
DEB_CFLAGS_MAINT_STRIP=-g
DEB_CXXFLAGS_MAINT_STRIP=-g
export DEB_BUILD_MAINT_OPTIONS DEB_CFLAGS_MAINT_STRIP DEB_CXXFLAGS_MAINT_STRIP
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLOX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr "$@" \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)" >"$build/native.log" 2>&1 || { tail -30 "$build/native.log" >&2; exit 1; }
