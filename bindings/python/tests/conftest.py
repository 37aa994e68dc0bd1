"""Tests run against this source tree, whatever copy of the package may be installed."""

import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
sys.path.insert(0, SRC)


@pytest.fixture(scope="session")
def built_library():
    """Full path of the shared object the tests load (VELTRANE_WIKITEXT_LIB, as CI sets it)."""
    import veltrane_wikitext

    path = os.environ.get(veltrane_wikitext.ENV_VAR) or veltrane_wikitext.library_path
    if not os.path.isfile(path):
        pytest.skip(f"needs the library as a file (set {veltrane_wikitext.ENV_VAR}); loaded {path}")
    return os.path.abspath(path)
