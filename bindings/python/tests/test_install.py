"""The package installs offline into a virtual environment and works from outside the tree."""

import os
import shutil
import subprocess
import sys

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
