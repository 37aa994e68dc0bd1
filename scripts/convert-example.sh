#!/usr/bin/env bash
# The main job: builds the library, the tool and the examples (release, no tests) and converts a
# sample document to HTML.
# Usage: scripts/convert-example.sh [FILE] (default examples/sample.wiki)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release-tools >/dev/null
cmake --build --preset release-tools >/dev/null
build/release-tools/examples/convert "${1:-examples/sample.wiki}"
