"""How text meets text: protected words inside cased titles, commas and periods after closing quotes, closing
brackets after closing brackets, and quotation marks inside quoted titles. Each case is a built-in style or a small
style over a small library, compared as exact text."""

import json

import pytest

from tessel_core import BibDocument, Cite, Citation, CitationGroup, Document, Library, Style, tidy_bibtex

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'


def style(layout, macros=""):
    """A small style whose citation has the given layout element."""
    return Style.from_xml(f"<style {NS}><info><title>Test</title></info>{macros}<citation>{layout}</citation></style>")


def cite_text(library, sty, item, locale=None):
    """The text of one citation of `item` (a key, or a Cite or CitationGroup)."""
    document = Document(library, sty, locale=locale)
    return document.render([Citation("c", item)])["c"].text


LIBRARY = Library.parse_yaml(
    """
a:
  type: article
  title: On Things
  author: ["Doe, John"]
  parent: {type: periodical, title: J}
b:
  type: article
  title: Other Things
  author: ["Roe, Ann"]
  parent: {type: periodical, title: J}
brackets:
  type: book
  title: x (y)
square:
  type: book
  title: a [b]
apostrophe:
  type: book
  title: The Smiths’
literal:
  type: book
  title: Say “Hi”
who:
  type: report
  title: World Report on Ageing and Health
  author: ["World Health Organization (WHO)"]
  date: 2020
"""
)


# --- Protected words in cased titles ---------------------------------------------------------------------------

BIBTEX_TITLES = [
    # (case, built-in style or "sentence" for a small sentence-case style, title, text)
    ("title case, protected first word", "chicago-author-date", "{UNIX} document processing",
     "Srinivasan, B. 1993. UNIX Document Processing."),
    ("title case, MLA", "modern-language-association", "{UNIX} document processing",
     "Srinivasan, B. UNIX Document Processing. 1993."),
    ("sentence case, protected first word", "sentence", "{UNIX} Document Processing", "UNIX document processing."),
    ("title case, protected word inside", "chicago-author-date", "the {XML} of things",
     "Srinivasan, B. 1993. The XML of Things."),
    ("title case, protected word last", "chicago-author-date", "introduction to {UNIX}",
     "Srinivasan, B. 1993. Introduction to UNIX."),
    ("title case, protected word before a colon", "chicago-author-date", "notes on {XML}: the rules",
     "Srinivasan, B. 1993. Notes on XML: The Rules."),
    ("sentence case, protected words inside", "sentence", "the {NASA} Mission to {Mars}",
     "The NASA mission to Mars."),
    # The last word of a sentence-cased title is judged before the suffix, as it is without one.
    ("sentence case, last word before the suffix", "sentence", "A Trip To LONDON", "A trip to LONDON."),
    ("sentence case, proper noun before the suffix", "sentence", "A Trip To London", "A trip to London."),
]

SENTENCE_CASE = '<layout><text variable="title" text-case="sentence" suffix="."/></layout>'



@pytest.mark.parametrize(
    "name,title,text", [row[1:] for row in BIBTEX_TITLES], ids=[row[0] for row in BIBTEX_TITLES]
)
def test_protected_words_keep_their_spaces_in_cased_titles(name, title, text):
    library = Library.parse_bibtex("@book{s, author={Srinivasan, B.}, title={%s}, year=1993}" % title)
    if name == "sentence":
        assert cite_text(library, style(SENTENCE_CASE), "s") == text
    else:
        assert Document(library, Style.load(name)).full_bibliography().text == text


# --- Commas and periods after closing quotes ----------------------------------------------------------------------

QUOTED = '<text variable="title" quotes="true"/>'

PUNCTUATION_IN_QUOTES = [
    # (case, layout, key, text)
    ("comma of a prefix", f'<layout>{QUOTED}<text value="X" prefix=", "/></layout>', "a", "\u201cOn Things,\u201d X"),
    ("period of a prefix", f'<layout>{QUOTED}<text value="X" prefix=". "/></layout>', "a", "\u201cOn Things.\u201d X"),
    ("semicolon of a prefix stays out", f'<layout>{QUOTED}<text value="X" prefix="; "/></layout>', "a",
     "\u201cOn Things\u201d; X"),
    ("semicolon of a text stays out", f'<layout>{QUOTED}<text value="; X"/></layout>', "a", "\u201cOn Things\u201d; X"),
    ("question mark of a text stays out", f'<layout>{QUOTED}<text value="? X"/></layout>', "a",
     "\u201cOn Things\u201d? X"),
    ("comma of the layout suffix", f'<layout suffix=",">{QUOTED}</layout>', "a", "\u201cOn Things,\u201d"),
    # The prefix of a group that is not shown gives its comma back; the next prefix's period goes in.
    ("prefix of a dropped group",
     f'<layout>{QUOTED}<group prefix=", "><text term="page"/><text variable="page"/></group>'
     '<text value="Z" prefix=". "/></layout>', "a", "\u201cOn Things.\u201d Z"),
    ("text of a dropped group",
     f'<layout>{QUOTED}<group><text value=", "/><text variable="page"/></group><text value="Z"/></layout>', "a",
     "\u201cOn Things\u201dZ"),
    # A date that writes none of its parts drops the delimiter before it, which gives its comma back.
    ("delimiter before a child that writes nothing",
     f'<layout><group delimiter=", ">{QUOTED}<date variable="issued"><date-part name="day"/></date>'
     '<text value="Z"/></group></layout>', "who", "\u201cWorld Report on Ageing and Health,\u201d Z"),
    ("prefix of an absent variable", f'<layout>{QUOTED}<text variable="page" prefix=", "/>'
     '<text value="Z" prefix=" "/></layout>', "a", "\u201cOn Things\u201d Z"),
    ("prefix after the quote's own suffix", '<layout><text variable="title" quotes="true" prefix="(" suffix=")"/>'
     '<text value="Z" prefix=", "/></layout>', "a", "(\u201cOn Things\u201d), Z"),
    # Only quotes that an element wrote take punctuation in: an apostrophe or a typed quote ending a title does not.
    ("layout suffix after an apostrophe", '<layout suffix="."><text variable="title"/></layout>', "apostrophe",
     "The Smiths\u2019."),
    ("layout suffix after a typed quote", '<layout suffix="."><text variable="title"/></layout>', "literal",
     "Say \u201cHi\u201d."),
]


@pytest.mark.parametrize(
    "layout,key,text", [row[1:] for row in PUNCTUATION_IN_QUOTES], ids=[row[0] for row in PUNCTUATION_IN_QUOTES]
)
def test_commas_and_periods_go_inside_closing_quotes(layout, key, text):
    assert cite_text(LIBRARY, style(layout), key) == text


def test_locale_without_punctuation_in_quotes_keeps_it_outside():
    layout = f'<layout suffix=".">{QUOTED}<text value="X" prefix=", "/></layout>'
    assert cite_text(LIBRARY, style(layout), "a", locale="en-GB") == "\u2018On Things\u2019, X."


@pytest.mark.parametrize(
    "item,text",
    [
        ("a", "Doe, \u201cOn Things.\u201d"),
        (CitationGroup([Cite("a"), Cite("b")]), "Doe, \u201cOn Things\u201d; Roe, \u201cOther Things.\u201d"),
    ],
    ids=["one cite", "two cites"],
)
def test_citation_suffix_goes_inside_the_last_quote(item, text):
    assert cite_text(LIBRARY, Style.load("chicago-shortened-notes"), item) == text


def test_citation_delimiter_comma_goes_inside_the_quote():
    sty = style(f'<layout delimiter=", " suffix=".">{QUOTED}</layout>')
    assert cite_text(LIBRARY, sty, CitationGroup([Cite("a"), Cite("b")])) == (
        "\u201cOn Things,\u201d \u201cOther Things.\u201d"
    )


# --- Closing brackets after closing brackets ------------------------------------------------------------------

@pytest.mark.parametrize(
    "layout,key,text",
    [
        ('<layout prefix="(" suffix=")"><text variable="title"/></layout>', "brackets", "(x (y))"),
        ('<layout prefix="[" suffix="]"><text variable="title"/></layout>', "square", "[a [b]]"),
        ('<layout><text variable="title" prefix="(" suffix=")"/></layout>', "brackets", "(x (y))"),
        # Repeated terminal punctuation is still written once.
        ('<layout suffix="."><text variable="title" suffix="."/></layout>', "a", "On Things."),
    ],
    ids=["citation parentheses", "citation square brackets", "element parentheses", "period once"],
)
def test_a_closing_bracket_is_written_after_a_closing_bracket(layout, key, text):
    assert cite_text(LIBRARY, style(layout), key) == text


def test_organisation_with_bracketed_abbreviation_keeps_the_citation_bracket():
    assert cite_text(LIBRARY, Style.load("modern-language-association"), "who") == (
        "(World Health Organization (WHO))"
    )


# --- Quotation marks inside quoted titles --------------------------------------------------------------------

INNER_QUOTES = [
    # (case, title, locale, text)
    ("straight", 'My "Amazing" Title', None, "\u201cMy \u2018Amazing\u2019 Title\u201d"),
    ("curly", "My \u201cAmazing\u201d Title", None, "\u201cMy \u2018Amazing\u2019 Title\u201d"),
    ("nested pairs flip back", 'It\'s "a "b" c" d', None, "\u201cIt\u2019s \u2018a \u201cb\u201d c\u2019 d\u201d"),
    ("apostrophes set, single quotes paired", "The Smiths' 'Best' \u201cHits\u201d", None,
     "\u201cThe Smiths\u2019 \u2018Best\u2019 \u2018Hits\u2019\u201d"),
    ("a lone mark stays", 'A 5" Disk', None, '\u201cA 5" Disk\u201d'),
    ("German", 'My "Amazing" Title', "de-DE", "\u201eMy \u201aAmazing\u2018 Title\u201c"),
    ("French", 'My "Amazing" Title', "fr-FR", "\u00ab\u00a0My \u201cAmazing\u201d Title\u00a0\u00bb"),
    ("British", 'My "Amazing" Title', "en-GB", "\u2018My \u201cAmazing\u201d Title\u2019"),
]


@pytest.mark.parametrize(
    "title,locale,text", [row[1:] for row in INNER_QUOTES], ids=[row[0] for row in INNER_QUOTES]
)
def test_quotes_inside_a_quoted_title_alternate(title, locale, text):
    quoted = title.replace("'", "''")  # a single-quoted YAML scalar
    library = Library.parse_yaml(f"t:\n  type: book\n  title: '{quoted}'\n")
    assert cite_text(library, style(f"<layout>{QUOTED}</layout>"), "t", locale=locale) == text


def test_quotes_inside_a_title_follow_the_quotes_around_it():
    library = Library.parse_bibtex('@book{t, title={the "big" {UNIX} idea}}')
    cased = '<layout><text variable="title" quotes="true" text-case="title"/></layout>'
    assert cite_text(library, style(cased), "t") == "\u201cThe \u2018Big\u2019 UNIX Idea\u201d"
    # Inside two quotes the title's own marks are outer quotes again.
    nested = style(
        '<layout><text macro="m" quotes="true"/></layout>',
        macros=f'<macro name="m">{QUOTED}</macro>',
    )
    assert cite_text(library, nested, "t") == "\u201c\u2018the \u201cbig\u201d UNIX idea\u2019\u201d"
    # A quoted title that opens with its own pair keeps both opening marks.
    opening = Library.parse_bibtex("@book{t, title={``{La} machine'' x}}")
    assert cite_text(opening, style(f"<layout>{QUOTED}</layout>"), "t") == "\u201c\u2018La machine\u2019 x\u201d"
    # A title without quotes around it takes outer quotes.
    assert cite_text(library, style('<layout><text variable="title"/></layout>'), "t") == "the \u201cbig\u201d UNIX idea"


@pytest.mark.parametrize(
    "layout,text",
    [
        ('<text macro="title" text-case="uppercase"/>', "THE BIG IDEA. OF U.S. THINGS"),
        ('<text macro="title" text-case="title"/>', "The Big Idea. Of U.S. Things"),
        ('<text macro="title" strip-periods="true"/>', "the big idea of US things"),
        ('<text macro="dated" text-case="uppercase"/>', "MARCH 2001"),
        ('<date variable="issued" form="text" date-parts="year-month" text-case="uppercase"/>', "MARCH 2001"),
    ],
)
def test_case_and_periods_of_a_macro_call_reach_its_texts(layout, text):
    # Text case and strip-periods on a macro call or a date hold for everything written inside it.
    macros = ('<macro name="title"><text variable="title"/></macro>'
              '<macro name="dated"><date variable="issued"><date-part name="month"/>'
              '<date-part name="year" prefix=" "/></date></macro>')
    lib = Library.parse_yaml("a:\n  type: book\n  title: the big idea. of U.S. things\n  date: 2001-03\n")
    assert cite_text(lib, style(f"<layout>{layout}</layout>", macros), "a") == text


# --- Typed apostrophes and quotes -----------------------------------------------------------------------------

TYPED_MARKS = [
    # (case, title, text without quotes around it, text inside quotes)
    ("apostrophe and single pair", "Tim's book and the 'little' things",
     "Tim\u2019s book and the \u201clittle\u201d things", "\u201cTim\u2019s book and the \u2018little\u2019 things\u201d"),
    ("double pair", 'The "pipe" idea', "The \u201cpipe\u201d idea", "\u201cThe \u2018pipe\u2019 idea\u201d"),
    ("elision", "'09 results", "\u201909 results", "\u201c\u201909 results\u201d"),
    ("contraction", "rock 'n' roll", "rock \u2019n\u2019 roll", "\u201crock \u2019n\u2019 roll\u201d"),
    ("plural possessive then a pair", "the boys' 'game'", "the boys\u2019 \u201cgame\u201d",
     "\u201cthe boys\u2019 \u2018game\u2019\u201d"),
    ("nested", "\"a 'b' c\"", "\u201ca \u2018b\u2019 c\u201d", "\u201c\u2018a \u201cb\u201d c\u2019\u201d"),
    ("inch sign", 'A 5" disk', 'A 5" disk', '\u201cA 5" disk\u201d'),
]


@pytest.mark.parametrize(
    "title,plain,quoted", [row[1:] for row in TYPED_MARKS], ids=[row[0] for row in TYPED_MARKS]
)
def test_typed_apostrophes_and_quotes_are_typeset(title, plain, quoted):
    library = Library.parse_yaml(f"t:\n  type: book\n  title: '{title.replace(chr(39), chr(39) * 2)}'\n")
    assert cite_text(library, style('<layout><text variable="title"/></layout>'), "t") == plain
    assert cite_text(library, style(f"<layout>{QUOTED}</layout>"), "t") == quoted


def test_typed_marks_follow_the_locale():
    library = Library.parse_yaml("t:\n  type: book\n  title: Tim's \"Buch\" and 'x'\n")
    sty = style('<layout><text variable="title"/></layout>')
    assert cite_text(library, sty, "t", locale="de-DE") == "Tim\u2019s \u201eBuch\u201c and \u201ex\u201c"
    assert cite_text(library, sty, "t", locale="en-GB") == "Tim\u2019s \u2018Buch\u2019 and \u2018x\u2019"


OREILLY = r"""
@book{oreilly1999, author = {O'Reilly, Tim}, title = {Tim's book and the 'little' things}, publisher = {O'Reilly},
  year = {1999}}
@article{kernighan1985, author = {Kernighan, Brian}, title = {The "pipe" idea}, journal = {Unix Review}, volume = {3},
  pages = {20--25}, year = {1985}}
@misc{verbatim, author = {Doe, Jo}, title = {{Tim's} book $f'(x)$}, url = {https://example.org/o'reilly},
  doi = {10.1000/o'r}, year = {2000}}
"""


def test_chicago_sets_apostrophes_and_quotes():
    document = Document(Library.parse_bibtex(OREILLY), Style.load("chicago-author-date"))
    rendered = document.render([Citation("c", "oreilly1999")])
    assert rendered["c"].text == "(O\u2019Reilly 1999)"
    assert rendered.bibliography.text == (
        "O\u2019Reilly, Tim. 1999. Tim\u2019s Book and the \u201cLittle\u201d Things. O\u2019Reilly."
    )
    assert "<i>Tim\u2019s Book and the \u201cLittle\u201d Things</i>" in rendered.bibliography.html
    article = document.render([Citation("c", "kernighan1985")]).bibliography
    assert article.text == "Kernighan, Brian. 1985. \u201cThe \u2018Pipe\u2019 Idea.\u201d Unix Review 3: 20\u201325."
    assert "\u201cThe \u2018Pipe\u2019 Idea.\u201d" in json.dumps(article.tree, ensure_ascii=False)


def test_data_and_verbatim_text_keep_the_typed_marks():
    library = Library.parse_bibtex(OREILLY)
    entry = library.to_dicts()[0]
    assert (entry["author"], entry["title"]) == ("O'Reilly, Tim", "Tim's book and the 'little' things")
    assert BibDocument.parse(OREILLY).to_bibtex() == OREILLY
    assert "{O'Reilly}" in tidy_bibtex(OREILLY).bibtex
    # Protected text, math, the URL and the DOI are written as typed.
    text = Document(library, Style.load("chicago-author-date")).render([Citation("c", "verbatim")]).bibliography.text
    assert text == "Doe, Jo. 2000. \u201cTim's Book f'(x).\u201d https://doi.org/10.1000/o'r."
    url = style('<layout><text variable="URL"/></layout>')
    assert cite_text(library, url, "verbatim") == "https://example.org/o'reilly"


def test_sort_keys_keep_the_typed_marks():
    # The keys read the marks as typed, so a typed apostrophe sorts as it always did (before a typeset one),
    # though both names show the same.
    library = Library.parse_yaml(
        "a: {type: book, title: \"O\u2019Neil B\", author: [\"O\u2019Neil, Ann\"]}\n"
        "b: {type: book, title: \"O'Neil A\", author: [\"O'Neil, Ann\"]}\n"
    )
    sty = Style.from_xml(
        f'<style {NS}><info><title>Test</title></info><citation><layout><text variable="title"/></layout></citation>'
        '<bibliography><sort><key variable="author"/></sort><layout><text variable="title"/></layout></bibliography>'
        "</style>"
    )
    assert Document(library, sty).full_bibliography().text.splitlines() == ["O\u2019Neil A", "O\u2019Neil B"]
