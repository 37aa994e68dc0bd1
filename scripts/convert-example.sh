#!/usr/bin/env bash
# The main job: builds the library (release) and converts a sample document to HTML.
# Usage: scripts/convert-example.sh [FILE] (default examples/sample.wiki)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
build/release/examples/convert "${1:-examples/sample.wiki}"
