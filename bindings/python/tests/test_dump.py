"""veltrane_wikitext.dump: pages of XML export dumps, and agreement with `wtcore --dump`."""

import bz2
import gzip
import json
import os
import shutil
import subprocess

import pytest

from veltrane_wikitext import dump

DATA = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tests", "dump", "data")
FEATURES = os.path.join(DATA, "features-0.10.xml")
TOOL = os.environ.get("WTCORE_TOOL", "")


@pytest.fixture(params=["plain", "bz2", "gz"])
def features(request, tmp_path):
    if request.param == "plain":
        return FEATURES
    path = tmp_path / ("features.xml." + request.param)
    with open(FEATURES, "rb") as f:
        data = f.read()
    path.write_bytes(bz2.compress(data) if request.param == "bz2" else gzip.compress(data))
    return str(path)


def test_pages_of_every_format(features):
    pages = {p.title: p for p in dump.pages(features)}
    assert pages["Café & Bar"] == dump.Page(
        "Café & Bar", 0, 1, None,
        "== Intro ==\nSee [[Main Page|the <main> page]] \U0001F600 é&amp;.",
        11, "2023-03-01T10:00:00Z", False)
    assert pages["Old name"].redirect == "Café & Bar"
    assert pages["Diskussion:Café & Bar"].ns == 1
    # The newest revision by timestamp, though it is not the last in the file.
    assert (pages["History"].revision, pages["History"].text) == (42, "newest [[Newest]]")
    assert (pages["Hidden"].revision, pages["Hidden"].deleted, pages["Hidden"].text) == \
        (52, True, "")
    assert pages["Empty"].text == ""


def test_every_revision_and_the_newer_schema():
    history = [(p.title, p.revision) for p in dump.pages(FEATURES, all_revisions=True)
               if p.title in ("History", "Hidden")]
    assert history == [("History", 41), ("History", 42), ("History", 43), ("Hidden", 51),
                       ("Hidden", 52)]
    slots = list(dump.pages(os.path.join(DATA, "features-0.11.xml")))
    assert [(p.id, p.title, p.ns, p.text) for p in slots] == [
        (100, "Tom & Jerry <3", 0, "'''Tom''' & [[Jerry]]\n* a \u263a list"),
        (101, "Template:Box", 10, "[[Boxed]]")]


def test_namespace_from_the_title_and_malformed_dumps(tmp_path):
    old = tmp_path / "old.xml"
    old.write_bytes(b'<mediawiki><siteinfo><namespaces><namespace key="1">Talk</namespace>'
                    b"</namespaces></siteinfo><page><title>talk:X</title><revision><text>t"
                    b"</text></revision></page></mediawiki>")
    assert [(p.title, p.ns, p.id) for p in dump.pages(old)] == [("talk:X", 1, None)]
    bad = tmp_path / "bad.xml"
    bad.write_bytes(b"<mediawiki><page><title>A</title><revision><text>x</text></revision>"
                    b"</page><page><title>B</titel>")
    seen = []
    with pytest.raises(dump.ET.ParseError):
        for page in dump.pages(bad):
            seen.append(page.title)
    assert seen == ["A"]


@pytest.mark.skipif(not TOOL or not shutil.which(TOOL), reason="needs WTCORE_TOOL")
def test_same_pages_as_the_tool():
    result = subprocess.run([TOOL, "--dump", FEATURES, "--ns", "all", "-q", "--all-revisions"],
                            stdout=subprocess.PIPE, check=True)
    records = [json.loads(line) for line in result.stdout.decode().splitlines()]
    pages = list(dump.pages(FEATURES, all_revisions=True))
    assert [(r["id"], r["ns"], r["title"], r["redirect"], r["revision"], r["timestamp"],
             r["deleted"]) for r in records] == \
        [(p.id, p.ns, p.title, p.redirect, p.revision, p.timestamp, p.deleted) for p in pages]
