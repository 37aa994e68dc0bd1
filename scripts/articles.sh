#!/usr/bin/env bash
# Prints the folder of .wiki documents the test suites run on, and says on standard error, in one
# line, which it is: the real articles of WT_CORPUS_DIR (CI keeps them in ../shared/corpus/articles
# beside the checkout, looked for when WT_CORPUS_DIR is unset) when that folder holds any, else the
# repository's own documents (fuzz/seeds), so a bare clone runs every suite. With --real, a suite
# that makes its own pages when there are no real articles gets an empty line instead of fuzz/seeds.
# Usage: scripts/articles.sh [--real] [SUITE]   (SUITE names the line's speaker; default "tests")
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
real_only=false
if [ "${1:-}" = --real ]; then
  real_only=true
  shift
fi
who=${1:-tests}
corpus=${WT_CORPUS_DIR:-$repo/../shared/corpus/articles}

shopt -s nullglob
articles=("$corpus"/*.wiki)
if [ ${#articles[@]} -gt 0 ]; then
  corpus=$(cd "$corpus" && pwd)
  echo "$who: inputs: ${#articles[@]} real articles in $corpus" >&2
  echo "$corpus"
elif $real_only; then
  echo "$who: inputs: pages it generates (no articles in $corpus; set WT_CORPUS_DIR to a folder" \
       "of .wiki files to add real ones)" >&2
  echo ""
else
  seeds=("$repo"/fuzz/seeds/*.wiki)
  echo "$who: inputs: the repository's ${#seeds[@]} documents in fuzz/seeds (no articles in" \
       "$corpus; set WT_CORPUS_DIR to a folder of .wiki files to add real ones)" >&2
  echo "$repo/fuzz/seeds"
fi
