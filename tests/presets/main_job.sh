#!/usr/bin/env bash
# The main job's preset (release-tools, what scripts/convert-example.sh builds) configures without
# the test packages and builds the libraries, the tool and the examples only.
# Usage: main_job.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 source=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wtcore-main-job.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

grep -q -- '--preset release-tools' "$source/scripts/convert-example.sh" \
  || fail "scripts/convert-example.sh does not build the release-tools preset"
# Test-only packages hidden: configuring must not look for them.
(cd "$source" && "$cmake" --preset release-tools -B "$tmp/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
  >"$tmp/configure.log" 2>&1) || { cat "$tmp/configure.log"; fail "configure"; }
targets=$("$cmake" --build "$tmp/build" --target help | sed -n 's/^\([A-Za-z0-9_.-]*\): phony$/\1/p' | sort)
for unwanted in test bench fuzz; do
  if grep -i "$unwanted" <<<"$targets" | grep -v '^install' | grep -q .; then
    fail "the main job builds $(grep -i "$unwanted" <<<"$targets" | tr '\n' ' ')"
  fi
done
for wanted in veltrane-wikitext-core veltrane-wikitext-page wtcore wtcore_example_convert wtcore_example_hello; do
  grep -qx "$wanted" <<<"$targets" || fail "the main job does not build $wanted"
done
echo "main job: $(tr '\n' ' ' <<<"$targets")"
