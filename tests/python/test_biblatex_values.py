"""BibLaTeX values as TeX writes them: unknown commands give their argument, logos and quote ligatures are
text, math loses the blanks at its ends; and a report-mode load keeps everything a strict load reads."""

import pytest
from hypothesis import given, settings, strategies as st

from tessel_core import Citation, Document, Library, Style, TesselError


def title_of(value, recovery):
    library = Library.parse_bibtex(f"@misc{{k, title = {{{value}}}}}", recovery=recovery)
    assert library.diagnostics == []
    return library["k"].title


def apa(text, recovery="error"):
    return Document(Library.parse_bibtex(text, recovery=recovery), Style.load("apa")).full_bibliography().text


# --- commands ------------------------------------------------------------------------------

COMMANDS = [
    ("unknown-with-argument", "\\booktitle{The Book} x", "The Book x"),
    ("unknown-inside", "A \\foo{X} y", "A X y"),
    ("unknown-space-before-argument", "A \\foo {X} y", "A X y"),
    ("unknown-without-argument", "A \\foo y \\bar", "A \\foo y \\bar"),
    ("unknown-empty-group", "\\foo{} x", "\\foo x"),
    ("slash", "input\\slash output", "input/output"),
    ("logos", "\\LaTeXe, \\AmSTeX, \\AMSTeX, \\METAFONT, \\BibTeX, \\XeTeX, \\LuaTeX, \\TeX{} and \\LaTeX",
     "LaTeX2\u03b5, AMS-TeX, AMS-TeX, METAFONT, BibTeX, XeTeX, LuaTeX, TeX and LaTeX"),
    ("more-logos", "\\MF, \\MP, \\ConTeXt, \\pdfTeX, \\pdfLaTeX, \\XeLaTeX, \\LuaLaTeX, \\eTeX, \\AMSLaTeX",
     "METAFONT, MetaPost, ConTeXt, pdfTeX, pdfLaTeX, XeLaTeX, LuaLaTeX, \u03b5-TeX, AMS-LaTeX"),
    ("dash-words", "Publishing\\emdash{}Origination, 1\\endash 2, a\\thinspace b",
     "Publishing\u2014Origination, 1\u20132, a\u2009b"),
    ("control-space", "The \\TeX\\ book and \\LaTeXe\\ x", "The TeX book and LaTeX2\u03b5 x"),
    ("adddot-hyphen", "Vol\\adddot{} 2, well\\hyphen known", "Vol. 2, well-known"),
    ("noopsort", "{\\noopsort{1973b}}1973", "1973"),
    ("noopsort-mid", "A \\noopsort{zz}B", "A B"),
    ("href", "See \\href{https://x.org/a%20b}{the site} now", "See the site now"),
    ("dashes", "pp. 1--5 --- or 7-8", "pp. 1\u20135 \u2014 or 7-8"),
]


@pytest.mark.parametrize("value,shown", [c[1:] for c in COMMANDS], ids=[c[0] for c in COMMANDS])
@pytest.mark.parametrize("recovery", ["error", "report"])
def test_commands_read_as_their_text(value, shown, recovery):
    assert title_of(value, recovery) == shown


def test_an_unknown_command_prints_its_argument():
    text = ("@book{a, author = {Roe, Ann}, title = {Using \\booktitle{The Book} with \\pkg{hyperref}}, "
            "publisher = {P}, year = 2001}")
    assert apa(text) == "Roe, A. (2001). Using The Book with hyperref. P."


# --- quote ligatures -----------------------------------------------------------------------

QUOTES = [
    ("double", "The ``pipe'' idea", "The \u201cpipe\u201d idea"),
    ("single", "The `pipe' idea", "The \u2018pipe' idea"),
    ("apostrophe", "O'Reilly's book", "O'Reilly's book"),
    ("in-group", "{``DNA''} now", "\u201cDNA\u201d now"),
    ("inverted", "?`Qu\\'e? !`Ya!", "\u00bfQu\u00e9? \u00a1Ya!"),
    ("accents", "\\`a \\'e", "\u00e0 \u00e9"),
]


@pytest.mark.parametrize("value,shown", [c[1:] for c in QUOTES], ids=[c[0] for c in QUOTES])
@pytest.mark.parametrize("recovery", ["error", "report"])
def test_quote_ligatures_are_quotation_marks(value, shown, recovery):
    assert title_of(value, recovery) == shown


def test_quote_ligatures_stay_in_math_and_verbatim_fields():
    library = Library.parse_bibtex("@misc{k, title = {$f''(x)$ and ``f''}, doi = {10.1000/``a''}}")
    (entry,) = library.to_dicts()
    assert entry["title"] == "$f''(x)$ and \u201cf\u201d"
    assert entry["serial-number"] == {"doi": "10.1000/``a''"}


# --- math ----------------------------------------------------------------------------------

MATH = [
    ("blanks-at-ends", "The $ \\aleph $ (Aleph) project", "The $\\aleph$ (Aleph) project",
     "The \\aleph (Aleph) project"),
    ("line-break-at-end", "Bound $O(n)\n   $ here", "Bound $O(n)$ here", "Bound O(n) here"),
    ("control-space-kept", "A $x\\ $b", "A $x\\ $b", "A x\\ b"),
    ("blank-math-goes", "A $ $ b", "A b", "A b"),
]


@pytest.mark.parametrize("value,stored,shown", [c[1:] for c in MATH], ids=[c[0] for c in MATH])
@pytest.mark.parametrize("recovery", ["error", "report"])
def test_math_loses_the_blanks_at_its_ends(value, stored, shown, recovery):
    library = Library.parse_bibtex(f"@misc{{k, title = {{{value}}}}}", recovery=recovery)
    assert library.to_dicts()[0]["title"] == stored.replace("\\", "\\\\")
    style = Style.from_xml(
        '<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"><info><title>T</title></info>'
        '<citation><layout><text variable="title"/></layout></citation></style>')
    assert Document(library, style).render([Citation("c", "k")])["c"].text == shown


# --- page commands -------------------------------------------------------------------------

# biblatex's page commands print words, in the entry's language where it is German; the number comes right
# before \\psq, and a blank after a command only ends its name.
PAGE_COMMANDS = [
    ("sequens", "98\\psq", "", "98\u00a0sq."),
    ("sequentes", "98\\psqq", "", "98\u00a0sqq."),
    ("german-langid", "98\\psq", "langid = {ngerman}", "98\u00a0f."),
    ("german-language", "98\\psqq", "language = {german}", "98\u00a0ff."),
    ("german-hyphenation", "98\\psqq", "hyphenation = {ngerman}", "98\u00a0ff."),
    ("language-before-hyphenation", "98\\psqq", "language = {french}, hyphenation = {ngerman}", "98\u00a0sqq."),
    ("blank-before", "98 \\psq", "", "98\u00a0sq."),
    ("control-space-after", "98\\psq\\ Nr. 2176", "", "98\u00a0sq. Nr. 2176"),
    ("list", "12\\psq, 30\\psqq", "", "12\u00a0sq., 30\u00a0sqq."),
    ("single-prefix", "\\pno~27a", "", "p.\u00a027a"),
    ("range-prefix", "\\ppno 27a", "", "pp.\u00a027a"),
    ("no-prefix", "\\nopp 25", "", "25"),
    ("other-command", "\\foo 12", "", "\\foo 12"),
]


@pytest.mark.parametrize("pages,fields,stored", [c[1:] for c in PAGE_COMMANDS], ids=[c[0] for c in PAGE_COMMANDS])
@pytest.mark.parametrize("recovery", ["error", "report"])
def test_page_commands_read_as_what_they_print(pages, fields, stored, recovery):
    extra = f", {fields}" if fields else ""
    library = Library.parse_bibtex(f"@article{{k, pages = {{{pages}}}{extra}}}", recovery=recovery)
    assert library.diagnostics == []
    assert library.to_dicts()[0]["page-range"] == stored


def test_a_page_command_keeps_the_pages_in_print():
    library = Library.parse_bibtex("@article{k, author = {Roe, Ann}, title = {T}, journal = {J}, volume = 3, "
                                   "year = 1990, pages = {98\\psq}}")
    text = Document(library, Style.load("ieee")).full_bibliography().text
    assert text == "[1] A. Roe, \u201cT,\u201d J, vol. 3, p. 98\u00a0sq., 1990."


# --- lettered volumes ----------------------------------------------------------------------

# Roman numerals read as numbers, but a lone C, D, L or M is a volume's letter (Knuth's A to E).
@pytest.mark.parametrize("volume,stored", [("C", "C"), ("D", "D"), ("M", "M"), ("A", "A"), ("IV", 4), ("X", 10)])
def test_a_lettered_volume_keeps_its_letter(volume, stored):
    library = Library.parse_bibtex(f"@book{{k, title = {{T}}, maintitle = {{W}}, volume = {{{volume}}}}}")
    assert library.to_dicts()[0]["volume"] == stored


# --- report mode keeps what strict mode reads ----------------------------------------------

STRICT_READS = [
    # BibTeX counts an escaped brace; the lossless pre-filter did not, and lost the entry.
    ("escaped-brace", "@book{a, title = {The \\{x} Companion}, year = 2000}\n@book{b, title = {B}, year = 2001}\n",
     []),
    ("escaped-brace-junk",
     "junk\n@book{a, title = {The \\{x} Companion}, year = 2000} more\n@book{b, title = {B}}\n",
     ["ignored raw BibTeX text at 0..5", "ignored raw BibTeX text at 42..62"]),
    ("long-year", "@book{k, year = {19998}, publisher = {P}}", []),
    ("signed-year", "@book{k, year = {+1990}, month = {+3}, day = {031}}", []),
]


@pytest.mark.parametrize("text,diagnostics", [c[1:] for c in STRICT_READS], ids=[c[0] for c in STRICT_READS])
def test_report_mode_loads_what_strict_mode_loads(text, diagnostics):
    strict = Library.parse_bibtex(text)
    report = Library.parse_bibtex(text, recovery="report")
    assert report.keys() == strict.keys()
    assert report.to_dicts() == strict.to_dicts()
    assert report.diagnostics == diagnostics


def test_report_mode_prints_what_strict_mode_prints():
    text = "@book{a, title = {The \\{x} Companion}, year = 2000}\n@book{k, title = {T}, year = {19998}, publisher = {P}}"
    assert apa(text, "report") == apa(text) == "T. (19998). P.\nThe {x Companion. (2000)."


def test_report_mode_still_drops_years_the_conversion_refuses():
    library = Library.parse_bibtex("@book{k, title = {T}, year = {2147483648}}", recovery="report")
    assert "date" not in library.to_dicts()[0]
    assert library.diagnostics == [
        'ignored BibTeX field "year" in entry "k" because value "2147483648" is not valid for normalization']


FRAGMENT = st.sampled_from(["A", " b", "\\{x}", "\\{", "\\}", "{C}", "$ x $", "\\booktitle{T}", "``q''", "50\\%", "%",
                            '"', "@", ",", "O'R", "\\'e", "--", "}", "{", "\n", "#"])
VALUE = st.lists(FRAGMENT, max_size=4).map("".join)
FIELD = st.one_of(
    st.tuples(st.sampled_from(["title", "note", "url"]), VALUE).map(lambda t: f"{t[0]} = {{{t[1]}}}"),
    st.tuples(st.sampled_from(["title", "note"]), VALUE).map(lambda t: f'{t[0]} = "{t[1]}"'),
    st.sampled_from(["2000", "19998", "+1990", "-44", "12345", "2147483648", " 1999 ", "1990a", ""]).map(
        lambda year: f"year = {{{year}}}"),
    st.sampled_from(["jan", "{Feb}", "{13}", "{+3}", "{ }", "{Sept}"]).map(lambda month: f"month = {month}"),
    st.sampled_from(["day = {0}", "day = {031}", "volume = {IV}", "volumes = {many}", "pages = {1--5}",
                     "date = {2001-03}", "crossref = {a}", "note = s # {x}"]),
)
ENTRY = st.builds(lambda kind, key, fields: f"@{kind}{{{key}, " + ", ".join(fields) + "}\n",
                  st.sampled_from(["book", "article", "inbook"]), st.sampled_from(["a", "b", "c"]),
                  st.lists(FIELD, max_size=4))
BIB = st.lists(st.one_of(ENTRY, st.sampled_from(["junk\n", "% c\n", "@string{s = {S}}\n", "x @misc{z}\n"])),
               min_size=1, max_size=4).map("".join)


@settings(max_examples=300, deadline=None)
@given(BIB)
def test_report_mode_never_loads_less_than_strict_mode(text):
    try:
        strict = Library.parse_bibtex(text)
    except TesselError:
        return
    if len(strict) == 0:  # report mode refuses a non-blank text without entries
        return
    report = Library.parse_bibtex(text, recovery="report")
    assert report.keys() == strict.keys()
    assert report.to_dicts() == strict.to_dicts()
