#!/usr/bin/python3
"""Black-box tests of the wtcore command-line tool.

Run one case:  tool_test.py CASE   (e.g. test_out_dir_matches_single_conversions)
List the cases: tool_test.py --list
Environment: WTCORE_TOOL (the binary), WTCORE_VERSION (the project version), WTCORE_MAN_PAGE
(tools/wtcore/wtcore.1), WTPAGE_HOST (tests/page_host/page_host.c: the page library called directly,
to compare the tool's page output with), WTPAGE_VERSION, WT_ARTICLES_DIR (the .wiki documents to convert in bulk, see
scripts/articles.sh), WTCORE_CONVERT (the example host that prints wtcore_to_html of a file,
optional: a second opinion that the tool passes the library's output through untouched).
"""
import glob
import json
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import unittest
from html.parser import HTMLParser

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from terminal_stderr import run_with_terminal_stderr  # noqa: E402

TOOL = os.environ.get("WTCORE_TOOL", "wtcore")
VERSION = os.environ.get("WTCORE_VERSION", "")
ARTICLES = os.environ.get("WT_ARTICLES_DIR", "")
CONVERT = os.environ.get("WTCORE_CONVERT", "")

SAMPLE = b"== Intro ==\nSee [[Main Page|the main page]].\n"
SAMPLE_HTML = (b'<h2 id="Intro">Intro</h2>\n'
               b'<p>See <a href="/wiki/Main_Page">the main page</a>.</p>\n')
SAMPLE_LINKS = b'[{"target":"Main Page","text":"the main page"}]\n'
SAMPLE_HEADINGS = b'[{"level":2,"text":"Intro","anchor":"Intro"}]\n'

SECOND = b"Text with [[Help]] and [[Talk:Page|talk]].\n=== Deeper & <lower> ===\n* item\n"


def run(args, stdin=b"", cwd=None, preexec=None, stderr=subprocess.PIPE):
    return subprocess.run([TOOL, *args], input=stdin, stdout=subprocess.PIPE, stderr=stderr,
                          cwd=cwd, preexec_fn=preexec, timeout=120)


def limit_file_size(limit):
    """A child whose writes past `limit` bytes fail with EFBIG instead of being killed."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


class PageParser(HTMLParser):
    """Collects what a standalone page is checked for."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.title, self.style, self.links, self.charset = [], "", "", [], None
        self._in = None

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        attrs = dict(attrs)
        if tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"]
        if tag == "link":
            self.links.append(attrs)
        self._in = tag

    def handle_endtag(self, tag):
        self._in = None

    def handle_data(self, data):
        if self._in == "title":
            self.title += data
        elif self._in == "style":
            self.style += data


class ToolTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="wtcore-tool-")
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def assert_ok(self, result, stdout=None):
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(result.stderr, b"")
        if stdout is not None:
            self.assertEqual(result.stdout, stdout)

    def assert_dir_has_only(self, directory, names):
        self.assertEqual(sorted(os.listdir(directory)), sorted(names))

    # --- the three outputs, from a file and from standard input

    def test_default_html_to_stdout(self):
        path = self.write("a.wiki", SAMPLE)
        self.assert_ok(run([path]), SAMPLE_HTML)
        self.assert_ok(run(["--html", path]), SAMPLE_HTML)

    def test_stdin(self):
        for args in ([], ["-"], ["--links", "-"], ["--headings"]):
            with self.subTest(args=args):
                expected = SAMPLE_LINKS if "--links" in args else SAMPLE_HEADINGS if "--headings" in args else SAMPLE_HTML
                self.assert_ok(run(args, stdin=SAMPLE), expected)
        self.assert_ok(run([], stdin=b""), b"")

    def test_links_and_headings_json(self):
        path = self.write("a.wiki", SAMPLE)
        self.assert_ok(run(["--links", path]), SAMPLE_LINKS)
        self.assert_ok(run(["--headings", path]), SAMPLE_HEADINGS)
        second = self.write("b.wiki", SECOND)
        links = run(["--links", second])
        self.assert_ok(links)
        self.assertEqual(json.loads(links.stdout),
                         [{"target": "Help", "text": "Help"}, {"target": "Talk:Page", "text": "talk"}])
        headings = run(["--headings", second])
        self.assert_ok(headings)
        self.assertEqual(json.loads(headings.stdout),
                         [{"level": 3, "text": "Deeper & <lower>", "anchor": "Deeper_lower"}])

    def test_several_files_to_stdout(self):
        a, b = self.write("a.wiki", SAMPLE), self.write("dir/b--x.wiki", SECOND)
        html = run([a, b])
        self.assert_ok(html)
        single_b = run([b]).stdout
        self.assertEqual(html.stdout, b"<!-- wtcore: " + a.encode() + b" -->\n" + SAMPLE_HTML +
                         b"<!-- wtcore: " + b.replace("--", "- -").encode() + b" -->\n" + single_b)
        for mode, key in (("--links", "links"), ("--headings", "headings")):
            result = run([mode, a, b])
            self.assert_ok(result)
            lines = result.stdout.decode().splitlines()
            self.assertEqual(len(lines), 2)
            self.assertEqual([json.loads(line)["file"] for line in lines], [a, b])
            for line, path in zip(lines, (a, b)):
                self.assertEqual(json.loads(line)[key], json.loads(run([mode, path]).stdout))

    # Ill-formed UTF-8 of every kind: stray and invalid bytes, a cut sequence, an overlong form,
    # an encoded surrogate, a code point above U+10FFFF.
    ILL_FORMED = b"a\xff\xfeb \xf0\x9f\x98 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 caf\xc3\xa9"

    def strict_json(self, data):
        return json.loads(data.decode("utf-8", errors="strict"))

    def test_json_is_utf8_whatever_the_bytes(self):
        bad = self.ILL_FORMED
        content = (b"== " + bad + b" ==\n" + bad + b" [[" + bad + b"|" + bad + b"]] [[Category:" +
                   bad + b"]] {{Infobox " + bad + b"|" + bad + b"=" + bad + b"}}\n")
        name = os.fsdecode(b"file " + bad + b".wiki")
        path, other = self.write(name, content), self.write("ok.wiki", b"ok [[Fine]]\n")
        # Each ill-formed subpart reads as one U+FFFD, as Python's decoder with replacement reads it.
        replaced = bad.decode("utf-8", errors="replace")
        for mode, key in (("--text", "text"), ("--meta", "meta"), ("--links", "links"),
                          ("--headings", "headings"), ("--templates-json", "templates")):
            with self.subTest(mode=mode):
                single = run([mode, path])
                self.assert_ok(single)
                if mode != "--text":
                    self.strict_json(single.stdout)
                several = run([mode, path, other])
                self.assert_ok(several)
                records = [self.strict_json(line) for line in several.stdout.splitlines()]
                self.assertEqual([r["file"] for r in records],
                                 [os.path.join(self.tmp, "file " + replaced + ".wiki"), other])
                self.assertIn(replaced, json.dumps(records[0][key], ensure_ascii=False))
        meta = self.strict_json(run(["--meta", "--title", os.fsdecode(bad), path]).stdout)
        self.assertEqual(meta["title"], replaced)
        # A dump: the title, the redirect target and every output of each mode.
        dump = self.write("dump.xml", (
            b'<mediawiki xmlns="http://www.mediawiki.org/xml/export-0.10/" version="0.10">\n'
            b"<page><title>T " + bad + b"</title><ns>0</ns><id>1</id><redirect title=\"R " + bad +
            b'" /><revision><id>2</id><timestamp>2024-01-01T00:00:00Z</timestamp><text>' +
            content.replace(b"<", b"&lt;") + b"</text></revision></page>\n</mediawiki>\n"))
        for mode in ("--html", "--page", "--text", "--links", "--headings"):
            with self.subTest(dump=mode):
                result = run(["--dump", dump, mode, "--templates-json", "-q"])
                self.assertEqual(result.returncode, 0, result.stderr)
                page = self.strict_json(result.stdout)
                self.assertEqual((page["title"], page["redirect"]), ("T " + replaced, "R " + replaced))

    # --- -o

    def test_output_file(self):
        src = self.write("a.wiki", SAMPLE)
        out = os.path.join(self.tmp, "out.html")
        self.assert_ok(run(["-o", out, src], preexec=lambda: os.umask(0o027)), b"")
        self.assertEqual(self.read(out), SAMPLE_HTML)
        # A new file gets the usual mode (not the temporary file's 0600).
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o640)
        os.chmod(out, 0o604)
        # Replacing an existing file keeps its permissions; a symbolic link keeps pointing at it.
        link = os.path.join(self.tmp, "link.json")
        os.symlink("out.html", link)
        for args in (["--output", link, "--links", src], ["--output=" + link, "--links", src], ["-o" + link, "--links", src]):
            with self.subTest(args=args):
                self.assert_ok(run(args), b"")
                self.assertTrue(os.path.islink(link))
                self.assertEqual(self.read(out), SAMPLE_LINKS)
                self.assertEqual(os.stat(out).st_mode & 0o777, 0o604)
        self.assert_dir_has_only(self.tmp, ["a.wiki", "out.html", "link.json"])
        # "-o -" and a device are written in place.
        self.assert_ok(run(["-o", "-", src]), SAMPLE_HTML)
        self.assert_ok(run(["-o", "/dev/null", src]), b"")

    # --- --standalone and --css

    def page(self, result):
        self.assert_ok(result)
        text = result.stdout.decode()
        parser = PageParser()
        parser.feed(text)
        return text, parser

    def test_standalone_page(self):
        src = self.write("a.wiki", b"Lead text.\n\n== Tom & <Jerry> ==\nBody.\n")
        text, page = self.page(run(["--standalone", src]))
        self.assertTrue(text.startswith("<!DOCTYPE html>\n"))
        self.assertEqual(page.charset, "utf-8")
        self.assertIn("body", page.style)
        self.assertEqual(page.links, [])
        self.assertEqual(page.tags[:3], ["html", "head", "meta"])
        fragment = run([src]).stdout.decode()
        self.assertIn("<body>\n<main>\n" + fragment + "</main>\n</body>\n</html>\n", text)

    def test_now_sets_the_page_time(self):
        self.write("t/Keep.wiki", b"x")
        page = b"{{CURRENTWEEK}} {{#time:Y-m-d H:i}}"
        shown = run(["--page", "--templates", os.path.join(self.tmp, "t"), "--now", "1704067200", "-"],
                    stdin=page)
        self.assert_ok(shown)
        self.assertEqual(shown.stdout, b"<p>1 2024-01-01 00:00</p>\n")
        fixed = run(["--page", "--templates", os.path.join(self.tmp, "t"), "-"], stdin=page)
        self.assertEqual(fixed.stdout, b"<p>52 2000-01-01 00:00</p>\n")

    def test_image_url(self):
        # Files render as figures; the pattern gives each an image.
        page = b"[[File:Big cat.jpg|thumb|A ''cat'']]\n"
        plain = run(["--page", "-"], stdin=page)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertIn(b"<figcaption>A <i>cat</i></figcaption>", plain.stdout)
        self.assertNotIn(b"<img", plain.stdout)
        shown = run(["--page", "--image-url", "https://u.example/{path}", "-"], stdin=page)
        self.assertIn(b'<img src="https://u.example/5/5d/Big_cat.jpg"', shown.stdout)
        self.assertEqual(run(["--dump", "-", "--image-url", "/i/{name}"]).returncode, 2)

    def test_standalone_title(self):
        # The title is the page's name, never a section heading or wikitext markup.
        body = b"== Personal life ==\n''It'' is [[here]].\n"
        cases = [
            ("Early_life.wiki", [], "Early life"),
            ("Tom_&_<Jerry>.wiki", [], "Tom & <Jerry>"),
            ("many.dots.wiki", [], "many.dots"),
            ("no-extension", [], "no-extension"),
            ("a.wiki", ["--title", "Tom's & \"Jerry\" <b>"], 'Tom\'s & "Jerry" <b>'),
            ("a.wiki", ["--title="], ""),
            ("-", [], "Untitled"),
        ]
        for name, args, title in cases:
            with self.subTest(name=name, args=args):
                if name == "-":
                    result = run(["--standalone", *args], stdin=body)
                else:
                    result = run(["--standalone", *args, self.write("t/" + name, body)])
                text, page = self.page(result)
                self.assertEqual(page.title, title)
                escaped = title.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                escaped = escaped.replace('"', "&quot;").replace("'", "&#39;")
                self.assertIn("<title>%s</title>" % escaped, text)

    def test_css_links_a_stylesheet(self):
        src = self.write("a.wiki", SAMPLE)
        href = 'style.css?a=1&b="2"<x>'
        for args in (["--css", href, src], ["--standalone", "--css=" + href, src]):
            with self.subTest(args=args):
                text, page = self.page(run(args))
                self.assertIn('<link rel="stylesheet" href="style.css?a=1&amp;b=&quot;2&quot;&lt;x&gt;">', text)
                self.assertEqual(page.links, [{"rel": "stylesheet", "href": href}])
                self.assertNotIn("<style>", text)
                self.assertEqual(page.title, "a")

    # --- batch mode

    def make_inputs(self):
        files = {
            "one.wiki": SAMPLE,
            "two.txt": SECOND,
            "sub/three.wiki": b"'''bold''' [http://example.com/ x] &amp;\n" * 200,
            "sub/no-extension": b"== Only ==\n",
            "sub/many.dots.wiki": b"# a\n# b\n; t : d\n",
            "empty.wiki": b"",
        }
        return [self.write("in/" + name, data) for name, data in files.items()]

    def test_out_dir_matches_single_conversions(self):
        inputs = self.make_inputs()
        expected_names = ["one", "two", "three", "no-extension", "many.dots", "empty"]
        for mode, ext in (([], ".html"), (["--links"], ".json"), (["--headings"], ".json"),
                          (["--standalone"], ".html"), (["--css", "s.css"], ".html")):
            with self.subTest(mode=mode):
                out = os.path.join(self.tmp, "out" + "".join(mode).replace("-", "_").replace(".", "_"))
                result = run([*mode, "-j", "3", "--out-dir", out, *inputs])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_dir_has_only(out, [n + ext for n in expected_names])
                for name, path in zip(expected_names, inputs):
                    single = run([*mode, path])
                    self.assert_ok(single)
                    self.assertEqual(self.read(os.path.join(out, name + ext)), single.stdout, name)
                summary = result.stderr.decode()
                self.assertRegex(summary, r"^wtcore: 6 files converted, [0-9.]+ MB \(\d+ bytes\) in "
                                          r"[0-9.]+ s, [0-9.]+ MB/s, 3 threads\n$")
                total = sum(os.path.getsize(p) for p in inputs)
                self.assertIn("(%d bytes)" % total, summary)

    def test_option_syntax(self):
        # Short options bundle (a value may follow in the same word), long ones take any
        # unambiguous prefix, and options may follow the files.
        inputs = self.make_inputs()
        out = os.path.join(self.tmp, "bundled")
        self.assert_ok(run(["-qj2", "--out-d", out, *inputs]), b"")
        self.assertEqual(len(os.listdir(out)), len(inputs))
        self.assert_ok(run([inputs[0], "--li"]), SAMPLE_LINKS)
        self.assert_ok(run(["--head", "-o-", inputs[0]]), SAMPLE_HEADINGS)
        self.assertEqual(self.page(run(["--stand", "--tit=T", inputs[0]]))[1].title, "T")
        self.assertEqual(run(["--vers"]).stdout, run(["--version"]).stdout)

    def test_out_dir_options(self):
        inputs = self.make_inputs()
        # The directory is created; --quiet silences the summary; one worker does the same work.
        out = os.path.join(self.tmp, "new")
        self.assert_ok(run(["--quiet", "--jobs=1", "--out-dir=" + out, *inputs]), b"")
        self.assertEqual(len(os.listdir(out)), len(inputs))
        # More workers than files, and the default count.
        for jobs in (["-j", "64"], ["-j", "256"], []):
            out2 = os.path.join(self.tmp, "again" + "".join(jobs))
            result = run([*jobs, "-q", "--out-dir", out2, inputs[0]])
            self.assert_ok(result, b"")
            self.assertEqual(self.read(os.path.join(out2, "one.html")), SAMPLE_HTML)
        # A failing file is reported, the others are still converted.
        missing = os.path.join(self.tmp, "missing.wiki")
        out3 = os.path.join(self.tmp, "partial")
        result = run(["--out-dir", out3, inputs[0], missing, inputs[1]])
        self.assertEqual(result.returncode, 1)
        err = result.stderr.decode()
        self.assertIn("wtcore: cannot read '%s': No such file or directory\n" % missing, err)
        self.assertRegex(err, r"wtcore: 2 of 3 files converted \(1 failed\)")
        self.assert_dir_has_only(out3, ["one.html", "two.html"])
        # An --out-dir that is a file.
        result = run(["--out-dir", inputs[0], inputs[1]])
        self.assertEqual(result.returncode, 1)
        self.assertIn("Not a directory", result.stderr.decode())

    def test_out_dir_never_writes_through_a_link(self):
        inputs = self.make_inputs()
        victim = self.write("outside/victim.html", b"keep")
        for extra in ([], ["--page"]):
            with self.subTest(extra=extra):
                out = os.path.join(self.tmp, "out" + "".join(extra))
                os.mkdir(out)
                os.symlink(victim, os.path.join(out, "one.html"))
                result = run([*extra, "-q", "--out-dir", out, *inputs])
                self.assertEqual(result.returncode, 1)
                self.assertIn("wtcore: cannot write '%s/one.html': it is a symbolic link; not "
                              "replaced\n" % out, result.stderr.decode())
                self.assertEqual(self.read(victim), b"keep")
                self.assertTrue(os.path.islink(os.path.join(out, "one.html")))
                # The other files are still written.
                self.assertEqual(self.read(os.path.join(out, "two.html")),
                                 run([*extra, inputs[1]]).stdout)
        linked = os.path.join(self.tmp, "linked")
        os.symlink(os.path.dirname(victim), linked)
        for out in (linked, linked + "/"):
            with self.subTest(out=out):
                result = run(["-q", "--out-dir", out, *inputs])
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "wtcore: cannot write into '%s': it is a symbolic link\n" % out)
                self.assert_dir_has_only(os.path.dirname(victim), ["victim.html"])

    def test_out_dir_progress_bar_on_a_terminal(self):
        inputs = self.make_inputs()
        result, seen = run_with_terminal_stderr(
            [TOOL, "--out-dir", os.path.join(self.tmp, "o"), *inputs], stdout=subprocess.PIPE,
            timeout=120)
        self.assertEqual(result.returncode, 0)
        text = seen.decode()
        self.assertRegex(text, r"\r\[[#-]+\] \d+/6 files, [0-9.]+ MB")
        self.assertRegex(text, r"\r\x1b\[Kwtcore: 6 files converted")
        # Without a terminal there is no bar, only the summary.
        plain = run(["--out-dir", os.path.join(self.tmp, "p"), *inputs])
        self.assertNotIn(b"\r", plain.stderr)

    # --- information

    def test_help(self):
        result = run(["--help"])
        self.assert_ok(result)
        text = result.stdout.decode()
        self.assertTrue(text.startswith("Usage: wtcore [OPTION]... [FILE]...\n"))
        for option in ("--html", "--links", "--headings", "-o, --output", "--standalone", "--title", "--css",
                       "--out-dir", "-j, --jobs", "-q, --quiet", "-h, --help", "-V, --version",
                       "--templates-json", "--templates=DIR", "--mark-missing-templates", "--red-links",
                       "--infoboxes-only",
                       "JSON Lines", "NUL", "Exit status"):
            self.assertIn(option, text)
        self.assertEqual(run(["-h"]).stdout, result.stdout)
        # --help wins over everything else on the line, even a bad combination.
        self.assertEqual(run(["--links", "--help", "--standalone"]).returncode, 0)

    def test_man_page(self):
        # groff's warnings are the man page's lint; every long option of --help is documented.
        page = os.environ["WTCORE_MAN_PAGE"]
        lint = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, timeout=60)
        self.assertEqual((lint.returncode, lint.stderr.decode()), (0, ""))
        text = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", page], capture_output=True,
                              timeout=60, check=True).stdout.decode()
        options = set(re.findall(r"--[a-z][a-z-]+", run(["--help"]).stdout.decode()))
        self.assertTrue(options)
        for option in sorted(options):
            self.assertIn(option, text)

    def test_version(self):
        result = run(["--version"])
        self.assert_ok(result)
        self.assertEqual(result.stdout.decode(),
                         "wtcore %s\nlibveltrane-wikitext-core %s\nlibveltrane-wikitext-page %s\n"
                         % (VERSION, VERSION, os.environ["WTPAGE_VERSION"]))
        self.assertEqual(run(["-V"]).stdout, result.stdout)

    # --- errors

    def test_bad_usage_exits_2(self):
        src = self.write("a.wiki", SAMPLE)
        cases = {
            ("--bogus",): "unknown option '--bogus'",
            ("-x", src): "unknown option '-x'",
            ("-hx",): "unknown option '-x'",
            ("--links", "-qx"): "unknown option '-x'",
            ("--h", src): "option '--h' is ambiguous (--html, --headings, --help)",
            ("--stand=1", src): "option '--standalone' takes no value",
            ("--title", "T", src): "--title applies to --standalone pages",
            ("--links", "--headings", src): "only one of",
            ("--text", "--meta", src): "only one of",
            ("--page", "--links", src): "with --page use --meta",
            ("--standalone", "--text", src): "--standalone applies to HTML only",
            ("--html=yes", src): "takes no value",
            ("--standalone", "--links", src): "--standalone applies to HTML only",
            ("--css", "s.css", "--headings", src): "--css applies to HTML only",
            ("-o",): "option '-o' needs a value",
            ("--outp=x", src, "--outp"): "option '--outp' needs a value",
            ("--output=", src): "needs a non-empty value",
            ("--out-dir", "d"): "--out-dir needs at least one FILE",
            ("--out-dir", "d", "-"): "cannot read standard input",
            ("-o", "x", "--out-dir", "d", src): "cannot be combined",
            ("--jobs=0", "--out-dir", "d", src): "invalid number of jobs '0'",
            ("-j", "two", "--out-dir", "d", src): "invalid number of jobs 'two'",
            ("-j", "257", "--out-dir", "d", src): "invalid number of jobs '257' (1 to 256)",
            ("--standalone", src, src): "--standalone takes a single FILE",
            ("--out-dir", "d", src, self.write("b/a.txt", b"")): "would both be written to",
            ("--templates-json", "--meta", src): "only one of",
            ("--infoboxes-only", "--page", src): "--infoboxes-only applies to --templates-json",
            ("--mark-missing-templates", "--page", src): "needs --templates",
            ("--red-links", "--page", src): "--red-links needs --templates",
            ("--now", "5", "--page", src): "--now needs --templates",
            ("--now", "soon", "--templates", "b", "--page", src): "--now needs seconds since",
            ("--templates", "b", src): "--templates applies to --page, --text, --meta and --expand",
            ("--templates", "b", "--templates-json", src): "--templates applies to",
            ("--templates=", "--page", src): "needs a non-empty value",
            ("--image-url", "/i/{name}", src): "--image-url applies to --page and --text",
            ("--image-url", "javascript:{name}", "--page", src): "options.image_url is neither",
            ("--image-url", "/i/{size}", "--page", src): "starts no {name}, {path} or {md5}",
        }
        for args, message in cases.items():
            with self.subTest(args=args):
                result = run(list(args), cwd=self.tmp)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                err = result.stderr.decode()
                self.assertTrue(err.startswith("wtcore: "), err)
                self.assertIn(message, err)
                self.assertIn("Try 'wtcore --help'", err)
        self.assert_dir_has_only(self.tmp, ["a.wiki", "b"])
        # "--" ends the options: a file named like one.
        self.write("--links", SAMPLE)
        self.assert_ok(run(["--", "--links"], cwd=self.tmp), SAMPLE_HTML)

    def test_unreadable_input_exits_1(self):
        missing = os.path.join(self.tmp, "x.wiki")
        result = run([missing])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(),
                         "wtcore: cannot read '%s': No such file or directory\n" % missing)
        result = run(["--links", self.tmp])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), "wtcore: cannot read '%s': Is a directory\n" % self.tmp)
        # The readable files of a list are still converted.
        src = self.write("a.wiki", SAMPLE)
        result = run(["--headings", missing, src])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(json.loads(result.stdout)["headings"], json.loads(SAMPLE_HEADINGS))

    def test_unwritable_output_exits_1(self):
        src = self.write("a.wiki", SAMPLE)
        target = os.path.join(self.tmp, "missing", "out.html")
        result = run(["-o", target, src])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "wtcore: cannot write '%s': No such file or directory\n" % target)
        self.assertFalse(os.path.exists(os.path.dirname(target)))
        result = run(["-o", self.tmp, src])
        self.assertEqual(result.returncode, 1)
        self.assertIn("Is a directory", result.stderr.decode())
        # Every output to standard output, information included, reports a failed write.
        for args in ([src], [src, src], ["--links", src, src], ["--help"], ["--version"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([TOOL, *args], stdout=full, stderr=subprocess.PIPE,
                                        timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "wtcore: write error: No space left on device\n")
        self.assert_dir_has_only(self.tmp, ["a.wiki"])

    def test_no_partial_file_left(self):
        big = self.write("big.wiki", b"Some '''text''' and [[a link]].\n\n" * 20000)
        out = self.write("out.html", b"old contents\n")
        # A write that fails half-way (the file-size limit stops it) leaves the old file as it was.
        result = run(["-o", out, big], preexec=limit_file_size(64 * 1024))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write '%s': File too large" % out, result.stderr.decode())
        self.assertEqual(self.read(out), b"old contents\n")
        self.assert_dir_has_only(self.tmp, ["big.wiki", "out.html"])
        # Nor is a new one created.
        fresh = os.path.join(self.tmp, "fresh.html")
        self.assertEqual(run(["-o", fresh, big], preexec=limit_file_size(64 * 1024)).returncode, 1)
        self.assert_dir_has_only(self.tmp, ["big.wiki", "out.html"])
        # An unreadable input among several: -o writes nothing at all.
        result = run(["-o", out, big, os.path.join(self.tmp, "nope.wiki")])
        self.assertEqual(result.returncode, 1)
        self.assertIn("not written", result.stderr.decode())
        self.assertEqual(self.read(out), b"old contents\n")
        # Batch mode: the large output fails, the small one is written, no temporary file stays.
        small = self.write("small.wiki", SAMPLE)
        outdir = os.path.join(self.tmp, "o")
        result = run(["--out-dir", outdir, big, small], preexec=limit_file_size(64 * 1024))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot write '%s': File too large" % os.path.join(outdir, "big.html"),
                      result.stderr.decode())
        self.assert_dir_has_only(outdir, ["small.html"])

    def test_killed_batch_leaves_no_temporary_file(self):
        # Killed while its threads (for the core and the page library alike) are writing,
        # the tool is gone only once every temporary file is: the outputs are whole or absent.
        inputs = [self.write("in/f%d.wiki" % i, b"Some ''bold'' [[a link]] {{t}}.\n\n" * 60000)
                  for i in range(12)]
        for mode in ("--html", "--page"):
            for delay in (0.05, 0.15, 0.3):
                with self.subTest(mode=mode, delay=delay):
                    out = os.path.join(self.tmp, "out%s%g" % (mode, delay))
                    tool = subprocess.Popen([TOOL, mode, "-q", "-j4", "--out-dir", out, *inputs],
                                            stderr=subprocess.DEVNULL)
                    try:
                        tool.wait(timeout=delay)
                    except subprocess.TimeoutExpired:
                        tool.send_signal(signal.SIGTERM)
                    self.assertIn(tool.wait(timeout=60), (0, -signal.SIGTERM))
                    names = os.listdir(out) if os.path.isdir(out) else []
                    self.assertEqual([n for n in names if n.startswith(".")], [])
                    for name in names:
                        source = os.path.join(self.tmp, "in", name[:-len(".html")] + ".wiki")
                        self.assertEqual(self.read(os.path.join(out, name)),
                                         run([mode, source]).stdout)

    def test_nul_byte_in_input(self):
        src = self.write("nul.wiki", b"== T ==\nab\0cd [[Hidden]]\n")
        result = run([src])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, run([], stdin=b"== T ==\nab").stdout)
        self.assertEqual(result.stderr.decode(), "wtcore: warning: '%s' holds a NUL byte at offset 10; "
                                                 "only the text before it is converted\n" % src)
        result = run(["--links"], stdin=b"[[A]]\0[[B]]")
        self.assertEqual(result.stdout, b'[{"target":"A","text":"A"}]\n')
        self.assertIn(b"standard input holds a NUL byte at offset 5", result.stderr)
        # The page library reads every byte: the calls after a NUL are there, without a warning.
        result = run(["--templates-json"], stdin=b"{{A}}\0{{B}}")
        self.assertEqual([c["name"] for c in json.loads(result.stdout)], ["A", "B"])
        self.assertEqual(result.stderr, b"")
        out = os.path.join(self.tmp, "o")
        result = run(["-q", "--out-dir", out, src])
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"NUL byte at offset 10", result.stderr)
        self.assertEqual(self.read(os.path.join(out, "nul.html")), run([src]).stdout)

    # --- page rendering: --page, --text, --meta

    PAGE = (b"\xef\xbb\xbf== Life ==\n{{Infobox|x=1}}\n'''A''' [[B|c]] {{PAGENAME}}.\0After NUL.\n"
            b"[[Category:Tests]]\n<ref>r</ref>\n")

    def expected_page(self, mode, title):
        what = {"--page": "html", "--text": "text", "--meta": "meta"}[mode]
        direct = subprocess.run([os.environ["WTPAGE_HOST"], what, title], input=self.PAGE,
                                stdout=subprocess.PIPE, check=True, timeout=60).stdout
        return direct + b"\n" if mode == "--meta" else direct

    def test_page_outputs_come_from_the_page_library(self):
        # Every byte reaches the page library (no NUL warning), with the page's title.
        src = self.write("Page_one.v2.wiki", self.PAGE)
        for mode in ("--page", "--text", "--meta"):
            for args, stdin, title in (([src], b"", "Page one.v2"), (["-"], self.PAGE, "Untitled"),
                                       ([src, "--title=T & <b>"], b"", "T & <b>")):
                with self.subTest(mode=mode, args=args):
                    self.assert_ok(run([mode, *args], stdin=stdin), self.expected_page(mode, title))
        text, page = self.page(run(["--page", "--standalone", src]))
        self.assertIn("<main>\n" + self.expected_page("--page", "Page one.v2").decode(), text)
        self.assertEqual(page.title, "Page one.v2")

    def test_page_batch_and_several_files(self):
        a, b = self.write("a.wiki", self.PAGE), self.write("d/b_c.wiki", SAMPLE)
        for mode, ext in (("--page", ".html"), ("--text", ".txt"), ("--meta", ".json")):
            with self.subTest(mode=mode):
                out = os.path.join(self.tmp, "out" + ext)
                self.assert_ok(run([mode, "-q", "-j2", "--out-dir", out, a, b]), b"")
                for path, name in ((a, "a"), (b, "b_c")):
                    self.assertEqual(self.read(os.path.join(out, name + ext)),
                                     run([mode, path]).stdout)
                # The page library is reentrant: its batches run on threads.
                summary = run([mode, "-j2", "--out-dir", out + "2", a, b]).stderr.decode()
                self.assertRegex(summary, r"^wtcore: 2 files converted, .* 2 threads\n$")
                several = run([mode, a, b])
                self.assert_ok(several)
                if mode == "--page":
                    self.assertEqual(several.stdout,
                                     b"<!-- wtcore: " + a.encode() + b" -->\n" +
                                     run([mode, a]).stdout + b"<!-- wtcore: " + b.encode() +
                                     b" -->\n" + run([mode, b]).stdout)
                    continue
                records = [json.loads(line) for line in several.stdout.decode().splitlines()]
                self.assertEqual([r["file"] for r in records], [a, b])
                for record, path in zip(records, (a, b)):
                    single = run([mode, path]).stdout.decode()
                    if mode == "--meta":
                        self.assertEqual(record["meta"], json.loads(single))
                    else:
                        self.assertEqual(record["text"], single)

    # --- template calls and expansion

    CALLS = (b"{{Short description|A town}}\n{{Infobox settlement|name=Alba|population="
             b"{{formatnum:9569}}|leader=[[Ada]]}}\n{{Wrapper|1={{Taxobox|regnum=A|x="
             b"{{Infobox inner}}}}}}<ref>{{cite web|title=T}}</ref>\n<!-- {{Hidden}} -->\n")

    @staticmethod
    def outermost_infoboxes(calls):
        """The infoboxes no other infobox holds, as Python's page.infoboxes finds them."""
        found = []
        for call in calls:
            if call["infobox"]:
                found.append(call)
            else:
                for param in call["params"]:
                    found += ToolTest.outermost_infoboxes(param["templates"])
        return found

    def test_templates_json(self):
        src = self.write("town.wiki", self.CALLS)
        result = run(["--templates-json", src])
        self.assert_ok(result)
        self.assertTrue(result.stdout.endswith(b"]\n"))
        calls = json.loads(result.stdout)
        self.assertEqual([c["name"] for c in calls],
                         ["Short description", "Infobox settlement", "Wrapper", "cite web"])
        box = calls[1]
        self.assertEqual([(p["name"], p["text"]) for p in box["params"]],
                         [("name", "Alba"), ("population", "9,569"), ("leader", "Ada")])
        self.assertEqual(box["params"][1]["templates"][0]["kind"], "function")
        # Only the infoboxes: found inside other calls, but not split out of one another.
        boxes = run(["--templates-json", "--infoboxes-only", src])
        self.assert_ok(boxes)
        self.assertEqual(json.loads(boxes.stdout), self.outermost_infoboxes(calls))
        self.assertEqual([c["name"] for c in json.loads(boxes.stdout)],
                         ["Infobox settlement", "Taxobox"])
        self.assert_ok(run(["--templates-json", "--infoboxes-only", "-"], stdin=b"no calls"),
                       b"[]\n")
        # Batch and several files, as the other outputs.
        other = self.write("d/other.wiki", b"{{Infobox|a=1}} text")
        out = os.path.join(self.tmp, "out")
        for extra in ([], ["--infoboxes-only"]):
            with self.subTest(extra=extra):
                self.assert_ok(run(["--templates-json", *extra, "-q", "--out-dir", out, src, other]))
                for path, name in ((src, "town.json"), (other, "other.json")):
                    self.assertEqual(self.read(os.path.join(out, name)),
                                     run(["--templates-json", *extra, path]).stdout)
                several = run(["--templates-json", *extra, src, other])
                self.assert_ok(several)
                lines = [json.loads(line) for line in several.stdout.decode().splitlines()]
                self.assertEqual([(r["file"], r["templates"]) for r in lines],
                                 [(p, json.loads(run(["--templates-json", *extra, p]).stdout))
                                  for p in (src, other)])

    def test_templates_dir_expansion(self):
        tpl = os.path.join(self.tmp, "tpl")
        for name, body in (("Greet_someone.wiki", b"Hello, {{{1|nobody}}}!"),
                           ("lower case.wiki", b"low {{{k}}}"),
                           ("Outer.wiki", b"<{{greet someone|{{{1}}}}}>"),
                           ("Odd.wiki", b"\x00\xff\x7f{{{1}}}\xc3"),
                           ("Cut.wiki", b"kept<noinclude>dropped</noinclude>"),
                           ("Folder.wiki/x", b""), ("../Secret.wiki", b"secret"),
                           ("Sub/Page.wiki", b"sub"), (":Main page.wiki", b"main text"),
                           ("Help:lower_page.wiki", b"help text")):
            self.write(os.path.join("tpl", name), body)
        os.mkfifo(os.path.join(tpl, "Pipe.wiki"))
        # Links are never followed, to a file outside DIR or inside it.
        os.symlink(self.write("outside.txt", b"secret"), os.path.join(tpl, "Passwd.wiki"))
        os.symlink(os.path.join(tpl, "Cut.wiki"), os.path.join(tpl, "Linked.wiki"))
        cases = [
            # Space or '_', and the first letter's case, as a wiki compares names.
            (b"{{Greet someone|Ada}}", "Hello, Ada!"),
            (b"{{greet_someone}}", "Hello, nobody!"),
            (b"{{Lower case|k=v}}", "low v"),
            (b"{{Outer|Bo}}", "<Hello, Bo!>"),
            (b"{{Cut}}", "kept"),
            # A main-namespace page is :NAME.wiki; a template of its name is another page.
            (b"{{:main_page}} [{{Main page}}] {{#ifexist:Main page|yes|no}} "
             b"{{#ifexist:Template:Main page|yes|no}}", "main text [] yes no"),
            # In another namespace the title's first letter is the one of either case.
            (b"{{Help:Lower page}}", "help text"),
            # Odd bytes are read as they are; the page library makes them safe.
            (b"[{{odd|z}}]", "[\ufffd\ufffd\ufffdz\ufffd]"),
            # Nothing outside DIR, and nothing that is not a regular file, is read.
            (b"[{{../Secret}}][{{Sub/Page}}][{{Folder}}][{{Pipe}}][{{Nope}}]", "[][][][][]"),
            (b"[{{Passwd}}][{{Linked}}]", "[][]"),
        ]
        for wikitext, text in cases:
            with self.subTest(wikitext=wikitext):
                result = run(["--text", "--templates", tpl, "-"], stdin=wikitext)
                self.assert_ok(result)
                self.assertEqual(result.stdout.decode(errors="replace").strip(), text)
        page = run(["--page", "--templates", tpl, "--mark-missing-templates", "-"],
                   stdin=b"a {{Nope}} b {{../Secret}} {{Greet someone}}")
        self.assert_ok(page)
        self.assertIn(b'<a href="/wiki/Template:Nope" title="Template:Nope">Template:Nope</a>', page.stdout)
        self.assertIn(b"Hello, nobody!", page.stdout)
        self.assertNotIn(b"secret", page.stdout)
        # --red-links: a page exists when DIR holds it (the main namespace's as :NAME.wiki), a
        # special page when a plain wiki has it; a link to the page itself is no link.
        red = run(["--page", "--red-links", "--templates", tpl, "--title", "Here", "-"],
                  stdin=b"[[Main page]] [[Greet someone]] [[Template:Cut]] [[Special:Search]] "
                        b"[[Special:Nope]] [[here]]")
        self.assert_ok(red)
        for link in (b'<a href="/wiki/Main_page" title="Main page">',
                     b'<a href="/index.php?title=Greet_someone&amp;action=edit&amp;redlink=1" class="new" '
                     b'title="Greet someone (page does not exist)">',
                     b'<a href="/wiki/Template:Cut" title="Template:Cut">',
                     b'<a href="/wiki/Special:Search" title="Special:Search">',
                     b'<a href="/wiki/Special:Nope" class="new" title="Special:Nope (page does not exist)">',
                     b'<a class="mw-selflink selflink">here</a>'):
            self.assertIn(link, red.stdout)
        meta = json.loads(run(["--meta", "--templates", tpl, "-"], stdin=b"{{Cut}}{{Cut}}").stdout)
        self.assertEqual(meta["expansion"]["expanded"], 2)
        # Without --templates, templates are removed; a DIR that cannot be read stops the tool.
        self.assert_ok(run(["--text", "-"], stdin=b"{{Cut}}"), b"")
        missing = run(["--page", "--templates", os.path.join(self.tmp, "none"), "-"])
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"cannot read templates from", missing.stderr)
        # DIR itself is the user's to name, as a link too.
        os.symlink(tpl, os.path.join(self.tmp, "tpl-link"))
        linked = run(["--text", "--templates", os.path.join(self.tmp, "tpl-link"), "-"],
                     stdin=b"{{Cut}}")
        self.assert_ok(linked, b"kept\n")

    def test_templates_dir_modules(self):
        tpl = os.path.join(self.tmp, "tpl")
        for name, body in (
                ("Module:Sum.lua", b"local p = {}\nfunction p.f(frame)\n"
                                   b"  return frame.args[1] + frame:getParent().args[1]\nend\n"
                                   b"function p.sub(frame) return require('Module:Sum/Data').x end\n"
                                   b"function p.loop(frame) while true do end end\nreturn p\n"),
                ("Module:Sum%2FData.lua", b"return { x = 'from a subpage' }"),
                ("Add.wiki", b"{{#invoke:Sum|f|2}}"),
                ("../Module:Outside.lua", b"return { f = function() return 'outside' end }")):
            self.write(os.path.join("tpl", name), body)
        cases = [
            (b"{{Add|40}}", "42"),
            (b"{{#invoke:sum|sub}}", "from a subpage"),
            (b"{{#invoke:../Outside|f}}", 'Script error: No such module "../Outside".'),
            (b"{{#invoke:Nope|f}}", 'Script error: No such module "Nope".'),
        ]
        for wikitext, text in cases:
            with self.subTest(wikitext=wikitext):
                result = run(["--text", "--templates", tpl, "-"], stdin=wikitext)
                self.assert_ok(result)
                self.assertEqual(result.stdout.decode().strip(), text)
        meta = json.loads(run(["--meta", "--templates", tpl, "-"], stdin=b"{{#invoke:Nope|f}}").stdout)
        self.assertEqual(meta["expansion"]["errors"], ['Script error: No such module "Nope".'])

    def test_expand_prints_the_expanded_wikitext(self):
        tpl = os.path.join(self.tmp, "tpl")
        self.write(os.path.join("tpl", "Hi.wiki"), b"Hi {{{1|you}}} on {{PAGENAME}}<!-- c -->")
        src = b"{{Hi|Ann}} {{#expr:2^10}} <nowiki>{{x}}</nowiki> {{Nope}} {{ }}\n"
        result = run(["--expand", "--templates", tpl, "--title", "Help:A/B", "-"], stdin=src)
        self.assert_ok(result, b"Hi Ann on A/B 1024 <nowiki>{{x}}</nowiki> "
                               b"[[:Template:Nope]] {{ }}\n")
        # Without --templates every template is missing; the functions still run.
        self.assert_ok(run(["--expand", "-"], stdin=b"{{Hi}} {{#if:x|y}}"),
                       b"[[:Template:Hi]] y\n")
        out = os.path.join(self.tmp, "expanded")
        page = self.write("Some_page.wiki", b"{{PAGENAME}}")
        self.assert_ok(run(["--expand", "-q", "--out-dir", out, page]))
        with open(os.path.join(out, "Some_page.wiki"), "rb") as f:
            self.assertEqual(f.read(), b"Some page\n")
        self.assertEqual(run(["--expand", "--text", "-"]).returncode, 2)

    # --- the real articles

    def test_articles_out_dir_matches_single_conversions(self):
        files = sorted(glob.glob(os.path.join(ARTICLES, "*.wiki"))) if ARTICLES else []
        self.assertTrue(files, "no .wiki documents at WT_ARTICLES_DIR=%r" % ARTICLES)
        for mode, ext in (([], ".html"), (["--links"], ".json"), (["--headings"], ".json")):
            with self.subTest(mode=mode):
                out = os.path.join(self.tmp, ext + "".join(mode))
                result = run([*mode, "-j", "4", "--out-dir", out, *files])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"wtcore: %d files converted" % len(files), result.stderr)
                for path in files:
                    name = os.path.basename(path)[:-len(".wiki")] + ext
                    single = run([*mode, path])
                    self.assert_ok(single)
                    self.assertEqual(self.read(os.path.join(out, name)), single.stdout, path)
                    if not mode and CONVERT:
                        direct = subprocess.run([CONVERT, path], stdout=subprocess.PIPE, timeout=60)
                        self.assertEqual(direct.returncode, 0)
                        self.assertEqual(single.stdout, direct.stdout, path)


def main():
    if sys.argv[1:] == ["--list"]:
        names = unittest.TestLoader().getTestCaseNames(ToolTest)
        print(";".join(names))
        return 0
    return unittest.main(argv=[sys.argv[0], "-v", *["ToolTest." + n for n in sys.argv[1:]]])


if __name__ == "__main__":
    sys.exit(main())
