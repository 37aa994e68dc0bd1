#!/usr/bin/python3
"""The README's code is the repository's code: the host it shows is examples/hello.c, and that
program prints what the README says it prints.

Usage: docs_test.py README HELLO   (HELLO: the built examples/hello)
"""
import json
import os
import re
import subprocess
import sys
import unittest

README, HELLO = sys.argv[1:3] if len(sys.argv) >= 3 else ("", "")
ROOT = os.path.dirname(os.path.abspath(README))


def block_after(text, marker, language):
    """The first fenced block of `language` after the line holding `marker`."""
    at = text.index(marker)
    match = re.compile(r"^```%s\n(.*?)^```$" % language, re.M | re.S).search(text, at)
    return match.group(1)


class ReadmeHost(unittest.TestCase):
    def setUp(self):
        with open(README, encoding="utf-8") as f:
            self.readme = f.read()

    def test_shown_host_is_examples_hello(self):
        shown = block_after(self.readme, "A complete host is `examples/hello.c`", "c")
        with open(os.path.join(ROOT, "examples", "hello.c"), encoding="utf-8") as f:
            self.assertEqual(shown, f.read())

    def test_host_prints_what_its_comment_says(self):
        with open(os.path.join(ROOT, "examples", "hello.c"), encoding="utf-8") as f:
            source = f.read()
        comment = re.search(r"/\* (<h2.*?) \*/", source).group(1)
        out = subprocess.run([HELLO], capture_output=True, check=True, timeout=60).stdout.decode()
        html = comment.replace("\\n", "\n")
        self.assertTrue(out.startswith(html), out)
        headings, links, tail = out[len(html):].split("\n")
        self.assertEqual(json.loads(headings), [{"level": 2, "text": "Intro", "anchor": "Intro"}])
        self.assertEqual(json.loads(links), [{"target": "Main Page", "text": "the main page"}])
        self.assertEqual(tail, "")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
