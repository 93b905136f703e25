#!/usr/bin/env python3
"""Writes a deterministic, realistic BibTeX file for the benchmarks.

    python3 bench/gen_bibtex.py OUT [--size-mb 20] [--seed 1]
    python3 bench/gen_bibtex.py OUT --from tests/data/humanities.bib [...] [--size-mb 4]

The text mixes what real bibliographies hold: entries of the common types
with braced, quoted, bare and "#"-concatenated values, @string macros used
by name, one @preamble, "%" comment lines and @comment blocks, nested braces
and TeX accents, non-ASCII names and titles, long abstracts, CRLF line ends
in a few entries, and a few broken entries (an unclosed brace, a missing
separator, an invalid key, a bad bare value). The same seed and size always
give the same bytes.

With --from, the file is instead made of hand-written files (the real-looking
ones under tests/data) repeated until the size is reached, every cite key
and every crossref or xdata reference to one given the copy's number, so
that each copy's entries are new entries with the same shapes.
"""

import argparse
import random
import re

FAMILY = [
    "Smith", "Johnson", "Müller", "García", "Nguyen", "Kowalski", "Rossi", "Dubois", "Andersson", "Tanaka",
    "O'Brien", "van der Berg", "de la Cruz", "Novák", "Øvergaard", "Łukasiewicz", "Schäfer", "Zhang",
    "Petrović", "Ivanova", "Hernández", "Brown", "Wilson", "Taylor", "Lee", "Martin", "Thompson", "Clarke",
]
GIVEN = [
    "John", "Maria", "Wei", "Anna", "José", "Søren", "Chloé", "Hiroshi", "Fatima", "Ivan", "Emily", "Luca",
    "Zoë", "Björn", "Aoife", "Raj", "Olga", "Pierre", "J.", "A. B.", "K.", "Jean-Luc",
]
TEX_FAMILY = ["M{\\\"u}ller", "Schr{\\\"o}dinger", "G{\\'e}rard", "Erd{\\H{o}}s", "Ca{\\~n}ete", "{\\AA}ngstr{\\\"o}m"]
WORDS = (
    "analysis learning network model data system graph optimal robust efficient neural adaptive bayesian "
    "distributed quantum theory approach method algorithm structure dynamics inference sparse stochastic "
    "linear convex deep representation evaluation framework design control estimation signal processing "
    "language semantic formal verification protocol secure scalable parallel geometric statistical"
).split()
ACRONYMS = ["{DNA}", "{GPU}", "{LaTeX}", "{BibTeX}", "{Monte Carlo}", "{Bayes}", "{Fourier}", "{$O(n \\log n)$}"]
JOURNALS = ["jcp", "tcs", "jacm", "pami", "nature", "cacm"]
JOURNAL_NAMES = {
    "jcp": "Journal of Computational Physics",
    "tcs": "Theoretical Computer Science",
    "jacm": "Journal of the {ACM}",
    "pami": "{IEEE} Transactions on Pattern Analysis and Machine Intelligence",
    "nature": "Nature",
    "cacm": "Communications of the {ACM}",
}
MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]
PUBLISHERS = ["Springer", "Elsevier", "{ACM} Press", "Cambridge University Press", "O'Reilly", "Éditions du Seuil"]
TITLE_EXTRA = ["Über die Theorie", "Étude comparative", "Análisis numérico", "Ångström-scale", "Żółć test",
               "日本語の題名", "Теория графов", "Ελληνικά"]


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.keys = []

    def person(self):
        r = self.rng.random()
        if r < 0.1:
            return f"{self.rng.choice(TEX_FAMILY)}, {self.rng.choice(GIVEN)}"
        if r < 0.2:
            return f"{{{self.rng.choice(FAMILY)} and Sons}}"
        if r < 0.6:
            return f"{self.rng.choice(FAMILY)}, {self.rng.choice(GIVEN)}"
        return f"{self.rng.choice(GIVEN)} {self.rng.choice(FAMILY)}"

    def authors(self):
        n = 1 + min(int(self.rng.expovariate(0.5)), 12)
        return " and ".join(self.person() for _ in range(n))

    def sentence(self, low, high):
        words = []
        for _ in range(self.rng.randint(low, high)):
            r = self.rng.random()
            if r < 0.08:
                words.append(self.rng.choice(ACRONYMS))
            elif r < 0.1:
                words.append(self.rng.choice(TITLE_EXTRA))
            else:
                words.append(self.rng.choice(WORDS))
        text = " ".join(words)
        return text[0].upper() + text[1:]

    def title(self):
        title = self.sentence(4, 14)
        if self.rng.random() < 0.15:
            title += ": {" + self.sentence(2, 5) + "}"
        return title

    def abstract(self):
        sentences = [self.sentence(8, 25) + "." for _ in range(self.rng.randint(3, 12))]
        text = " ".join(sentences)
        if self.rng.random() < 0.3:
            text += " We report 95\\% accuracy on {\\em all} benchmarks."
        return text

    def key(self, family, year):
        base = "".join(c for c in family.lower() if c.isascii() and c.isalpha()) or "anon"
        key = f"{base}{year}{self.rng.choice(WORDS)}"
        if self.rng.random() < 0.02 and self.keys:
            key = self.rng.choice(self.keys)  # a duplicate key now and then
        self.keys.append(key)
        return key

    def value(self, text):
        """Braced most of the time, quoted sometimes (when the text allows it)."""
        if '"' not in text and self.rng.random() < 0.25:
            return f'"{text}"'
        return "{" + text + "}"

    def entry(self):
        rng = self.rng
        kind = rng.choices(
            ["article", "inproceedings", "book", "misc", "phdthesis", "techreport", "incollection"],
            [40, 25, 10, 10, 5, 5, 5])[0]
        year = rng.randint(1950, 2024)
        family = rng.choice(FAMILY)
        fields = [("author", self.value(self.authors())), ("title", self.value(self.title()))]
        if kind == "article":
            if rng.random() < 0.5:
                fields.append(("journal", rng.choice(JOURNALS)))
            else:
                fields.append(("journal", self.value(JOURNAL_NAMES[rng.choice(JOURNALS)])))
            fields.append(("volume", str(rng.randint(1, 300))))
            fields.append(("number", self.value(str(rng.randint(1, 12)))))
        elif kind in ("inproceedings", "incollection"):
            fields.append(("booktitle", self.value("Proceedings of the " + self.sentence(3, 8))))
        elif kind == "book":
            fields.append(("publisher", self.value(rng.choice(PUBLISHERS))))
            fields.append(("address", '"' + rng.choice(["New York", "Berlin", "Zürich", "Paris", "Kraków"]) + '"'))
        elif kind == "phdthesis":
            fields.append(("school", self.value("University of " + rng.choice(FAMILY))))
        fields.append(("year", str(year) if rng.random() < 0.7 else self.value(str(year))))
        if rng.random() < 0.6:
            fields.append(("month", rng.choice(MONTHS)))
        if rng.random() < 0.7:
            first = rng.randint(1, 900)
            fields.append(("pages", self.value(f"{first}--{first + rng.randint(1, 40)}")))
        if rng.random() < 0.5:
            fields.append(("doi", "{10." + str(rng.randint(1000, 9999)) + "/" + rng.choice(WORDS) + "." +
                           str(rng.randint(1, 99999)) + "}"))
        if rng.random() < 0.2:
            fields.append(("url", "{https://example.org/" + rng.choice(WORDS) + "/" + str(rng.randint(1, 9999)) +
                           "?q=a%20b}"))
        if rng.random() < 0.35:
            fields.append(("abstract", "{" + self.abstract() + "}"))
        if rng.random() < 0.1:
            fields.append(("note", '"See also " # ' + rng.choice(MONTHS) + ' # " issue"'))
        if rng.random() < 0.1:
            fields.append(("keywords", self.value(", ".join(rng.sample(WORDS, 4)))))
        if rng.random() < 0.05:
            fields.append(("Title", self.value(self.title())))  # a repeated name, other case

        key = self.key(family, year)
        indent = rng.choice(["  ", "    ", "\t"])
        sep = rng.choice([" = ", "=", "  =  "])
        newline = "\r\n" if rng.random() < 0.03 else "\n"
        lines = [f"{indent}{name}{sep}{value}," for name, value in fields]
        if rng.random() < 0.5:
            lines[-1] = lines[-1][:-1]
        opener, closer = ("(", ")") if rng.random() < 0.02 else ("{", "}")
        head = rng.choice([kind, kind.capitalize(), kind.upper()]) if rng.random() < 0.1 else kind
        return f"@{head}{opener}{key},{newline}" + newline.join(lines) + f"{newline}{closer}{newline}"

    def broken(self):
        rng = self.rng
        choice = rng.randrange(4)
        if choice == 0:  # unclosed brace; the next entry starts on a later line
            return "@article{broken" + str(rng.randint(1, 10**6)) + ",\n  title = {Never closed,\n  year = 2001,\n"
        if choice == 1:  # missing separator
            return "@misc{nosep" + str(rng.randint(1, 10**6)) + ",\n  title = {A} year = 2020\n}\n"
        if choice == 2:  # invalid key
            return "@book{bad key, title = {x}}\n"
        return "@misc{badbare, year = 2020a+}\n"


def generate(size, seed):
    rng = random.Random(seed)
    w = Writer(rng)
    out = ["% Generated bibliography for benchmarks.\n% Encoding: UTF-8\n\n"]
    out.append('@preamble{"\\newcommand{\\noopsort}[1]{} " # "\\newcommand{\\singleletter}[1]{#1}"}\n\n')
    for short in JOURNALS:
        out.append(f'@string{{{short} = "{JOURNAL_NAMES[short]}"}}\n')
    out.append("\n")
    total = sum(len(part.encode("utf-8")) for part in out)
    while total < size:
        r = rng.random()
        if r < 0.004:
            part = w.broken()
        elif r < 0.03:
            part = "% " + w.sentence(3, 12) + "\n"
        elif r < 0.035:
            part = "@comment{" + w.sentence(3, 10) + " {nested} \"quoted\"}\n"
        elif r < 0.038:
            part = "@STRING{ " + rng.choice(WORDS) + " = \"" + w.sentence(1, 3) + "\" }\n"
        else:
            part = w.entry()
        if rng.random() < 0.5:
            part += "\n"
        out.append(part)
        total += len(part.encode("utf-8"))
    return "".join(out)


ENTRY_KEY = re.compile(r"(@(?!string|preamble|comment)\w+\s*[{(]\s*)([^,\s{}()]+)", re.IGNORECASE)
REFERENCE = re.compile(r"((?:crossref|xdata)\s*=\s*[{\"])([^}\"]+)", re.IGNORECASE)


def repeat_files(paths, size):
    """The files' texts repeated until size bytes, keys renamed per copy."""
    texts = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            texts.append(f.read())
    out = []
    total = 0
    copy = 0
    while total < size:
        suffix = f"-{copy}"
        for text in texts:
            text = ENTRY_KEY.sub(lambda m: m.group(1) + m.group(2) + suffix, text)
            text = REFERENCE.sub(
                lambda m: m.group(1) + ",".join(k.strip() + suffix for k in m.group(2).split(",")), text)
            out.append(text if text.endswith("\n") else text + "\n")
            total += len(out[-1].encode("utf-8"))
        copy += 1
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="where to write the BibTeX file")
    parser.add_argument("--size-mb", type=float, default=20.0, help="approximate size in MiB (default 20)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--from", dest="sources", nargs="+", metavar="FILE",
                        help="repeat these BibTeX files instead of generating entries")
    args = parser.parse_args()
    size = int(args.size_mb * 1024 * 1024)
    text = repeat_files(args.sources, size) if args.sources else generate(size, args.seed)
    with open(args.out, "w", encoding="utf-8", newline="") as f:
        f.write(text)


if __name__ == "__main__":
    main()
