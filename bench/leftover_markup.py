#!/usr/bin/python3
"""Leftover wiki markup in the text a browser shows: the core's HTML against the page library's.

Counts occurrences of {{ }} {| |} <ref </ref [[ ]] __SWITCH__ and thumb| in the visible text of
each document's HTML (html.parser's text, entities decoded) and prints the totals and their ratio.
Usage: leftover_markup.py CORE_LIB PAGE_LIB [DIR]   (DIR defaults to what scripts/articles.sh picks)
"""
import ctypes
import html.parser
import pathlib
import re
import subprocess
import sys

PATTERN = re.compile(r"\{\{|\}\}|\{\||\|\}|<ref|</ref|\[\[|\]\]|__[A-Z]{2,}__|thumb\|")


class Visible(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def visible_text(markup):
    parser = Visible()
    parser.feed(markup)
    parser.close()
    return "".join(parser.parts)


class Result(ctypes.Structure):
    _fields_ = [("body", ctypes.c_char_p), ("body_length", ctypes.c_size_t),
                ("metadata", ctypes.c_char_p), ("metadata_length", ctypes.c_size_t)]


def main():
    core = ctypes.CDLL(sys.argv[1])
    core.wtcore_to_html.restype = ctypes.c_char_p
    core.wtcore_to_html.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    page = ctypes.CDLL(sys.argv[2])
    page.wtpage_render.restype = ctypes.POINTER(Result)
    page.wtpage_render.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p]
    page.wtpage_free.argtypes = [ctypes.POINTER(Result)]
    if len(sys.argv) > 3:
        folder = pathlib.Path(sys.argv[3])
    else:
        script = pathlib.Path(__file__).resolve().parents[1] / "scripts" / "articles.sh"
        folder = pathlib.Path(subprocess.run(["bash", str(script), "leftover_markup"], check=True,
                                             stdout=subprocess.PIPE, text=True).stdout.strip())
    totals = [0, 0]
    for path in sorted(folder.glob("*.wiki")):
        data = path.read_bytes().split(b"\0")[0]
        core_html = core.wtcore_to_html(data, None).decode("utf-8", "replace")
        result = page.wtpage_render(data, len(data), None, None)
        page_html = result.contents.body[:result.contents.body_length].decode("utf-8", "replace")
        page.wtpage_free(result)
        counts = [len(PATTERN.findall(visible_text(h))) for h in (core_html, page_html)]
        if counts[1]:
            print(f"{path.name}: core {counts[0]}, page {counts[1]}")
        totals = [t + c for t, c in zip(totals, counts)]
    ratio = 100.0 * totals[1] / totals[0] if totals[0] else 0.0
    print(f"leftover markup: core {totals[0]}, page {totals[1]} ({ratio:.2f}% of the core's)")


if __name__ == "__main__":
    main()
