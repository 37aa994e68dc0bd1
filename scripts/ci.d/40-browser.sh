#!/usr/bin/env bash
# Browser check: the HTML of hostile inputs and of every article (scripts/articles.sh) is loaded into Debian's
# headless Chromium with scripts on; any script that runs, or any element or attribute the library
# never emits, fails. A control page of unsafe markup must be flagged first, so a detector that
# sees nothing cannot pass. A host page puts every fragment inside host elements with host content
# after it, which no fragment may restyle or close (tests/browser/host_page.py). Pages and dumped DOMs stay in build/browser/pages for a look after.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/setup.sh --tests chromium python3

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B build/browser -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWTCORE_BUILD_TESTS=OFF -DWTCORE_BUILD_BENCH=OFF -DWTCORE_BUILD_TOOLS=OFF >/dev/null
cmake --build build/browser --target veltrane-wikitext-core veltrane-wikitext-page -j "$jobs"

corpus=$(scripts/articles.sh browser)

pages=build/browser/pages
rm -rf "$pages"
# Debian's interpreter: the one on PATH may be a build without the standard ctypes setup.
/usr/bin/python3 tests/browser/run_browser.py \
  --library build/browser/libveltrane-wikitext-core.so --corpus "$corpus" --out "$pages" \
  --page-library build/browser/page/libveltrane-wikitext-page.so
