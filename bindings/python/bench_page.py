#!/usr/bin/python3
"""Speed-up of page() from threads: the corpus rendered by 1 and by 8 threads.

Usage: VELTRANE_WIKITEXT_PAGE_LIB=... bench_page.py [DIR]
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "src"))
import veltrane_wikitext as wt  # noqa: E402

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus", "articles")
articles = [open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))
            if n.endswith(".wiki")]


def run(docs, threads):
    def work(start):
        for i in range(start, len(docs), threads):
            wt.page(docs[i]).html
    pool = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    start = time.perf_counter()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    return time.perf_counter() - start


# The articles as they are (22 KB on average: the interpreter's share of each call is large),
# and each one twenty times over (the library's share dominates).
for label, docs in (("articles", articles * 8), ("long pages", [a * 20 for a in articles])):
    total = sum(len(d) for d in docs)
    run(docs, 1)
    one, eight = run(docs, 1), run(docs, 8)
    print(f"page(), {label}: 1 thread {total / one / 1e6:.1f} MB/s, 8 threads "
          f"{total / eight / 1e6:.1f} MB/s, speed-up {one / eight:.2f}x ({os.cpu_count()} CPUs)")
