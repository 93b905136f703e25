"""CSL output rules that real styles lean on: delimiters, punctuation where affixes meet text, dates, cite
groups, names, labels, subsequent-author substitution and initials. Each case is a small style and a small
YAML library, rendered through Document and compared as exact text (and HTML where formatting matters)."""

import pytest

from tessel_core import Cite, Citation, CitationGroup, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'


def style(citation, bibliography=None, citation_attributes="", bibliography_attributes="", macros=""):
    """A small independent style: the citation layout element and, optionally, a bibliography layout body."""
    bib = ""
    if bibliography is not None:
        bib = f"<bibliography {bibliography_attributes}><layout>{bibliography}</layout></bibliography>"
    return Style.from_xml(
        f"<style {NS}><info><title>Test</title></info>{macros}"
        f"<citation {citation_attributes}>{citation}</citation>{bib}</style>"
    )


def cite(layout, yaml, key="a", **attributes):
    """The text and HTML of one citation of `key`."""
    rendered = Document(Library.parse_yaml(yaml), style(layout, **attributes)).render([Citation("c", key)])
    return rendered["c"].text, rendered["c"].html


LIBRARY = """
a:
  type: book
  title: Why?
  author: ["Doe, Ann"]
  editor: ["Roe, Ann", "Poe, Ed"]
  date: 2004-01
  note: Next
b:
  type: book
  title: Wow!
  author: ["Behn, Aphra"]
  editor: ["Roe, Ann", "Poe, Ed", "Loe, Al", "Moe, Bo"]
  date: 1995
"""

# --- The layout delimiter --------------------------------------------------------------


def test_layout_delimiter_goes_between_cites_only():
    # The delimiter of the layout once wrote itself between the two children of the branch too.
    layout = (
        '<layout prefix="(" suffix=")" delimiter="; "><choose><if type="book">'
        '<names variable="author"><name form="short"/></names><text variable="locator" prefix=" p. "/>'
        "</if></choose></layout>"
    )
    doc = Document(Library.parse_yaml(LIBRARY), style(layout))
    rendered = doc.render([Citation("c", CitationGroup([Cite("a", locator="12"), Cite("b", locator="3")]))])
    assert rendered["c"].text == "(Doe p. 12; Behn p. 3)"
    # A group around the branch still separates its children.
    grouped = layout.replace("<choose>", '<group delimiter=", "><choose>').replace("</choose>", "</choose></group>")
    assert Document(Library.parse_yaml(LIBRARY), style(grouped)).render(
        [Citation("c", Cite("a", locator="12"))]
    )["c"].text == "(Doe, p. 12)"


# --- Punctuation where affixes and delimiters meet written text ---------------------------------

PUNCTUATION = [
    # (case, layout body, key, text, html)
    ("suffix period after question mark", '<text variable="title" suffix=". "/><text variable="note"/>', "a",
     "Why? Next", "Why? Next"),
    ("suffix period after exclamation mark", '<text variable="title" suffix=". "/><text value="Next"/>', "b",
     "Wow! Next", "Wow! Next"),
    ("prefix period after question mark, across formatting",
     '<text variable="title" font-style="italic"/><text variable="note" prefix=". "/>', "a",
     "Why? Next", "<i>Why?</i> Next"),
    ("delimiter after a quoted question", '<group delimiter=". "><text variable="title" quotes="true"/>'
     '<text variable="note"/></group>', "a", "\u201cWhy?\u201d Next", "\u201cWhy?\u201d Next"),
    ("label suffix after an abbreviated term",
     '<names variable="editor"><name/><label form="short" prefix=" (" suffix=".)"/></names>', "a",
     "Ann Roe, Ed Poe (eds.)", "Ann Roe, Ed Poe (eds.)"),
    ("prefix after an initial", '<names variable="author"><name name-as-sort-order="all" initialize-with="."/>'
     '</names><text variable="note" prefix=". "/>', "a", "Doe, A. Next", "Doe, A. Next"),
    ("one colon", '<text variable="note" suffix=":"/><text value="x" prefix=": "/>', "a", "Next: x", "Next: x"),
    ("other pairs stay", '<group delimiter=", "><text value="Ed."/><text variable="note"/></group>', "a",
     "Ed., Next", "Ed., Next"),
    ("suffix period after a quoted sentence", '<text variable="title" quotes="true" suffix="."/>', "a",
     "\u201cWhy?\u201d", "\u201cWhy?\u201d"),
    ("a value is not an affix", '<text variable="title"/><text value=". Next"/>', "a", "Why?. Next",
     "Why?. Next"),
    # A period after ";", ":", "!" or "?" and a colon after ";", "!" or "?" are not written.
    ("period after a semicolon", '<text variable="note" suffix=";"/><text value="x" prefix=". "/>', "a",
     "Next; x", "Next; x"),
    ("period after a colon", '<text variable="note" suffix=":"/><text value="x" prefix=". "/>', "a",
     "Next: x", "Next: x"),
    ("colon after a semicolon", '<group delimiter=": "><text variable="note" suffix=";"/><text value="x"/></group>',
     "a", "Next; x", "Next; x"),
    ("colon after a question mark", '<text variable="title" font-style="italic"/><text value="x" prefix=": "/>',
     "a", "Why? x", "<i>Why?</i> x"),
    # "!" and "?" take the place of a colon or semicolon.
    ("question mark replaces a colon", '<text variable="note" suffix=":"/><text value="x" prefix="? "/>', "a",
     "Next? x", "Next? x"),
    ("exclamation mark replaces a semicolon", '<group suffix="!"><text variable="note" suffix=";"/></group>', "a",
     "Next!", "Next!"),
    ("a shown prefix keeps its place", '<text variable="note" suffix=":"/><group prefix="? "><text term="page"/>'
     '</group>', "a", "Next? page", "Next? page"),
    ("across formatting", '<text variable="note" suffix=";" font-weight="bold"/><text value="x" prefix="! "/>', "a",
     "Next! x", "<b>Next!</b> x"),
    ("a dropped prefix gives the mark back",
     '<text variable="note" suffix=":"/><group prefix="? "><text term="page"/><text variable="page"/></group>'
     '<text value="x" prefix=" "/>', "a", "Next: x", "Next: x"),
    ("semicolon after a period stays", '<text value="Ed."/><text variable="note" prefix="; "/>', "a",
     "Ed.; Next", "Ed.; Next"),
    ("colon after a period stays", '<text value="Ed."/><text variable="note" prefix=": "/>', "a",
     "Ed.: Next", "Ed.: Next"),
]


@pytest.mark.parametrize("layout,key,text,html", [row[1:] for row in PUNCTUATION], ids=[row[0] for row in PUNCTUATION])
def test_affixes_do_not_repeat_punctuation(layout, key, text, html):
    assert cite(f"<layout>{layout}</layout>", LIBRARY, key) == (text, html)


def test_citation_suffix_after_a_question():
    # The layout suffix of a citation is joined to the cites by the same rule.
    assert cite('<layout suffix="."><text variable="title"/></layout>', LIBRARY)[0] == "Why?"
    assert cite('<layout suffix="."><text variable="note"/></layout>', LIBRARY)[0] == "Next."
    assert cite('<layout suffix="."><text variable="note" suffix=";"/></layout>', LIBRARY)[0] == "Next;"
    assert cite('<layout suffix="?"><text variable="note" suffix=":"/></layout>', LIBRARY)[0] == "Next?"


@pytest.mark.parametrize(
    "delimiter,text",
    [(": ", "Why? Wow!"), ("; ", "Why?; Wow!"), (". ", "Why? Wow!")],
    ids=["colon-dropped", "semicolon-stays", "period-dropped"],
)
def test_citation_delimiter_meets_the_cite_before_it(delimiter, text):
    doc = Document(Library.parse_yaml(LIBRARY), style(f'<layout delimiter="{delimiter}"><text variable="title"/></layout>'))
    assert doc.render([Citation("c", CitationGroup(["a", "b"]))])["c"].text == text


def test_undated_book_ends_with_the_publisher_semicolon():
    lib = Library.parse_bibtex(
        "@book{hart, author={Hart, Miles C.}, title={The Amateur Printer}, publisher={Dick \\& Fitzgerald},"
        " address={New York}}"
    )
    text = Document(lib, Style.load("public-library-of-science")).full_bibliography().text
    assert text == "1. Hart MC. The Amateur Printer. New York: Dick & Fitzgerald;"


@pytest.mark.parametrize(
    "title,text",
    [
        ("Plain", "Doe, Jane. 2000. \u201cPlain.\u201d J."),
        ("With $x$ math", "Doe, Jane. 2000. \u201cWith x Math.\u201d J."),
        ("Ends in $x$", "Doe, Jane. 2000. \u201cEnds in x.\u201d J."),
    ],
    ids=["plain", "math-inside", "math-at-end"],
)
def test_punctuation_moves_into_quotes_around_titles_with_math(title, text):
    # The closing quote is the last text written even when the title has several pieces.
    lib = Library.parse_bibtex("@article{a, author={Doe, Jane}, title={%s}, journal={J}, year=2000}" % title)
    assert Document(lib, Style.load("chicago-author-date")).full_bibliography().text == text


# --- Dates ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "suffix,text",
    [(". ", "Jan. 2004"), (" ", "Jan 2004")],
    ids=["period-suffix-kept", "term-period-stripped"],
)
def test_strip_periods_applies_to_the_month_not_its_suffix(suffix, text):
    layout = (
        '<layout><date variable="issued"><date-part name="month" form="short" strip-periods="true" '
        f'suffix="{suffix}"/><date-part name="year"/></date></layout>'
    )
    assert cite(layout, LIBRARY)[0] == text


# --- Cite groups ------------------------------------------------------------------------

GROUPS_LIBRARY = """
roe95: {type: book, title: A, author: ["Roe, Ann"], date: 1995}
abe90: {type: book, title: B, author: ["Abe, Bo"], date: 1990}
roe96: {type: book, title: C, author: ["Roe, Ann"], date: 1996}
"""
GROUP_LAYOUT = (
    '<layout prefix="(" suffix=")" delimiter="; "><group delimiter=", ">'
    '<names variable="author"><name form="short"/></names><date variable="issued"><date-part name="year"/></date>'
    "</group></layout>"
)


@pytest.mark.parametrize(
    "attributes,text",
    [
        ('collapse="year"', "(Roe, 1995, 1996; Abe, 1990)"),
        ('collapse="year" cite-group-delimiter=","', "(Roe, 1995,1996; Abe, 1990)"),
        ('cite-group-delimiter=" / "', "(Roe, 1995 / Roe, 1996; Abe, 1990)"),
        ("", "(Roe, 1995; Abe, 1990; Roe, 1996)"),
    ],
    ids=["default-delimiter", "own-delimiter", "grouping-without-collapse", "no-grouping"],
)
def test_cite_group_delimiter_defaults_to_comma(attributes, text):
    doc = Document(Library.parse_yaml(GROUPS_LIBRARY), style(GROUP_LAYOUT, citation_attributes=attributes))
    assert doc.render([Citation("c", CitationGroup(["roe95", "abe90", "roe96"]))])["c"].text == text


# --- Names and labels -------------------------------------------------------------------

NAMES = [
    ("name affixes", '<names variable="editor"><name form="short" prefix="[" suffix="]"/></names>', "a",
     "[Roe, Poe]"),
    ("name affixes enclose et al.",
     '<names variable="editor"><name form="short" prefix="[" suffix="]" et-al-min="3" et-al-use-first="1"/>'
     "</names>", "b", "[Roe et al.]"),
    ("name suffix before the label", '<names variable="editor"><name form="short" suffix=" "/>'
     '<label form="short"/></names>', "a", "Roe, Poe eds."),
    ("label after substitution",
     '<names variable="translator"><name/><label prefix=" (" suffix=")"/>'
     '<substitute><names variable="editor"/></substitute></names>', "a", "Ann Roe, Ed Poe (editors)"),
    ("label after substitution with et al.",
     '<names variable="translator"><name et-al-min="3" et-al-use-first="1"/><label prefix=" (" suffix=")"/>'
     '<substitute><names variable="editor"/></substitute></names>', "b", "Ann Roe et al. (editors)"),
    ("label after substitution inside a choose",
     '<names variable="translator"><name/><label form="short" prefix=", "/><substitute><choose>'
     '<if type="book"><names variable="editor"/></if></choose></substitute></names>', "a",
     "Ann Roe, Ed Poe, eds."),
    ("a substitute's own label wins",
     '<names variable="translator"><name/><label prefix=" (" suffix=")"/><substitute>'
     '<names variable="editor"><label form="short" prefix=" [" suffix="]"/></names></substitute></names>', "a",
     "Ann Roe, Ed Poe [eds.]"),
]


@pytest.mark.parametrize("names,key,text", [row[1:] for row in NAMES], ids=[row[0] for row in NAMES])
def test_names_affixes_and_labels(names, key, text):
    assert cite(f"<layout>{names}</layout>", LIBRARY, key)[0] == text


def test_names_in_a_macro_take_the_substituted_element_only_where_it_substitutes():
    # The one macro serves a substitute in the first cite and stands alone in the second.
    macros = '<macro name="editors"><names variable="editor"/></macro>'
    layout = (
        '<layout delimiter="; "><choose><if variable="note"><names variable="translator"><name form="short"/>'
        '<label prefix=" (" suffix=")"/><substitute><text macro="editors"/></substitute></names></if>'
        '<else><text macro="editors"/></else></choose></layout>'
    )
    doc = Document(Library.parse_yaml(LIBRARY), style(layout, macros=macros))
    rendered = doc.render([Citation("c", CitationGroup(["a", "b", "a"]))])
    assert rendered["c"].text == "Roe, Poe (editors); Ann Roe, Ed Poe, Al Loe, Bo Moe; Roe, Poe (editors)"


SUBSTITUTE_LIBRARY = """
e1: {type: book, title: T1, author: ["Doe, J", "Johnson, J", "Williams, J"], date: 2001}
e2: {type: book, title: T2, author: ["Doe, J", "Johnson, J", "Williams, J"], date: 2002}
e3: {type: book, title: T3, author: ["Doe, J", "Smith, J"], date: 2003}
"""
SUBSTITUTE_LAYOUT = (
    '<group delimiter=". " suffix="."><names variable="author"><name form="short" and="symbol" '
    'delimiter-precedes-last="never"/></names><date variable="issued"><date-part name="year"/></date></group>'
)


@pytest.mark.parametrize(
    "rule,lines",
    [
        ("complete-all", ["Doe, Johnson & Williams. 2001.", "---. 2002.", "Doe & Smith. 2003."]),
        ("complete-each", ["Doe, Johnson & Williams. 2001.", "---, --- & ---. 2002.", "Doe & Smith. 2003."]),
        ("partial-each", ["Doe, Johnson & Williams. 2001.", "---, --- & ---. 2002.", "--- & Smith. 2003."]),
        ("partial-first", ["Doe, Johnson & Williams. 2001.", "---, Johnson & Williams. 2002.", "--- & Smith. 2003."]),
    ],
)
def test_subsequent_author_substitute_rules(rule, lines):
    attributes = f'subsequent-author-substitute="---" subsequent-author-substitute-rule="{rule}"'
    st = style("<layout/>", SUBSTITUTE_LAYOUT, bibliography_attributes=attributes)
    assert Document(Library.parse_yaml(SUBSTITUTE_LIBRARY), st).full_bibliography().text.splitlines() == lines


ET_AL_LIBRARY = """
x1: {type: book, title: T1, author: ["Doe, J", "Roe, R", "Poe, P", "Moe, M"], editor: ["Doe, J", "Roe, R", "Poe, P", "Moe, M"], date: 1994}
x2: {type: book, title: T2, author: ["Doe, J", "Roe, R", "Poe, P", "Moe, M"], editor: ["Doe, J", "Roe, R", "Poe, P", "Moe, M"], date: 1995}
"""


@pytest.mark.parametrize(
    "layout,lines",
    [
        # The et-al term goes with the names; the period it stood for comes back after the substitute.
        ('<group delimiter=". " suffix="."><names variable="author"><name form="short"/></names>'
         '<date variable="issued"><date-part name="year"/></date></group>',
         ["Doe et al. 1994.", "---. 1995."]),
        ('<names variable="author" suffix=". "><name form="short"/></names>'
         '<date variable="issued" suffix="."><date-part name="year"/></date>',
         ["Doe et al. 1994.", "---. 1995."]),
        # The label is not part of the list: it stays after the substitute.
        ('<group delimiter=". " suffix="."><names variable="editor"><name form="short"/>'
         '<label form="short" prefix=", "/></names><date variable="issued"><date-part name="year"/></date></group>',
         ["Doe et al., eds. 1994.", "---, eds. 1995."]),
        # A prefix dropped with its empty group leaves nothing behind.
        ('<names variable="author"><name form="short"/></names><group prefix=". "><text variable="edition"/>'
         '</group><text variable="title" prefix=", "/>',
         ["Doe et al., T1", "---, T2"]),
    ],
    ids=["delimiter", "suffix", "label", "dropped-prefix"],
)
def test_subsequent_author_substitute_replaces_et_al(layout, lines):
    st = style(
        "<layout/>", layout,
        bibliography_attributes='subsequent-author-substitute="---" et-al-min="3" et-al-use-first="1"',
    )
    assert Document(Library.parse_yaml(ET_AL_LIBRARY), st).full_bibliography().text.splitlines() == lines


@pytest.mark.parametrize(
    "given,attributes,text",
    [
        ("M.E", 'initialize-with="."', "M.E. Doe"),
        ("M.E.", 'initialize-with=". "', "M. E. Doe"),
        ("M. E.", 'initialize-with="."', "M.E. Doe"),
        ("M.E", 'initialize-with="." initialize="false"', "M.E. Doe"),
        ("Mary E.", 'initialize-with="." initialize="false"', "Mary E. Doe"),
        ("Mary Ellen", 'initialize-with="." initialize="false"', "Mary Ellen Doe"),
        ("C. W. J.", 'initialize-with=". " initialize="false"', "C. W. J. Doe"),
    ],
    ids=["dotted", "dotted-spaced", "spaced", "not-initialized", "given-and-initial", "full-names-stay",
         "written-with-spaces"],
)
def test_dotted_initials_keep_every_initial(given, attributes, text):
    yaml = f'p: {{type: book, title: T, author: [{{name: Doe, given-name: "{given}"}}]}}'
    assert cite(f'<layout><names variable="author"><name {attributes}/></names></layout>', yaml, "p")[0] == text


# --- Empty values ----------------------------------------------------------------------

# A field written empty, or as white space, is an absent variable: no label, no affixes, nothing for its
# group, and the variable and is-numeric conditions fail. A parent's field stands in for an empty own one.
def probe(variable, label=True):
    """A layout that shows the variable with its label in a group, then the two conditions on it."""
    shown = f'<label variable="{variable}" form="short"/>' if label else ""
    return (
        f'<layout><group prefix="[" suffix="]" delimiter=" ">{shown}<text variable="{variable}"/></group>'
        f'<choose><if variable="{variable}"><text value="|set"/></if><else><text value="|unset"/></else></choose>'
        f'<choose><if is-numeric="{variable}"><text value="|num"/></if><else><text value="|text"/></else></choose>'
        "</layout>"
    )


EMPTY_VALUES = [
    ("pages", "@article{a, title={T}, journal={J}, pages={}}", "page", True, "|unset|text"),
    ("pages-space", "@article{a, title={T}, journal={J}, pages={ }}", "page", True, "|unset|text"),
    ("pages-written", "@article{a, title={T}, journal={J}, pages={12}}", "page", True, "[p. 12]|set|num"),
    ("volume", "@article{a, title={T}, journal={J}, volume={}}", "volume", True, "|unset|text"),
    ("issue", "@article{a, title={T}, journal={J}, number={}}", "issue", True, "|unset|text"),
    ("edition", "@book{a, title={T}, edition={}}", "edition", True, "|unset|text"),
    ("title-space", "@book{a, title={ }}", "title", False, "|unset|text"),
    ("publisher", "@book{a, title={T}, publisher={}, address={}}", "publisher", False, "|unset|text"),
    ("doi", "@book{a, title={T}, doi={}}", "DOI", False, "|unset|text"),
    ("yaml-page-range", 'a: {type: book, title: T, page-range: ""}', "page", True, "|unset|text"),
    ("yaml-own-edition", 'a: {type: article, title: T, edition: "", parent: {type: periodical, title: J, edition: 2}}',
     "edition", True, "[ed. 2]|set|num"),
    ("yaml-container-volume", 'a: {type: article, title: T, volume: 5, parent: {type: periodical, title: J, volume: ""}}',
     "volume", True, "[vol. 5]|set|num"),
]


@pytest.mark.parametrize("source,variable,label,text", [row[1:] for row in EMPTY_VALUES],
                         ids=[row[0] for row in EMPTY_VALUES])
def test_empty_value_is_an_absent_variable(source, variable, label, text):
    lib = Library.parse_bibtex(source) if source.startswith("@") else Library.parse_yaml(source)
    rendered = Document(lib, style(probe(variable, label))).render([Citation("c", "a")])
    assert rendered["c"].text == text


def test_empty_short_title_gives_the_title():
    lib = Library.parse_bibtex("@book{a, title={Long Title}, shorttitle={}}")
    layout = '<layout delimiter="|"><group delimiter="|"><text variable="title" form="short"/><text variable="title-short"/></group></layout>'
    assert Document(lib, style(layout)).render([Citation("c", "a")])["c"].text == "Long Title|Long Title"


SERIF = "@article{serif, author={Serif, Ann}, title={Type}, journal={Serif}, volume={3}, pages={}, year={1995}}"


@pytest.mark.parametrize(
    "name,text",
    [
        ("modern-language-association", "Serif, Ann. “Type.” Serif, vol. 3, 1995."),
        ("american-society-of-mechanical-engineers", "[1] Serif, A., 1995, “Type,” Serif, 3."),
    ],
    ids=["mla", "asme"],
)
def test_empty_pages_in_real_styles(name, text):
    doc = Document(Library.parse_bibtex(SERIF), Style.load(name))
    assert doc.full_bibliography().text == text


@pytest.mark.parametrize("locator", ["", " "], ids=["empty", "space"])
def test_empty_locator_is_no_locator(locator):
    doc = Document(Library.parse_bibtex(SERIF), Style.load("apa"))
    assert doc.render([Citation("c", Cite("serif", locator=locator))])["c"].text == "(Serif, 1995)"
