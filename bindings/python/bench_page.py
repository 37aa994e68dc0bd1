#!/usr/bin/python3
"""Speed-up of the page library from Python on the corpus: one call per document from 1 and from 8
Python threads (target 3x), and one batch call on 1 and on 8 native threads (target 4x). Then
pages/s with a TemplateStore (every template the corpus calls, each through a Lua module) beside
pages/s without templates.

Usage: VELTRANE_WIKITEXT_PAGE_LIB=... bench_page.py [DIR]
"""
import ctypes
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "src"))
import veltrane_wikitext as wt  # noqa: E402

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus", "articles")
articles = [open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))
            if n.endswith(".wiki")]

PAGE_TARGET, BATCH_TARGET = 3.0, 4.0


def timed(work, repeats=3):
    """The best of a few runs: other work on the machine only ever adds time."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def from_threads(docs, threads):
    def work(start):
        for i in range(start, len(docs), threads):
            wt.page(docs[i]).html

    def run():
        pool = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
        for t in pool:
            t.start()
        for t in pool:
            t.join()
    return timed(run)


def batch(docs, threads):
    return timed(lambda: wt.pages(docs, threads=threads))


def core_batch(docs, threads):
    return timed(lambda: wt.to_html_many(docs, threads=threads))


def library_alone(docs, threads):
    """The batch call with nothing done in Python per document: the ceiling the others approach
    (a machine busy with other work shows here too)."""
    from veltrane_wikitext import _page

    lib, _ = _page.load()
    count = len(docs)
    texts = (ctypes.c_char_p * count)(*docs)
    lengths = (ctypes.c_size_t * count)(*[len(d) for d in docs])
    results = (ctypes.c_void_p * count)()

    def run():
        lib.wtpage_render_batch(_page._BATCH_RENDER, texts, lengths, count, None, threads,
                                results, None)
        for result in results:
            lib.wtpage_free(result)
    return timed(run)


def report(label, measure, docs, target=None):
    total = sum(len(d) for d in docs)
    measure(docs, 8)  # warm-up
    one, eight = measure(docs, 1), measure(docs, 8)
    verdict = "" if target is None else (
        f"  (target >= {target:.1f}x: {'met' if one / eight >= target else 'NOT met'})")
    print(f"{label}: 1 thread {total / one / 1e6:.1f} MB/s, 8 threads {total / eight / 1e6:.1f} "
          f"MB/s, speed-up {one / eight:.2f}x{verdict}")


def lock_share(docs):
    """Per page() call on one thread, in that thread's CPU time (what other work on the machine
    changes least): the whole call and the library's part. The rest holds the interpreter lock,
    and caps what threads can gain at whole / rest."""
    from veltrane_wikitext import _page

    lib, _ = _page.load()

    def cpu(work, repeats=5):
        best = float("inf")
        for _ in range(repeats):
            start = time.thread_time()
            work()
            best = min(best, time.thread_time() - start)
        return best / len(docs)

    def calls():
        for d in docs:
            wt.page(d).html

    def library():
        for d in docs:
            _page._quick.wtpage_free(lib.wtpage_render(d, len(d), None, None))
    calls()
    whole, alone = cpu(calls), cpu(library)
    held = max(whole - alone, 1e-9)
    print(f"page() per call: {whole * 1e6:.0f} us of CPU, {held * 1e6:.1f} us of it with the "
          f"interpreter lock held ({held / whole:.0%}), so at most {whole / held:.0f}x from threads")


print(f"{len(articles)} articles, {sum(map(len, articles)) / 1e6:.1f} MB, "
      f"{os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.1f}")
corpus = articles * 8
plain = [d for d in corpus if b"\0" not in d]
lock_share(articles)
report("page() from Python threads, corpus", from_threads, corpus, PAGE_TARGET)
report("pages() batch, corpus", batch, corpus, BATCH_TARGET)
report("to_html_many() batch, corpus", core_batch, plain)
report("wtpage_render_batch alone, corpus", library_alone, corpus)
# Each article twenty times over: the library's share of every call dominates.
report("page() from Python threads, long pages", from_threads, [a * 20 for a in articles])


def template_folder(docs, folder):
    """A folder store with every template the documents call: its first argument in a span, and
    an #invoke of a module that reads the template's arguments (most real templates end in one)."""
    names = set()
    for d in docs:
        names.update(wt.page(d).templates)
    with open(os.path.join(folder, "Module:Bench.lua"), "w") as f:
        f.write("local p = {}\n"
                "function p.main(frame)\n"
                "  local args = frame:getParent().args\n"
                "  local n = 0\n"
                "  for _ in pairs(args) do n = n + 1 end\n"
                "  return mw.text.trim(args[1] or '') .. (n > 1 and ' (' .. n .. ')' or '')\n"
                "end\n"
                "return p\n")
    written = 0
    for name in names:
        if not name or "/" in name or any(ord(c) < 32 for c in name) or len(name) > 200:
            continue
        with open(os.path.join(folder, name.replace(" ", "_") + ".wiki"), "w") as f:
            f.write("<span>{{#invoke:Bench|main}}</span>")
        written += 1
    return written


def store_report(docs):
    with tempfile.TemporaryDirectory() as folder:
        count = template_folder(docs, folder)
        with wt.TemplateStore(folder) as store:
            without_one = timed(lambda: [wt.page(d).html for d in docs])
            with_one = timed(lambda: [wt.page(d, templates=store).html for d in docs])
            without_eight = batch(docs, 8)
            with_eight = timed(lambda: wt.pages(docs, threads=8, templates=store))
    n = len(docs)
    print(f"TemplateStore ({count} templates, each through Lua): page() on 1 thread "
          f"{n / with_one:.0f} pages/s with the store, {n / without_one:.0f} without; pages() on 8 "
          f"threads {n / with_eight:.0f} pages/s with the store, {n / without_eight:.0f} without")


store_report(articles * 2)
