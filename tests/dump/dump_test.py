#!/usr/bin/python3
"""Black-box tests of `wtcore --dump`: XML export dumps in, JSON Lines or one file per page out.

Run one case:  dump_test.py CASE   (e.g. test_every_format_gives_the_same_pages)
List the cases: dump_test.py --list
Environment: WTCORE_TOOL (the binary), WT_CORPUS_DIR (real articles, optional: without them the
dumps are made of generated pages).
"""
import bz2
import gzip
import json
import os
import random
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from terminal_stderr import run_with_terminal_stderr  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
TOOL = os.environ.get("WTCORE_TOOL", "wtcore")
CORPUS = os.environ.get("WT_CORPUS_DIR", "")


def run(args, stdin=b""):
    return subprocess.run([TOOL, *args], input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)


def records(data):
    return [json.loads(line) for line in data.decode("utf-8").splitlines()]


def page_xml(title, page_id, text, ns=0, extra=b""):
    """One <page> with one revision; `text` is bytes already escaped for XML."""
    return (b"<page><title>%s</title><ns>%d</ns><id>%d</id>%s<revision><id>%d</id>"
            b"<timestamp>2024-01-01T00:00:00Z</timestamp><text>%s</text></revision></page>\n"
            % (title, ns, page_id, extra, page_id * 10, text))


def dump_of(*pages):
    return (b'<mediawiki xmlns="http://www.mediawiki.org/xml/export-0.10/" version="0.10">\n'
            + b"".join(pages) + b"</mediawiki>\n")


class DumpTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="wtcore-dump-")
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def make_dump(self, *flags):
        """The corpus (or generated pages) as dump.xml, plus what `flags` ask for."""
        args = [sys.executable, os.path.join(HERE, "make_dump.py"), self.path("dump.xml"), *flags]
        if CORPUS and os.path.isdir(CORPUS):
            args += ["--articles", CORPUS]
        subprocess.run(args, check=True, stderr=subprocess.DEVNULL, timeout=300)
        return self.path("dump.xml")

    def features(self, *args):
        result = run(["--dump", os.path.join(DATA, "features-0.10.xml"), "-q", *args])
        self.assertEqual(result.returncode, 0, result.stderr)
        return records(result.stdout)

    # --- reading

    def test_every_format_gives_the_same_pages(self):
        xml = self.make_dump("--bz2", "--gz", "--multistream", "7")
        plain = run(["--dump", xml, "-q"])
        self.assertEqual(plain.returncode, 0, plain.stderr)
        pages = records(plain.stdout)
        self.assertGreater(len(pages), 50)
        # Concatenated gzip members and bzip2 streams are one dump, as their tools read them.
        data = self.read(xml)
        half = data.index(b"<page>", len(data) // 2)
        self.write("members.xml.gz", gzip.compress(data[:half]) + gzip.compress(data[half:]))
        self.write("streams.xml.bz2", bz2.compress(data[:half]) + bz2.compress(data[half:]))
        multi = self.path("dump-multistream.xml.bz2")
        index = self.path("dump-multistream-index.txt")
        self.write("index.txt.bz2", bz2.compress(self.read(index)))
        cases = {
            "bzip2": ["--dump", xml + ".bz2"],
            "gzip": ["--dump", xml + ".gz"],
            "gzip members": ["--dump", self.path("members.xml.gz")],
            "bzip2 streams": ["--dump", self.path("streams.xml.bz2")],
            "multistream without index": ["--dump", multi],
            "--dump=FILE": ["--dump=" + xml],
            "multistream, index, 1 thread": ["--dump", multi, "--index", index, "-j", "1"],
            "multistream, index, 8 threads": ["--dump", multi, "--index", index, "-j", "8"],
            "multistream, compressed index": ["--dump", multi, "--index",
                                              self.path("index.txt.bz2")],
        }
        for name, args in cases.items():
            with self.subTest(name):
                result = run([*args, "-q"])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, plain.stdout)
        with self.subTest("standard input"):
            result = run(["--dump", "-", "-q"], stdin=self.read(xml + ".bz2"))
            self.assertEqual(result.stdout, plain.stdout)

    def test_stream_ranges_joined_are_the_whole_dump(self):
        xml = self.make_dump("--multistream", "7")
        multi = self.path("dump-multistream.xml.bz2")
        index = self.path("dump-multistream-index.txt")
        whole = run(["--dump", xml, "-q", "--page", "--templates-json"])
        self.assertEqual(whole.returncode, 0, whole.stderr)
        with open(index, encoding="utf-8") as f:
            streams = len({line.split(":", 1)[0] for line in f})
        self.assertGreater(streams, 5)
        for ranges in ([(0, streams - 1)], [(0, 0), (1, streams - 1)],
                       [(0, 1), (2, streams // 2), (streams // 2 + 1, streams - 1)]):
            with self.subTest(ranges=ranges):
                joined = b""
                for first, last in ranges:
                    part = run(["--dump", multi, "--index", index, "--streams", f"{first}-{last}",
                                "-q", "--page", "--templates-json", "-j", "3"])
                    self.assertEqual(part.returncode, 0, part.stderr)
                    joined += part.stdout
                self.assertEqual(joined, whole.stdout)
        for bad in ("2-1", "1", "-1-2", "a-b", "0-%d" % streams):
            with self.subTest(bad=bad):
                result = run(["--dump", multi, "--index", index, "--streams", bad, "-q"])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
        result = run(["--dump", multi, "--streams", "0-1"])
        self.assertEqual(result.returncode, 2)
        self.assertIn("--streams needs --index", result.stderr.decode())

    def test_templates_are_expanded_as_for_one_page(self):
        folder = os.path.join(self.tmp, "templates")
        os.mkdir(folder)
        with open(os.path.join(folder, "Greet.wiki"), "wb") as f:
            f.write(b"Hello {{{1|you}}}!")
        texts = {b"A": b"{{Greet|World}} and {{Missing}}", b"B": b"{{greet}}"}
        xml = self.write("t.xml", dump_of(*(page_xml(title, n + 1, text)
                                            for n, (title, text) in enumerate(texts.items()))))
        for flags in (["--page"], ["--text", "--mark-missing-templates"]):
            with self.subTest(flags=flags):
                result = run(["--dump", xml, "-q", "--templates", folder, *flags])
                self.assertEqual(result.returncode, 0, result.stderr)
                pages = records(result.stdout)
                field = "text" if "--text" in flags else "html"
                for page, (title, text) in zip(pages, texts.items()):
                    alone = run(["--templates", folder, "--title", title.decode(), *flags, "-"],
                                stdin=text)
                    self.assertEqual(page[field], alone.stdout.decode())
                self.assertIn("Hello World!", pages[0][field])
                self.assertIn("Hello you!", pages[1][field])

    def test_pages_are_what_converting_their_text_alone_gives(self):
        xml = self.make_dump()
        with open(xml, "rb") as f:
            texts = re.findall(rb'<title>(.*?)</title>.*?xml:space="preserve">(.*?)</text>',
                               f.read(), re.S)
        for mode, key, ext in ((["--html"], "html", ".html"), (["--links"], "links", ".json"),
                               (["--headings"], "headings", ".json"), (["--text"], "text", ".txt")):
            with self.subTest(mode=mode[0]):
                out = self.path("out" + mode[0])
                self.assertEqual(run(["--dump", xml, "--out-dir", out, "-q", *mode]).returncode, 0)
                jsonl = records(run(["--dump", xml, "-q", *mode]).stdout)
                self.assertEqual(len(jsonl), len(texts))
                files = {}
                for folder, _, names in os.walk(out):
                    for name in names:
                        files[name] = os.path.join(folder, name)
                for (title, escaped), record in zip(texts, jsonl):
                    text = (escaped.replace(b"&lt;", b"<").replace(b"&gt;", b">")
                            .replace(b"&quot;", b'"').replace(b"&amp;", b"&"))
                    single = run(mode + ["-"], stdin=text).stdout
                    name = title.decode().replace(" ", "_") + ext
                    self.assertEqual(self.read(files[name]), single, name)
                    value = record[key]
                    as_bytes = (value.encode() if isinstance(value, str)
                                else json.dumps(value, ensure_ascii=False,
                                                separators=(",", ":")).encode() + b"\n")
                    self.assertEqual(as_bytes, single, title)

    def test_xml_features(self):
        # title: (ns, redirect, revision, deleted, a piece of the html)
        expected = {
            "Café & Bar": (0, None, 11, False, "the &lt;main&gt; page</a> \U0001F600 é&amp;."),
            "Old name": (0, "Café & Bar", 21, False, 'href="/wiki/Café_&amp;_Bar"'),
            "Diskussion:Café & Bar": (1, None, 31, False, "Talk"),
            "History": (0, None, 42, False, "newest"),
            "Hidden": (0, None, 52, True, ""),
            "Empty": (0, None, 61, False, ""),
            "Kategorie:Things": (14, None, 121, False, "All things."),
            # Of two revisions with the same timestamp, the later in the file.
            "Tie": (0, None, 132, False, "later"),
            # A redirect whose target the dump does not name.
            "Bare redirect": (0, "", 141, False, 'href="/wiki/History"'),
            # A namespace the siteinfo does not list: <ns> says which.
            "Portal:Things": (100, None, 151, False, "A portal page."),
        }
        pages = {p["title"]: p for p in self.features("--ns", "all")}
        for title, (ns, redirect, revision, deleted, piece) in expected.items():
            with self.subTest(title):
                page = pages[title]
                self.assertEqual((page["ns"], page["redirect"], page["revision"],
                                  page["deleted"]), (ns, redirect, revision, deleted))
                self.assertIn(piece, page["html"])
        self.assertEqual(pages["Hidden"]["html"], "")
        slots = records(run(["--dump", os.path.join(DATA, "features-0.11.xml"), "-q", "--ns",
                             "all"]).stdout)
        self.assertEqual([(p["id"], p["title"], p["ns"]) for p in slots],
                         [(100, "Tom & Jerry <3", 0), (101, "Template:Box", 10)])
        # The main slot's text, not that of another slot.
        self.assertEqual(slots[0]["html"], '<p><b>Tom</b> &amp; <a href="/wiki/Jerry">Jerry</a>'
                         '</p>\n<ul>\n<li>a \u263a list</li>\n</ul>\n')

    def test_namespace_from_the_title_when_a_dump_has_none(self):
        dump = (b'<mediawiki version="0.3"><siteinfo><namespaces>'
                b'<namespace key="0" /><namespace key="1">Talk</namespace>'
                b'<namespace key="14">Category</namespace></namespaces></siteinfo>'
                b"<page><title>Talk:X</title><id>1</id><revision><text>t</text></revision></page>"
                b"<page><title>category:Y</title><id>2</id><revision><text>c</text></revision>"
                b"</page><page><title>Z: a story</title><id>03</id><revision><text>z</text>"
                b"</revision></page></mediawiki>")
        result = run(["--dump", self.write("old.xml", dump), "--ns", "all", "-q"])
        # Nor revision ids or timestamps: null; an id that is no plain number stays a string.
        self.assertEqual([(p["title"], p["ns"], p["id"], p["revision"], p["timestamp"])
                          for p in records(result.stdout)],
                         [("Talk:X", 1, 1, None, None), ("category:Y", 14, 2, None, None),
                          ("Z: a story", 0, "03", None, None)])
        # Without page ids, every revision's title tells the pages apart for --limit.
        no_ids = re.sub(rb"<id>\d+</id>", b"", dump)
        result = run(["--dump", self.write("no-ids.xml", no_ids), "--ns", "all", "-q",
                      "--all-revisions", "--limit", "2"])
        self.assertEqual([p["title"] for p in records(result.stdout)], ["Talk:X", "category:Y"])

    def test_filters_and_revisions(self):
        main = ["Café & Bar", "Old name", "History", "Hidden", "Empty", "A/B", "..", "Foo", "FOO",
                "Ä" * 120 + " end", "Tie", "Bare redirect"]
        redirects = ("Old name", "Bare redirect")
        cases = [
            ([], main),
            (["--skip-redirects"], [t for t in main if t not in redirects]),
            (["--ns", "1,14"], ["Diskussion:Café & Bar", "Kategorie:Things"]),
            (["--ns", "14,6,1"], ["Diskussion:Café & Bar", "Kategorie:Things"]),
            (["--ns", "0,1,14"], main[:2] + ["Diskussion:Café & Bar"] + main[2:10]
             + ["Kategorie:Things"] + main[10:]),
            (["--ns", "all", "--limit", "3"], ["Café & Bar", "Old name", "Diskussion:Café & Bar"]),
            (["--limit", "2", "--skip-redirects"], ["Café & Bar", "History"]),
        ]
        for args, titles in cases:
            with self.subTest(args=args):
                self.assertEqual([p["title"] for p in self.features(*args)], titles)
        # Every revision, in dump order; --limit counts pages, not revisions.
        history = self.features("--all-revisions", "--limit", "4")
        self.assertEqual([(p["title"], p["revision"], p["deleted"]) for p in history],
                         [("Café & Bar", 11, False), ("Old name", 21, False),
                          ("History", 41, False), ("History", 42, False), ("History", 43, False),
                          ("Hidden", 51, False), ("Hidden", 52, True)])

    def test_page_library_modes(self):
        result = run(["--dump", os.path.join(DATA, "features-0.10.xml"), "-q", "--page"])
        self.assertEqual(result.returncode, 0, result.stderr)
        first = records(result.stdout)[0]
        # The page library's metadata object, whose links are those the body shows.
        self.assertIsInstance(first["metadata"], dict)
        self.assertEqual(first["metadata"]["links"],
                         [{"target": "Main Page", "text": "the <main> page"}])
        self.assertIn('href="/wiki/Main_Page"', first["html"])
        text = records(run(["--dump", os.path.join(DATA, "features-0.10.xml"), "-q",
                            "--text"]).stdout)[0]
        # The page library's plain text, under its own key.
        self.assertIn("Intro", text["text"])
        self.assertNotIn("html", text)
        self.assertIsInstance(text["metadata"], dict)
        # The site's own names of the category and file namespaces, from its siteinfo.
        site = self.write("site.xml", (
            b'<mediawiki version="0.10"><siteinfo><namespaces><namespace key="6">Fichier'
            b'</namespace><namespace key="14">Cat\xc3\xa9gorie</namespace></namespaces>'
            b"</siteinfo>" + page_xml(b"P", 7, b"[[Cat\xc3\xa9gorie:Chats]] "
                                      b"[[Fichier:F.png|vignette|[[L\xc3\xa9gende]]]] texte")
            + b"</mediawiki>"))
        page = records(run(["--dump", site, "-q", "--page"]).stdout)[0]
        # "vignette" is no option the page library knows: an inline image, its caption the title.
        self.assertIn("L\u00e9gende</span></a></span> texte</p>", page["html"])
        self.assertEqual(page["metadata"]["categories"], ["Chats"])
        self.assertEqual(page["metadata"]["links"], [{"target": "Légende", "text": "Légende"}])

    def test_template_calls_field(self):
        xml = self.make_dump()
        with open(xml, "rb") as f:
            texts = [t.replace(b"&lt;", b"<").replace(b"&gt;", b">").replace(b"&quot;", b'"')
                     .replace(b"&amp;", b"&") for t in
                     re.findall(rb'xml:space="preserve">(.*?)</text>', f.read(), re.S)]
        calls = records(run(["--dump", xml, "-q", "--templates-json"]).stdout)
        boxes = records(run(["--dump", xml, "-q", "--templates-json", "--infoboxes-only"]).stdout)
        self.assertEqual(len(calls), len(texts))
        for text, record, box in zip(texts, calls, boxes):
            # Alone, the calls are all there is: what the tool gives for the page's text.
            self.assertNotIn("html", record)
            self.assertNotIn("metadata", record)
            self.assertEqual(record["templates"],
                             json.loads(run(["--templates-json", "-"], stdin=text).stdout))
            self.assertEqual(box["templates"], json.loads(
                run(["--templates-json", "--infoboxes-only", "-"], stdin=text).stdout))
        if CORPUS and os.path.isdir(CORPUS):
            self.assertTrue(any(b["templates"] for b in boxes))
        # Beside another output, in the same record, whether the page library renders it or not.
        for mode, key in (("--page", "html"), ("--text", "text"), ("--links", "links")):
            with self.subTest(mode=mode):
                both = records(run(["--dump", xml, "-q", "--limit", "5", mode,
                                    "--templates-json"]).stdout)
                alone = records(run(["--dump", xml, "-q", "--limit", "5", mode]).stdout)
                self.assertEqual([{k: v for k, v in r.items() if k != "templates"} for r in both],
                                 alone)
                self.assertEqual([r["templates"] for r in both],
                                 [r["templates"] for r in calls[:5]])
                self.assertIn(key, both[0])
        # One file per page holds the calls.
        out = self.path("calls")
        self.assertEqual(run(["--dump", xml, "-q", "--limit", "3", "--templates-json",
                              "--out-dir", out]).returncode, 0)
        files = sorted(os.path.join(d, n) for d, _, names in os.walk(out) for n in names)
        self.assertEqual(len(files), 3)
        self.assertTrue(all(f.endswith(".json") for f in files))
        self.assertEqual(sorted(json.dumps(json.loads(self.read(f))) for f in files),
                         sorted(json.dumps(r["templates"]) for r in calls[:3]))

    # --- writing

    def test_out_dir_names_are_safe_and_distinct(self):
        long_title = "Ä" * 120 + " end"
        dump = dump_of(
            page_xml(b"Tab\tand\x01control", 1, b"a"),
            page_xml(b"../../escape", 2, b"b"),
            page_xml(b"100% sure", 3, b"c"),
            page_xml(b"Same", 4, b"d"),
            page_xml(b"same", 5, b"e"),
            page_xml(b"SAME", 6, b"f"))
        self.write("names.xml", dump)
        for source in (self.path("names.xml"), os.path.join(DATA, "features-0.10.xml")):
            out = self.path("out-" + os.path.basename(source))
            result = run(["--dump", source, "--out-dir", out, "--ns", "all", "-q"])
            self.assertEqual(result.returncode, 0, result.stderr)
        names = {}
        for folder in (self.path("out-names.xml"), self.path("out-features-0.10.xml")):
            for shard in os.listdir(folder):
                self.assertRegex(shard, r"^[0-9a-f]{2}$")
                for name in os.listdir(os.path.join(folder, shard)):
                    self.assertFalse(name.startswith("."), name)
                    self.assertLessEqual(len(name.encode()), 255)
                    names[name] = os.path.join(folder, shard, name)
        for name in ["Tab%09and%01control.html", "%2E.%2F..%2Fescape.html", "100%25_sure.html",
                     "Same.html", "same~5.html", "SAME~6.html", "A%2FB.html", "%2E..html",
                     "Foo.html", "FOO~10.html", "Café_&_Bar.html"]:
            self.assertIn(name, names)
        long_names = [n for n in names if n.startswith("ÄÄÄ")]
        self.assertEqual(len(long_names), 1)
        self.assertRegex(long_names[0], r"^(Ä)+~[0-9a-f]{16}\.html$")
        self.assertEqual(self.read(names["FOO~10.html"]), b"<p>upper</p>\n")
        # With every revision, the later revisions of a page get their revision id.
        out = self.path("revisions")
        self.assertEqual(run(["--dump", os.path.join(DATA, "features-0.10.xml"), "--out-dir", out,
                              "--all-revisions", "-q"]).returncode, 0)
        revisions = {n: os.path.join(d, n) for d, _, ns in os.walk(out) for n in ns}
        self.assertEqual(self.read(revisions["History.html"]), b'<p>second <a href="/wiki/Two">'
                         b"Two</a></p>\n")
        self.assertIn("History~42.html", revisions)
        self.assertIn("History~43.html", revisions)
        # Names that differ only in case share a folder, so the suffix keeps them apart there.
        self.assertEqual(os.path.dirname(names["Same.html"]), os.path.dirname(names["SAME~6.html"]))
        self.assertNotIn(long_title, names)

    def test_bad_dumps_stop_after_writing_every_earlier_page(self):
        good = [page_xml(b"P%d" % i, i, b"text %d [[L%d]]" % (i, i)) for i in range(1, 5)]
        whole = dump_of(*good)
        cut = whole.index(b"<page><title>P3")
        cases = {
            # name: (bytes, pages written, LINE:COLUMN, reason)
            "truncated": (whole[:cut + 40], 2, r"4:\d+", r"ends early"),
            "mismatched tag": (whole.replace(b"P3</title>", b"P3</titel>"), 2, r"4:\d+",
                               r"mismatched tag"),
            "undefined entity": (whole.replace(b"text 4", b"&nope; 4"), 3, r"5:\d+",
                                 r"undefined entity"),
            "not a dump": (b"<html><body/></html>", 0, r"1:1", r"not an XML export dump"),
            "truncated bzip2": (bz2.compress(whole)[:-30], None, r"\d+:\d+",
                                r"compressed data ends early"),
            "corrupt gzip": (gzip.compress(whole)[:30] + b"\xff" * 40 + gzip.compress(whole)[70:],
                             None, r"\d+:\d+", r"corrupt"),
            # The checksum is checked after the member's data: every page is there, and the fault
            # is told at the end of the XML.
            "gzip checksum": (gzip.compress(whole)[:-8] + bytes([gzip.compress(whole)[-8] ^ 1])
                              + gzip.compress(whole)[-7:], 4, r"7:1",
                              r"corrupt \(incorrect data check, before compressed byte \d+\)"),
        }
        for name, (data, count, position, reason) in cases.items():
            with self.subTest(name):
                path = self.write("bad.xml", data)
                jsonl = self.path("bad.jsonl")
                result = run(["--dump", path, "--jsonl", jsonl, "-q"])
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr.decode(),
                                 r"^wtcore: %s:%s: .*%s" % (re.escape(path), position, reason))
                lines = self.read(jsonl).decode().splitlines(keepends=True)
                self.assertTrue(all(line.endswith("}\n") for line in lines))
                written = [json.loads(line)["title"] for line in lines]
                if count is not None:
                    self.assertEqual(written, ["P%d" % i for i in range(1, count + 1)])
                out = self.path("out-" + name.replace(" ", "-"))
                result = run(["--dump", path, "--out-dir", out, "-q"])
                self.assertEqual(result.returncode, 1)
                files = [n for _, _, names in os.walk(out) for n in names]
                self.assertEqual(sorted(files), sorted(t + ".html" for t in written))

    def test_odd_bytes_are_converted_and_counted(self):
        odd = b"caf\xe9 \xff\xfe [[Link]] \x01 ctl \xf4\x8f\xbf\xbf x\x00after [[Gone]]"
        dump = dump_of(page_xml(b"Odd \xc3", 1, odd), page_xml(b"Fine", 2, b"ok"),
                       page_xml(b"Nul", 3, b"before\x00[[After]]"))
        path = self.write("odd.xml", dump)
        result = run(["--dump", path, "--out-dir", self.path("out")])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"warning: 2 pages held invalid UTF-8 or control bytes (the first: 'Odd",
                      result.stderr)
        files = {n: os.path.join(d, n) for d, _, ns in os.walk(self.path("out")) for n in ns}
        # The core reads up to a NUL byte, and keeps every other byte as it was.
        self.assertEqual(self.read(files["Odd_%C3.html"]), run(["-"], stdin=odd).stdout)
        self.assertEqual(self.read(files["Nul.html"]), b"<p>before</p>\n")
        lines = run(["--dump", path, "-q"]).stdout
        pages = records(lines)
        self.assertEqual(pages[0]["title"], "Odd \ufffd")
        self.assertIn("caf\ufffd \ufffd\ufffd", pages[0]["html"])
        self.assertEqual(pages[1]["html"], "<p>ok</p>\n")

    def test_write_failure_exits_1_and_leaves_whole_lines(self):
        result = subprocess.run([TOOL, "--dump", os.path.join(DATA, "features-0.10.xml"),
                                 "--jsonl", "/dev/full", "-q"], stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"wtcore: cannot write '/dev/full': No space left on device", result.stderr)
        # A file that can take only part of the output keeps whole lines only.
        xml = self.make_dump()
        whole = run(["--dump", xml, "-q"]).stdout
        cap = len(whole) // 2
        jsonl = self.path("part.jsonl")

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (cap, cap))
        result = subprocess.run([TOOL, "--dump", xml, "--jsonl", jsonl, "-q", "-j", "2"],
                                stderr=subprocess.PIPE, preexec_fn=limit, timeout=120)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"File too large", result.stderr)
        data = self.read(jsonl)
        self.assertGreater(len(data), 0)
        self.assertLess(len(data), cap)
        self.assertEqual(data, whole[:len(data)])
        self.assertTrue(data.endswith(b"}\n"), data[-40:])

    def test_corrupt_compressed_data_is_told_where_it_is(self):
        rng = random.Random(3)
        pages = [page_xml(b"P%d" % i, i, b" ".join(b"w%d" % rng.randrange(10 ** 6)
                                                   for _ in range(200))) for i in range(1, 41)]
        data = bytearray(gzip.compress(dump_of(*pages)))
        at = len(data) * 6 // 10
        data[at:at + 20] = bytes(b ^ 0x55 for b in data[at:at + 20])
        path = self.write("mid.xml.gz", bytes(data))
        result = run(["--dump", path, "-q"])
        self.assertEqual(result.returncode, 1)
        # The pages before the garbage are written, and the fault is told where the XML breaks.
        written = [r["title"] for r in records(result.stdout)]
        self.assertGreater(len(written), 10)
        self.assertEqual(written, ["P%d" % i for i in range(1, len(written) + 1)])
        found = re.match(r"^wtcore: %s:(\d+):\d+: the compressed data is corrupt \(.+\), so the "
                         r"XML is broken: .+\n$" % re.escape(path), result.stderr.decode())
        self.assertIsNotNone(found, result.stderr)
        self.assertGreater(int(found.group(1)), len(written))

    def test_page_over_the_cap_is_reported_and_skipped(self):
        big = b"[[x]] " * 400000  # 2.4 MB
        small = [page_xml(b"A", 1, b"a"), page_xml(b"C", 3, b"c")]
        revisions = (b"<page><title>R</title><ns>0</ns><id>4</id>"
                     b"<revision><id>41</id><timestamp>2024-01-01T00:00:00Z</timestamp><text>%s"
                     b"</text></revision><revision><id>42</id><timestamp>2024-02-01T00:00:00Z"
                     b"</timestamp><text>new</text></revision></page>\n" % big)
        plain = dump_of(small[0], page_xml(b"Big", 2, big), small[1])
        bomb = gzip.compress(dump_of(small[0], page_xml(b"Big", 2, b"a" * (40 << 20)), small[1]),
                             1)
        cap = ["--max-page-bytes", "1000000"]
        cases = [
            # name, dump, extra options, titles written, line of the page reported (or None)
            ("plain", plain, cap, ["A", "C"], 3),
            ("gzip bomb", bomb, cap, ["A", "C"], 3),
            ("under the default cap", plain, [], ["A", "Big", "C"], None),
            ("a big title", dump_of(page_xml(b"T" * 1000001, 2, b"t"), *small), cap, ["A", "C"],
             2),
            # An older revision over the cap is not the one converted; with every revision it is
            # reported.
            ("old revision", dump_of(small[0], revisions), cap, ["A", "R"], None),
            ("every revision", dump_of(small[0], revisions), cap + ["--all-revisions"],
             ["A", "R"], 3),
        ]
        for name, data, args, titles, line in cases:
            with self.subTest(name):
                path = self.write("cap.xml", data)
                result = run(["--dump", path, "-q", *args])
                self.assertEqual([r["title"] for r in records(result.stdout)], titles)
                if line is None:
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    continue
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr.decode(), r"^wtcore: %s:%d:1: page '.*' is larger "
                                 r"than 1000000 bytes \(--max-page-bytes\); skipped\n$"
                                 % (re.escape(path), line))

    def test_memory_running_out_is_an_error(self):
        with open(TOOL, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("a sanitizer's shadow memory needs more address space")
        # A page far over what the process may hold, and a cap that lets it through.
        page = gzip.compress(dump_of(page_xml(b"A", 1, b"a"),
                                     page_xml(b"Huge", 2, b"a" * (200 << 20))), 1)
        path = self.write("huge.xml.gz", page)
        limit = 128 << 20

        def cap_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        jsonl = self.path("huge.jsonl")
        cases = [
            # options, message, titles written
            (["-j", "1", "--max-page-bytes", str(1 << 40)],
             r"%s:\d+:\d+: out of memory" % re.escape(path), ["A"]),
            # Threads whose stacks do not fit.
            (["-j", "256"], r"cannot start a thread: .+", []),
        ]
        for args, message, titles in cases:
            with self.subTest(args=args):
                result = subprocess.run([TOOL, "--dump", path, "--jsonl", jsonl, "-q", *args],
                                        stderr=subprocess.PIPE, preexec_fn=cap_memory,
                                        timeout=120)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertRegex(result.stderr.decode(), r"^wtcore: %s\n$" % message)
                self.assertEqual([r["title"] for r in records(self.read(jsonl))], titles)

    def test_wrong_index_offset_is_named(self):
        xml = self.make_dump("--multistream", "7")
        multi = self.path("dump-multistream.xml.bz2")
        lines = self.read(self.path("dump-multistream-index.txt")).decode().splitlines()
        offsets = sorted({int(line.split(":")[0]) for line in lines})
        wrong = offsets[2] + 3
        index = self.write("wrong-index.txt", "".join(
            line.replace("%d:" % offsets[2], "%d:" % wrong, 1) + "\n" for line in lines).encode())
        result = run(["--dump", multi, "--index", index, "-q"])
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.decode(), r"^wtcore: %s:\d+:\d+: the index names offset "
                         r"%d, which does not start a bzip2 stream\n$" % (re.escape(multi), wrong))
        # The pages of the streams before it are written.
        whole = run(["--dump", xml, "-q"]).stdout
        self.assertGreater(len(result.stdout), 0)
        self.assertEqual(result.stdout, whole[:len(result.stdout)])

    def test_out_dir_never_writes_through_a_link(self):
        path = self.write("victim.xml", dump_of(page_xml(b"Victim", 1, b"new")))
        first = self.path("first")
        self.assertEqual(run(["--dump", path, "--out-dir", first, "-q"]).returncode, 0)
        shard = os.listdir(first)[0]
        outside = self.path("outside")
        os.mkdir(outside)
        victim = self.write(os.path.join("outside", "Victim.html"), b"keep")
        linked_shard = self.path("linked-shard")
        os.mkdir(linked_shard)
        os.symlink(outside, os.path.join(linked_shard, shard))
        linked_file = self.path("linked-file")
        os.makedirs(os.path.join(linked_file, shard))
        os.symlink(victim, os.path.join(linked_file, shard, "Victim.html"))
        linked_dir = self.path("linked-dir")
        os.symlink(outside, linked_dir)
        cases = [
            (linked_shard, "cannot write into '%s/%s': it is a symbolic link" % (linked_shard,
                                                                                shard)),
            (linked_file, "cannot write '%s/%s/Victim.html': it is a symbolic link; not replaced"
             % (linked_file, shard)),
            (linked_dir, "cannot write into '%s': it is a symbolic link" % linked_dir),
        ]
        for out, message in cases:
            with self.subTest(out):
                result = run(["--dump", path, "--out-dir", out, "-q"])
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), "wtcore: %s\n" % message)
                self.assertEqual(self.read(victim), b"keep")
                self.assertEqual(os.listdir(outside), ["Victim.html"])

    def test_stop_signal_leaves_whole_lines(self):
        # Pages whose HTML is several times their text, so the writer is busy most of the time.
        pages = [page_xml(b"P%d" % i, i, b"[[a]] " * 150000) for i in range(1, 41)]
        path = self.write("long.xml", dump_of(*pages))
        jsonl = self.path("long.jsonl")
        killed = 0
        for trial in range(8):
            sig = signal.SIGINT if trial % 2 else signal.SIGTERM
            # Half of the runs write to standard output, appended to a file that holds a line
            # already, which the cut must keep.
            header = b"header\n" if trial % 4 >= 2 else b""
            with self.subTest(trial=trial, signal=sig, stdout=bool(header)):
                with open(jsonl, "wb") as f:
                    f.write(header)
                with open(jsonl, "ab") as out:
                    args = [] if header else ["--jsonl", jsonl]
                    tool = subprocess.Popen([TOOL, "--dump", path, "-q", *args], stdout=out,
                                            stderr=subprocess.DEVNULL)
                while tool.poll() is None and os.path.getsize(jsonl) <= len(header):
                    time.sleep(0.002)
                time.sleep(random.random() * 0.1)
                tool.send_signal(sig)
                status = tool.wait(timeout=60)
                self.assertIn(status, (-sig, 0))
                killed += status == -sig
                data = self.read(jsonl)
                self.assertEqual(data[:len(header)], header)
                data = data[len(header):]
                self.assertTrue(data == b"" or data.endswith(b"}\n"), data[-40:])
                self.assertEqual([r["title"] for r in records(data)],
                                 ["P%d" % i for i in range(1, data.count(b"\n") + 1)])
        self.assertGreater(killed, 0)

    # --- reporting and usage

    def test_summary_and_progress_bar(self):
        xml = self.make_dump("--bz2")
        result = run(["--dump", xml + ".bz2", "--jsonl", os.devnull])
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stderr.decode(),
                         r"^wtcore: \d+ pages converted, [0-9.]+ MB of wikitext, from [0-9.]+ MB "
                         r"\(\d+ bytes\) in [0-9.]+ s, [0-9.]+ MB/s, \d+ threads?\n$")
        self.assertEqual(run(["--dump", xml, "--jsonl", os.devnull, "-q"]).stderr, b"")
        filtered = run(["--dump", os.path.join(DATA, "features-0.10.xml"), "--skip-redirects",
                        "--jsonl", os.devnull, "-j", "3"])
        self.assertRegex(filtered.stderr.decode(), r"^wtcore: 10 pages converted \(5 skipped by "
                                                   r"the filters\), .*, 3 threads\n$")
        done, seen = run_with_terminal_stderr([TOOL, "--dump", xml + ".bz2", "--jsonl", os.devnull],
                                              timeout=120)
        self.assertEqual(done.returncode, 0)
        self.assertRegex(seen.decode(), r"\r\[[#-]+\] [0-9.]+ MB of [0-9.]+ MB, \d+ pages, "
                                        r"\d+ pages/s")
        self.assertRegex(seen.decode(), r"\r\x1b\[Kwtcore: \d+ pages converted")

    # --- template sources

    TEMPLATES = [
        # (namespace, title, text, redirect target or None)
        (10, b"Template:Greet", b"Hello, {{{1|nobody}}}!", None),
        (10, b"Template:Old name", b"#REDIRECT [[Template:Greet]]", b"Template:Greet"),
        (10, b"Template:Citation/CS1", b"cite {{{title}}}", None),
        (10, b"Template:\xc3\xa9tat", b"state", None),
        (10, b"Template:Loop a", b"#REDIRECT [[Template:Loop b]]", b"Template:Loop b"),
        (10, b"Template:Loop b", b"#REDIRECT [[Template:Loop a]]", b"Template:Loop a"),
        (10, b"Template:Wrap", b"&lt;{{greet|{{{1}}}}}&gt;<noinclude>doc</noinclude>", None),
        (828, b"Module:Citation/CS1/Configuration", b"return {}", None),
    ]
    PAGE = (b"{{greet|Ada}} / {{Old_name|Bo}} / {{citation/CS1|title=T}} / {{\xc3\x89tat}} / "
            b"[{{Loop a}}] / {{Template:Wrap|Cy}} / [{{Nope}}]")
    EXPANDED = "Hello, Ada! / Hello, Bo! / cite T / state / [] / <Hello, Cy!> / []"

    def template_pages(self, first_id=1000):
        out = []
        for i, (ns, title, text, target) in enumerate(self.TEMPLATES):
            extra = b'<redirect title="%s"/>' % target if target else b""
            out.append(page_xml(title, first_id + i, text, ns=ns, extra=extra))
        return out

    def template_dump(self, pages=1):
        body = [page_xml(b"Page %d" % i, i + 1, self.PAGE) for i in range(pages)]
        return self.write("wiki.xml", dump_of(*self.template_pages(), *body))

    def texts(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return [r["text"].strip() for r in records(result.stdout)]

    def test_every_template_source_gives_the_same_pages(self):
        dump = self.template_dump()
        export = self.write("export.xml", dump_of(*self.template_pages()))
        folder = self.path("folder")
        os.mkdir(folder)
        # As --out-dir names files: '_' for a space, %2F for '/'.
        for ns, title, text, _ in self.TEMPLATES:
            name = title.split(b":", 1)[1].replace(b" ", b"_").replace(b"/", b"%2F")
            name = (b"Module:" + name + b".lua") if ns == 828 else name + b".wiki"
            with open(os.path.join(folder.encode(), name), "wb") as f:
                f.write(text.replace(b"&lt;", b"<").replace(b"&gt;", b">"))
        store = self.path("wiki.db")
        saved = run(["--dump", dump, "--save-templates", store])
        self.assertEqual((saved.returncode, saved.stdout), (0, b""), saved.stderr)
        self.assertEqual(sorted(os.listdir(self.tmp)),
                         ["export.xml", "folder", "wiki.db", "wiki.xml"])
        sources = {
            "dump": ["--expand-templates"],
            "store": ["--templates", store],
            "export": ["--templates-from", export],
            "folder": ["--templates", folder],
            "save and expand": ["--save-templates", self.path("again.db"), "--expand-templates"],
        }
        for name, args in sources.items():
            with self.subTest(source=name):
                result = run(["--dump", dump, "--text", "-q", *args])
                self.assertEqual(self.texts(result), [self.EXPANDED])
                record = records(result.stdout)[0]
                self.assertEqual(record["expansion"]["expanded"], 6)
                self.assertEqual(record["expansion"], record["metadata"]["expansion"] | {
                    "errors": record["expansion"]["errors"]})
                self.assertTrue(any("Loop a" in e for e in record["expansion"]["errors"]),
                                record["expansion"])
        # --page is implied, as HTML is the page library's; files read every source as well.
        page = records(run(["--dump", dump, "-q", "--templates", store]).stdout)[0]
        self.assertIn("Hello, Ada!", page["html"])
        for args in (["--templates", store], ["--templates-from", export], ["--templates", folder]):
            with self.subTest(files=args):
                result = run(["--text", *args, "-"], stdin=self.PAGE)
                self.assertEqual((result.returncode, result.stdout.decode().strip()),
                                 (0, self.EXPANDED), result.stderr)
        # Without expansion, no report and templates removed.
        plain = records(run(["--dump", dump, "--text", "-q"]).stdout)[0]
        self.assertNotIn("expansion", plain)

    def test_store_read_by_many_threads(self):
        dump = self.template_dump(pages=400)
        store = self.path("wiki.db")
        self.assertEqual(run(["--dump", dump, "--save-templates", store]).returncode, 0)
        for jobs in ("1", "8"):
            with self.subTest(jobs=jobs):
                result = run(["--dump", dump, "--text", "-q", "-j", jobs, "--templates", store])
                self.assertEqual(self.texts(result), [self.EXPANDED] * 400)
        files = [self.write("p%d.wiki" % i, self.PAGE) for i in range(40)]
        out = self.path("out")
        result = run(["--text", "-q", "-j", "8", "--templates", store, "--out-dir", out, *files])
        self.assertEqual(result.returncode, 0, result.stderr)
        for i in range(40):
            self.assertEqual(self.read(os.path.join(out, "p%d.txt" % i)).decode().strip(),
                             self.EXPANDED)

    def test_bad_stores_are_errors_and_leave_nothing(self):
        import sqlite3
        dump = self.template_dump()
        other = self.path("other.db")
        with sqlite3.connect(other) as db:
            db.execute("CREATE TABLE t(x)")
        locked = self.path("locked.db")
        self.assertEqual(run(["--dump", dump, "--save-templates", locked]).returncode, 0)
        # Made before the lock is taken: closing any descriptor of the file drops this process's
        # locks on it.
        truncated = self.write("cut.db", self.read(locked)[:2048])
        holder = sqlite3.connect(locked, isolation_level=None)
        holder.execute("BEGIN EXCLUSIVE")
        try:
            cases = {
                "missing": (self.path("none.db"), "No such file or directory"),
                "corrupt": (self.write("corrupt.db", b"\x00garbage" * 512),
                            "file is not a database"),
                "empty": (self.write("empty.db", b""), "no such table"),
                "not a store": (other, "no such table"),
                "locked": (locked, "database is locked"),
                "truncated": (truncated, "malformed"),
            }
            for name, (path, message) in cases.items():
                for args in (["--dump", dump, "--text", "-q"], ["--text"]):
                    with self.subTest(store=name, mode=args[0]):
                        result = run([*args, "--templates", path, *([] if args[0] == "--dump"
                                                                     else ["-"])],
                                     stdin=self.PAGE)
                        self.assertEqual((result.returncode, result.stdout), (1, b""),
                                         result.stderr)
                        self.assertIn("cannot read templates from '%s'" % path,
                                      result.stderr.decode())
                        self.assertIn(message, result.stderr.decode())
        finally:
            holder.close()
        # A dump that cannot be read saves nothing, and leaves no temporary file.
        bad = self.write("bad.xml", dump_of(page_xml(b"Template:A", 1, b"a", ns=10))[:-20])
        before = sorted(os.listdir(self.tmp))
        result = run(["--dump", bad, "--save-templates", self.path("new.db")])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(sorted(os.listdir(self.tmp)), before)
        # The store collected for --expand-templates is gone when the run ends, however it ends.
        tmpdir = self.path("tmpdir")
        os.mkdir(tmpdir)
        env = dict(os.environ, TMPDIR=tmpdir)
        for dump_path, status in ((dump, 0), (bad, 1)):
            result = subprocess.run([TOOL, "--dump", dump_path, "--expand-templates", "-q"],
                                    env=env, capture_output=True, timeout=300)
            self.assertEqual(result.returncode, status, result.stderr)
            self.assertEqual(os.listdir(tmpdir), [])

    def test_bad_usage(self):
        features = os.path.join(DATA, "features-0.10.xml")
        cases = [
            (["--dump"], 2, "needs a value"),
            (["--dump", features, "--out-dir", "x", "--jsonl", "y"], 2, "cannot be combined"),
            (["--dump", features, "--links", "--headings"], 2, "only one of"),
            (["--dump", features, "--ns", "main"], 2, "invalid namespace list"),
            (["--dump", features, "--ns", "0,,1"], 2, "invalid namespace list"),
            (["--dump", features, "--ns", "0,1,"], 2, "invalid namespace list"),
            (["--dump", features, "--limit", "0"], 2, "invalid page limit"),
            (["--dump", features, "--max-page-bytes", "0"], 2, "invalid page size"),
            (["--dump", features, "--standalone"], 2, "does not apply to --dump"),
            (["--dump", features, "-o", self.path("out.html")], 2, "'--output' does not apply"),
            (["--dump", features, "--meta"], 2, "'--meta' does not apply"),
            (["--dump", features, "--css", "s.css"], 2, "'--css' does not apply"),
            (["--dump", features, "--title", "T"], 2, "'--title' does not apply"),
            (["--dump", features, "--templates", HERE, "--links"], 2,
             "expansion applies to --page and --text"),
            (["--dump", features, "--templates", HERE, "--expand-templates"], 2, "only one of"),
            (["--dump", features, "--save-templates", "x.db", "--templates-from", features], 2,
             "takes no other source"),
            (["--dump", "-", "--expand-templates"], 2, "must be a file"),
            (["--dump", features, "--mark-missing-templates"], 2, "needs --templates"),
            (["--jsonl", "x.jsonl", features], 2, "applies to --dump only"),
            (["--dump", features, "--infoboxes-only"], 2, "applies to --templates-json"),
            (["--dump", features, "--templates-json", "--page", "--out-dir", "x"], 2,
             "writes the calls alone"),
            (["--dump", features, "other.xml"], 2, "one dump"),
            (["--dump", "-", "--index", features], 2, "not standard input"),
            (["--dump", self.path("missing.xml")], 1, "cannot read"),
            (["--dump", features, "--index", self.write("i.txt", b"0:1:A\n")], 1,
             "not bzip2-compressed"),
        ]
        multi_index = self.write("index.txt", b"10:1:A\nnot a line\n")
        self.write("m.xml.bz2", bz2.compress(b"<mediawiki/>"))
        cases += [(["--dump", self.path("m.xml.bz2"), "--index", multi_index], 1,
                   "line 2: not an index line"),
                  (["--dump", self.path("m.xml.bz2"), "--index",
                    self.write("far.txt", b"999999:1:A\n")], 1, "beyond the end")]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr.decode())
        copy = self.write("copy.xml", self.read(features))
        result = run(["--dump", copy, "--jsonl", copy])
        self.assertEqual((result.returncode, self.read(copy)), (1, self.read(features)))
        help_text = run(["--help"]).stdout.decode()
        for option in ("--dump=FILE", "--jsonl=FILE", "--all-revisions", "--index=FILE"):
            self.assertIn(option, help_text)


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(unittest.TestLoader().getTestCaseNames(DumpTest)))
        return 0
    return unittest.main(argv=[sys.argv[0], "-v", *["DumpTest." + n for n in sys.argv[1:]]])


if __name__ == "__main__":
    sys.exit(main())
