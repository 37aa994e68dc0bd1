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
docs = [open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))
        if n.endswith(".wiki")] * 8
total = sum(len(d) for d in docs)


def run(threads):
    def work(start):
        for i in range(start, len(docs), threads):
            wt.page(docs[i])
    pool = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    start = time.perf_counter()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    return time.perf_counter() - start


run(1)
one, eight = run(1), run(8)
print(f"page(): 1 thread {total / one / 1e6:.1f} MB/s, 8 threads {total / eight / 1e6:.1f} MB/s, "
      f"speed-up {one / eight:.2f}x ({os.cpu_count()} CPUs)")
