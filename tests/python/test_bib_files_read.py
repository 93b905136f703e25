"""What the BibTeX files of tests/data hold reaches a citation as text: rendered in two everyday styles, no entry
prints a command name glued to a word, a raw biblatex type key or a double space, and a recovering load reads
every entry a strict load reads."""

import pathlib
import re

import pytest

from tessel_core import Document, Library, Style

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
FILES = sorted(DATA.glob("*.bib")) + [DATA / "snapshot" / "library.bib"]
GLUED = re.compile(r"\\[a-z]+[A-Z]")  # \booktitleThe, \fooX
TYPE_KEY = re.compile(r"\b(phdthesis|mastersthesis|mathesis|candthesis|techreport|resreport|datacd|audiocd)\b", re.I)


@pytest.mark.parametrize("path", FILES, ids=[p.name for p in FILES])
@pytest.mark.parametrize("style", ["apa", "chicago-author-date"])
def test_no_raw_commands_type_keys_or_double_spaces(path, style):
    library = Library.read(path, recovery="report")
    for line in Document(library, Style.load(style)).full_bibliography().text.splitlines():
        assert not GLUED.search(line), line
        assert not TYPE_KEY.search(line), line
        assert "  " not in line, line


def test_the_fixture_reads_as_a_reader_expects():
    library = Library.read(DATA / "latex-commands.bib")
    assert library.keys() == Library.read(DATA / "latex-commands.bib", recovery="report").keys()
    lines = Document(library, Style.load("apa")).full_bibliography().text.splitlines()
    assert lines == [
        "Allen, S. (1983). Book Review: Joseph Blumenthal, Typographic Years. Printing History, 5(2), 51–53.",
        "Bilotta, G. (2004). The \\aleph (Aleph) project and the “pipe” idea. TUGboat, 25(1), 105–107.",
        "Doe, J. (2000). Why? Because / Otherwise. In P. Abrahams (Ed.), Handbook of Field Methods: A Practical "
        "Guide. Sage.",
        "Geer, I. (1985). Earl Sigurd: The Orkney Saga Reconsidered [Doctoral dissertation]. Uppsala Universitet.",
        "Goossens, M. (2000). The {x} Companion. Addison-Wesley.",
        "Grätzer, G. (1996). Math into LaTeX: an introduction to LaTeX2ε and AMS-LaTeX 1.2. Birkhäuser.",
        "Guide to the XeTeX and LuaTeX Engines. (2000). ACME.",
        "Roe, A. (1990). Failure Rates of Disk Arrays. Draft (Technical Report No. TR-512). MIT.",
    ]
