#!/usr/bin/env bash
# Builds the web page with the web preset inside a native build tree, in
# NATIVE_BUILD_DIR/web, first building the asset converter there when it isn't yet. Each
# build tree has its own, so that two of one checkout never share one.
#
# KIT_DIR, where given, is where an installation puts that build's development files.
#
#   build_page.sh SOURCE_DIR NATIVE_BUILD_DIR CONVERTER [KIT_DIR]
set -euo pipefail
src=$1 native=$2 converter=$3 kit=${4:-}
web=$native/web

if [ ! -x "$converter" ]; then
  cmake --build "$native" --target tav_asset_convert
fi
if ! command -v em++ >/dev/null; then
  echo "build_page: em++ not found; install Debian's emscripten package" >&2
  exit 1
fi

cache=$web/CMakeCache.txt
if [ ! -f "$cache" ] || ! grep -qxF "TAV_ASSET_CONVERTER:FILEPATH=$converter" "$cache" ||
   { [ -n "$kit" ] && ! grep -qxF "TAV_WEB_INSTALL_DIR:STRING=$kit" "$cache"; }; then
  (cd "$src" && cmake --preset web -B "$web" -DTAV_ASSET_CONVERTER:FILEPATH="$converter" \
     ${kit:+-DTAV_WEB_INSTALL_DIR:STRING="$kit"} >/dev/null)
fi
"$src/cmake/nested_build.sh" "$web"
