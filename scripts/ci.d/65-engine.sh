#!/usr/bin/env bash
# Expansion and rendering against the reference engine, Debian's mediawiki (PHP, SQLite, with its
# ParserFunctions, Cite and Scribunto, Lua through lua5.1): the handwritten cases in
# tests/engine/cases and 300 seeded generated ones, rendered by both, compared by visible text and,
# when the tool has --expand, by expanded wikitext. Prints the figures and the differing cases.
# Fails when the harness breaks or visible-text agreement drops below WT_ENGINE_MIN_VISIBLE
# percent (default 99: today's figure is 99.7); skips when the engine cannot be installed here.
# Runs within WT_ENGINE_BUDGET seconds (default 300; a few seconds today; a run cut short reports
# without the floor). WT_ENGINE_SETUP=0 leaves the packages as they are. The wiki's own parser
# tests are 67-parser-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${WT_ENGINE_SETUP:-1}" != 0 ]; then
  # php-intl and php-mbstring: the engine's text functions; php-xml: its parser's DOM;
  # lua5.1: Scribunto's standalone engine (without it, Lua cases run on a bare interpreter built
  # from liblua5.1 when that is installed, else they are skipped).
  scripts/setup.sh mediawiki php-cli php-sqlite3 php-mbstring php-xml php-intl lua5.1 ||
    echo "engine: setup could not install every package; going on with what is installed"
fi

budget=${WT_ENGINE_BUDGET:-300}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
build=build/engine-tool
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWTCORE_BUILD_TESTS=OFF -DWTCORE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target wtcore -j "$jobs"

status=0
PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/engine/differential.py \
  --wtcore "$build/tools/wtcore/wtcore" --build-dir build/engine --budget "$budget" \
  --jobs "$jobs" --generated 300 --seed 1 --min-visible "${WT_ENGINE_MIN_VISIBLE:-99}" || status=$?
if [ "$status" -eq 77 ]; then
  echo "engine: SKIPPED (the reference engine is not installed and could not be)"
  exit 0
fi
exit "$status"
