#!/usr/bin/python3
"""Writes an XML export dump for tests and benchmarks, from a folder of .wiki articles or, without
one, from generated pages.

  make_dump.py OUT.xml [--articles DIR] [--copies N] [--schema 0.10|0.11]
               [--bz2] [--gz] [--multistream N]

Writes OUT.xml; --bz2 and --gz also write OUT.xml.bz2 and OUT.xml.gz; --multistream N writes
OUT-multistream.xml.bz2 (one bzip2 stream for the header, then one per N pages, then one for the
footer) and its index OUT-multistream-index.txt (offset:id:title per page). --copies repeats the
pages (with new titles and ids) to make a larger dump. Only the standard library is used.
"""
import argparse
import bz2
import gzip
import os
import random
import sys
from xml.sax.saxutils import escape, quoteattr

NAMESPACES = [(-2, "Media"), (-1, "Special"), (0, ""), (1, "Talk"), (2, "User"),
              (4, "Project"), (6, "File"), (10, "Template"), (14, "Category")]


def header(schema):
    ns = "".join(
        f'      <namespace key="{key}" case="first-letter"{" /" if not name else ""}>'
        + (f"{escape(name)}</namespace>" if name else "") + "\n"
        for key, name in NAMESPACES)
    return (f'<mediawiki xmlns="http://www.mediawiki.org/xml/export-{schema}/" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            f'xsi:schemaLocation="http://www.mediawiki.org/xml/export-{schema}/ '
            f'http://www.mediawiki.org/xml/export-{schema}.xsd" version="{schema}" xml:lang="en">\n'
            "  <siteinfo>\n    <sitename>Testwiki</sitename>\n    <dbname>testwiki</dbname>\n"
            "    <base>https://test.example/wiki/Main_Page</base>\n"
            "    <generator>make_dump.py</generator>\n    <case>first-letter</case>\n"
            f"    <namespaces>\n{ns}    </namespaces>\n  </siteinfo>\n")


def page_xml(title, page_id, text, schema, redirect=None):
    origin = f"      <origin>{page_id + 1000}</origin>\n" if schema == "0.11" else ""
    body = escape(text)
    red = f"    <redirect title={quoteattr(redirect)} />\n" if redirect else ""
    return ("  <page>\n"
            f"    <title>{escape(title)}</title>\n    <ns>0</ns>\n    <id>{page_id}</id>\n{red}"
            "    <revision>\n"
            f"      <id>{page_id + 1000}</id>\n"
            "      <timestamp>2024-01-01T00:00:00Z</timestamp>\n"
            "      <contributor>\n        <username>Tester</username>\n        <id>1</id>\n"
            f"      </contributor>\n{origin}"
            "      <model>wikitext</model>\n      <format>text/x-wiki</format>\n"
            f'      <text bytes="{len(text.encode())}" xml:space="preserve">{body}</text>\n'
            "      <sha1>0000000000000000000000000000000</sha1>\n"
            "    </revision>\n  </page>\n")


def generated_pages(count):
    rng = random.Random(14)
    words = ["alpha", "beta", "gamma", "delta", "river", "stone", "north", "castle", "music"]
    for n in range(count):
        lines = [f"'''Page {n}''' is about {rng.choice(words)}."]
        for s in range(rng.randint(1, 4)):
            lines.append(f"== Section {s} ==")
            for _ in range(rng.randint(2, 8)):
                w = rng.sample(words, 4)
                lines.append(f"{w[0]} [[{w[1].title()}]] ''{w[2]}'' & <b>{w[3]}</b> [http://x.example/{n} link]")
            lines.append("* item\n* [[List|item]]")
        yield f"Generated page {n}", "\n".join(lines) + "\n"


def article_pages(folder):
    for name in sorted(os.listdir(folder)):
        if name.endswith(".wiki"):
            with open(os.path.join(folder, name), "rb") as f:
                text = f.read().decode("utf-8", "replace").replace("\x00", "\ufffd")
            stem = name[:-5].replace("-", " ")
            yield stem[:1].upper() + stem[1:], text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--articles")
    parser.add_argument("--copies", type=int, default=1)
    parser.add_argument("--schema", default="0.11", choices=["0.10", "0.11"])
    parser.add_argument("--bz2", action="store_true")
    parser.add_argument("--gz", action="store_true")
    parser.add_argument("--multistream", type=int, default=0, metavar="N")
    args = parser.parse_args()

    if args.articles and os.path.isdir(args.articles):
        base = list(article_pages(args.articles))
    else:
        base = list(generated_pages(200))
    pages = []
    for copy in range(args.copies):
        for title, text in base:
            title = title if copy == 0 else f"{title} (copy {copy})"
            pages.append((title, len(pages) + 1, text))

    head = header(args.schema).encode()
    foot = b"</mediawiki>\n"
    chunks = [page_xml(t, i, x, args.schema).encode() for t, i, x in pages]
    with open(args.out, "wb") as f:
        f.write(head)
        for chunk in chunks:
            f.write(chunk)
        f.write(foot)
    stem = args.out[:-4] if args.out.endswith(".xml") else args.out
    if args.bz2:
        with open(args.out, "rb") as f, bz2.open(args.out + ".bz2", "wb") as g:
            g.write(f.read())
    if args.gz:
        with open(args.out, "rb") as f, gzip.open(args.out + ".gz", "wb") as g:
            g.write(f.read())
    if args.multistream:
        with open(stem + "-multistream.xml.bz2", "wb") as f, \
                open(stem + "-multistream-index.txt", "w", encoding="utf-8") as index:
            f.write(bz2.compress(head))
            for start in range(0, len(chunks), args.multistream):
                offset = f.tell()
                for title, page_id, _ in pages[start:start + args.multistream]:
                    index.write(f"{offset}:{page_id}:{title}\n")
                f.write(bz2.compress(b"".join(chunks[start:start + args.multistream])))
            f.write(bz2.compress(foot))
    print(f"make_dump: {len(pages)} pages from "
          f"{'articles' if args.articles and os.path.isdir(args.articles) else 'generated text'}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
