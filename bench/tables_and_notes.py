#!/usr/bin/python3
"""Tables and notes on the corpus: what the source holds against what the page library shows.

For each document: the tables of its source ("{|" starting a line outside templates and
comments) against the <table>s of the page's HTML, and its <ref> tags outside templates against
the markers; then every marker must lead to a listed note and every note back to a marker.
Templates are removed (not expanded), so their tables and refs are not the page's.
Usage: tables_and_notes.py PAGE_LIB [DIR]   (DIR defaults to the shared corpus)
"""
import ctypes
import html
import pathlib
import re
import sys

COMMENT = re.compile(r"<!--.*?(?:-->|\Z)", re.S)
TOKEN = re.compile(r"\{\{|\}\}|<ref(?:\s[^>]*)?>|^[ \t:]*\{\|", re.I | re.M)
MARKER = re.compile(r'<sup id="(cite_ref-[^"]*)" class="reference"><a href="#(cite_note-[^"]*)">')
NOTE = re.compile(r'<(?:li|p) id="(cite_note-[^"]*)"')
BACK_LINK = re.compile(r'<a href="#(cite_ref-[^"]*)">')


class Result(ctypes.Structure):
    _fields_ = [("body", ctypes.c_char_p), ("body_length", ctypes.c_size_t),
                ("metadata", ctypes.c_char_p), ("metadata_length", ctypes.c_size_t)]


def source_counts(text):
    """(tables, refs) outside templates and comments."""
    if "<" not in text and "&lt;" in text:  # a page escaped whole, as the library reads it
        text = html.unescape(text)
    depth, tables, refs = 0, 0, 0
    for m in TOKEN.finditer(COMMENT.sub("", text)):
        token = m.group(0)
        if token == "{{":
            depth += 1
        elif token == "}}":
            depth = max(0, depth - 1)
        elif depth == 0 and token.lstrip(" \t:").startswith("{|"):
            tables += 1
        elif depth == 0 and token.lower().startswith("<ref"):
            refs += 1
    return tables, refs


def main():
    page = ctypes.CDLL(sys.argv[1])
    page.wtpage_render.restype = ctypes.POINTER(Result)
    page.wtpage_render.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                   ctypes.c_void_p]
    page.wtpage_free.argtypes = [ctypes.POINTER(Result)]
    folder = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else
                          pathlib.Path(__file__).resolve().parents[1] / "../shared/corpus/articles")
    totals = [0, 0, 0, 0, 0]  # source tables, <table>s, source refs, markers, broken links
    for path in sorted(folder.glob("*.wiki")):
        data = path.read_bytes().split(b"\0")[0]
        result = page.wtpage_render(data, len(data), None, None)
        body = result.contents.body[:result.contents.body_length].decode("utf-8", "replace")
        page.wtpage_free(result)
        tables, refs = source_counts(data.decode("utf-8", "replace"))
        markers = MARKER.findall(body)
        notes = set(NOTE.findall(body))
        marker_ids = {ref for ref, _ in markers}
        broken = sum(1 for _, note in markers if note not in notes)
        broken += sum(1 for ref in BACK_LINK.findall(body)
                      if ref not in marker_ids)
        shown = body.count("<table")
        if tables != shown or refs != len(markers) or broken:
            print(f"{path.name}: tables {tables} -> {shown}, refs {refs} -> markers "
                  f"{len(markers)}, broken note links {broken}")
        totals = [t + c for t, c in zip(totals, [tables, shown, refs, len(markers), broken])]
    print(f"tables: {totals[0]} in the sources, {totals[1]} <table> shown; refs: {totals[2]} in "
          f"the sources, {totals[3]} markers; note links without their other end: {totals[4]}")


if __name__ == "__main__":
    main()
