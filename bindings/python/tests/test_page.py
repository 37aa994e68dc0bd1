"""The page library through Python: the Page object, errors, and threads in parallel."""

import array
import ctypes
import functools
import os
import subprocess
import threading
import time

import pytest

import veltrane_wikitext as wt

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SEEDS = os.path.join(ROOT, "fuzz", "seeds")


@functools.cache
def articles():
    """The folder scripts/articles.sh picks (WT_ARTICLES_DIR when the caller already asked it)."""
    if os.environ.get("WT_ARTICLES_DIR"):
        return os.environ["WT_ARTICLES_DIR"]
    script = os.path.join(ROOT, "scripts", "articles.sh")
    return subprocess.run(["bash", script, "python"], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def documents():
    # The repository's own hostile documents always, beside real articles when there are some.
    folders = sorted({articles(), SEEDS}) + [os.path.join(ROOT, "examples")]
    docs = []
    for folder in folders:
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                if name.endswith(".wiki"):
                    with open(os.path.join(folder, name), "rb") as f:
                        docs.append(f.read())
    return docs


def test_page_attributes():
    p = wt.page("#REDIRECT [[Home]]\n== A & B ==\n{{Infobox|x}}{{infobox}} [[Category:C]]"
                " [[de:D]] [[#A & B|up]]", title="T")
    assert p.redirect == "Home"
    assert p.categories == ["C"]
    assert p.languages == [{"code": "de", "title": "D"}]
    assert p.templates == {"Infobox": 2}
    assert p.links == [{"target": "Home", "text": "Home"}, {"target": "#A & B", "text": "up"}]
    assert p.headings == [{"level": 2, "text": "A & B", "anchor": "A_&_B"}]
    assert '<h2 id="A_&amp;_B">' in p.html and "{{" not in p.html
    assert p.text == "Redirect to Home\n\nA & B\n\nup\n"
    assert p.metadata["title"] == "T"


def test_page_options_and_input_types():
    p = wt.page(b"[[x?]] [[File:F.png|thumb|[[Cap]]]]", link_base="/w/", render_files=True)
    assert '<a href="/w/X%3F" title="X?">' in p.html and '<figcaption><a href="/w/Cap"' in p.html
    assert wt.page("[[File:F.png|thumb|C]]", drop_files=True).html == ""
    shown = wt.page("[[File:Big cat.png|thumb|C]]", image_url="https://u.example/{path}")
    assert '<img src="https://u.example/7/79/Big_cat.png"' in shown.html
    assert shown.text == "C\n"
    assert wt.page("a\0b").html == "<p>a\ufffdb</p>\n"
    assert wt.page("[[Kat:X]]", category_names=["Kat"]).categories == ["X"]
    assert wt.page("[[Kat:X]]", category_names=("Kat",)).categories == ["X"]
    with pytest.raises(TypeError):
        wt.page(5)


@pytest.mark.parametrize("make", [bytes, bytearray, memoryview, lambda b: array.array("B", b)],
                         ids=["bytes", "bytearray", "memoryview", "array"])
def test_page_takes_what_to_html_takes(make):
    doc = "== H ==\n[[A]] \u00e9".encode()
    assert wt.to_html(make(doc)) == wt.to_html(doc)
    p = wt.page(make(doc))
    assert p.html == wt.page(doc).html and p.text == "H\n\nA \u00e9\n"


def test_each_call_gets_its_own_options_and_bytes():
    # Calls with equal options share what the library reads: ones that differ, in any order and
    # after a refused one, still each get their own. Invalid UTF-8 comes back as surrogates.
    doc = b"[[Kat:X]] [[A]] \xff"
    rows = [(None, None, None, "", [], '<a href="/wiki/A"'),
            ("T", ["Kat"], None, "T", ["X"], '<a href="/wiki/A"'),
            ("V", ["Kat"], None, "V", ["X"], '<a href="/wiki/A"'),
            ("T", None, None, "T", [], '<a href="/wiki/A"'),
            ("U", None, "/w/", "U", [], '<a href="/w/A"'),
            (None, ["Kat"], "/w/", "", ["X"], '<a href="/w/A"')]
    for _ in range(2):
        for title, names, base, shown, categories, link in rows + rows[::-1]:
            p = wt.page(doc, title, category_names=names, link_base=base)
            assert (p.metadata["title"], p.categories) == (shown, categories)
            assert link in p.html and p.html.endswith(" \udcff</p>\n") and p.text.endswith("\udcff\n")
        with pytest.raises(ValueError):
            wt.page(doc, "T", link_base="javascript:")


@pytest.mark.parametrize("data", [b"", b"a", "caf\u00e9 \u2014 \U0001f600".encode(), b"a\xff\xfeb\xc3"])
def test_the_body_decoder_reads_as_bytes_decode_does(data):
    from veltrane_wikitext import _page

    buffer = ctypes.create_string_buffer(data, len(data))
    address = ctypes.addressof(buffer)
    expected = data.decode("utf-8", "surrogateescape")
    assert _page._decode_utf8(address, len(data), b"surrogateescape") == expected
    assert _page._copy_decode(address, len(data), b"surrogateescape") == expected


# Text options are str (no NUL: C would end them there), word lists lists of str.
@pytest.mark.parametrize("options, error", [
    ({"title": b"x"}, TypeError),
    ({"title": 5}, TypeError),
    ({"link_base": b"/w/"}, TypeError),
    ({"category_names": [1]}, TypeError),
    ({"category_names": [b"Kat"]}, TypeError),
    ({"category_names": "Kat"}, TypeError),
    ({"redirect_words": b"WEITER"}, TypeError),
    ({"file_names": 5}, TypeError),
    ({"title": "a\0b"}, ValueError),
    ({"link_base": "/w/\0"}, ValueError),
    ({"image_url": b"/i/{name}"}, TypeError),
    ({"image_url": "/i/{name"}, ValueError),
    ({"image_url": "javascript:{name}"}, ValueError),
    ({"language_codes": ["x\0y"]}, ValueError),
    ({"category_names": [""]}, ValueError),
    ({"title": "\ud800"}, ValueError),
], ids=lambda v: repr(v) if isinstance(v, dict) else v.__name__)
def test_bad_options_are_type_or_value_errors(options, error):
    with pytest.raises(error):
        wt.page("[[Kat:X]]", **options)


@pytest.mark.parametrize("base", ["javascript:", "", "//evil.example/", "wiki/", '/w" x="/',
                                  "https://", "/w\t/"])
def test_link_base_that_leaves_the_site_is_refused(base):
    with pytest.raises(ValueError, match="link_base"):
        wt.page("[[//evil.example]] [[A]]", link_base=base)


RED = ' class="new" title="B (page does not exist)">'


# page_exists as a set, a dict and a callable; the page itself a self-link; edit_url's pattern.
@pytest.mark.parametrize("exists, options, expected", [
    ({"A"}, {}, ['href="/wiki/A" title="A">', 'href="/index.php?title=B&amp;action=edit&amp;redlink=1"' + RED]),
    ({"A": 1}, {}, ['href="/wiki/A" title="A">', RED]),
    (lambda title: title == "A", {"edit_url": "https://w.example/edit/{title}"},
     ['href="https://w.example/edit/B"' + RED]),
    ({"A"}, {"title": "B"}, ['<a class="mw-selflink selflink">b</a>']),
], ids=["set", "dict", "callable", "self-link"])
def test_page_exists_marks_red_links(exists, options, expected):
    html = wt.page("[[A]] [[b]]", page_exists=exists, **options).html
    for part in expected:
        assert part in html
    # The same in a batch, asked from the library's threads.
    assert [p.html for p in wt.pages(["[[A]] [[b]]"] * 4, threads=4, page_exists=exists,
                                      **options)] == [html] * 4


def test_page_exists_errors():
    asked = []

    def failing(title):
        asked.append(title)
        raise KeyError(title)

    with pytest.raises(KeyError):
        wt.page("[[A]] [[B]] [[C]]", page_exists=failing)
    assert asked == ["A"]  # not asked again once it failed
    with pytest.raises(TypeError, match="page_exists"):
        wt.page("[[A]]", page_exists="A")
    with pytest.raises(ValueError, match="edit_url"):
        wt.page("[[A]]", page_exists={"A"}, edit_url="javascript:{title}")
    # Without page_exists every page exists, as before.
    assert wt.page("[[B]]").html == wt.page("[[B]]", edit_url="/e/{title}").html


def test_page_tables_and_notes():
    doc = "{|\n! H !! I\n|-\n| a || b<ref>N</ref>\n|}\n{{Quellen}}"
    p = wt.page(doc, note_list_names=["Quellen"])
    assert "<table>" in p.html and '<th>H</th>\n<th>I\n</th>' in p.html
    assert '<div class="mw-references-wrap"><ol class="references">' in p.html
    assert p.html.endswith("</ol></div>\n")
    assert p.text == "H\tI\na\tb[1]\n\n1. N\n"
    dropped = wt.page(doc, drop_tables=True, drop_references=True)
    assert dropped.html == ""


def test_threads_equal_serial_and_run_in_parallel():
    docs = documents()
    serial = [wt.page(d).html for d in docs]
    results = [None] * len(docs)

    def work(start):
        for i in range(start, len(docs), 8):
            results[i] = wt.page(docs[i]).html

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == serial


def test_calls_release_the_interpreter_lock():
    # A long page converted in one thread while another keeps counting: the counter moves only
    # if the conversion runs without the interpreter lock.
    big = ("== H ==\n{{t|x}} text [[a|b]] <ref>r</ref>\n" * 200000).encode()
    counted = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    time.sleep(0.01)
    try:
        before = counted[0]
        wt.page(big)
        during = counted[0] - before
    finally:  # a failed call must not leave the counter spinning
        done.set()
        counter.join()
    assert during > 1000


@pytest.mark.parametrize("threads", [1, 8, 0])
def test_a_batch_gives_each_document_what_its_own_call_gives(threads):
    docs = documents()
    templates = {"Infobox": "{{{1|}}} [[Box]]"}
    batch = wt.pages(docs, threads=threads, title="T", templates=templates, render_files=True)
    single = [wt.page(d, "T", templates=templates, render_files=True) for d in docs]
    assert [p.html for p in batch] == [p.html for p in single]
    assert [p.metadata for p in batch] == [p.metadata for p in single]
    assert batch[0].text == single[0].text
    plain = [d for d in docs if b"\0" not in d]
    assert wt.to_html_many(plain, threads=threads) == [wt.to_html(d) for d in plain]


def test_batch_errors():
    assert wt.pages([]) == [] and wt.to_html_many([]) == []
    with pytest.raises(ValueError, match="link_base"):
        wt.pages(["a", "b"], link_base="javascript:")
    with pytest.raises(TypeError):
        wt.pages(["a", 5])
    with pytest.raises(TypeError):
        wt.pages(["a"], colour="red")
    with pytest.raises(ValueError):
        wt.to_html_many(["a", "b\0"])
    for bad, error in (("2", TypeError), (True, TypeError), (-1, ValueError)):
        with pytest.raises(error):
            wt.pages(["a"], threads=bad)
        with pytest.raises(error):
            wt.to_html_many(["a"], threads=bad)

    def lookup(name):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        wt.pages(["{{A}}"] * 20, threads=4, templates=lookup)


def test_a_batch_releases_the_interpreter_lock():
    docs = [("== H ==\n{{t|x}} text [[a|b]] <ref>r</ref>\n" * 20000).encode()] * 16
    counted = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    time.sleep(0.01)
    try:
        before = counted[0]
        wt.pages(docs, threads=2)
        during = counted[0] - before
    finally:
        done.set()
        counter.join()
    assert during > 1000
