#!/usr/bin/python3
"""The comparison harness's own logic, without the engine or the network: the HTML normalisation,
why the engine misses a parser test, the parser tests' private apt configuration, and what the
corpus report counts. List the cases: harness_test.py --list
"""

import os
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus_report  # noqa: E402
import engine as reference  # noqa: E402
import parser_tests  # noqa: E402
import visible  # noqa: E402

HEADING = '<h2><span class="mw-headline" id="A">A</span>%s</h2><p>x</p>'
EDIT_LINKS = ('<span class="mw-editsection"><span class="mw-editsection-bracket">[</span>'
              '<a href="/index.php?title=T&amp;action=edit&amp;section=1">edit</a>'
              '<span class="mw-editsection-bracket">]</span></span>')


class HarnessTest(unittest.TestCase):
    def for_each_parser(self, check):
        """check() under html5lib (when installed) and under the fallback parser."""
        parsers = [("html.parser", None)]
        if visible.html5lib is not None:
            parsers.append(("html5lib", visible.html5lib))
        for name, module in parsers:
            with self.subTest(parser=name), mock.patch.object(visible, "html5lib", module):
                check()

    def test_decorations_are_left_out_whole(self):
        # the closing tags of an edit-link span, a table of contents or a back link go with it
        bare = HEADING % ""

        def check():
            self.assertEqual(visible.structure(HEADING % EDIT_LINKS), visible.structure(bare))
            self.assertEqual(visible.structure(
                '<div id="toc" class="toc"><ul><li>A</li></ul></div>' + bare), visible.structure(bare))
            notes = '<ol class="references"><li id="n">%s text</li></ol>'
            self.assertEqual(visible.structure(notes % '<a href="#cite-ref-1">^</a>'),
                             visible.structure(notes % '<span class="mw-cite-backlink">'
                                                       '<a href="#cite_ref-1">↑</a></span>'))
            self.assertEqual(visible.visible_text(HEADING % EDIT_LINKS), "A x")
            # the engine's headline span is the heading's own id
            self.assertEqual(visible.structure(HEADING % EDIT_LINKS), visible.structure('<h2 id="A">A</h2><p>x</p>'))
            self.assertEqual(visible.structure('<h3><span class="mw-headline" id="B">a <i>b</i></span> c</h3>'),
                             visible.structure('<h3 id="B">a <i>b</i> c</h3>'))
            self.assertNotEqual(visible.structure(HEADING % ""), visible.structure('<h2 id="Z">A</h2><p>x</p>'))
        self.for_each_parser(check)

    def test_text_is_decoded_once(self):
        self.for_each_parser(lambda: self.assertEqual(
            visible.visible_text("<p>a &amp;lt; b &amp;amp; c&nbsp;d</p>"), "a &lt; b &amp; c d"))

    @unittest.skipIf(visible.html5lib is None, "python3-html5lib is not installed")
    def test_html5lib_compares_the_tree_a_browser_builds(self):
        same = [("<table><tr><td>x</td></tr></table>", "<table><tbody><tr><td>x</td></tr></tbody></table>"),
                ("<p>a<div>b</div>", "<p>a</p><div>b</div>"),
                ("<b>x<i>y</b>z</i>", "<b>x<i>y</i></b><i>z</i>"),
                ('<a title="t" href="h">x</a>', '<a href="h" title="t">x</a>'),
                # what HTML moves out of a table stands before it, also at the top level
                ("<table><ul><li>a</li></ul></table>", "<ul><li>a</li></ul><table></table>")]
        for written, parsed in same:
            with self.subTest(written=written):
                self.assertEqual(visible.structure(written), visible.structure(parsed))
        self.assertNotEqual(visible.structure("<b>x</b>y"), visible.structure("<b>xy</b>"))

    def test_engine_faults_name_the_runner_set_up(self):
        def test(wikitext, expected, options=""):
            return {"wikitext": wikitext, "expected": expected, "options": options}

        headline = '<h2><span class="mw-headline" id="%s">a+b</span></h2><p><a href="#%s">x</a></p>'
        cases = [
            (test("<tag>x</tag>", "<pre>'x'\narray (\n)\n</pre>"), "<p>&lt;tag&gt;x&lt;/tag&gt;</p>",
             "parser hooks"),
            (test("[[File:Foobar.jpg|thumb|c]]", '<figure><img src="x"></figure>'), "<p>c</p>",
             "uploaded files"),
            (test("[[local:Foo]]", '<p><a href="/wiki/Foo">local:Foo</a></p>'),
             '<p><a href="/index.php?title=Local:Foo" class="new">local:Foo</a></p>', "interwiki table"),
            (test("ISBN 1234567890", '<p><a class="internal mw-magiclink-isbn" href="/b">ISBN 1234567890</a></p>'),
             "<p>ISBN 1234567890</p>", "magic links"),
            (test("{{CURRENTYEAR}}", "<p>1970</p>"), "<p>2024</p>", "clock"),
            (test("{{1x|a}}", "<p>b</p>", "maxtemplatedepth=1"), "<p>a</p>", "settings"),
            (test("[[Foo]]", '<p><a href="/wiki/Foo" title="Foo">Foo</a></p>'),
             '<p><a href="/index.php?title=Foo&amp;redlink=1" class="new" title="Foo (page does not exist)">Foo</a></p>',
             "link attributes"),
            (test("== a+b ==", headline % ("a.2Bb", "a.2Bb")),
             '<h2><span id="a.2Bb"></span>' + (headline % ("a+b", "a+b"))[4:], "fragment ids"),
            (test("''x''", "<p><i>x</i></p>"), "<p><b>x</b></p>", parser_tests.REAL_DIFFERENCE),
        ]
        for case, html, reason in cases:
            with self.subTest(wikitext=case["wikitext"]):
                self.assertIn(reason, parser_tests.engine_fault(case, html))

    def test_the_parser_tests_apt_configuration_is_absolute(self):
        # apt reads a relative Dir:: path under /etc/apt, where the private lists are not
        commands = []

        def run(command, **kwargs):
            commands.append(command)
            return mock.Mock(returncode=1, stderr="no network", stdout="")

        with tempfile.TemporaryDirectory() as folder, \
                mock.patch.object(reference, "package_version", return_value="1:1.39"), \
                mock.patch.object(parser_tests.shutil, "which", return_value="/usr/bin/apt-get"), \
                mock.patch.object(parser_tests.subprocess, "run", side_effect=run):
            self.addCleanup(os.chdir, os.getcwd())
            os.chdir(folder)
            with self.assertRaises(reference.Unavailable):
                parser_tests.fetch("build/engine")
            self.assertFalse(os.listdir(os.path.join(folder, "build/engine")))  # nothing left half-made
        paths = [arg.split("=", 1)[1] for arg in commands[0] if arg.startswith("Dir::")]
        self.assertEqual(len(paths), 4)
        self.assertTrue(all(os.path.isabs(path) for path in paths), paths)

    def test_corpus_prefixed_links(self):
        text = ("[[Datei:A.jpg|mini|a [[Link]] in a caption]] [[wikt:word|w]] [[Category:X]] "
                "[[:Template:T]] [[sv:Foo]] [[Plain]] [[Cosmos: A Spacetime Odyssey]] [[broken:\nx]] "
                "[[s:Act#A]]")
        self.assertEqual(corpus_report.prefixed_links(text), [
            ("Datei", "[[Datei:A.jpg|mini|a [[Link]] in a caption]]"), ("wikt", "[[wikt:word|w]]"),
            ("sv", "[[sv:Foo]]"), ("Cosmos", "[[Cosmos: A Spacetime Odyssey]]"), ("s", "[[s:Act#A]]")])

    def test_corpus_link_kinds(self):
        cases = [
            ('<div class="thumb tright"><div class="thumbinner">x</div></div>', "file"),
            ('<a href="/index.php?title=Special:Upload&amp;wpDestFile=A.jpg" class="new">File:A.jpg</a>', "file"),
            ('<figure><figcaption>c</figcaption></figure>', "file"),
            ('<span typeof="mw:File"><a href="/wiki/File:A.svg" class="mw-file-description">'
             '<span class="mw-file-element mw-broken-media">A logo</span></a></span>', "file"),
            ('<p><a href="https://en.wiktionary.org/wiki/word" class="extiw">w</a></p>', "interwiki en.wiktionary.org"),
            ('<p><a href="/wiki/Sv:Foo">sv:Foo</a></p>', "internal"),
            ("<p>[[sv:Foo]]</p>", "text"),
            ("", "removed"),
        ]
        for html, kind in cases:
            with self.subTest(html=html):
                self.assertEqual(corpus_report.link_kind(html), kind)
        self.assertEqual(corpus_report.source_wiki_kind("sv", "internal"), "removed")
        self.assertEqual(corpus_report.source_wiki_kind("Datei", "internal"), "file")
        self.assertEqual(corpus_report.source_wiki_kind("s", "internal"), "interwiki en.wikisource.org")
        self.assertEqual(corpus_report.source_wiki_kind("Cosmos", "internal"), "internal")

    def test_corpus_pages_escaped_as_a_whole(self):
        cases = [
            ("a&lt;ref&gt;&quot;b&quot; &amp;amp;&lt;/ref&gt;", 'a<ref>"b" &amp;</ref>'),
            ("&lt;!-- c --&gt; d", "<!-- c --> d"),
            ("a &lt;ref&gt; <b>", "a &lt;ref&gt; <b>"),  # a '<' of its own: written so
            ("x &lt; y &amp; z", "x &lt; y &amp; z"),  # no escaped ref or comment
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(corpus_report.as_its_wiki_holds_it(text), expected)

    def test_corpus_words_by_format(self):
        html = ('<p><b>one <i>two</i></b> <i>three</i> four</p><div class="thumbcaption">a <i>cap</i>'
                '<div class="magnify"><a href="x"></a></div></div><figure><figcaption>b c</figcaption>'
                '</figure><div class="gallerytext"> </div>')

        def check():
            bold, italic, captions = corpus_report.words_by_format(visible.events(html))
            self.assertEqual(dict(bold), {"one": 1, "two": 1})
            self.assertEqual(dict(italic), {"two": 1, "three": 1, "cap": 1})
            self.assertEqual(captions, ["a cap", "b c"])
        self.for_each_parser(check)


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(unittest.TestLoader().getTestCaseNames(HarnessTest)))
        return 0
    return unittest.main(argv=[sys.argv[0], "-v", *["HarnessTest." + n for n in sys.argv[1:]]])


if __name__ == "__main__":
    sys.exit(main())
