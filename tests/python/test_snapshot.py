"""Every built-in style over one small realistic library, checked in as text.

`tests/data/snapshot/library.bib` holds the everyday shapes (articles, books, edited books and chapters,
proceedings, theses, reports, web pages, missing authors and dates, an organisation, namesakes, works of
one author in one year, long author lists, protected words and quotations), and the shapes real files showed
faults on (editor and translator without author, co-authors sharing a surname, an empty field, a work without a
title, one person spelt two ways, an undated book, apostrophes and straight quotes, a Greek letter and a slash in a
title, a collection, a periodical issue, a review, a manual in a series, a volume of a multi-volume work, a
capitalised particle, pages in biblatex's page commands, a video in a series). Each style's file holds one
citation per entry, one citation of several cites and the bibliography. Run with TESSEL_UPDATE_SNAPSHOT=1
to rewrite the files after a deliberate change, then read the diff line by line.
"""

import csv
import os
import pathlib

import pytest

from tessel_core import Cite, Citation, CitationGroup, Document, Library, Style

REPO = pathlib.Path(__file__).resolve().parents[2]
SNAPSHOT = REPO / "tests" / "data" / "snapshot"
CSL_DIR = pathlib.Path(os.environ.get("TESSEL_CSL_DIR", REPO.parent / "shared" / "csl"))


def built_in_styles():
    with open(CSL_DIR / "MANIFEST.tsv", encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    names = [row["names"].split(",")[0] for row in rows if row["file"].startswith("styles/")]
    return sorted(names + ["alphanumeric"])


STYLES = built_in_styles() if (CSL_DIR / "MANIFEST.tsv").exists() else []
GROUP = [Cite("smith2000b"), Cite("hopper1952", locator="1251"), Cite("smith2000a"), Cite("smith2010"),
         Cite("many2015")]


def snapshot(name, library):
    citations = [Citation(key, key) for key in library.keys()]
    citations.append(Citation("several", CitationGroup(GROUP)))
    rendered = Document(library, Style.load(name)).render(citations)
    lines = [f"# {name}", "", "## citations"]
    lines += [f"{c.id}: {rendered[c.id].text}" for c in citations[:-1]]
    lines += ["", "## several", rendered["several"].text, "", "## bibliography"]
    if rendered.bibliography is not None:
        lines += rendered.bibliography.text.split("\n")
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def library():
    return Library.read(SNAPSHOT / "library.bib")


def test_every_built_in_style_has_a_snapshot():
    assert len(STYLES) == 80
    files = {path.stem for path in SNAPSHOT.glob("*.txt")}
    assert files == set(STYLES)


@pytest.mark.parametrize("name", STYLES)
def test_snapshot(name, library):
    text = snapshot(name, library)
    path = SNAPSHOT / f"{name}.txt"
    if os.environ.get("TESSEL_UPDATE_SNAPSHOT"):
        path.write_text(text, encoding="utf-8")
    assert text == path.read_text(encoding="utf-8")
