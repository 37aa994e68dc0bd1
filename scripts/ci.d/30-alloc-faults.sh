#!/usr/bin/env bash
# Allocation failures: the internal units built with the failure seam, ASan + UBSan, then every
# allocation of each conversion refused in turn (tests/alloc). Only that suite is built and run.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/setup.sh --tests

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
build=build/alloc-faults

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWTCORE_ALLOC_FAULTS=ON -DWTCORE_SANITIZE=address,undefined \
  -DWTCORE_BUILD_BENCH=OFF -DWTCORE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target wtcore_alloc_fault_tests wtpage_alloc_fault_tests -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" -L alloc-faults --output-on-failure -j "$jobs"
echo "alloc-faults: every refused allocation handled" >&2
