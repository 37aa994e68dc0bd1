"""Template extraction on the corpus: this library (WTPAGE_TEMPLATES_JSON | WTPAGE_TEMPLATES_ONLY)
against mwparserfromhell (parse, then every template's name and parameters as strings). Ours is
timed twice: the call alone (JSON bytes in hand) and with the JSON decoded into Python objects.
One run each after a warm-up; prints the times and the ratios.

Usage: /usr/bin/python3 bench/templates_peer.py LIBRARY CORPUS_FOLDER
"""

import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "templates"))
import agreement  # noqa: E402  (the library's ctypes binding lives with the agreement check)
import mwparserfromhell  # noqa: E402


def theirs(text):
    return [(str(t.name), [(str(p.name), str(p.value)) for p in t.params])
            for t in mwparserfromhell.parse(text).filter_templates()]


def timed(function, texts):
    function(texts[0])
    start = time.perf_counter()
    for text in texts:
        function(text)
    return time.perf_counter() - start


def main():
    flags = agreement.TEMPLATES_JSON | agreement.TEMPLATES_ONLY
    decoded = agreement.load(sys.argv[1], flags)
    raw = agreement.load(sys.argv[1], flags, decode=bytes)
    texts = [p.read_text(encoding="utf-8", errors="replace")
             for p in sorted(pathlib.Path(sys.argv[2]).glob("*.wiki"))]
    size = sum(len(t.encode("utf-8")) for t in texts) / 1e6
    call, objects, peer = timed(raw, texts), timed(decoded, texts), timed(theirs, texts)
    print(f"{len(texts)} articles, {size:.1f} MB")
    for name, seconds in (("this library, JSON", call), ("this library, decoded", objects),
                          ("mwparserfromhell", peer)):
        print(f"{name:24} {seconds * 1000:8.1f} ms  ({size / seconds:7.1f} MB/s)")
    print(f"mwparserfromhell over this library: {peer / call:.0f}x (JSON), "
          f"{peer / objects:.0f}x (decoded)")


if __name__ == "__main__":
    main()
