"""The package installs offline into a virtual environment and works from outside the tree."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT

LIBRARY = "libveltrane-wikitext-core.so"


def test_offline_install_into_a_venv(tmp_path, built_library):
    # Build from a copy, so the build leaves nothing behind in the source tree; bundle the
    # library the way a packager would.
    source = tmp_path / "source"
    shutil.copytree(ROOT, source, ignore=shutil.ignore_patterns(
        "build", "*.egg-info", "__pycache__", ".pytest_cache", "*.so", "tests"))
    shutil.copy(built_library, source / "src" / "veltrane_wikitext" / LIBRARY)

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, timeout=120)
    python = str(venv / "bin" / "python")
    env = {key: value for key, value in os.environ.items()
           if key not in ("VELTRANE_WIKITEXT_LIB", "LD_LIBRARY_PATH", "PYTHONPATH")
           and not key.startswith("PIP_")}
    env["PIP_NO_INDEX"] = "1"  # no registry, even if a pip.conf names one
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         "--disable-pip-version-check", "--quiet", str(source)],
        env=env, capture_output=True, text=True, timeout=300)
    assert install.returncode == 0, install.stdout + install.stderr

    outside = tmp_path / "elsewhere"
    outside.mkdir()
    code = ("import veltrane_wikitext as wt, sys; "
            "print(wt.__file__); print(wt.library_path); print(wt.version()); "
            "print(wt.links('[[A|b]]'))")
    run = subprocess.run([python, "-c", code], cwd=outside, env=env, capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    module, library, version, found = run.stdout.splitlines()
    installed = os.path.dirname(module)
    assert installed.startswith(str(venv)), module
    assert library == os.path.join(installed, LIBRARY)
    assert version == "1.0.0"
    assert found == "[{'target': 'A', 'text': 'b'}]"
    assert os.path.isfile(os.path.join(installed, "py.typed"))


@pytest.mark.parametrize("readme", ["README.md", "bindings/python/README.md"])
def test_readme_recipe_as_written(tmp_path, built_library, readme):
    # The recipe's own lines, run from a root that holds what they name: Debian's interpreter and
    # its packages (the recipe's first line), the package, and the built library.
    repo = os.path.dirname(os.path.dirname(ROOT))
    with open(os.path.join(repo, readme), encoding="utf-8") as f:
        text = f.read()
    recipe = re.search(r"^```sh\n(scripts/setup.sh python3-venv.*?)^```$", text, re.M | re.S)
    assert recipe, f"no install recipe in {readme}"
    root = tmp_path / "root"
    shutil.copytree(ROOT, root / "bindings" / "python", ignore=shutil.ignore_patterns(
        "build", "*.egg-info", "__pycache__", ".pytest_cache", "*.so", "tests"))
    (root / "scripts").mkdir()
    shutil.copy(os.path.join(repo, "scripts", "setup.sh"), root / "scripts")
    (root / "build" / "release").mkdir(parents=True)
    shutil.copy(built_library, root / "build" / "release" / LIBRARY)
    env = {key: value for key, value in os.environ.items()
           if key not in ("VELTRANE_WIKITEXT_LIB", "LD_LIBRARY_PATH", "PYTHONPATH", "VIRTUAL_ENV")
           and not key.startswith("PIP_")}
    env["PIP_NO_INDEX"] = "1"
    run = subprocess.run(["bash", "-euo", "pipefail", "-c", recipe.group(1)], cwd=root, env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.endswith('<p><a href="/wiki/A">A</a></p>\n\n'), run.stdout
