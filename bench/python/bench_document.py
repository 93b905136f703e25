"""Python-side throughput of Document over the driver benchmark's generated library.

    python3 bench/python/bench_document.py [--driver-bench build/bench/bench/driver/driver_bench]

The library is the one bench/driver/driver_bench.cpp generates: 10,000
articles, books, chapters, theses and web pages, every tenth sharing its
first author and year with its neighbour. The generator below replays that
program's random draws (std::mt19937 with libstdc++'s uniform_int_distribution,
and the right-to-left order in which g++ evaluates the operands of each
string concatenation), so both programs render the same entries and the
same 10,000 citations.

Figures, each the best of three runs:
  - Document.full_bibliography() in apa, ieee and chicago-author-date, with
    .text and .html read: entries/s;
  - Document.render of 10,000 citations of one to three cites, with .text and
    .html read for every citation and for the bibliography: cites/s;
  - with the C++ benchmark's figures on the same data (its binary is run when
    given or found), the share of the time spent outside the C++ render
    requests, driver and outputs: Python objects in and out (target <= 25%).
    The two programs run one after the other, so on a busy machine the share
    is only as good as the load is steady; sampling one process instead
    (perf record --call-graph dwarf, counting the samples under
    tessel::render::render_document, run_citation_driver and
    render_items_html) does not depend on it.
"""

import argparse
import pathlib
import re
import subprocess
import time

from tessel_core import Cite, Citation, CitationGroup, Document, Library, Style

HERE = pathlib.Path(__file__).resolve().parent
DRIVER_SOURCE = HERE.parent / "driver" / "driver_bench.cpp"
STYLES = ("apa", "ieee", "chicago-author-date")


class MT19937:
    """std::mt19937 seeded with one integer, and std::uniform_int_distribution over it."""

    def __init__(self, seed):
        self.state = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            prev = self.state[-1]
            self.state.append((1812433253 * (prev ^ (prev >> 30)) + i) & 0xFFFFFFFF)
        self.index = 624

    def _twist(self):
        mt = self.state
        for i in range(624):
            y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7FFFFFFF)
            value = mt[(i + 397) % 624] ^ (y >> 1)
            mt[i] = value ^ 0x9908B0DF if y & 1 else value
        self.index = 0

    def __call__(self):
        if self.index >= 624:
            self._twist()
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        return y ^ (y >> 18)

    def pick(self, n):
        """A draw in [0, n): libstdc++'s nearly divisionless method for a 32-bit generator."""
        product = self() * n
        if (product & 0xFFFFFFFF) < n:
            threshold = (0x100000000 - n) % n
            while (product & 0xFFFFFFFF) < threshold:
                product = self() * n
        return product >> 32


def word_lists():
    """The generator's word lists, read from the C++ benchmark so that both stay one."""
    source = DRIVER_SOURCE.read_text(encoding="utf-8")

    def strings(name):
        body = re.search(r"const char\* const " + name + r"\[\] = \{(.*?)\};", source, re.S).group(1)
        return re.findall(r'"((?:[^"\\]|\\.)*)"', body)

    return {name: strings(name) for name in ("families", "givens", "words", "journals", "publishers", "places")}


class Generator:
    def __init__(self, seed, lists):
        self.rng = MT19937(seed)
        self.lists = lists

    def any(self, name):
        values = self.lists[name]
        return values[self.rng.pick(len(values))]

    @staticmethod
    def right_to_left(*parts):
        """Runs the draws of one concatenation in g++'s order; returns them in source order."""
        return [part() for part in reversed(parts)][::-1]

    def person(self):
        family, given = self.right_to_left(lambda: self.any("families"), lambda: self.any("givens"))
        return f"{family}, {given}"

    def title(self):
        words = [self.any("words") for _ in range(3 + self.rng.pick(6))]
        words[0] = words[0][0].upper() + words[0][1:]
        return " ".join(words)

    def entry(self, i, state, shared):
        pick = self.rng.pick
        if not shared:
            state["author"] = self.person()
            state["year"] = 1990 + pick(34)
        authors = state["author"]
        more = pick(6) if pick(4) == 0 else pick(3)
        for _ in range(more):
            authors += " and " + self.person()
        key = f"k{i}"
        kind = pick(20)
        if kind < 12:
            title, journal, volume, number, first, last = self.right_to_left(
                self.title, lambda: self.any("journals"), lambda: 1 + pick(80), lambda: 1 + pick(12),
                lambda: 1 + pick(400), lambda: 401 + pick(400))
            out = (f"@article{{{key},\n  author = {{{authors}}},\n  title = {{{title}}},\n"
                   f"  journaltitle = {{{journal}}},\n  volume = {{{volume}}},\n  number = {{{number}}},\n"
                   f"  pages = {{{first}--{last}}},\n")
            if pick(2):
                out += f"  doi = {{10.{1000 + pick(9000)}/{key}}},\n"
        elif kind < 16:
            title, publisher, place = self.right_to_left(
                self.title, lambda: self.any("publishers"), lambda: self.any("places"))
            out = (f"@book{{{key},\n  author = {{{authors}}},\n  title = {{{title}}},\n"
                   f"  publisher = {{{publisher}}},\n  location = {{{place}}},\n")
            if pick(3) == 0:
                out += f"  edition = {{{2 + pick(4)}}},\n"
        elif kind < 18:
            title, book, editor1, editor2, publisher, place, first, last = self.right_to_left(
                self.title, self.title, self.person, self.person, lambda: self.any("publishers"),
                lambda: self.any("places"), lambda: 1 + pick(200), lambda: 201 + pick(100))
            out = (f"@incollection{{{key},\n  author = {{{authors}}},\n  title = {{{title}}},\n"
                   f"  booktitle = {{{book}}},\n  editor = {{{editor1} and {editor2}}},\n"
                   f"  publisher = {{{publisher}}},\n  location = {{{place}}},\n  pages = {{{first}--{last}}},\n")
        elif kind < 19:
            title, place = self.right_to_left(self.title, lambda: self.any("places"))
            out = (f"@thesis{{{key},\n  author = {{{state['author']}}},\n  title = {{{title}}},\n"
                   f"  type = {{PhD thesis}},\n  institution = {{University of {place}}},\n")
        else:
            title, day = self.right_to_left(self.title, lambda: 1 + pick(9))
            out = (f"@online{{{key},\n  author = {{{authors}}},\n  title = {{{title}}},\n"
                   f"  url = {{https://example.org/{key}}},\n  urldate = {{2023-05-0{day}}},\n")
        return out + f"  date = {{{state['year']}}},\n}}\n"


def generate_bibtex(count, lists):
    generator = Generator(20240501, lists)
    state = {"author": "", "year": 0}
    return "".join(generator.entry(i, state, i % 10 == 1) for i in range(count))


def generate_citations(count, entries):
    """The C++ benchmark's citations: one to three cites, a quarter of them with a page locator."""
    rng = MT19937(7)
    citations, cites = [], 0
    for i in range(count):
        items = []
        for _ in range(1 + rng() % 3):
            key = f"k{rng() % entries}"
            items.append(Cite(key, locator=str(1 + rng() % 300)) if rng() % 4 == 0 else key)
        cites += len(items)
        citations.append(Citation(f"c{i}", CitationGroup(items)))
    return citations, cites


def rendered_size(rendered):
    """Reads the text and HTML of a rendered document's citations and bibliography; their total length."""
    size = len(rendered.bibliography.text) + len(rendered.bibliography.html)
    for result in rendered.citations.values():
        size += len(result.text) + len(result.html)
    return size


def best_of_three(function):
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def driver_figures(path):
    """Seconds per style of the C++ benchmark: (full bibliography, 10,000 citations)."""
    output = subprocess.run([str(path)], check=True, capture_output=True, text=True).stdout
    full = dict(re.findall(r"full bibliography, (\S+)\s+\d+ entries/s .*?, ([\d.]+) s", output))
    cites = dict(re.findall(r"10,000 citations, (\S+)\s+\d+ cites/s .*? in ([\d.]+) s", output))
    return {name: (float(full[name]), float(cites[name])) for name in STYLES if name in full and name in cites}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--entries", type=int, default=10_000)
    parser.add_argument("--citations", type=int, default=10_000)
    parser.add_argument("--driver-bench", type=pathlib.Path,
                        default=HERE.parents[1] / "build" / "bench" / "bench" / "driver" / "driver_bench",
                        help="the C++ driver benchmark, for the share of time outside it")
    args = parser.parse_args()

    start = time.perf_counter()
    source = generate_bibtex(args.entries, word_lists())
    library = Library.parse_bibtex(source)
    citations, cites = generate_citations(args.citations, len(library.keys()))
    print(f"library: {len(library.keys())} entries ({len(source) / 1e6:.1f} MB of BibTeX), "
          f"{len(citations)} citations with {cites} cites; generated and loaded in "
          f"{time.perf_counter() - start:.1f} s")

    timings = {}
    for name in STYLES:
        document = Document(library, Style.load(name))

        def full():
            rendered = document.full_bibliography()
            return len(rendered.text) + len(rendered.html)

        def render():
            return rendered_size(document.render(citations))

        full_seconds = best_of_three(full)
        render_seconds = best_of_three(render)
        timings[name] = (full_seconds, render_seconds)
        print(f"full bibliography, {name:<20} {args.entries / full_seconds:8.0f} entries/s, {full_seconds:.3f} s")
        print(f"render, {name:<31} {cites / render_seconds:8.0f} cites/s, {render_seconds:.3f} s")

    if args.entries != 10_000 or args.citations != 10_000:
        return
    if not args.driver_bench.exists():
        print(f"share outside the C++ driver: not measured ({args.driver_bench} is not built; pass --driver-bench)")
        return
    for name, (cpp_full, cpp_render) in driver_figures(args.driver_bench).items():
        full_seconds, render_seconds = timings[name]
        print(f"outside the C++ driver, {name:<20} full bibliography {1 - cpp_full / full_seconds:6.1%}, "
              f"render {1 - cpp_render / render_seconds:6.1%} (target <= 25%)")


if __name__ == "__main__":
    main()
