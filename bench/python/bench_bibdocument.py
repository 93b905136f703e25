"""Python-side throughput of BibDocument on a generated BibTeX file.

    python3 bench/python/bench_bibdocument.py [--size-mb 20]

Reports MB/s for: parse alone; parse plus walking every entry's fields from
Python; to_bibtex; read and write through files; and, for scale, a plain
Python read of the same file.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

from tessel_core import BibDocument, tidy_bibtex

HERE = pathlib.Path(__file__).resolve().parent


def best_of(repeat, function):
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mb", type=float, default=20.0)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "bench.bib"
        subprocess.run(
            [sys.executable, str(HERE.parent / "gen_bibtex.py"), str(path), "--size-mb", str(args.size_mb)],
            check=True,
        )
        size_mb = path.stat().st_size / 1e6
        text = path.read_text(encoding="utf-8")

        def walk():
            doc = BibDocument.parse(text)
            count = 0
            for entry in doc.entries.occurrences():
                for field in entry.fields.occurrences():
                    count += len(field.value)
            return count

        rows = []
        seconds, doc = best_of(args.repeat, lambda: BibDocument.parse(text))
        rows.append(("parse", seconds))
        seconds, _ = best_of(args.repeat, walk)
        rows.append(("parse + walk fields", seconds))
        seconds, _ = best_of(args.repeat, doc.to_bibtex)
        rows.append(("to_bibtex", seconds))
        seconds, _ = best_of(args.repeat, lambda: BibDocument.read(path))
        rows.append(("read (file)", seconds))
        out = pathlib.Path(folder) / "out.bib"
        seconds, _ = best_of(args.repeat, lambda: doc.write(out))
        rows.append(("write (file)", seconds))
        seconds, _ = best_of(args.repeat, lambda: path.read_text(encoding="utf-8"))
        rows.append(("plain Python read_text", seconds))

        # The tidier stops at the first unreadable entry, so it gets the file
        # without the generator's deliberately broken ones.
        data = text.encode()
        kept = b"".join(data[b["span"][0]:b["span"][1]] for b in doc.blocks if b["kind"] != "failed").decode()
        seconds, _ = best_of(args.repeat, lambda: tidy_bibtex(kept))
        rows.append(("tidy_bibtex (no failed blocks)", seconds))

        print(f"file: {size_mb:.1f} MB, {len(doc.entries.occurrence_keys())} entries")
        for name, seconds in rows:
            print(f"{name:32s} {seconds * 1000:9.1f} ms {size_mb / seconds:9.1f} MB/s")


if __name__ == "__main__":
    main()
