#!/bin/sh
# Configures one tiny project per case: a module folder <layer>/ holding one source file with one
# include, checked by quillox_check_layer(<layer>). A case that must be refused must stop the
# configuration with the rule's own words; one that is allowed must configure.
#   layer_check_test.sh QUILLOX_MODULE_CMAKE WORK_DIR
set -eu
module=$1
work=$2
failures=0

# layer | file inside the layer's folder | the header it includes | what configuring must say ("" = no error)
cases='
app|web/web_show.cpp|platform/webgl/gl_subset.h|includes a header of platform/webgl/
scenes|timeline.cpp|platform/webgl/mipmap_chain.h|includes a header of platform/webgl/
app|demo.cpp|platform/web/web_stage.h|
platform|web/web_pictures.cpp|platform/webgl/gl_subset.h|
platform|linux/platform_sdl.cpp|platform/platform.h|
assets|bitmap_texture.cpp|scenes/scenes.h|a layer above assets/
platform|web/platform_web.cpp|app/demo.h|a layer above platform/
'

echo "$cases" | while IFS='|' read -r layer file header expected; do
  [ -n "$layer" ] || continue
  tree="$work/$layer-$(echo "$file" | tr '/.' '__')"
  rm -rf "$tree"
  mkdir -p "$tree/$layer/$(dirname "$file")"
  printf 'cmake_minimum_required(VERSION 3.16)\nproject(layer_case LANGUAGES NONE)\ninclude("%s")\nadd_subdirectory(%s)\n' \
    "$module" "$layer" >"$tree/CMakeLists.txt"
  printf 'quillox_check_layer(%s)\n' "$layer" >"$tree/$layer/CMakeLists.txt"
  printf '#include "%s"\n' "$header" >"$tree/$layer/$file"
  if cmake -S "$tree" -B "$tree/build" >"$tree/output.txt" 2>&1; then
    configured=yes
  else
    configured=no
  fi
  if [ -z "$expected" ]; then
    if [ "$configured" = no ]; then
      echo "FAIL: $layer/$file including $header was refused:"
      cat "$tree/output.txt"
      echo x >>"$work/failed"
    else
      echo "ok: $layer/$file including $header is let through"
    fi
  # CMake wraps its messages: the words are looked for in the output as one line.
  elif [ "$configured" = yes ] || ! tr -s ' \n' '  ' <"$tree/output.txt" | grep -q "$expected"; then
    echo "FAIL: $layer/$file including $header: expected the configuration to stop with \"$expected\":"
    cat "$tree/output.txt"
    echo x >>"$work/failed"
  else
    echo "ok: $layer/$file including $header is refused"
  fi
done
if [ -f "$work/failed" ]; then
  rm -f "$work/failed"
  exit 1
fi
echo "all cases as expected"
