#!/usr/bin/python3
"""The wiki's own parser tests as a conformance report: fetches tests/parser/*.txt from Debian's
source package of mediawiki, runs every test in scope through the page library (`wtcore --page`)
and through the reference engine, and prints pass counts per topic: equal by structure (tags,
sorted attributes and text after normalisation, visible.structure) and by visible text, over all
tests in scope and over those the engine itself passes through the same comparison. A report, not
a check unless floors are given: the exit status is 0, 1 below a floor (--min-structure,
--min-text), 2 when the run itself breaks, 77 when the tests cannot be had (or a floor was asked
for and the engine is not installed).

Where the engine falls short of its own expectation the report says why, where it can tell: the
engine's test runner sets up a wiki of its own (parser hooks, an interwiki table, uploaded files,
its clock and settings) that a plain wiki does not have. Those are listed apart from the tests
where the engine's output differs for no reason of the set-up.
"""

import argparse
import calendar
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import differential  # noqa: E402
import engine as reference  # noqa: E402
import visible  # noqa: E402

SKIP = 77
# The engine's fixed time, which ours is given too (seconds since 1970).
ENGINE_NOW = str(calendar.timegm(time.strptime(reference.FIXED_NOW, "%Y%m%d%H%M%S")))
def codename():
    """The Debian release the machine runs (the source package to match), bookworm by default."""
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("VERSION_CODENAME=") and line.strip().split("=", 1)[1]:
                    return line.strip().split("=", 1)[1].strip('"')
    except OSError:
        pass
    return "bookworm"


def archives():
    release = codename()
    return ["http://deb.debian.org/debian %s main" % release,
            "http://deb.debian.org/debian-security %s-security main" % release]
WANTED = ("tests/parser/parserTests.txt", "extensions/ParserFunctions/tests/parser/funcsParserTests.txt",
          "extensions/Cite/tests/parser/citeParserTests.txt")
# Options of the engine's test runner that ask for something else than rendering the text as a
# page: pre-save transforms, messages, sections, previews, flags, other languages.
OUT_OF_SCOPE_OPTIONS = ("pst", "onlypst", "msg", "section", "replace", "comment", "preload",
                        "showtitle", "cat", "ill", "showflags", "showindicators", "showtocdata",
                        "showmedia", "variant", "local", "subpage", "disabled", "lastsavedrevision",
                        "thumbsize", "nohtml", "djvu", "wgRawHtml", "math", "styletag", "cite_ext")
# What the options the tests use most ask for, for the report.
OPTION_MEANING = {"pst": ": the pre-save transform", "onlypst": ": the pre-save transform",
                  "msg": ": an interface message", "section": ": one section's wikitext",
                  "replace": ": a section replaced", "comment": ": an edit summary",
                  "preload": ": a preloaded text", "cat": ": the category list",
                  "ill": ": the interlanguage list", "showflags": ": the parser's flags",
                  "showindicators": ": the page indicators", "subpage": ": subpages enabled",
                  "disabled": ": the test is turned off", "wgRawHtml": ": raw HTML allowed",
                  "styletag": ": the TemplateStyles extension"}


def fetch(build_dir):
    """The test files of the installed package's version (or the archive's), cached under
    build_dir. Uses a private apt configuration: a deb-src list, its own lists and cache, so the
    machine's apt setup is neither read for sources nor changed."""
    build_dir = os.path.abspath(build_dir)  # apt reads a relative Dir:: path under /etc/apt
    version = reference.package_version("mediawiki")
    folder = os.path.join(build_dir, "parser-tests-%s" % (version or "latest").replace(":", "_"))
    if os.path.exists(os.path.join(folder, "parserTests.txt")):
        return folder
    if shutil.which("apt-get") is None:
        raise reference.Unavailable("no apt-get to fetch the source package")
    os.makedirs(build_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="apt-", dir=build_dir)
    try:
        for sub in ("lists/partial", "cache/archives/partial", "parts", "download"):
            os.makedirs(os.path.join(work, sub))
        with open(os.path.join(work, "sources.list"), "w") as f:
            for archive in archives():
                f.write("deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s\n" % archive)
        options = ["-o", "Dir::Etc::SourceList=" + os.path.join(work, "sources.list"),
                   "-o", "Dir::Etc::SourceParts=" + os.path.join(work, "parts"),
                   "-o", "Dir::State::Lists=" + os.path.join(work, "lists"),
                   "-o", "Dir::Cache=" + os.path.join(work, "cache"),
                   "-o", "APT::Sandbox::User=root"]
        update = subprocess.run(["apt-get", "-qq"] + options + ["update"], capture_output=True,
                                text=True, check=False)
        if update.returncode != 0:
            raise reference.Unavailable("apt-get update (private lists) failed: " + update.stderr[-500:])
        # the installed version's tests; the archive's current ones once a point release replaced it
        for name in (["mediawiki=" + version] if version else []) + ["mediawiki"]:
            source = subprocess.run(["apt-get", "-qq"] + options + ["source", "--download-only", name],
                                    cwd=os.path.join(work, "download"), capture_output=True, text=True,
                                    check=False)
            if source.returncode == 0:
                if name == "mediawiki" and version:
                    print("parser tests: %s is no longer in the archive; its current version's tests" % version)
                break
        if source.returncode != 0:
            raise reference.Unavailable("apt-get source failed: " + source.stderr[-500:])
        tarballs = [n for n in os.listdir(os.path.join(work, "download")) if ".orig.tar" in n and not n.endswith(".asc")]
        if not tarballs:
            raise reference.Unavailable("the source package has no original tarball")
        partial = os.path.join(work, "tests")
        os.makedirs(partial)
        with tarfile.open(os.path.join(work, "download", tarballs[0])) as archive:
            for member in archive:
                relative = member.name.split("/", 1)[-1]
                if member.isfile() and relative in WANTED:
                    with archive.extractfile(member) as src, \
                            open(os.path.join(partial, os.path.basename(relative)), "wb") as dst:
                        shutil.copyfileobj(src, dst)
        if not os.path.exists(os.path.join(partial, "parserTests.txt")):
            raise reference.Unavailable("no tests/parser/parserTests.txt in the tarball")
        os.replace(partial, folder)
        return folder
    finally:
        shutil.rmtree(work, ignore_errors=True)


def parse_tests(path):
    """(articles, tests) of a parser-test file: articles as [title, text]; tests as dicts of name,
    topic (the `###` heading above), options, config, wikitext, expected (the PHP parser's HTML or
    None)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    articles, tests = [], []
    topic = "(start)"
    current = None
    section = None
    after_hashes = False
    for line in lines:
        marker = re.match(r"^!!\s*([A-Za-z][\w/+.-]*)?\s*$", line)
        if marker:
            word = (marker.group(1) or "").lower()
            if word in ("test", "article"):
                current = {"kind": word, "sections": collections.OrderedDict(), "topic": topic}
                section = "name"
                current["sections"][section] = []
            elif word in ("end", "endarticle"):
                if current is not None:
                    sections = {k: "\n".join(v) for k, v in current["sections"].items()}
                    if current["kind"] == "article":
                        articles.append([sections.get("name", "").strip(), sections.get("text", "")])
                    else:
                        expected = None
                        for key in ("html/php", "html", "result", "html/php+tidy", "html/*"):
                            if key in sections:
                                expected = sections[key]
                                break
                        tests.append({"name": sections.get("name", "").strip(), "topic": current["topic"],
                                      "options": sections.get("options", ""),
                                      "config": sections.get("config", ""),
                                      "wikitext": sections.get("wikitext", sections.get("input", "")),
                                      "expected": expected})
                current, section = None, None
            elif current is not None:
                section = word
                current["sections"][section] = []
            continue
        if current is not None and section is not None:
            current["sections"][section].append(line)
            continue
        if line.strip() == "###":
            after_hashes = True
        elif after_hashes and line.startswith("### ") and line[4:].strip():
            topic = line[4:].strip()
            after_hashes = False
        elif not line.startswith("#"):
            after_hashes = False
    return articles, tests


def out_of_scope(test):
    if test["expected"] is None:
        return "no output of the PHP parser (Parsoid only)"
    if test["config"].strip():
        return "engine configuration (!! config)"
    options = test["options"]
    language = re.search(r"\blanguage\s*=\s*(\S+)", options)
    if language and language.group(1) != "en":
        return "content language other than English"
    for option in OUT_OF_SCOPE_OPTIONS:
        if re.search(r"(^|[\s,])%s\b(?!\")" % re.escape(option), options):
            return "option %s%s" % (option, OPTION_MEANING.get(option, ""))
    return None


# Why the engine misses a test's expectation, tried in order. The runner's set-up: the tags its
# parser hook registers, the files it uploads, its interwiki table (meatball:, local:, language
# prefixes), magic links and external images it turns on, its clock (1970) and revision (1337),
# the options that set a wiki variable or a limit. The last two compare the structures again
# with link attributes or heading ids left out: pages that exist for the runner (link colours),
# its nofollow exceptions, its legacy-only heading ids.
HOOK_TAGS = re.compile(r"<\s*/?\s*(tag|t\u00e5g|statictag|asidetag|spantag|divtag|pwraptest)\b", re.I)
FILE_LINKS = re.compile(r"\[\[\s*:?\s*(file|image|media)\s*:|<\s*gallery|#ifexist:\s*media:", re.I)
RUNNER_INTERWIKI = re.compile(r"\[\[\s*:?\s*(local|mi|es|zh|ko|mul|memoryalpha)\s*:", re.I)
CLOCK_WORDS = re.compile(r"\{\{\s*(CURRENT|LOCAL|REVISION)", re.I)
RUNNER_OPTIONS = re.compile(r"(^|\s)(wg\w+|max\w+)\s*=")


def _loose(html, drop):
    """The structure with the attributes drop(tag, name, value) names left out, and the empty
    spans that held only such attributes (a heading's fallback anchor) left out whole."""
    events = visible.events(html)
    out = []
    index = 0
    while index < len(events):
        event = events[index]
        if event[0] == "<":
            kept = tuple(a for a in event[2] if not drop(event[1], a[0], a[1]))
            if (event[1] == "span" and event[2] and not kept and index + 1 < len(events)
                    and events[index + 1] == (">", "span")):
                index += 2
                continue
            event = ("<", event[1], kept)
        out.append(event)
        index += 1
    return visible.structure_of(out)


def _link_attribute(tag, name, value):
    return tag == "a" and name in ("href", "class", "title", "rel")


def _fragment_id(tag, name, value):
    return name == "id" or (tag == "a" and name == "href" and value.startswith("#"))


ENGINE_FAULTS = (
    ("the runner's parser hooks (<tag>, <statictag>, ...)",
     lambda t, e: HOOK_TAGS.search(t["wikitext"]) or "array (" in t["expected"]),
    ("the runner's uploaded files",
     lambda t, e: FILE_LINKS.search(t["wikitext"])),
    ("the runner's interwiki table",
     lambda t, e: RUNNER_INTERWIKI.search(t["wikitext"]) or 'class="extiw"' in t["expected"] + e),
    ("the runner's magic links and external images (off in a plain wiki)",
     lambda t, e: "mw-magiclink" in t["expected"] or re.search(r'<img src="https?:', t["expected"])),
    ("the runner's clock and revision",
     lambda t, e: CLOCK_WORDS.search(t["wikitext"])),
    ("the runner's settings (wiki variables and limits in the options, the site name)",
     lambda t, e: RUNNER_OPTIONS.search(t["options"]) or "SITENAME" in t["wikitext"]),
    ("the runner's pages and link attributes (link colours, nofollow exceptions)",
     lambda t, e: _loose(t["expected"], _link_attribute) == _loose(e, _link_attribute)),
    ("the runner's fragment ids (legacy ids only, on headings and the links to them)",
     lambda t, e: _loose(t["expected"], _fragment_id) == _loose(e, _fragment_id)),
)
REAL_DIFFERENCE = "no reason of the set-up: the engine differs"


def engine_fault(test, html):
    """The reason the engine's HTML misses the test's expectation (ENGINE_FAULTS), or
    REAL_DIFFERENCE."""
    for reason, applies in ENGINE_FAULTS:
        if applies(test, html or ""):
            return reason
    return REAL_DIFFERENCE


def write_dump(folder, rows):
    """One file per test the engine passes by structure or text and ours does not, named by its
    file and index, for working through the differences one by one."""
    os.makedirs(folder, exist_ok=True)
    for row in rows:
        missed = [what for what, ours, theirs in (("structure", "ours_structure", "engine_structure"),
                                                   ("text", "ours_text", "engine_text"))
                  if row.get(theirs) and not row[ours]]
        if not missed:
            continue
        test, html = row["test"], row["html"] or ""
        with open(os.path.join(folder, test["id"].replace("/", "_") + ".txt"), "w", encoding="utf-8") as f:
            f.write("name: %s\ntopic: %s\nmissed: %s\noptions: %s\n" % (
                " ".join(row["name"].split()), row["topic"], ", ".join(missed), test["options"].strip()))
            for label, text in (("wikitext", test["wikitext"]), ("expected", test["expected"]), ("ours", html),
                                ("expected structure", visible.structure(test["expected"])),
                                ("ours structure", visible.structure(html)),
                                ("expected text", visible.visible_text(test["expected"])),
                                ("ours text", visible.visible_text(html))):
                f.write("==== %s\n%s\n" % (label, text if isinstance(text, str) else repr(text)))


def saved_title(title):
    """An article's title as the wiki saves it: "Mediawiki:loop1" is MediaWiki:Loop1 (the folder
    lookup finds a page by that spelling)."""
    ns, colon, rest = title.partition(":")
    if colon and ns.strip().lower() == "mediawiki":
        rest = rest.strip()
        return "MediaWiki:" + rest[:1].upper() + rest[1:]
    return title


def title_of(test):
    match = re.search(r"\btitle\s*=\s*\[\[([^\]]+)\]\]", test["options"])
    return match.group(1) if match else "Parser test"


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wtcore", default=os.path.join(root, "build/release/tools/wtcore/wtcore"))
    parser.add_argument("--build-dir", default=os.path.join(root, "build/engine"))
    parser.add_argument("--tests", help="a folder of parser-test files instead of fetching them")
    parser.add_argument("--files", default="parserTests.txt",
                        help="comma-separated test files to run (default parserTests.txt; also "
                             "funcsParserTests.txt, citeParserTests.txt)")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--no-engine", action="store_true", help="skip the engine's own run")
    parser.add_argument("--list", action="store_true", help="list each test's result")
    parser.add_argument("--dump", metavar="DIR",
                        help="write each test the engine passes and ours does not to DIR, one file "
                             "per test: its wikitext, the expected HTML, ours and both structures")
    parser.add_argument("--min-structure", type=float,
                        help="fail below this percent equal by structure, over the tests the engine passes")
    parser.add_argument("--min-text", type=float,
                        help="fail below this percent equal by visible text, over the tests the engine passes")
    parser.add_argument("--budget", type=float, default=0,
                        help="seconds for the whole run (0: no limit); a run cut short reports without the floors")
    args = parser.parse_args()
    floors = args.min_structure is not None or args.min_text is not None
    deadline = time.monotonic() + args.budget if args.budget > 0 else None
    not_run = []  # tests ours or the engine did not run in the budget

    def remaining(limit):
        return limit if deadline is None else max(1.0, min(limit, deadline - time.monotonic()))

    def out_of_time():
        return deadline is not None and time.monotonic() > deadline

    try:
        folder = args.tests or fetch(args.build_dir)
    except reference.Unavailable as error:
        print("parser tests: skipped: %s" % error)
        return SKIP
    engine = None
    if not args.no_engine:
        try:
            engine = reference.Engine(args.build_dir)
        except reference.Unavailable as error:
            print("parser tests: the engine's own run skipped: %s" % error)
    if floors and engine is None:
        print("parser tests: SKIPPED (the floors are counted over the tests the engine passes)")
        return SKIP

    work = tempfile.mkdtemp(prefix="wt-parser-tests-")
    rows = []
    scope_reasons = collections.Counter()
    try:
        for name in args.files.split(","):
            articles, tests = parse_tests(os.path.join(folder, name))
            templates = os.path.join(work, name + ".templates")
            os.mkdir(templates)
            for title, text in articles:
                with open(os.path.join(templates, differential.file_name(saved_title(title))), "w",
                          encoding="utf-8") as f:
                    f.write(text)
            in_scope = []
            for index, test in enumerate(tests):
                reason = out_of_scope(test)
                if reason:
                    scope_reasons[reason] += 1
                else:
                    test["id"] = "%s#%d" % (name, index)
                    in_scope.append(test)
            theirs = {}
            if engine is not None:
                cases = [{"id": t["id"], "title": title_of(t), "text": t["wikitext"], "pages": []}
                         for t in in_scope]
                batches = [cases[i:i + 300] for i in range(0, len(cases), 300)]

                def render(batch):
                    if out_of_time():
                        return {}  # its tests count as not run
                    try:
                        return engine.render(batch, work, remaining(600), saved=articles)
                    except subprocess.TimeoutExpired:
                        return {}

                with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, args.jobs)) as pool:
                    for answers in pool.map(render, batches):
                        theirs.update(answers)

            def ours(test):
                if out_of_time():
                    return False
                page = os.path.join(work, test["id"].replace("/", "_") + ".wiki")
                with open(page, "w", encoding="utf-8") as f:
                    f.write(test["wikitext"])
                result = subprocess.run([args.wtcore, "--page", "--red-links", "--mark-missing-templates", "--templates", templates,
                                         "--now", ENGINE_NOW, "--title",
                                         title_of(test), page], capture_output=True, text=True,
                                        check=False, timeout=60)
                os.remove(page)
                return result.stdout if result.returncode == 0 else None

            with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
                mine = list(pool.map(ours, in_scope))
            for test, html in zip(in_scope, mine):
                if html is False or (engine is not None and test["id"] not in theirs):
                    not_run.append(test["id"])  # the budget ran out
                    continue
                expected = test["expected"]
                row = {"file": name, "topic": test["topic"], "name": test["name"], "test": test, "html": html,
                       "ours_structure": html is not None and visible.structure(html) == visible.structure(expected),
                       "ours_text": html is not None and visible.visible_text(html) == visible.visible_text(expected)}
                answer = theirs.get(test["id"])
                if answer is not None and "html" in answer:
                    row["engine_structure"] = visible.structure(answer["html"]) == visible.structure(expected)
                    row["engine_text"] = visible.visible_text(answer["html"]) == visible.visible_text(expected)
                    if not row["engine_structure"]:
                        row["engine_fault"] = engine_fault(test, answer["html"])
                elif answer is not None:
                    row["engine_structure"] = row["engine_text"] = False
                    row["engine_fault"] = "the engine gave an error: " + answer.get("error", "")[:100]
                rows.append(row)
    except Exception as error:
        print("parser tests: the run failed: %r" % (error,), file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def figure(n, total):
        return "%4d/%-4d %5.1f%%" % (n, total, 100.0 * n / total if total else 0.0)

    by_topic = collections.OrderedDict()
    for row in rows:
        by_topic.setdefault((row["file"], row["topic"]), []).append(row)
    with_engine = any("engine_text" in row for row in rows)
    header = "%-46s %-16s %-16s" % ("topic", "ours structure", "ours text")
    if with_engine:
        header += " %-16s %-16s %-16s %-16s" % ("engine struct.", "engine text", "ours struct./eng", "ours text/eng")
    print(header)

    def line(label, group):
        total = len(group)
        out = "%-46s %s %s" % (label[:46], figure(sum(r["ours_structure"] for r in group), total),
                               figure(sum(r["ours_text"] for r in group), total))
        if with_engine:
            passed_structure = [r for r in group if r.get("engine_structure")]
            passed_text = [r for r in group if r.get("engine_text")]
            out += " %s %s %s %s" % (
                figure(len(passed_structure), total), figure(len(passed_text), total),
                figure(sum(r["ours_structure"] for r in passed_structure), len(passed_structure)),
                figure(sum(r["ours_text"] for r in passed_text), len(passed_text)))
        return out

    several = len(args.files.split(",")) > 1
    for name in args.files.split(","):
        if several:
            print("== " + name)
        for (file_name, topic), group in by_topic.items():
            if file_name == name:
                print(line(topic, group))
        if several:
            print(line("ALL of " + name, [r for r in rows if r["file"] == name]))
    print(line("ALL (in scope)", rows))
    print("out of scope: %d tests" % sum(scope_reasons.values()))
    for reason, count in scope_reasons.most_common():
        print("  %4d  %s" % (count, reason))
    faults = collections.OrderedDict((reason, []) for reason, _ in ENGINE_FAULTS)
    faults[REAL_DIFFERENCE] = []
    for row in rows:
        if "engine_fault" in row:
            faults.setdefault(row["engine_fault"], []).append(row)
    if with_engine:
        print("the engine short of its own expectation by structure: %d tests (left out of the "
              "figures over the tests the engine passes)" % sum(len(g) for g in faults.values()))
        for reason, group in faults.items():
            if not group and reason != REAL_DIFFERENCE:
                continue
            print("  %4d  %s" % (len(group), reason))
            for row in group:
                print("          %s%s%s" % (row["file"] + ": " if several else "",
                                            " ".join(row["name"].split()),
                                            "" if row["engine_text"] else " (and by text)"))
    if args.list:
        for row in rows:
            print("%s %s %s | %s" % ("S" if row["ours_structure"] else "-", "T" if row["ours_text"] else "-",
                                     row["topic"], row["name"]))
    if args.dump:
        write_dump(args.dump, rows)
    status = 0
    if not_run:
        print("parser tests: the budget (%gs) ran out: %d tests not run; the floors are not applied"
              % (args.budget, len(not_run)))
    elif floors:
        passed_structure = [r for r in rows if r.get("engine_structure")]
        passed_text = [r for r in rows if r.get("engine_text")]
        for label, floor, group, key in (("structure", args.min_structure, passed_structure, "ours_structure"),
                                         ("visible text", args.min_text, passed_text, "ours_text")):
            if floor is None:
                continue
            percent = 100.0 * sum(r[key] for r in group) / len(group) if group else 0.0
            verdict = "ok" if percent >= floor else "BELOW THE FLOOR"
            print("parser tests: equal by %s over the tests the engine passes: %.1f%% (floor %g%%): %s"
                  % (label, percent, floor, verdict))
            if percent < floor:
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
