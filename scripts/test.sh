#!/usr/bin/env bash
# The whole test suite: the release and the sanitizer builds through CTest, then every extra suite
# in scripts/ci.d (fuzzing, memory checking, browser, tool, bindings), in name order.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --tests
scripts/articles.sh ctest >/dev/null  # says which documents the suites below run on

for preset in release asan-ubsan; do
  echo "== build and test: $preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done

for suite in scripts/ci.d/*.sh; do
  [ -e "$suite" ] || continue
  echo "== suite: $suite" >&2
  bash "$suite"
done
echo "== all tests passed" >&2
