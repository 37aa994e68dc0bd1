#!/usr/bin/env bash
# Memcheck: a plain debug build (no sanitizers, which would hide what valgrind sees), then the
# white-box and black-box gtest suites and the allocation-failure sweep under valgrind (the build
# carries the failure seam, which does nothing unless a test sets it). Any memory error or definitely lost block
# fails; "still reachable" is expected (the result slots live until unload, by design).
#
# Nothing is filtered out by default: each suite takes well under a minute under memcheck and the
# two run side by side. If a test ever makes this slow, exclude it with a negative gtest filter,
# e.g. WT_VALGRIND_FILTER='-Pathological*' (scale tests add no new paths; ASan runs them in full).
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/setup.sh --tests valgrind

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
build=build/valgrind
filter=${WT_VALGRIND_FILTER:-*}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWTCORE_BUILD_BENCH=OFF \
  -DWTCORE_ALLOC_FAULTS=ON >/dev/null

# Whichever of the two suites this tree has.
suites=()
available=$(cmake --build "$build" --target help)
for target in wtcore_unit_tests wtcore_api_tests wtcore_alloc_fault_tests; do
  grep -q "^$target:" <<<"$available" && suites+=("$target")
done
if [ ${#suites[@]} -eq 0 ]; then
  echo "valgrind: no gtest suites in this tree" >&2
  exit 1
fi
cmake --build "$build" --target "${suites[@]}" -j "$jobs"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wtcore-valgrind.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A false positive of the test programs, not of the library: the buffer tests ask the allocator
# for 2^63 bytes and more on purpose (it must refuse), which memcheck calls a "fishy" size.
cat >"$scratch/suppressions" <<'EOF'
{
   impossible-initial-capacity
   Memcheck:FishyValue
   malloc(size)
   fun:malloc
   fun:*wt_malloc*
   fun:*wt_buf_init*
}
{
   impossible-growth
   Memcheck:FishyValue
   realloc(size)
   fun:realloc
   fun:*wt_realloc*
   ...
   fun:*wt_buf_ensure*
}
EOF

pids=()
for suite in "${suites[@]}"; do
  echo "valgrind: $suite (filter $filter)" >&2
  valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --track-origins=yes --suppressions="$scratch/suppressions" --log-file="$scratch/$suite.valgrind" \
    "$build/tests/$suite" --gtest_filter="$filter" --gtest_brief=1 >"$scratch/$suite.out" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!suites[@]}"; do
  suite=${suites[$i]}
  if wait "${pids[$i]}"; then
    status=0
  else
    status=$?
  fi
  summary=$(grep -h 'ERROR SUMMARY' "$scratch/$suite.valgrind" | tail -n 1 | sed 's/^==[0-9]*== //')
  if [ "$status" -eq 0 ]; then
    echo "valgrind: $suite clean: $(tail -n 1 "$scratch/$suite.out"); $summary" >&2
  else
    failed=1
    if [ "$status" -eq 99 ]; then
      echo "valgrind: $suite: memory errors or definite leaks ($summary):" >&2
    else
      echo "valgrind: $suite: exit status $status (test failures?):" >&2
    fi
    tail -n 40 "$scratch/$suite.out" >&2
    grep -v '^==[0-9]*== *$' "$scratch/$suite.valgrind" | head -n 200 >&2
  fi
done
exit "$failed"
