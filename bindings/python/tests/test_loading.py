"""Where the library is looked for, checked in fresh interpreters so the import runs again."""

import os
import shutil
import subprocess
import sys

import pytest

from conftest import SRC

LIBRARY = "libveltrane-wikitext-core.so"
ENV_VAR = "VELTRANE_WIKITEXT_LIB"


def run_import(cwd, pythonpath, **extra_env):
    env = {key: value for key, value in os.environ.items()
           if key not in (ENV_VAR, "LD_LIBRARY_PATH", "PYTHONPATH")}
    env.update(extra_env)
    env["PYTHONPATH"] = pythonpath
    code = ("import veltrane_wikitext as wt; "
            "print(wt.library_path); print(wt.to_html('[[A]]'), end='')")
    return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=60)


def package_copy(tmp_path, library=None):
    """A copy of the package in tmp_path, optionally with a bundled library."""
    shutil.copytree(os.path.join(SRC, "veltrane_wikitext"), tmp_path / "veltrane_wikitext",
                    ignore=shutil.ignore_patterns("*.so", "__pycache__"))
    if library:
        shutil.copy(library, tmp_path / "veltrane_wikitext" / LIBRARY)
    return str(tmp_path)


def test_environment_variable_names_the_library(tmp_path, built_library):
    renamed = tmp_path / "lib" / "custom-name.so"
    renamed.parent.mkdir()
    shutil.copy(built_library, renamed)
    result = run_import(tmp_path, SRC, **{ENV_VAR: str(renamed)})
    assert result.returncode == 0, result.stderr
    assert result.stdout == f'{renamed}\n<p><a href="/wiki/A">A</a></p>\n'


def test_bundled_copy_is_found_without_the_variable(tmp_path, built_library):
    root = package_copy(tmp_path, built_library)
    result = run_import(tmp_path, root)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[0] == os.path.join(root, "veltrane_wikitext", LIBRARY)


def test_system_loader_reports_the_file_it_found(tmp_path, built_library):
    # Loaded by bare name through LD_LIBRARY_PATH, library_path still names the file.
    folder = tmp_path / "libs"
    folder.mkdir()
    shutil.copy(built_library, folder / LIBRARY)
    result = run_import(tmp_path, package_copy(tmp_path / "pkg"), LD_LIBRARY_PATH=str(folder))
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[0] == str(folder / LIBRARY)


def test_variable_wins_over_the_bundled_copy(tmp_path, built_library):
    root = package_copy(tmp_path / "pkg", built_library)
    result = run_import(tmp_path, root, **{ENV_VAR: built_library})
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[0] == built_library


@pytest.mark.parametrize("kind", ["missing", "not-a-library"])
def test_bad_variable_fails_without_falling_back(tmp_path, built_library, kind):
    target = tmp_path / "wrong.so"
    if kind == "not-a-library":
        target.write_text("not ELF")
    # A good bundled copy is there, but an explicit setting must not be silently ignored.
    root = package_copy(tmp_path / "pkg", built_library)
    result = run_import(tmp_path, root, **{ENV_VAR: str(target)})
    assert result.returncode != 0
    message = result.stderr.splitlines()
    assert "ImportError: veltrane_wikitext: cannot load libveltrane-wikitext-core.so; tried:" in message
    assert any(line.startswith(f"  {ENV_VAR}: ") and str(target) in line for line in message)
    assert "bundled copy" not in result.stderr
    if kind == "missing":
        assert "no such file" in result.stderr
    else:
        assert "invalid ELF header" in result.stderr or "too short" in result.stderr


def test_nothing_found_lists_every_place(tmp_path):
    import veltrane_wikitext as wt

    # A name nothing provides stands for the library, so a system-wide install cannot interfere.
    with pytest.raises(ImportError) as caught:
        wt._load(env={}, package_dir=str(tmp_path), system_name="libveltrane-no-such-thing.so")
    message = str(caught.value)
    assert f"bundled copy: {tmp_path}/libveltrane-no-such-thing.so: no such file" in message
    assert "system loader: libveltrane-no-such-thing.so: cannot open shared object file" in message
    assert ENV_VAR in message  # the hint says how to point at a build


def test_library_without_the_functions_is_refused(tmp_path):
    import veltrane_wikitext as wt

    libc = "libc.so.6"
    with pytest.raises(ImportError, match="lacks wtcore_version"):
        wt._load(env={ENV_VAR: libc}, package_dir=str(tmp_path))
