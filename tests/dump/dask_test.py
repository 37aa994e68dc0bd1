#!/usr/bin/python3
"""examples/dask_dumps.py on a LocalCluster of several workers: its JSON Lines files hold what
`wtcore --dump` writes for the same dumps. Environment: WTCORE_TOOL, VELTRANE_WIKITEXT_LIB (the
core library the workers load), WT_CORPUS_DIR (optional)."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOL = os.environ.get("WTCORE_TOOL", "wtcore")
CORPUS = os.environ.get("WT_CORPUS_DIR", "")


class DaskExampleTest(unittest.TestCase):
    def test_local_cluster_matches_the_tool(self):
        with tempfile.TemporaryDirectory(prefix="wtcore-dask-") as tmp:
            make = [sys.executable, os.path.join(HERE, "make_dump.py")]
            corpus = ["--articles", CORPUS] if CORPUS and os.path.isdir(CORPUS) else []
            dumps = []
            for name, flags in (("corpus", ["--bz2"]), ("copies", ["--copies", "2", "--gz"])):
                xml = os.path.join(tmp, name + ".xml")
                subprocess.run(make + [xml, *corpus, *flags], check=True,
                               stderr=subprocess.DEVNULL, timeout=300)
                dumps.append(xml + (".bz2" if "--bz2" in flags else ".gz"))
            dumps.append(os.path.join(HERE, "data", "features-0.10.xml"))
            out = os.path.join(tmp, "out")
            env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "bindings", "python", "src"))
            subprocess.run([sys.executable, os.path.join(ROOT, "examples", "dask_dumps.py"), out,
                            *dumps, "--workers", "3"], check=True, env=env, timeout=600)
            for path in dumps:
                with self.subTest(path=os.path.basename(path)):
                    name = os.path.basename(path).replace(".bz2", "").replace(".gz", "")
                    with open(os.path.join(out, name.replace(".xml", ".jsonl")), "rb") as f:
                        ours = [json.loads(line) for line in f]
                    tool = subprocess.run([TOOL, "--dump", path, "-q"], stdout=subprocess.PIPE,
                                          check=True, timeout=300)
                    theirs = [json.loads(line) for line in tool.stdout.splitlines()]
                    self.assertGreater(len(theirs), 0)
                    self.assertEqual(ours, theirs)
            self.assertFalse([n for n in os.listdir(out) if n.endswith(".part")])


if __name__ == "__main__":
    unittest.main()
