#!/usr/bin/env bash
# Python binding: builds the shared object (release) in build/python and runs the binding's pytest
# suite with Debian's interpreter against it, including an offline install into a venv.
set -euo pipefail
cd "$(dirname "$0")/../.."

# pip, setuptools and wheel build the package offline (--no-build-isolation); venv for the install test.
scripts/setup.sh --tests python3-pytest python3-pip python3-setuptools python3-wheel python3-venv

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B build/python -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWTCORE_BUILD_TESTS=OFF -DWTCORE_BUILD_BENCH=OFF -DWTCORE_BUILD_TOOLS=OFF >/dev/null
cmake --build build/python --target veltrane-wikitext-core veltrane-wikitext-page -j "$jobs"

export VELTRANE_WIKITEXT_LIB="$PWD/build/python/libveltrane-wikitext-core.so"
export VELTRANE_WIKITEXT_PAGE_LIB="$PWD/build/python/page/libveltrane-wikitext-page.so"
WT_ARTICLES_DIR=$(scripts/articles.sh python)
export WT_ARTICLES_DIR
# Debian's interpreter (python3 on PATH may be a pyenv build without these packages); no user site,
# no bytecode or cache files left in the tree.
export PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1
unset PYTHONPATH
/usr/bin/python3 -m pytest -p no:cacheprovider -q bindings/python/tests
