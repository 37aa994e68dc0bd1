#!/usr/bin/python3
"""Converts many wiki XML export dumps across a dask.distributed cluster.

  dask_dumps.py OUT_DIR DUMP... [--scheduler ADDRESS | --workers N]

Each dump (plain, .bz2 or .gz) becomes OUT_DIR/NAME.jsonl, NAME being the dump's file name without
.bz2 or .gz and .xml (see output_name): one JSON object per page of the main namespace, in dump order, with the same fields
and HTML as `wtcore --dump DUMP --jsonl OUT` writes. One task per dump: the dumps are spread over
the workers, each reads its dump as a stream (veltrane_wikitext.dump) and converts page by page.
Without --scheduler, a LocalCluster of N worker processes is started on this machine.
"""
import argparse
import json
import os
import sys


def output_name(path):
    name = os.path.basename(path)
    for suffix in (".bz2", ".gz", ".xml"):
        if name.endswith(suffix):
            name = name[:-len(suffix)]
    return name + ".jsonl"


def convert_dump(path, out_dir):
    """One dump to its JSON Lines file; returns (output path, pages). Runs on a worker."""
    import veltrane_wikitext as wt
    from veltrane_wikitext import dump

    out_path = os.path.join(out_dir, output_name(path))
    temporary = out_path + ".part"
    count = 0
    with open(temporary, "w", encoding="utf-8") as out:
        for page in dump.pages(path):
            if page.ns != 0:
                continue
            record = {"id": page.id, "ns": page.ns, "title": page.title,
                      "redirect": page.redirect, "revision": page.revision,
                      "timestamp": page.timestamp, "deleted": page.deleted,
                      "html": wt.to_html(page.text)}
            out.write(json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n")
            count += 1
    os.replace(temporary, out_path)  # a failed task leaves no half-written output
    return out_path, count


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("dumps", nargs="+")
    parser.add_argument("--scheduler", help="address of a running scheduler")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: one per CPU)")
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster

    os.makedirs(args.out_dir, exist_ok=True)
    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        dumps = [os.path.abspath(d) for d in args.dumps]
        futures = client.map(convert_dump, dumps, out_dir=os.path.abspath(args.out_dir),
                             pure=False)
        for out_path, count in client.gather(futures):
            print(f"{out_path}: {count} pages", file=sys.stderr)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
