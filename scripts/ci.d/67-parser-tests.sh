#!/usr/bin/env bash
# The wiki's own parser tests (parserTests.txt, ParserFunctions' and Cite's), fetched from Debian's
# source package of mediawiki with a private apt configuration, run through the page library
# (`wtcore --page`) and through the reference engine, compared after html5lib normalisation.
# Prints the per-topic table, the tests out of scope and why, and the tests the engine itself
# misses with the reason (its test runner's set-up, or a real difference).
# Fails below the floors, counted over the tests the engine passes: WT_PARSER_TESTS_MIN_STRUCTURE
# percent equal by structure (default 88: today's figure is 89.7) and WT_PARSER_TESTS_MIN_TEXT
# percent equal by visible text (default 92: today 93.4); raise them as the renderer improves.
# Runs within WT_PARSER_TESTS_BUDGET seconds (default 240; under a minute on 2 cores today; a run cut
# short reports without the floors). Skips, saying why, when the tests cannot be fetched (no
# network to Debian) or the engine cannot be installed; WT_PARSER_TESTS_REQUIRE=1 makes a skip a
# failure. WT_ENGINE_SETUP=0 leaves the packages as they are.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${WT_ENGINE_SETUP:-1}" != 0 ]; then
  # the engine as 65-engine.sh installs it (the same cached wiki serves both), and html5lib for
  # the normalisation
  scripts/setup.sh mediawiki php-cli php-sqlite3 php-mbstring php-xml php-intl lua5.1 \
    python3-html5lib || echo "parser tests: setup could not install every package; going on with what is installed"
fi

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
build=build/engine-tool
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWTCORE_BUILD_TESTS=OFF -DWTCORE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target wtcore -j "$jobs"

status=0
PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/engine/parser_tests.py \
  --wtcore "$build/tools/wtcore/wtcore" --build-dir build/engine --jobs "$jobs" \
  --files parserTests.txt,funcsParserTests.txt,citeParserTests.txt \
  --budget "${WT_PARSER_TESTS_BUDGET:-240}" \
  --min-structure "${WT_PARSER_TESTS_MIN_STRUCTURE:-95}" \
  --min-text "${WT_PARSER_TESTS_MIN_TEXT:-97}" || status=$?
if [ "$status" -eq 77 ]; then
  if [ "${WT_PARSER_TESTS_REQUIRE:-0}" = 1 ]; then
    echo "parser tests: FAILED (skipped, and WT_PARSER_TESTS_REQUIRE=1)"
    exit 1
  fi
  echo "parser tests: SKIPPED (the tests could not be fetched or the engine is not installed)"
  exit 0
fi
exit "$status"
