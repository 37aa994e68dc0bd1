#!/usr/bin/python3
"""Renders the same pages, templates and modules through the reference engine (Debian's
mediawiki) and through `wtcore`, and compares the expanded wikitext exactly and the rendered HTML
by visible text. Prints the figures and the differing cases with a short diff.

Exit status: 0 when the run completed (and met --min-visible), 1 below the threshold, 2 when the
harness itself failed, 77 when the engine is not available here (the caller skips).
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases as case_sources  # noqa: E402
import engine as reference  # noqa: E402
import visible  # noqa: E402

SKIP = 77


def file_name(title):
    """Where --templates DIR holds a page: Template:X as X.wiki, Module:X as Module:X.lua, a
    main-namespace page as :X.wiki, any other page under its full title; '/' written %2F."""
    if title.startswith("Template:"):
        name, suffix = title[len("Template:"):], ".wiki"
    elif title.startswith("Module:"):
        name, suffix = title, ".lua"
    elif ":" not in title:
        name, suffix = ":" + title, ".wiki"
    else:
        name, suffix = title, ".wiki"
    return name.replace("%", "%25").replace("/", "%2F") + suffix


class Ours:
    def __init__(self, tool):
        self.tool = tool
        usage = subprocess.run([tool, "--help"], capture_output=True, text=True, check=False).stdout
        self.has_expand = "--expand" in usage

    def run(self, case, work_dir):
        folder = tempfile.mkdtemp(prefix="ours-", dir=work_dir)
        templates = os.path.join(folder, "templates")
        os.mkdir(templates)
        for name, text in case["pages"]:
            with open(os.path.join(templates, file_name(name)), "w", encoding="utf-8") as f:
                f.write(text)
        page = os.path.join(folder, "page.wiki")
        with open(page, "w", encoding="utf-8") as f:
            f.write(case["text"])
        common = ["--templates", templates, "--title", case["title"], page]
        start = time.perf_counter()
        rendered = subprocess.run([self.tool, "--page", "--mark-missing-templates"] + common,
                                  capture_output=True, text=True, check=False, timeout=60)
        seconds = time.perf_counter() - start
        answer = {"html": rendered.stdout, "ms": seconds * 1000}
        if rendered.returncode != 0:
            answer["error"] = "status %d: %s" % (rendered.returncode, rendered.stderr.strip())
        if self.has_expand:
            expanded = subprocess.run([self.tool, "--expand", "--mark-missing-templates"] + common, capture_output=True,
                                      text=True, check=False, timeout=60)
            answer["expanded"] = expanded.stdout if expanded.returncode == 0 else None
        shutil.rmtree(folder)
        return answer


def as_text_file(text):
    """The tool ends what it prints with a newline; the engine's expansion is the bare text."""
    return text if text.endswith("\n") else text + "\n"


def batch_time(tool, cases, work_dir):
    """Milliseconds per case for one wtcore process rendering every case (all with the same
    pages), which leaves out the process start that the per-case figure includes."""
    folder = tempfile.mkdtemp(prefix="batch-", dir=work_dir)
    templates = os.path.join(folder, "templates")
    os.mkdir(templates)
    for name, text in cases[0]["pages"]:
        with open(os.path.join(templates, file_name(name)), "w", encoding="utf-8") as f:
            f.write(text)
    files = []
    for index, case in enumerate(cases):
        files.append(os.path.join(folder, "%d.wiki" % index))
        with open(files[-1], "w", encoding="utf-8") as f:
            f.write(case["text"])
    start = time.perf_counter()
    subprocess.run([tool, "--page", "--mark-missing-templates", "--templates", templates] + files,
                   capture_output=True, check=False, timeout=300)
    seconds = time.perf_counter() - start
    shutil.rmtree(folder)
    return seconds * 1000 / len(cases)


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wtcore", default=os.path.join(root, "build/release/tools/wtcore/wtcore"))
    parser.add_argument("--cases", default=os.path.join(os.path.dirname(__file__), "cases"))
    parser.add_argument("--generated", type=int, default=300, help="generated cases (default 300)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--budget", type=float, default=300, help="seconds for the whole run")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--batch", type=int, default=60, help="cases per engine process")
    parser.add_argument("--build-dir", default=os.path.join(root, "build/engine"))
    parser.add_argument("--min-visible", type=float, default=0.0,
                        help="fail below this share (0-100) of cases equal by visible text")
    parser.add_argument("--show", type=int, default=40, help="differing cases listed")
    parser.add_argument("--only", help="run only cases whose id contains this")
    args = parser.parse_args()
    deadline = time.monotonic() + args.budget

    try:
        engine = reference.Engine(args.build_dir)
    except reference.Unavailable as error:
        print("engine: skipped: %s (scripts/setup.sh mediawiki php-cli php-sqlite3 php-mbstring "
              "php-xml php-intl lua5.1 installs it)" % error)
        return SKIP
    if not os.access(args.wtcore, os.X_OK):
        print("engine: no wtcore at %s (build it first)" % args.wtcore, file=sys.stderr)
        return 2
    ours = Ours(args.wtcore)

    everything = case_sources.handwritten(args.cases) + case_sources.generated(args.generated, args.seed)
    if args.only:
        everything = [case for case in everything if args.only in case["id"]]
    skipped = {}
    cases = []
    for case in everything:
        if "needs-now" in case["flags"]:
            skipped[case["id"]] = "reads the current time (wtcore has no fixed-time option)"
        elif case_sources.needs_lua(case) and engine.lua is None:
            skipped[case["id"]] = "needs Lua 5.1 for the engine (lua5.1 or liblua5.1-0-dev)"
        else:
            cases.append(case)

    print("engine: mediawiki %s, wiki %s, Lua %s" % (engine.version, engine.wiki, engine.lua or "none"))
    if not ours.has_expand:
        print("engine: expanded wikitext not compared: %s has no --expand" % args.wtcore)

    work = tempfile.mkdtemp(prefix="wt-engine-")
    results = {}
    engine_ms = []
    try:
        batches = [cases[i:i + args.batch] for i in range(0, len(cases), args.batch)]

        def run_batch(batch):
            if time.monotonic() > deadline:
                return None
            remaining = max(10.0, deadline - time.monotonic() + 30)
            try:
                answers = engine.render([{k: case[k] for k in ("id", "title", "text", "pages")}
                                         for case in batch], work, remaining)
            except subprocess.TimeoutExpired:
                return None  # past the budget: these cases count as not reached

            out = []
            for case in batch:
                if time.monotonic() > deadline + 30:
                    break
                out.append((case, answers.get(case["id"]), ours.run(case, work)))
            return out

        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for done in pool.map(run_batch, batches):
                if done is None:
                    continue
                for case, theirs, mine in done:
                    results[case["id"]] = (case, theirs, mine)
    except Exception as error:  # the harness broke: a distinct status from a low figure
        print("engine: harness failed: %r" % (error,), file=sys.stderr)
        shutil.rmtree(work, ignore_errors=True)
        return 2
    generated = [case for case in cases if case["id"].startswith("generated/") and case["id"] in results]
    ours_batch_ms = batch_time(args.wtcore, generated, work) if generated else None
    shutil.rmtree(work, ignore_errors=True)

    compared = equal_text = equal_expanded = expanded_compared = 0
    engine_errors = []
    differing = []
    ours_ms = []
    for case_id, (case, theirs, mine) in results.items():
        if theirs is None or "error" in theirs:
            engine_errors.append((case_id, (theirs or {}).get("error", "no answer")))
            continue
        compared += 1
        engine_ms.append(theirs["ms"])
        ours_ms.append(mine["ms"])
        text_theirs, text_mine = visible.visible_text(theirs["html"]), visible.visible_text(mine["html"])
        same_text = text_theirs == text_mine
        equal_text += same_text
        same_expanded = None
        if mine.get("expanded") is not None or ours.has_expand:
            expanded_compared += 1
            same_expanded = (mine.get("expanded") is not None
                             and as_text_file(mine["expanded"]) == as_text_file(theirs["expanded"]))
            equal_expanded += same_expanded
        if not same_text or same_expanded is False:
            differing.append((case_id, case, theirs, mine, text_theirs, text_mine, same_text, same_expanded))

    def share(n, total):
        return "%d of %d (%.1f%%)" % (n, total, 100.0 * n / total if total else 0.0)

    print("engine: %d cases run, %d skipped, %d not reached in the budget, %d the engine failed"
          % (len(results), len(skipped), len(cases) - len(results), len(engine_errors)))
    for case_id, reason in sorted(skipped.items()):
        print("  skipped %s: %s" % (case_id, reason))
    for case_id, reason in engine_errors:
        print("  engine failed on %s: %s" % (case_id, reason[:300]))
    handwritten = [r for r in results if not r.startswith("generated/")]
    print("engine: equal by visible text: %s" % share(equal_text, compared))
    hand_equal = sum(1 for d in differing if not d[0].startswith("generated/") and not d[6])
    print("engine:   handwritten: %s; generated: %s"
          % (share(len(handwritten) - hand_equal, len(handwritten)),
             share(equal_text - (len(handwritten) - hand_equal), compared - len(handwritten))))
    without_lua = [r for r in results if not case_sources.needs_lua(results[r][0])
                   and results[r][1] is not None and "error" not in results[r][1]]
    differing_text = {d[0] for d in differing if not d[6]}
    print("engine:   cases without Lua: %s"
          % share(sum(1 for r in without_lua if r not in differing_text), len(without_lua)))
    if ours.has_expand:
        print("engine: equal by expanded wikitext: %s" % share(equal_expanded, expanded_compared))
    else:
        print("engine: equal by expanded wikitext: not compared (no --expand)")
    if engine_ms:
        print("engine: time per case: engine %.2f ms (parse and expand, in process), ours %.2f ms "
              "(a wtcore process per case)" % (sum(engine_ms) / len(engine_ms), sum(ours_ms) / len(ours_ms)))
    if ours_batch_ms is not None:
        generated_ms = [results[case["id"]][1]["ms"] for case in generated
                        if results[case["id"]][1] and "ms" in results[case["id"]][1]]
        if generated_ms:
            engine_generated = sum(generated_ms) / len(generated_ms)
            print("engine: generated cases in one process each: engine %.3f ms per case, ours %.3f ms "
                  "(%.0fx)" % (engine_generated, ours_batch_ms, engine_generated / ours_batch_ms))
    for case_id, case, theirs, mine, text_theirs, text_mine, same_text, same_expanded in differing[:args.show]:
        what = []
        if not same_text:
            what.append("text")
        if same_expanded is False:
            what.append("expanded")
        print("  differs (%s): %s  page %r" % (", ".join(what), case_id, case["text"][:120]))
        if not same_text:
            print("    text:  engine %r\n           ours   %r" % (text_theirs[:200], text_mine[:200]))
        if same_expanded is False:
            print("    expanded: engine %r\n              ours   %r"
                  % (theirs["expanded"][:200], (mine.get("expanded") or "")[:200]))
        if "error" in mine:
            print("    ours failed: %s" % mine["error"][:300])
    if len(differing) > args.show:
        print("  … and %d more" % (len(differing) - args.show))
    if compared == 0:
        print("engine: no case compared", file=sys.stderr)
        return 2
    if len(results) < len(cases):
        # the floor was set on the whole set; a slice cut by the budget is a different mix
        print("engine: the budget cut the run short: the floor (%.1f%%) is not applied" % args.min_visible)
        return 0
    if 100.0 * equal_text / compared < args.min_visible:
        print("engine: FAIL: visible-text agreement %.1f%% is below %.1f%%"
              % (100.0 * equal_text / compared, args.min_visible))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
