"""End-to-end rendering figures from Python over a realistic generated library.

    python3 bench/python/bench_render.py [--entries 5000] [--bib FILE]
    python3 bench/python/bench_render.py --memory-of FILE

The library comes from bench/gen_library.py (articles, books, chapters,
proceedings papers, theses, reports and web pages; one to thirty authors;
titles wrapped over lines; crossrefs), written to a temporary file unless
--bib names one. Figures, each the best of three runs, with the machine's
load (uptime) printed beside them since others share the cores:
  - Library.read + Document(...).full_bibliography() per style, .text and
    .html read: entries/s (target >= 20,000/s);
  - Document.render of citations of one to three cites (a quarter with a
    page locator) over the whole library, with every text and HTML read:
    cites/s (target >= 50,000/s); and of one citation per entry;
  - the full apa bibliography of 10,000 entries over that of 1,000: the
    ratio of their times (target <= 11x);
  - memory: the peak resident memory while the full bibliography of 10,000
    entries renders, above the memory held before it, over the memory the
    loaded library holds (target <= 3x). Measured in a child process that
    resets the kernel's peak (clear_refs) before rendering.
"""

import argparse
import os
import pathlib
import random
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE))

from bench_document import best_of_three, rendered_size  # noqa: E402
from gen_library import generate  # noqa: E402
from tessel_core import Cite, Citation, CitationGroup, Document, Library, Style  # noqa: E402

STYLES = ("apa", "chicago-author-date", "modern-language-association", "ieee")


def load():
    return os.getloadavg()


def load_text():
    one, five, _ = load()
    return f"load {one:.2f} (5 min {five:.2f})"


def write_library(directory, entries, seed=1):
    path = pathlib.Path(directory) / f"library-{entries}.bib"
    path.write_text(generate(entries, seed), encoding="utf-8")
    return path


def full_seconds(path, style):
    def run():
        library = Library.read(str(path))
        rendered = Document(library, style).full_bibliography()
        return len(rendered.text) + len(rendered.html)

    return best_of_three(run)


def citations_of(keys, count, seed=7):
    rng = random.Random(seed)
    citations, cites = [], 0
    for i in range(count):
        items = []
        for _ in range(rng.randint(1, 3)):
            key = rng.choice(keys)
            items.append(Cite(key, locator=str(rng.randint(1, 300))) if rng.random() < 0.25 else key)
        cites += len(items)
        citations.append(Citation(f"c{i}", CitationGroup(items)))
    return citations, cites


def rss_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field)


def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # resets VmHWM to the current resident size


def memory_child(path, warm=False):
    """Runs in a child: prints library KiB, load peak KiB and render peak KiB
    above the loaded state. Warm: a small render first, so that the
    process's once-only work (decoding the built-in locales) is not counted."""
    style = Style.load("apa")
    if warm:
        Document(Library.parse_yaml("w:\n  type: book\n  title: W\n"), style).full_bibliography().text
    before = rss_kib("VmRSS")
    reset_peak()
    library = Library.read(str(path), recovery="report")
    load_peak = rss_kib("VmHWM")
    loaded = rss_kib("VmRSS")
    document = Document(library, style)
    reset_peak()
    rendered = document.full_bibliography()
    size = len(rendered.text) + len(rendered.html)
    peak = rss_kib("VmHWM")
    print(loaded - before, load_peak - before, peak - loaded, size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--entries", type=int, default=5000)
    parser.add_argument("--citations", type=int, default=10_000)
    parser.add_argument("--bib", type=pathlib.Path, help="a library to read instead of a generated one")
    parser.add_argument("--memory-of", type=pathlib.Path,
                        help="only the memory of loading FILE and of its full apa bibliography, over its size")
    parser.add_argument("--memory-child", type=pathlib.Path, help=argparse.SUPPRESS)
    parser.add_argument("--warm", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory_child:
        memory_child(args.memory_child, args.warm)
        return
    if args.memory_of:
        file_kib = args.memory_of.stat().st_size / 1024
        for warm in (False, True):
            command = [sys.executable, __file__, "--memory-child", str(args.memory_of)] + (["--warm"] if warm else [])
            out = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
            _, load_kib, render_kib, _ = (int(x) for x in out)
            print(f"{args.memory_of.name} ({'after a first render' if warm else 'first render of the process'}): "
                  f"load peak {load_kib / file_kib:.2f}x file (target <= 4x), full apa bibliography "
                  f"{render_kib / file_kib:.2f}x file above the loaded library (target <= 3x)")
        return

    with tempfile.TemporaryDirectory() as directory:
        path = args.bib or write_library(directory, args.entries)
        library = Library.read(str(path))
        keys = library.keys()
        entries = len(keys)
        print(f"library: {entries} entries, {path.stat().st_size / 1e6:.1f} MB of BibLaTeX; {load_text()}")

        for name in STYLES:
            style = Style.load(name)
            seconds = full_seconds(path, style)
            print(f"read + full bibliography, {name:<28} {entries / seconds:8.0f} entries/s "
                  f"(target >= 20,000/s), {seconds:.3f} s; {load_text()}")

        citations, cites = citations_of(keys, args.citations)
        # Random citations, then every entry cited once, each as one document.
        each = [Citation(f"e{i}", CitationGroup([key])) for i, key in enumerate(keys)]
        runs = ((f"{args.citations} citations", citations, cites), ("one citation per entry", each, entries))
        for label, run, count in runs:
            for name in STYLES:
                document = Document(library, Style.load(name))
                seconds = best_of_three(lambda: rendered_size(document.render(run)))
                print(f"render {label}, {name:<28} {count / seconds:8.0f} cites/s "
                      f"(target >= 50,000/s), {seconds:.3f} s; {load_text()}")

        small = write_library(directory, 1_000, seed=2)
        large = write_library(directory, 10_000, seed=2)
        apa = Style.load("apa")
        t_small = full_seconds(small, apa)
        t_large = full_seconds(large, apa)
        print(f"scaling, apa read + full bibliography: 1,000 entries {t_small:.3f} s, 10,000 entries "
              f"{t_large:.3f} s: {t_large / t_small:.1f}x (target <= 11x); {load_text()}")

        out = subprocess.run([sys.executable, __file__, "--memory-child", str(large)], check=True,
                             capture_output=True, text=True).stdout.split()
        library_kib, _, render_kib, size = (int(x) for x in out)
        print(f"memory, apa full bibliography of 10,000 entries: library {library_kib / 1024:.1f} MiB, "
              f"render peak above it {render_kib / 1024:.1f} MiB: {render_kib / max(library_kib, 1):.2f}x "
              f"(target <= 3x; {size / 1e6:.1f} MB of text and HTML out)")


if __name__ == "__main__":
    main()
