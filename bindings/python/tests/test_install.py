"""The package builds its libraries, installs offline into a fresh virtual environment with nothing
set, and works from outside the tree."""

import os
import re
import shutil
import subprocess
import sys
import zipfile

import pytest

from conftest import ROOT

LIBRARIES = ("libveltrane-wikitext-core.so", "libveltrane-wikitext-page.so")
REPOSITORY = os.path.dirname(os.path.dirname(ROOT))


def copy_of_repository(target):
    """The repository without build output, so that building the package leaves nothing in it."""
    shutil.copytree(REPOSITORY, target, ignore=shutil.ignore_patterns(
        "build", ".git", "node_modules", "scratch", ".venv", "*.egg-info", "__pycache__",
        ".pytest_cache", "*.so"))


def clean_environment():
    """What a new user has: no variable naming a library, no path to one, no pip configuration."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("VELTRANE_WIKITEXT_", "PIP_"))
           and key not in ("LD_LIBRARY_PATH", "PYTHONPATH", "VIRTUAL_ENV")}
    env["PIP_NO_INDEX"] = "1"  # no registry, even if a pip.conf names one
    return env


def new_venv(path):
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(path)],
                   check=True, timeout=120)
    return str(path / "bin" / "python")


def test_source_distribution_builds_the_libraries_into_the_package(tmp_path):
    # `python -m build` makes the source distribution, then the wheel from it: the source
    # distribution carries the C++ sources, and the wheel the libraries built from them.
    pytest.importorskip("build", reason="needs Debian's python3-build")
    copy_of_repository(tmp_path / "repo")
    env = clean_environment()
    dist = tmp_path / "dist"
    made = subprocess.run([sys.executable, "-m", "build", "--no-isolation", "--outdir", str(dist),
                           str(tmp_path / "repo" / "bindings" / "python")],
                          env=env, capture_output=True, text=True, timeout=600)
    assert made.returncode == 0, made.stdout + made.stderr
    sdist, = dist.glob("veltrane-wikitext-*.tar.gz")
    wheel, = dist.glob("veltrane_wikitext-*-py3-none-linux_*.whl")
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
    assert {"veltrane_wikitext/" + name for name in LIBRARIES} <= names, names
    # The dump library with the Lua runner it needs.
    assert {"veltrane_wikitext/libveltrane-wikitext-dump.so",
            "veltrane_wikitext/libveltrane-wikitext-lua.so"} <= names, names

    # Installed from the source distribution alone (pip builds it again) into a fresh venv.
    python = new_venv(tmp_path / "venv")
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         "--disable-pip-version-check", "--quiet", str(sdist)],
        env=env, capture_output=True, text=True, timeout=600)
    assert install.returncode == 0, install.stdout + install.stderr

    outside = tmp_path / "elsewhere"
    outside.mkdir()
    code = ("import veltrane_wikitext as wt, veltrane_wikitext._page as p; "
            "print(wt.__file__); print(wt.library_path); print(p.load()[1]); "
            "print(wt.__version__); print(wt.version()); print(wt.links('[[A|b]]')); "
            "print(repr(wt.page('[[B]]').html))")
    run = subprocess.run([python, "-c", code], cwd=outside, env=env, capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    module, library, page_library, package_version, version, found, html = run.stdout.splitlines()
    installed = os.path.dirname(module)
    assert installed.startswith(str(tmp_path / "venv")), module
    assert [library, page_library] == [os.path.join(installed, name) for name in LIBRARIES]
    assert version == package_version == sdist.name[len("veltrane-wikitext-"):-len(".tar.gz")]
    assert found == "[{'target': 'A', 'text': 'b'}]"
    assert html == repr('<p><a href="/wiki/B" title="B">B</a></p>\n')
    assert os.path.isfile(os.path.join(installed, "py.typed"))

    # The dump pipeline is bundled too, and finds the page library beside it.
    code = ("import sys, veltrane_wikitext as wt, veltrane_wikitext.dumps as d; "
            "wt.convert_dump(sys.argv[1], 'out.jsonl', 'page'); print(d.load()[1])")
    dump = tmp_path / "repo" / "tests" / "dump" / "data" / "features-0.10.xml"
    run = subprocess.run([python, "-c", code, str(dump)], cwd=outside, env=env,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == os.path.join(installed, "libveltrane-wikitext-dump.so") + "\n"
    with open(outside / "out.jsonl", encoding="utf-8") as f:
        assert all('"html":' in line for line in f)

    # A template store, its Lua modules run by the bundled runner.
    templates = outside / "templates"
    templates.mkdir()
    (templates / "Greet.wiki").write_text("Hello {{#invoke:Say|it|{{{1}}}}}!")
    (templates / "Module:Say.lua").write_text(
        "return {it = function(frame) return frame.args[1]:upper() end}\n")
    code = ("import sys, veltrane_wikitext as wt\n"
            "with wt.TemplateStore(sys.argv[1]) as store:\n"
            "    print(wt.page('{{Greet|ada}}', templates=store).html, end='')\n")
    run = subprocess.run([python, "-c", code, str(templates)], cwd=outside, env=env,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "<p>Hello ADA!</p>\n"

    # The variable still names the library to load, before the bundled copy.
    other = tmp_path / "other.so"
    shutil.copy(library, other)
    run = subprocess.run([python, "-c", "import veltrane_wikitext as wt; print(wt.library_path)"],
                         cwd=outside, env={**env, "VELTRANE_WIKITEXT_LIB": str(other)},
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == f"{other}\n"


@pytest.mark.parametrize("readme", ["README.md", "bindings/python/README.md"])
def test_readme_recipe_as_written(tmp_path, readme):
    # The recipe's own lines, run in a copy of the repository with nothing built and nothing set:
    # Debian's interpreter and its packages (the recipe's first line), then the package, which
    # builds the libraries itself.
    with open(os.path.join(REPOSITORY, readme), encoding="utf-8") as f:
        text = f.read()
    recipe = re.search(r"^```sh\n(scripts/setup.sh python3-venv.*?)^```$", text, re.M | re.S)
    assert recipe, f"no install recipe in {readme}"
    root = tmp_path / "root"
    copy_of_repository(root)
    run = subprocess.run(["bash", "-euo", "pipefail", "-c", recipe.group(1)], cwd=root,
                         env=clean_environment(), capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.endswith('<p><a href="/wiki/A">A</a></p>\n\n'), run.stdout
