#!/usr/bin/env bash
# Builds the web page with the web preset (build/web), first building the asset converter
# natively when it isn't there yet.
#
#   build_page.sh SOURCE_DIR NATIVE_BUILD_DIR CONVERTER
set -euo pipefail
src=$1 native=$2 converter=$3

if [ ! -x "$converter" ]; then
  cmake --build "$native" --target tav_asset_convert
fi
if ! command -v em++ >/dev/null; then
  echo "build_page: em++ not found; install Debian's emscripten package" >&2
  exit 1
fi

cd "$src"
cache=build/web/CMakeCache.txt
if [ ! -f "$cache" ] || ! grep -qxF "TAV_ASSET_CONVERTER:FILEPATH=$converter" "$cache"; then
  cmake --preset web -DTAV_ASSET_CONVERTER:FILEPATH="$converter" >/dev/null
fi
# Under make, the jobserver already says how many jobs.
case "${MAKEFLAGS:-}" in
  *jobserver*) cmake --build --preset web ;;
  *) cmake --build --preset web -j"$(nproc 2>/dev/null || echo 2)" ;;
esac
