#!/usr/bin/env bash
# Template structure against Debian's python3-mwparserfromhell: every corpus article (when the
# corpus is there), the repository's own inputs and 3,000 generated documents. Release build of the
# page library; fails on any unexplained difference in the documents or below 99.5% agreement on the
# generated ones. Prints the figures. Takes a few seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/setup.sh python3-mwparserfromhell

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
build=build/templates
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWTCORE_BUILD_TESTS=OFF -DWTCORE_BUILD_BENCH=OFF -DWTCORE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target veltrane-wikitext-page -j "$jobs"

folders=(fuzz/seeds examples)
real=$(scripts/articles.sh --real templates)
[ -n "$real" ] && folders=("$real" "${folders[@]}")
PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 tests/templates/agreement.py "$build/page/libveltrane-wikitext-page.so" "${folders[@]}"
