#!/usr/bin/env python3
"""Writes a deterministic, realistic BibLaTeX library for the rendering benchmarks.

    python3 bench/gen_library.py OUT [--entries 5000] [--seed 1]

Unlike gen_bibtex.py (which stresses the parser with broken and odd text),
every entry here loads: what it varies is what citation styles see. The mix
follows a working scholar's library: journal articles (about half), books
(some edited, some with editions and series), chapters in edited books,
conference papers, theses, reports and web pages. Entries have one author
or many (a long tail up to 30, so et-al rules matter), organisations as
authors now and then, particles ("van der", "de la"), initials-only given
names, non-ASCII names, titles with subtitles and braced words that are
wrapped over two or three lines as BibTeX writers do, page ranges in several
shapes, DOIs, URLs with visit dates, months and full dates. Some chapters
and papers take their book or proceedings through crossref; about one entry
in twelve shares its first author and year with another, so styles have
ambiguity to resolve. The same seed and count always give the same bytes.
"""

import argparse
import random
import textwrap

FAMILY = [
    "Smith", "Johnson", "Müller", "García", "Nguyen", "Kowalski", "Rossi", "Dubois", "Andersson", "Tanaka",
    "O'Brien", "Novák", "Øvergaard", "Łukasiewicz", "Schäfer", "Zhang", "Petrović", "Ivanova", "Hernández",
    "Brown", "Wilson", "Taylor", "Lee", "Martin", "Thompson", "Clarke", "Okafor", "Haddad", "Kaur", "Lindqvist",
    "Fitzgerald", "Moreau", "Yamamoto", "Kim", "Park", "Costa", "Silva", "Ferreira", "Jensen", "Nowak",
]
SYLLABLES = ["ber", "cal", "dan", "el", "fer", "gal", "hal", "ist", "jar", "kor", "lan", "mor", "nor", "ost",
             "pal", "quin", "ros", "sal", "tor", "ul", "val", "wes", "yar", "zan"]
ENDINGS = ["berg", "mann", "son", "sen", "ski", "vich", "ford", "ley", "ton", "wood", "stein", "ez", "ini", "ier"]
PARTICLES = ["van der", "de la", "von", "de", "van", "di"]
GIVEN = [
    "John", "Maria", "Wei", "Anna", "José", "Søren", "Chloé", "Hiroshi", "Fatima", "Ivan", "Emily", "Luca",
    "Zoë", "Björn", "Aoife", "Raj", "Olga", "Pierre", "Jean-Luc", "Mary Ann", "J.", "A. B.", "K. L.",
    "Robert", "Sarah", "David", "Ngozi", "Ana María", "Tomás", "Yuki",
]
ORGANISATIONS = ["World Health Organization", "European Commission", "National Research Council",
                 "The Royal Society", "OECD", "UNESCO Institute for Statistics"]
WORDS = (
    "analysis learning network model data system graph optimal robust efficient neural adaptive bayesian "
    "distributed quantum theory approach method algorithm structure dynamics inference sparse stochastic "
    "linear convex deep representation evaluation framework design control estimation signal processing "
    "language semantic formal verification protocol secure scalable parallel geometric statistical history "
    "archive practice policy health climate urban migration memory identity labour market reform"
).split()
BRACED = ["{DNA}", "{GPU}", "{LaTeX}", "{Bayes}", "{Fourier}", "{Europe}", "{COVID-19}", "{Markov}"]
JOURNALS = [
    "Journal of Computational Physics", "Theoretical Computer Science", "Journal of the {ACM}",
    "Nature", "Communications of the {ACM}", "Scientometrics", "Journal of Documentation",
    "The Lancet", "American Historical Review", "Journal of Economic Perspectives",
    "{IEEE} Transactions on Pattern Analysis and Machine Intelligence", "Physical Review Letters",
]
PUBLISHERS = ["Springer", "Elsevier", "{ACM} Press", "Cambridge University Press", "Oxford University Press",
              "MIT Press", "Routledge", "De Gruyter", "Éditions du Seuil", "Wiley"]
PLACES = ["New York", "Berlin", "Zürich", "Paris", "Oxford", "Cambridge, MA", "London", "Amsterdam"]
SERIES = ["Lecture Notes in Computer Science", "Studies in History", "Graduate Texts in Mathematics"]
INSTITUTIONS = ["University of Oxford", "ETH Zürich", "Universität Wien", "MIT", "Kyoto University"]
MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]


class Writer:
    def __init__(self, rng):
        self.rng = rng
        self.used_keys = set()

    def family(self):
        rng = self.rng
        if rng.random() < 0.6:
            name = rng.choice(FAMILY)
        else:
            name = (rng.choice(SYLLABLES) + rng.choice(SYLLABLES) + rng.choice(ENDINGS)).capitalize()
        if rng.random() < 0.05:
            name = rng.choice(PARTICLES) + " " + name
        return name

    def person(self):
        rng = self.rng
        family, given = self.family(), rng.choice(GIVEN)
        if rng.random() < 0.02:
            return f"{family}, Jr., {given}"
        return f"{family}, {given}" if rng.random() < 0.8 else f"{given} {family}"

    def authors(self, first=None):
        rng = self.rng
        if first is None and rng.random() < 0.03:
            return "{" + rng.choice(ORGANISATIONS) + "}"
        r = rng.random()
        n = 1 if r < 0.3 else 2 if r < 0.55 else 3 if r < 0.7 else rng.randint(4, 8) if r < 0.95 else \
            rng.randint(9, 30)
        people = [first or self.person()] + [self.person() for _ in range(n - 1)]
        return " and ".join(people)

    def words(self, low, high):
        rng = self.rng
        out = []
        for _ in range(rng.randint(low, high)):
            out.append(rng.choice(BRACED) if rng.random() < 0.06 else rng.choice(WORDS))
        text = " ".join(out)
        return text[0].upper() + text[1:]

    def title(self):
        title = self.words(3, 12)
        if self.rng.random() < 0.3:
            sub = self.words(2, 7)
            title += ": " + (sub if sub.startswith("{") else sub[0].lower() + sub[1:])
        if self.rng.random() < 0.1:
            title += "?"
        return title

    def wrapped(self, text, indent):
        """A value wrapped over lines as editors and exporters write long titles."""
        if len(text) < 50 or self.rng.random() < 0.4:
            return text
        lines = textwrap.wrap(text, width=self.rng.randint(40, 60), break_long_words=False,
                              break_on_hyphens=False)
        return ("\n" + " " * indent).join(lines)

    def pages(self):
        rng = self.rng
        first = rng.randint(1, 900)
        r = rng.random()
        if r < 0.7:
            return f"{first}--{first + rng.randint(1, 40)}"
        if r < 0.8:
            return str(first)
        if r < 0.9:
            return f"{first}--{first + rng.randint(1, 5)}, {first + rng.randint(10, 20)}"
        return f"e{rng.randint(1000, 99999)}"

    def key(self, authors, year):
        base = "".join(c for c in authors.split(",")[0].split(" ")[-1].lower() if c.isascii() and c.isalpha())
        key = f"{base or 'anon'}{year}{self.rng.choice(WORDS)}"
        n = 2
        while key in self.used_keys:
            key = f"{base or 'anon'}{year}{self.rng.choice(WORDS)}{n}"
            n += 1
        self.used_keys.add(key)
        return key


def entry_text(kind, key, fields):
    width = max(len(name) for name, _ in fields)
    lines = [f"  {name.ljust(width)} = {{{value}}}," for name, value in fields]
    return f"@{kind}{{{key},\n" + "\n".join(lines) + "\n}\n"


def generate(count, seed):
    rng = random.Random(seed)
    w = Writer(rng)
    out = ["% Generated library for the rendering benchmarks (bench/gen_library.py).\n\n"]
    # Containers that chapters and papers point at through crossref.
    containers = []
    for i in range(max(4, count // 60)):
        year = rng.randint(1970, 2024)
        if i % 2 == 0:
            key = f"proc{i}"
            fields = [("title", "Proceedings of the " + w.words(3, 7)), ("editor", w.authors()),
                      ("publisher", rng.choice(PUBLISHERS)), ("location", rng.choice(PLACES)),
                      ("date", str(year))]
            kind = "proceedings"
        else:
            key = f"coll{i}"
            fields = [("title", w.title()), ("editor", w.authors()), ("publisher", rng.choice(PUBLISHERS)),
                      ("location", rng.choice(PLACES)), ("date", str(year))]
            if rng.random() < 0.3:
                fields.append(("series", rng.choice(SERIES)))
            kind = "collection"
        containers.append((kind, key))
        out.append(entry_text(kind, key, fields))
    out.append("\n")

    previous = None
    for i in range(count):
        kind = rng.choices(["article", "book", "incollection", "inproceedings", "thesis", "report", "online"],
                           [48, 12, 12, 14, 5, 4, 5])[0]
        if previous and rng.random() < 0.08:
            first, year = previous
        else:
            first, year = w.person(), rng.randint(1950, 2024)
        authors = w.authors(first)
        previous = (first, year)
        key = w.key(authors, year)
        title = w.wrapped(w.title(), 4 + len("title") + 3)
        fields = [("author", authors), ("title", title)]
        date = str(year)
        if rng.random() < 0.3:
            date += f"-{rng.randint(1, 12):02d}"
            if rng.random() < 0.5:
                date += f"-{rng.randint(1, 28):02d}"
        if kind == "article":
            fields += [("journaltitle", rng.choice(JOURNALS)), ("volume", str(rng.randint(1, 300)))]
            if rng.random() < 0.7:
                fields.append(("number", str(rng.randint(1, 12))))
            fields.append(("pages", w.pages()))
            if rng.random() < 0.2:
                fields.append(("month", rng.choice(MONTHS)))
        elif kind == "book":
            if rng.random() < 0.15:
                fields[0] = ("editor", authors)
            fields += [("publisher", rng.choice(PUBLISHERS)), ("location", rng.choice(PLACES))]
            if rng.random() < 0.25:
                fields.append(("edition", str(rng.randint(2, 6))))
            if rng.random() < 0.15:
                fields += [("series", rng.choice(SERIES)), ("number", str(rng.randint(1, 400)))]
            if rng.random() < 0.1:
                fields.append(("translator", w.authors()))
        elif kind in ("incollection", "inproceedings"):
            wanted = "collection" if kind == "incollection" else "proceedings"
            matching = [k for c, k in containers if c == wanted]
            if rng.random() < 0.35:
                fields.append(("crossref", rng.choice(matching)))
            else:
                name = "Proceedings of the " + w.words(3, 7) if kind == "inproceedings" else w.title()
                fields += [("booktitle", w.wrapped(name, 16)), ("editor", w.authors()),
                           ("publisher", rng.choice(PUBLISHERS)), ("location", rng.choice(PLACES))]
            fields.append(("pages", w.pages()))
        elif kind == "thesis":
            fields += [("type", rng.choice(["phdthesis", "mathesis"])), ("institution", rng.choice(INSTITUTIONS))]
        elif kind == "report":
            fields += [("type", "techreport"), ("institution", rng.choice(INSTITUTIONS)),
                       ("number", f"TR-{rng.randint(1, 999)}")]
        else:
            fields += [("url", f"https://example.org/{key}"), ("urldate", f"2024-0{rng.randint(1, 9)}-1{rng.randint(0, 9)}")]
        fields.append(("date", date))
        if kind != "online" and rng.random() < 0.5:
            fields.append(("doi", f"10.{rng.randint(1000, 9999)}/{key}"))
        if rng.random() < 0.1:
            fields.append(("langid", rng.choice(["english", "ngerman", "french"])))
        if rng.random() < 0.05:
            fields.append(("note", w.words(3, 8)))
        out.append(entry_text(kind, key, fields))
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="where to write the .bib file")
    parser.add_argument("--entries", type=int, default=5000, help="entries besides the crossref containers")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    args = parser.parse_args()
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(generate(args.entries, args.seed))


if __name__ == "__main__":
    main()
