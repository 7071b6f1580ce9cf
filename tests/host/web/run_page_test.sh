#!/usr/bin/env bash
# The browser test, as CTest runs it: builds the page, installs playwright-core from the
# committed lock, and drives Debian's Chromium through page_test.cjs (or TEST, another
# script beside it).
#
#   run_page_test.sh SOURCE_DIR NATIVE_BUILD_DIR CONVERTER WEB_REFERENCE WORK_DIR [TEST]
set -euo pipefail
src=$1 native=$2 converter=$3 reference=$4 work=$5 script=${6:-page_test.cjs}
here=$(cd "$(dirname "$0")" && pwd)

"$src/packaging/build_page.sh" "$src" "$native" "$converter"
[ -x "$reference" ] || cmake --build "$native" --target tav_web_reference

for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "run_page_test: $tool not found" >&2; exit 1; }
done
chromium=${TAV_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ]; then
  echo "run_page_test: no chromium on PATH and TAV_CHROMIUM not set" >&2
  exit 1
fi

# playwright-core goes into the build tree, reinstalled only when the lock changes.
node_dir=$work/node
mkdir -p "$node_dir"
if ! cmp -s "$here/package-lock.json" "$node_dir/node_modules/.tav-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$node_dir/"
  (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$node_dir/node_modules/.tav-lock.json"
fi

export NODE_PATH=$node_dir/node_modules
export TAV_PAGE_DIR=$native/web/page
export TAV_WEB_REFERENCE=$reference
# Each script's captures are kept apart, for a look after a failure.
export TAV_WORK_DIR=$work/run${6:+-${script%.cjs}}
export TAV_CHROMIUM=$chromium
rm -rf "$TAV_WORK_DIR"
mkdir -p "$TAV_WORK_DIR"
exec node "$here/$script"
