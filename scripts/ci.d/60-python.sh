#!/usr/bin/env bash
# Python binding: builds the shared object (release) in build/python and runs the binding's pytest
# suite with Debian's interpreter against it, including a source distribution and a wheel
# (python -m build) installed offline into a venv; then installs the package as a user does, into
# a fresh venv with nothing set, and converts a page with it.
set -euo pipefail
cd "$(dirname "$0")/../.."

# pip, setuptools and wheel build the package offline (--no-build-isolation), python3-build makes its
# source distribution and wheel; venv for the install tests.
scripts/setup.sh --tests python3-pytest python3-pip python3-setuptools python3-wheel python3-venv \
  python3-build

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
# The tool too: the suite checks that pages come out as `wtcore` writes them.
cmake -S . -B build/python -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DWTCORE_BUILD_TESTS=OFF -DWTCORE_BUILD_BENCH=OFF -DWTCORE_BUILD_TOOLS=ON >/dev/null
cmake --build build/python --target veltrane-wikitext-core veltrane-wikitext-page \
  veltrane-wikitext-dump wtcore -j "$jobs"

export VELTRANE_WIKITEXT_LIB="$PWD/build/python/libveltrane-wikitext-core.so"
export VELTRANE_WIKITEXT_PAGE_LIB="$PWD/build/python/page/libveltrane-wikitext-page.so"
export VELTRANE_WIKITEXT_DUMP_LIB="$PWD/build/python/dump/libveltrane-wikitext-dump.so"
export WTCORE_TOOL="$PWD/build/python/tools/wtcore/wtcore"
WT_ARTICLES_DIR=$(scripts/articles.sh python)
export WT_ARTICLES_DIR
# Debian's interpreter (python3 on PATH may be a pyenv build without these packages); no user site,
# no bytecode or cache files left in the tree.
export PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1
unset PYTHONPATH
/usr/bin/python3 -m pytest -p no:cacheprovider -q bindings/python/tests

# As a user meets it: a fresh venv, pip building both libraries from the repository's sources, no
# variable naming a library; then import, convert, render a page.
venv=$(mktemp -d "${TMPDIR:-/tmp}/wtcore-venv.XXXXXX")
trap 'rm -rf "$venv"' EXIT
unset VELTRANE_WIKITEXT_LIB VELTRANE_WIKITEXT_PAGE_LIB VELTRANE_WIKITEXT_DUMP_LIB WTCORE_TOOL
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --no-build-isolation --no-index --disable-pip-version-check --quiet \
  ./bindings/python
(cd "$venv" && "$venv/bin/python" - <<'PY'
import veltrane_wikitext as wt

assert wt.library_path.startswith(wt.__file__.rsplit("/", 1)[0] + "/"), wt.library_path
assert wt.to_html("[[A]]") == '<p><a href="/wiki/A">A</a></p>\n', wt.to_html("[[A]]")
page = wt.page("== Intro ==\nSee [[Main Page]].\n[[Category:Examples]]")
assert '<a href="/wiki/Main_Page" title="Main Page">' in page.html, page.html
assert page.categories == ["Examples"], page.categories
import os, tempfile
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "Module:Say.lua"), "w") as f:
        f.write("return {it = function(frame) return frame.args[1]:upper() end}\n")
    with wt.TemplateStore(folder) as store:
        html = wt.page("{{#invoke:Say|it|ada}}", templates=store).html
assert html == "<p>ADA</p>\n", html
print(f"python: the package from pip in a fresh venv: {wt.library_path}, version {wt.__version__}")
PY
)
