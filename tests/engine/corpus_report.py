#!/usr/bin/python3
"""Real articles through the reference engine and through the page library (`wtcore --page`): the
words each shows bold and italic, the captions of files and galleries ours keeps, and how each
renders the links whose prefix is an interwiki or another language's namespace. A report, not a
check: 0 when it ran, 2 when the run breaks, 77 when there is no corpus or no engine.

Both render without templates (the corpus holds none): a call shows as a link to the template in
both (`--mark-missing-templates`, and `--no-builtin-citations`, so that ours shows a citation as
the engine shows it then, not as its own rendering of one), so the words compared are the
articles' own. An article stored escaped as a whole (`&lt;ref&gt;`, no `<`), which the page
library reads unescaped, reaches both unescaped: as its wiki holds it.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine as reference  # noqa: E402
import visible  # noqa: E402

SKIP = 77
BOLD = {"b", "strong"}
ITALIC = {"i", "em"}
# Where a renderer puts a file's or a gallery's caption: the engine's classes (1.39 writes the
# older media markup) and ours (a figure's caption).
CAPTION_TAGS = {"figcaption"}
CAPTION_CLASSES = {"thumbcaption", "gallerytext"}
WORD = re.compile(r"\w+")
# The English wiki's namespaces and their aliases: a link with one of these prefixes is neither an
# interwiki link nor another language's namespace.
ENGLISH_NAMESPACES = {
    "media", "special", "talk", "user", "user talk", "wikipedia", "wikipedia talk", "project",
    "project talk", "file", "file talk", "image", "image talk", "mediawiki", "mediawiki talk",
    "template", "template talk", "help", "help talk", "category", "category talk", "portal",
    "portal talk", "draft", "draft talk", "module", "module talk", "timedtext", "timedtext talk",
    "wp", "wt", "cat", "t", "h", "p", "mos", "mod", "u", "ut"}
# Other languages' names of the file and category namespaces, as the corpus's articles from other
# wikis write them; on their own wiki a file shows as a file and a category link is no text.
FOREIGN_FILE = {"datei", "bild", "lêer", "fichier", "archivo", "bestand", "fil", "plik", "tiedosto"}
FOREIGN_CATEGORY = {"kategorie", "kategori", "catégorie", "categoría", "categorie", "kategoria",
                    "luokka"}
# The sister projects' short prefixes the articles' wiki has and the engine's installer table
# lacks (it has the long names: wiktionary, wikisource, …).
SISTER_PROJECTS = {"s": "en.wikisource.org", "b": "en.wikibooks.org", "q": "en.wikiquote.org",
                   "n": "en.wikinews.org", "v": "en.wikiversity.org", "voy": "en.wikivoyage.org",
                   "c": "commons.wikimedia.org", "commons": "commons.wikimedia.org",
                   "m": "meta.wikimedia.org", "meta": "meta.wikimedia.org",
                   "species": "species.wikimedia.org", "d": "www.wikidata.org"}
LANGUAGE_CODE = re.compile(r"^[a-z]{2,3}(-[a-z]+)*$")


ESCAPES = {"&lt;": "<", "&gt;": ">", "&quot;": '"', "&amp;": "&"}


def as_its_wiki_holds_it(text):
    """The page library's rule for pages escaped as a whole: no '<', and an escaped ref or
    comment."""
    if "<" in text or ("&lt;ref" not in text and "&lt;!--" not in text):
        return text
    return re.sub(r"&(?:lt|gt|quot|amp);", lambda m: ESCAPES[m.group(0)], text)


def words_by_format(events, outside_notes=False):
    """(bold words, italic words) as Counters and the captions (their text, outermost caption
    elements only), from visible.events. With outside_notes, the words of the note lists
    (`<ol class="references">`) are not counted: without the wiki's templates the engine shows a
    citation as a link to its template, ours as the built-in short citation (its work in italics)."""
    bold, italic = collections.Counter(), collections.Counter()
    captions = []
    stack = []  # (tag, is a caption)
    notes_depth = 0  # how many of the open elements are note lists
    for event in events:
        if event[0] == "<":
            if event[1] in visible.VOID:
                continue
            classes = set(dict(event[2]).get("class", "").split())
            caption = event[1] in CAPTION_TAGS or bool(classes & CAPTION_CLASSES)
            if caption and not any(is_caption for _, is_caption, _ in stack):
                captions.append([])
            stack.append((event[1], caption, "references" in classes))
        elif event[0] == ">":
            for index in range(len(stack) - 1, -1, -1):
                if stack[index][0] == event[1]:
                    del stack[index:]
                    break
        else:
            if outside_notes and any(is_notes for _, _, is_notes in stack):
                continue
            if any(is_caption for _, is_caption, _ in stack):
                captions[-1].append(event[1])
            words = WORD.findall(event[1])
            tags = {tag for tag, _, _ in stack}
            if tags & BOLD:
                bold.update(words)
            if tags & ITALIC:
                italic.update(words)
    texts = [" ".join("".join(parts).split()) for parts in captions]
    return bold, italic, [text for text in texts if WORD.search(text)]


def prefixed_links(text):
    """The wiki links ([[…]], nesting matched) whose text before the first colon is not an English
    namespace: (prefix, the whole link's wikitext)."""
    links = []
    index = 0
    while True:
        start = text.find("[[", index)
        if start < 0:
            return links
        depth, at = 0, start
        while at < len(text) - 1:
            if text.startswith("[[", at):
                depth, at = depth + 1, at + 2
            elif text.startswith("]]", at):
                depth, at = depth - 1, at + 2
                if depth == 0:
                    break
            elif text[at] == "\n" and depth == 1 and not text[start:at].count("|"):
                break  # a target ends at its line
            else:
                at += 1
        link = text[start:at]
        index = start + 2
        if depth != 0:
            continue
        target = link[2:].split("|", 1)[0].lstrip(" :")
        if ":" not in target:
            continue
        prefix = target.split(":", 1)[0].strip()
        if prefix and re.fullmatch(r"[^\s\d][^\s]*", prefix) and prefix.lower() not in ENGLISH_NAMESPACES:
            links.append((prefix, link))


def link_kind(html):
    """How a page that is one link renders it: file, interwiki HOST, internal, text or removed."""
    events = visible.events(html)
    anchors = [dict(e[2]) for e in events if e[0] == "<" and e[1] == "a"]
    tags = {e[1] for e in events if e[0] == "<"}
    classes = {c for e in events if e[0] == "<" for c in dict(e[2]).get("class", "").split()}
    typed = {e[1] for e in events if e[0] == "<" and dict(e[2]).get("typeof", "").startswith("mw:File")}
    if tags & {"figure", "img"} or typed or classes & {"thumb", "thumbinner", "gallery"} or any(
            "wpDestFile=" in a.get("href", "") for a in anchors):
        return "file"
    for anchor in anchors:
        href = anchor.get("href", "")
        if "extiw" in anchor.get("class", "").split() or re.match(r"(https?:)?//", href):
            return "interwiki " + (urllib.parse.urlsplit(href).hostname or "?")
    if anchors:
        return "internal"
    return "text" if visible.text_of(events) else "removed"


def source_wiki_kind(prefix, engine_kind):
    """What the article's own wiki shows where the engine (English, the installer's interwiki
    table) lacks the prefix: a language link is no text, a file a file, a category no text."""
    lowered = prefix.lower()
    if lowered in FOREIGN_FILE:
        return "file"
    if lowered in FOREIGN_CATEGORY:
        return "removed"
    if engine_kind == "internal" and lowered in SISTER_PROJECTS:
        return "interwiki " + SISTER_PROJECTS[lowered]
    if engine_kind == "internal" and LANGUAGE_CODE.match(prefix):
        return "removed"
    return engine_kind


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--corpus", default=os.path.join(root, "..", "shared", "corpus", "articles"))
    parser.add_argument("--wtcore", default=os.path.join(root, "build/release/tools/wtcore/wtcore"))
    parser.add_argument("--build-dir", default=os.path.join(root, "build/engine"))
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--show", type=int, default=10, help="articles listed with their figures")
    parser.add_argument("--dump", metavar="DIR",
                        help="write each article's HTML from both to DIR (NAME.engine.html, NAME.ours.html)")
    args = parser.parse_args()

    if not os.path.isdir(args.corpus):
        print("corpus report: skipped: no corpus at %s" % args.corpus)
        return SKIP
    try:
        engine = reference.Engine(args.build_dir)
    except reference.Unavailable as error:
        print("corpus report: skipped: %s" % error)
        return SKIP
    names = sorted(n for n in os.listdir(args.corpus) if n.endswith(".wiki"))
    articles = []
    for name in names:
        with open(os.path.join(args.corpus, name), encoding="utf-8", errors="replace") as f:
            title = name[:-len(".wiki")].replace("-", " ")
            articles.append({"id": name, "title": title[:1].upper() + title[1:], "text": as_its_wiki_holds_it(f.read()), "pages": []})

    links = collections.OrderedDict()  # link wikitext -> (prefix, occurrences)
    for article in articles:
        for prefix, link in prefixed_links(article["text"]):
            links[link] = (prefix, links.get(link, (prefix, 0))[1] + 1)
    link_cases = [{"id": "link-%d" % i, "title": "Link", "text": link, "pages": []}
                  for i, link in enumerate(links)]

    work = tempfile.mkdtemp(prefix="wt-corpus-report-")
    try:
        templates = os.path.join(work, "templates")
        os.mkdir(templates)

        def ours(case):
            page = os.path.join(work, case["id"] + ".page")
            with open(page, "w", encoding="utf-8") as f:
                f.write(case["text"])
            result = subprocess.run([args.wtcore, "--page", "--templates", templates,
                                     "--mark-missing-templates", "--no-builtin-citations", "--title", case["title"], page],
                                    capture_output=True, text=True, check=False, timeout=300)
            if result.returncode != 0:
                raise RuntimeError("wtcore failed on %s: %s" % (case["id"], result.stderr[-500:]))
            return case["id"], result.stdout

        cases = articles + link_cases
        batches = [cases[i::args.jobs] for i in range(args.jobs)]
        theirs, mine = {}, {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs * 2) as pool:
            rendered = [pool.submit(engine.render, batch, work, 1800) for batch in batches if batch]
            for key, html in pool.map(ours, cases):
                mine[key] = html
            for future in rendered:
                theirs.update(future.result())
    except Exception as error:
        print("corpus report: the run failed: %r" % (error,), file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(work, ignore_errors=True)

    missing = [c["id"] for c in cases if "html" not in theirs.get(c["id"], {})]
    if missing:
        print("corpus report: the engine gave no HTML for %d of %d pages: %s"
              % (len(missing), len(cases), ", ".join(missing[:10])))

    if args.dump:
        os.makedirs(args.dump, exist_ok=True)
        for article in articles:
            for side, html in (("engine", theirs.get(article["id"], {}).get("html")),
                               ("ours", mine.get(article["id"]))):
                if html is not None:
                    with open(os.path.join(args.dump, "%s.%s.html" % (article["id"], side)), "w",
                              encoding="utf-8") as f:
                        f.write(html)

    # Emphasis and captions, per article and in all.
    totals = collections.defaultdict(int)
    per_article = []
    for article in articles:
        answer = theirs.get(article["id"], {})
        if "html" not in answer:
            continue
        e_bold, e_italic, e_captions = words_by_format(visible.events(answer["html"]))
        ours_events = visible.events(mine[article["id"]])
        o_bold, o_italic, o_captions = words_by_format(ours_events)
        e_body_bold, e_body_italic, _ = words_by_format(visible.events(answer["html"]), True)
        o_body_bold, o_body_italic, _ = words_by_format(ours_events, True)
        ours_text = visible.text_of(ours_events)
        e_caption = collections.Counter(w for text in e_captions for w in WORD.findall(text))
        o_caption = collections.Counter(w for text in o_captions for w in WORD.findall(text))
        as_text = [text for text in e_captions if text in ours_text]
        figures = {
            "engine bold": sum(e_bold.values()), "ours bold": sum(o_bold.values()),
            "both bold": sum((e_bold & o_bold).values()),
            "engine italic": sum(e_italic.values()), "ours italic": sum(o_italic.values()),
            "both italic": sum((e_italic & o_italic).values()),
            "engine body bold": sum(e_body_bold.values()), "ours body bold": sum(o_body_bold.values()),
            "both body bold": sum((e_body_bold & o_body_bold).values()),
            "engine body italic": sum(e_body_italic.values()),
            "ours body italic": sum(o_body_italic.values()),
            "both body italic": sum((e_body_italic & o_body_italic).values()),
            "engine captions": len(e_captions), "engine caption": sum(e_caption.values()),
            "in our captions": sum((e_caption & o_caption).values()),
            "captions in our text": len(as_text),
            "their words": sum(len(WORD.findall(text)) for text in as_text),
        }
        for key, value in figures.items():
            totals[key] += value
        per_article.append((article["id"], figures))

    def share(n, total):
        return "%6.1f%%" % (100.0 * n / total) if total else "      -"

    print("corpus report: %d articles (%s), %d rendered by both" % (len(articles), args.corpus, len(per_article)))
    for kind in ("bold", "italic", "body bold", "body italic"):
        engine_n, ours_n, both = totals["engine " + kind], totals["ours " + kind], totals["both " + kind]
        off = 100.0 * (ours_n - engine_n) / engine_n if engine_n else 0.0
        label = kind.replace("body ", "") + (" outside the note lists" if kind.startswith("body") else "")
        print("  words shown %-29s engine %7d  ours %7d (%+.1f%%, target within 1%%)  the same words %7d (%s of the engine's)"
              % (label, engine_n, ours_n, off, both, share(both, engine_n).strip()))
    print("  captions the engine shows in figures and galleries: %d, %d words; the words in ours' "
          "captions %d (%s); captions whole in ours' text %d (%s), %d words (%s)"
          % (totals["engine captions"], totals["engine caption"], totals["in our captions"],
             share(totals["in our captions"], totals["engine caption"]).strip(),
             totals["captions in our text"],
             share(totals["captions in our text"], totals["engine captions"]).strip(),
             totals["their words"], share(totals["their words"], totals["engine caption"]).strip()))
    worst = sorted(per_article, key=lambda item: -abs(item[1]["ours bold"] - item[1]["engine bold"])
                   - abs(item[1]["ours italic"] - item[1]["engine italic"]))
    if args.show and worst:
        print("  articles furthest off (bold engine/ours, italic engine/ours, the same outside the note "
              "lists, caption words engine/in ours):")
        for name, f in worst[:args.show]:
            print("    %-40s %6d/%-6d %6d/%-6d %6d/%-6d %6d/%-6d %6d/%-6d" % (
                name[:40], f["engine bold"], f["ours bold"], f["engine italic"], f["ours italic"],
                f["engine body bold"], f["ours body bold"], f["engine body italic"],
                f["ours body italic"], f["engine caption"], f["in our captions"]))

    # Prefixed links: how each renders, grouped.
    groups = collections.Counter()
    mismatched = unhandled = total = 0
    examples = {}
    for index, (link, (prefix, count)) in enumerate(links.items()):
        case = "link-%d" % index
        if "html" not in theirs.get(case, {}):
            continue
        engine_kind, ours_kind = link_kind(theirs[case]["html"]), link_kind(mine[case])
        wanted = source_wiki_kind(prefix, engine_kind)
        key = (prefix.lower(), engine_kind, wanted, ours_kind)
        groups[key] += count
        examples.setdefault(key, link)
        total += count
        mismatched += count if ours_kind != engine_kind else 0
        unhandled += count if ours_kind != wanted else 0
    print("  links with an interwiki or another language's prefix: %d (%d distinct)" % (total, len(links)))
    print("    %-12s %6s  %-28s %-28s %-28s %s" % ("prefix", "links", "engine", "its own wiki", "ours", "example"))
    plain = 0  # a title with a colon in it: an internal link everywhere
    for (prefix, engine_kind, wanted, ours_kind), count in sorted(groups.items(), key=lambda kv: -kv[1]):
        if engine_kind == wanted == ours_kind == "internal":
            plain += count
            continue
        verdict = "" if ours_kind == wanted else "  <- differs"
        example = examples[(prefix, engine_kind, wanted, ours_kind)].replace("\n", " ")
        print("    %-12s %6d  %-28s %-28s %-28s %s%s" % (prefix, count, engine_kind, wanted, ours_kind,
                                                     example[:50], verdict))
    print("    and %d links internal in all three (titles with a colon, as `[[Cosmos: A Spacetime Odyssey]]`)" % plain)
    print("  links rendered otherwise than the engine: %d of %d; otherwise than their own wiki "
          "(the engine's, except language links, files and categories of other languages): %d of %d"
          % (mismatched, total, unhandled, total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
