#!/usr/bin/env bash
# JavaScript: the WebAssembly module (SIMD128 and scalar builds), the package's node tests against
# the native tool, `npm pack`, and the preview page in headless Chromium. The browser part skips,
# with one line, only where Chromium cannot start.
set -euo pipefail
cd "$(dirname "$0")/../.."

# nodejs brings npm with it (Debian's or NodeSource's); the wasm32 runtime, libc and C++ headers
# are what the `wasm` preset compiles against.
scripts/setup.sh clang lld wasi-libc libclang-rt-14-dev-wasm32 libc++-14-dev-wasm32 nodejs chromium
command -v npm >/dev/null || scripts/setup.sh npm

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
cmake --preset wasm -B build/wasm-scalar -DWTCORE_WASM_SIMD=OFF -DWTCORE_WASM_TO_PACKAGE=OFF >/dev/null
cmake --build build/wasm-scalar -j "$jobs"
# The native side of the byte-for-byte comparisons: the wtcore tool, and a small host of the page
# library.
cmake -S . -B build/js-native -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWTCORE_BUILD_TESTS=OFF -DWTCORE_BUILD_BENCH=OFF >/dev/null
cmake --build build/js-native --target wtcore veltrane-wikitext-page -j "$jobs"
cc -std=c99 -O2 -Wall -Wextra -Werror -Iinclude tests/page_host/page_host.c \
  -Lbuild/js-native/page -lveltrane-wikitext-page -Wl,-rpath,"$PWD/build/js-native/page" \
  -o build/js-native/page_host
WT_ARTICLES_DIR=$(scripts/articles.sh js)
export WT_ARTICLES_DIR
export WTCORE_TOOL="$PWD/build/js-native/tools/wtcore/wtcore" WTPAGE_HOST="$PWD/build/js-native/page_host"

echo "js: node tests (SIMD128 module)" >&2
(cd bindings/js && node --test)
echo "js: node tests against the native tool (scalar module)" >&2
(cd bindings/js && WTCORE_WASM="$PWD/../../build/wasm-scalar/veltrane-wikitext.wasm" \
   node --test tests/native.test.js tests/memory.test.js)

echo "js: npm pack" >&2
mkdir -p build/js
rm -f build/js/veltrane-wikitext-*.tgz
(cd bindings/js && npm pack --silent --pack-destination ../../build/js >/dev/null)
contents=$(tar -tzf build/js/veltrane-wikitext-*.tgz | sort | tr '\n' ' ')
expected="package/README.md package/index.d.ts package/index.js package/package.json package/veltrane-wikitext.wasm "
if [ "$contents" != "$expected" ]; then
  echo "js: the tarball holds $contents, not $expected" >&2
  exit 1
fi

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
if ! timeout 60 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
     --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
     --dump-dom about:blank >/dev/null 2>"$profile/stderr"; then
  echo "js: preview test skipped: Chromium cannot start ($(tail -n 1 "$profile/stderr"))"
  exit 0
fi
echo "js: the preview page in headless Chromium" >&2
# A budget, not a count: a browser that stops answering fails the suite instead of stalling CI.
WTJS_SCREENSHOT_DIR="$PWD/build/js" timeout 600 node --test web/tests/preview.test.js
