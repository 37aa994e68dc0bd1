#!/usr/bin/env bash
# Builds a seed corpus into the given folder (a scratch folder; it is not committed): the literal
# cases of fuzz/seeds, and the real articles whole and cut into pieces of a few KB at line ends.
# Usage: fuzz/make_seeds.sh OUTPUT_DIR   (run from anywhere)
set -euo pipefail
out=${1:?usage: make_seeds.sh OUTPUT_DIR}
repo=$(cd "$(dirname "$0")/.." && pwd)
articles=$(bash "$repo/scripts/articles.sh" make_seeds)

mkdir -p "$out"
cp "$repo"/fuzz/seeds/* "$out"/
if [ "$articles" != "$repo/fuzz/seeds" ]; then
  for file in "$articles"/*.wiki; do
    name=$(basename "$file" .wiki)
    cp "$file" "$out/article-$name.wiki"
    split -C 4096 -d -a 4 "$file" "$out/piece-$name-"
  done
fi
echo "make_seeds: $(find "$out" -type f | wc -l) seeds in $out" >&2
