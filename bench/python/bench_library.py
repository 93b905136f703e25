"""Python-side throughput of Library on the generated BibTeX file.

    python3 bench/python/bench_library.py [--size-mb 20] [--repeat 3] [--from FILE ...]

Reports, end to end from Python: Library.read of the generated file with
recovery="report" (MB/s) and of the same text after removing the generator's
broken entries and repeated keys with recovery="error" (MB/s); the growth of
the process's peak resident memory during the first read, against the file
size; and to_dicts, keys, values and get_many on the result (entries/s).
With --from, the input is the given hand-written files repeated to the size
(gen_bibtex.py --from), e.g. tests/data/humanities.bib tests/data/physics.bib.
"""

import argparse
import pathlib
import resource
import subprocess
import sys
import tempfile
import time

from tessel_core import BibDocument, Library

HERE = pathlib.Path(__file__).resolve().parent


def best_of(repeat, function):
    best = float("inf")
    result = None
    for _ in range(repeat):
        result = None  # the previous result is released before the next run
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def peak_rss_bytes():
    # ru_maxrss is in kilobytes on Linux.
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def clean_copy(data):
    """The bytes without what a strict load refuses, as the recovery
    pre-filter drops it: failed blocks, stray text and every entry whose key
    was seen before."""
    doc = BibDocument.parse(data.decode("utf-8"))
    seen = set()
    out = []
    for block in doc.blocks:
        kind = block["kind"]
        if kind in ("failed", "other"):
            continue
        if kind == "entry":
            if block["key"] in seen:
                continue
            seen.add(block["key"])
        start, end = block["span"]
        out.append(data[start:end])
    return b"".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mb", type=float, default=20.0)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--from", dest="sources", nargs="+", metavar="FILE")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "bench.bib"
        command = [sys.executable, str(HERE.parent / "gen_bibtex.py"), str(path), "--size-mb", str(args.size_mb)]
        if args.sources:
            command += ["--from", *args.sources]
        subprocess.run(command, check=True)
        size = path.stat().st_size
        size_mb = size / 1e6

        before = peak_rss_bytes()
        lib = Library.read(path, recovery="report")
        growth = peak_rss_bytes() - before
        entries = len(lib)
        del lib

        report_seconds, lib = best_of(args.repeat, lambda: Library.read(path, recovery="report"))

        clean = pathlib.Path(folder) / "clean.bib"
        clean.write_bytes(clean_copy(path.read_bytes()))
        clean_mb = clean.stat().st_size / 1e6
        strict_seconds, strict = best_of(args.repeat, lambda: Library.read(clean))
        del strict

        dicts_seconds, _ = best_of(args.repeat, lib.to_dicts)
        keys = lib.keys()
        fresh_values, _ = best_of(1, lib.values)
        many_first, _ = best_of(1, lambda: lib.get_many(keys))
        many_cached, _ = best_of(args.repeat, lambda: lib.get_many(keys))

    print(f"input             {size_mb:.1f} MB, {entries} entries after recovery")
    print(f"read, report      {size_mb / report_seconds:8.1f} MB/s  ({report_seconds * 1e3:.0f} ms; target >= 50 MB/s)")
    print(f"read, error       {clean_mb / strict_seconds:8.1f} MB/s  ({strict_seconds * 1e3:.0f} ms on the "
          f"{clean_mb:.1f} MB clean copy; target >= 60 MB/s)")
    print(f"peak RSS growth   {growth / size:8.2f} x file during the first read (target <= 4 x)")
    print(f"to_dicts          {entries / dicts_seconds:8.0f} entries/s  ({dicts_seconds * 1e3:.0f} ms; "
          "target >= 150,000 entries/s)")
    print(f"values            {entries / fresh_values:8.0f} entries/s  (first call, summaries built)")
    print(f"get_many, first   {entries / many_first:8.0f} entries/s  (cache built)")
    print(f"get_many, cached  {entries / many_cached:8.0f} entries/s")


if __name__ == "__main__":
    main()
