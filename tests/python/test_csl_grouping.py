"""Cite grouping and collapsing, and display blocks: which cites stand together, what a collapsed cite
still writes, which delimiters join them, and how display columns read as text and HTML. Small YAML
libraries through built-in and small styles, compared as exact text."""

import pytest

from tessel_core import Cite, Citation, CitationGroup, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'


def style(citation_attributes, layout, macros="", bibliography=""):
    """A small independent style: the citation element's attributes and layout, macros, a bibliography."""
    return Style.from_xml(
        f"<style {NS}><info><title>Test</title></info>{macros}"
        f"<citation {citation_attributes}>{layout}</citation>{bibliography}</style>"
    )


def citation(library, style_, cites, earlier=()):
    """The text of a citation of the cites, after one of the earlier cites if any are given."""
    citations = [Citation("earlier", CitationGroup(list(earlier)))] if earlier else []
    citations.append(Citation("c", CitationGroup(cites)))
    return Document(Library.parse_yaml(library), style_).render(citations)["c"].text


# --- Grouping by the names shown --------------------------------------------------------

ET_AL = """
doe65: {type: book, title: A, author: ["Doe, John", "Roe, Ann", "Noakes, Bo"], date: 1965}
doe70: {type: book, title: B, author: ["Doe, John", "Blub, Al", "Zed, Cy"], date: 1970}
roe80: {type: book, title: C, author: ["Roe, Ann"], date: 1980}
"""
SHORT_NAMES = (
    '<layout prefix="(" suffix=")" delimiter="; "><group delimiter=" ">'
    '<names variable="author"><name form="short" et-al-min="3" et-al-use-first="1"/></names>'
    '<date variable="issued"><date-part name="year"/></date></group></layout>'
)


@pytest.mark.parametrize(
    "style_,cites,text",
    [
        (Style.load("apa"), ["doe65", "doe70"], "(Doe et al., 1965, 1970)"),
        (style('collapse="year"', SHORT_NAMES), ["doe65", "roe80", "doe70"], "(Doe et al. 1965, 1970; Roe 1980)"),
        # Without et al. the lists show differently and stay apart.
        (style('collapse="year"', SHORT_NAMES.replace(' et-al-min="3" et-al-use-first="1"', "")),
         ["doe65", "doe70"], "(Doe, Roe, Noakes 1965; Doe, Blub, Zed 1970)"),
    ],
    ids=["apa", "moved-next-to-its-group", "different-lists-shown"],
)
def test_cites_group_by_the_names_they_show(style_, cites, text):
    assert citation(ET_AL, style_, cites) == text


# --- What collapsed cites write -----------------------------------------------------------

UNDATED = """
s1: {type: book, title: Alpha, author: ["Smith, J."]}
s2: {type: book, title: Beta, author: ["Smith, J."]}
"""
DATED_AND_UNDATED = """
s1: {type: book, title: Alpha, author: ["Smith, J."], date: 2000}
s2: {type: book, title: Beta, author: ["Smith, J."]}
"""
NO_DATE_TERM = style(
    'collapse="year"',
    '<layout prefix="(" suffix=")" delimiter="; "><group delimiter=", ">'
    '<names variable="author"><name form="short"/></names><text macro="year"/></group></layout>',
    macros='<macro name="year"><choose><if variable="issued"><date variable="issued"><date-part name="year"/>'
    '</date></if><else><text term="no date" form="short"/></else></choose></macro>',
)

EDITED = """
s1: {type: book, title: Alpha, author: ["Smith, J."], editor: ["Roe, A."], date: 2000}
s2: {type: book, title: Beta, author: ["Smith, J."], editor: ["Poe, B."], date: 2001}
"""
# Only the first names that write are left out: the editors after them stay.
LATER_NAMES = style(
    'collapse="year"',
    '<layout prefix="(" suffix=")" delimiter="; "><group delimiter=", "><text macro="author"/>'
    '<date variable="issued"><date-part name="year"/></date>'
    '<names variable="editor" prefix="ed. "><name form="short"/></names></group></layout>',
    macros='<macro name="author"><names variable="author"><name form="short"/></names></macro>',
)
ANONYMOUS = """
s1: {type: book, title: Alpha, date: 2000}
s2: {type: book, title: Alpha, date: 2001}
"""
# The title the substitute wrote stays used up in the collapsed cite too.
TITLE_FOR_AUTHOR = style(
    'collapse="year"',
    '<layout prefix="(" suffix=")" delimiter="; "><group delimiter=" "><names variable="author">'
    '<name form="short"/><substitute><text variable="title" font-style="italic"/></substitute></names>'
    '<date variable="issued"><date-part name="year"/></date><text variable="title" prefix="on "/></group></layout>',
)


@pytest.mark.parametrize(
    "library,style_,text",
    [
        (UNDATED, Style.load("apa"), "(Smith, n.d.-a, n.d.-b)"),
        (DATED_AND_UNDATED, NO_DATE_TERM, "(Smith, 2000, n.d.)"),
        (EDITED, LATER_NAMES, "(Smith, 2000, ed. Roe, 2001, ed. Poe)"),
        (ANONYMOUS, TITLE_FOR_AUTHOR, "(Alpha 2000, 2001)"),
    ],
    ids=["apa-year-suffix-after-the-no-date-term", "term-in-a-collapsed-cite", "later-names",
         "substituted-title"],
)
def test_a_collapsed_cite_leaves_out_only_its_names(library, style_, text):
    assert citation(library, style_, ["s1", "s2"]) == text


SMITHS = """
a: {type: book, title: A, author: ["Smith, J."], date: 2000}
b: {type: book, title: B, author: ["Smith, J."], date: 2000}
c: {type: book, title: C, author: ["Smith, J."], date: 2000}
d: {type: book, title: D, author: ["Smith, J."], date: 2001}
r: {type: book, title: R, author: ["Roe, A."], date: 2001}
"""
AUTHOR_YEAR = (
    '<layout prefix="(" suffix=")" delimiter="; "><group delimiter=" ">'
    '<names variable="author"><name form="short"/></names><date variable="issued"><date-part name="year"/></date>'
    '<text variable="locator" prefix="p. "/></group></layout>'
)
SUFFIX = 'disambiguate-add-year-suffix="true" '


@pytest.mark.parametrize(
    "attributes,cites,text",
    [
        ('collapse="year-suffix"', ["a", "b", "c"], "(Smith 2000a; b; c)"),
        ('collapse="year-suffix-ranged"', ["a", "b", "c"], "(Smith 2000a–c)"),
        ('collapse="year-suffix-ranged"', ["a", "b"], "(Smith 2000a; b)"),
        # A cite with a locator stands alone.
        ('collapse="year-suffix-ranged"', ["a", "b", Cite("c", locator="4")], "(Smith 2000a; b; c p. 4)"),
        # Another year is written whole, after the group delimiter; a suffix after it repeats no year.
        ('collapse="year-suffix"', ["a", "d", "b"], "(Smith 2000a, 2001, 2000b)"),
        ('collapse="year-suffix"', ["a", "b", "d", "r"], "(Smith 2000a; b, 2001; Roe 2001)"),
        ('collapse="year-suffix" year-suffix-delimiter="," after-collapse-delimiter=" / "', ["a", "b", "r"],
         "(Smith 2000a,b / Roe 2001)"),
        # Suffixes take the cite-group-delimiter where the style sets no year-suffix-delimiter; a set
        # after-collapse-delimiter stands between any two authors, collapsed or not.
        ('collapse="year-suffix" cite-group-delimiter=", "', ["a", "b", "c", "d"], "(Smith 2000a, b, c, 2001)"),
        ('collapse="year" after-collapse-delimiter=" / "', ["d", "r"], "(Smith 2001 / Roe 2001)"),
        # Without year suffixes the year collapses stay as "year".
        ('collapse="year-suffix-ranged" disambiguate-add-year-suffix="false"', ["d", "a"], "(Smith 2001, 2000)"),
        ('collapse="year"', ["a", "b", "c"], "(Smith 2000a, 2000b, 2000c)"),
    ],
    ids=["suffix", "ranged", "ranged-two", "ranged-locator", "other-year", "after-collapse", "own-delimiters",
         "group-delimiter-between-suffixes", "after-collapse-after-one-cite", "no-suffixes", "year"],
)
def test_year_suffix_collapses(attributes, cites, text):
    attributes = attributes if "disambiguate-add-year-suffix" in attributes else SUFFIX + attributes
    # Cited before, in order and without locators: the suffixes follow the keys.
    assert citation(SMITHS, style(attributes, AUTHOR_YEAR), cites, earlier=["a", "b", "c"]) == text


JONES_AND_SMITH = SMITHS + 'j: {type: book, title: J, author: ["Jones, A."], date: 1999}\n'


@pytest.mark.parametrize(
    "name,cites,text",
    [
        ("annual-reviews-author-date", ["j", "d"], "(Jones 1999; Smith 2001)"),
        ("annual-reviews-author-date", ["a", "b", "c", "d", "j"], "(Jones 1999; Smith 2000a–c, 2001)"),
        ("springer-basic-author-date", ["a", "b", "c", "d", "j"], "(Jones 1999; Smith 2000a, b, c, 2001)"),
    ],
    ids=["annual-reviews-two-authors", "annual-reviews-ranged", "springer-suffixes"],
)
def test_collapse_delimiters_of_built_in_styles(name, cites, text):
    assert citation(JONES_AND_SMITH, Style.load(name), cites) == text


def test_a_cite_that_writes_nothing_takes_no_delimiter():
    library = """
a: {type: book, title: A, note: x}
b: {type: book, title: B}
c: {type: book, title: C, note: z}
"""
    notes = style("", '<layout prefix="(" suffix=")" delimiter="; "><text variable="note"/></layout>')
    assert citation(library, notes, ["b", "a", "b", "c", "b"]) == "(x; z)"


# --- Number ranges and locators ---------------------------------------------------------------

NUMBERED = """
a: {type: book, title: A, author: ["Doe, J."], date: 2000}
b: {type: book, title: B, author: ["Roe, J."], date: 2001}
c: {type: book, title: C, author: ["Poe, J."], date: 2002}
d: {type: book, title: D, author: ["Moe, J."], date: 2003}
"""


@pytest.mark.parametrize(
    "cites,text",
    [
        (["a", "b", "c"], "1–3"),
        ([Cite("a", locator="3"), Cite("b", locator="5"), Cite("c", locator="7")], "1(p3),2(p5),3(p7)"),
        (["a", Cite("b", locator="5"), "c"], "1,2(p5),3"),
        ([Cite("a", locator="3"), "b", "c", "d"], "1(p3),2–4"),
        (["a", "b", "c", Cite("d", locator="9")], "1–3,4(p9)"),
    ],
    ids=["range", "every-cite-a-locator", "locator-inside", "locator-first", "locator-after-a-range"],
)
def test_a_cite_with_a_locator_never_joins_a_number_range(cites, text):
    assert citation(NUMBERED, Style.load("american-medical-association"), cites) == text


# --- Display blocks ----------------------------------------------------------------------------


def bibliography(library, style_):
    return Document(Library.parse_yaml(library), style_).full_bibliography()


COLUMNS = style(
    "",
    '<layout><text variable="title"/></layout>',
    bibliography='<bibliography><layout suffix="."><group display="left-margin"><text variable="citation-number"/>'
    '</group><group display="right-inline"><text variable="title"/></group></layout></bibliography>',
)


@pytest.mark.parametrize(
    "library,style_,text,html",
    [
        (
            "abe: {type: book, title: Indx and Findphrases, author: [\"Abe, Kris\"], date: 1989, publisher: P}",
            Style.load("american-anthropological-association"),
            "Abe, Kris\n 1989 Indx and Findphrases. P.",
            '<div class="csl-entry" data-key="abe"><div class="csl-block">Abe, Kris</div>'
            '<div class="csl-left-margin"> 1989</div><div class="csl-right-inline">Indx and Findphrases. P.</div>'
            "</div>",
        ),
        # The second work of one author: its author block, left empty by the substitute, is left out.
        (
            "abe: {type: book, title: Indx and Findphrases, author: [\"Abe, Kris\"], date: 1989, publisher: P}\n"
            "abe2: {type: book, title: Ranked Lists, author: [\"Abe, Kris\"], date: 1990, publisher: P}",
            Style.load("american-anthropological-association"),
            "Abe, Kris\n 1989 Indx and Findphrases. P.\n 1990 Ranked Lists. P.",
            '<div class="csl-entry" data-key="abe"><div class="csl-block">Abe, Kris</div>'
            '<div class="csl-left-margin"> 1989</div><div class="csl-right-inline">Indx and Findphrases. P.</div>'
            '</div><div class="csl-entry" data-key="abe2"><div class="csl-left-margin"> 1990</div>'
            '<div class="csl-right-inline">Ranked Lists. P.</div></div>',
        ),
        (
            "a: {type: book, title: Alpha}",
            COLUMNS,
            "1 Alpha.",
            '<div class="csl-entry" data-key="a"><div class="csl-left-margin">1</div>'
            '<div class="csl-right-inline">Alpha.</div></div>',
        ),
        # The suffix is not doubled inside the block.
        (
            "a: {type: book, title: Alpha.}",
            COLUMNS,
            "1 Alpha.",
            '<div class="csl-entry" data-key="a"><div class="csl-left-margin">1</div>'
            '<div class="csl-right-inline">Alpha.</div></div>',
        ),
        # Spaces the second column opens with give way to the one space between the columns.
        (
            "a: {type: book, title: Alpha}",
            style(
                "",
                '<layout><text variable="title"/></layout>',
                bibliography='<bibliography second-field-align="flush"><layout><text variable="citation-number" '
                'prefix="[" suffix="]"/><text variable="title" prefix=" "/></layout></bibliography>',
            ),
            "[1] Alpha",
            '<div class="csl-entry" data-key="a"><div class="csl-left-margin">[1]</div>'
            '<div class="csl-right-inline"> Alpha</div></div>',
        ),
        # No space between two blocks where the second opens with punctuation.
        (
            "a: {type: book, title: Alpha}",
            style(
                "",
                '<layout><text variable="title"/></layout>',
                bibliography='<bibliography><layout><group display="block"><text variable="citation-number"/>'
                '</group><group display="left-margin"><text value="x"/></group><group display="right-inline">'
                '<text variable="title" prefix=": "/></group></layout></bibliography>',
            ),
            "1\nx: Alpha",
            '<div class="csl-entry" data-key="a"><div class="csl-block">1</div><div class="csl-left-margin">x</div>'
            '<div class="csl-right-inline">: Alpha</div></div>',
        ),
    ],
    ids=["anthropology", "anthropology-same-author", "columns", "suffix-once", "second-field-space",
         "punctuation-after-block"],
)
def test_display_blocks_stand_apart_and_hold_the_layout_suffix(library, style_, text, html):
    bib = bibliography(library, style_)
    assert (bib.text, bib.html) == (text, html)


def test_a_layout_suffix_after_an_inline_part_stays_outside_the_blocks():
    trailing = style(
        "",
        '<layout><text variable="title"/></layout>',
        bibliography='<bibliography><layout suffix="."><group display="block"><text variable="title"/></group>'
        '<text variable="note" prefix=" "/></layout></bibliography>',
    )
    bib = bibliography("a: {type: book, title: Alpha, note: Nb}", trailing)
    assert (bib.text, bib.html) == (
        "Alpha\n Nb.",
        '<div class="csl-entry" data-key="a"><div class="csl-block">Alpha</div> Nb.</div>',
    )
