"""Given names that tell namesakes apart, under each givenname-disambiguation-rule.

Every rule but by-cite also disambiguates names across the document: a person whose shown name reads like
another person's gets initials or the given name, as far as the rule allows, whether the cites are ambiguous or
not. The primary-name rules expand only the first name of each cite; the with-initials rules stop at initials
and try nothing without initialize-with. Persons of one name list are no namesakes of each other, and a name
whose last allowed form still reads like another person's stays as it was.
"""

import pytest

from tessel_core import Cite, Citation, CitationGroup, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'
RULES = ["all-names", "all-names-with-initials", "primary-name", "primary-name-with-initials", "by-cite"]


def style(rule, initialize_with=' initialize-with=". "', citation="", bibliography=""):
    """Short names (initialised unless told), the year and its suffix; an optional bibliography layout."""
    return Style.from_xml(
        f"<style {NS}><info><title>Rules</title></info>"
        f'<citation disambiguate-add-givenname="true" givenname-disambiguation-rule="{rule}" '
        f'disambiguate-add-year-suffix="true" {citation}><layout delimiter="; "><group delimiter=" ">'
        f'<names variable="author"><name form="short"{initialize_with} and="text"/></names>'
        '<group><date variable="issued"><date-part name="year"/></date><text variable="year-suffix"/></group>'
        f"</group></layout></citation>{bibliography}</style>"
    )


def library(*books):
    """Books: (authors "Family, Given; ...", year); keys a, b, c ... in order."""
    lines = []
    for key, (authors, year) in zip("abcdefgh", books):
        lines += [f"{key}:", "  type: book", f"  title: Book {key}", f"  date: {year}", "  author:"]
        lines += [f"    - {name.strip()}" for name in authors.split(";")]
    return Library.parse_yaml("\n".join(lines) + "\n")


def cite_each(lib, csl_style):
    """One citation per entry, in library order."""
    keys = list(lib.keys())
    rendered = Document(lib, csl_style).render([Citation(k, k) for k in keys])
    return [rendered[k].text for k in keys]


DIFFERENT_INITIALS = [("Smith, John", 2000), ("Smith, Adam", 2010)]
EQUAL_INITIALS = [("Smith, John", 2000), ("Smith, Jim", 2010)]
INITIAL_ONLY = [("Beeton, Barbara", 1980), ("Beeton, B.", 1981)]
ONE_LIST = [("Curie, Pierre; Curie, Marie", 1904), ("Curie, Pierre; Curie, Marie", 1906)]
APART = [("Curie, Pierre; Curie, Marie", 1904), ("Curie, Marie", 1911)]
THREE = [("Doe, John", 2000), ("Doe, Jane", 2001), ("Doe, Adam", 2002)]
SECOND_AUTHOR = [("Roe, Ann; Smith, John", 2000), ("Smith, Adam", 2010)]
ONE_PERSON = [("Smith, John", 2000), ("Smith, John", 2010)]


@pytest.mark.parametrize(
    "books,shown",
    [
        # Cites that differ by their years: only the rules that disambiguate names touch them.
        (DIFFERENT_INITIALS, {
            "all-names": ["J. Smith 2000", "A. Smith 2010"],
            "all-names-with-initials": ["J. Smith 2000", "A. Smith 2010"],
            "primary-name": ["J. Smith 2000", "A. Smith 2010"],
            "primary-name-with-initials": ["J. Smith 2000", "A. Smith 2010"],
            "by-cite": ["Smith 2000", "Smith 2010"],
        }),
        # Initials that read alike: the full given name where the rule allows it; initials would tell no one
        # apart, so the with-initials rules leave the names as they are.
        (EQUAL_INITIALS, {
            "all-names": ["John Smith 2000", "Jim Smith 2010"],
            "all-names-with-initials": ["Smith 2000", "Smith 2010"],
            "primary-name": ["John Smith 2000", "Jim Smith 2010"],
            "primary-name-with-initials": ["Smith 2000", "Smith 2010"],
            "by-cite": ["Smith 2000", "Smith 2010"],
        }),
        # A given name and its initial: they read apart only in full.
        (INITIAL_ONLY, {
            "all-names": ["Barbara Beeton 1980", "B. Beeton 1981"],
            "all-names-with-initials": ["Beeton 1980", "Beeton 1981"],
            "primary-name": ["Barbara Beeton 1980", "B. Beeton 1981"],
            "primary-name-with-initials": ["Beeton 1980", "Beeton 1981"],
            "by-cite": ["Beeton 1980", "Beeton 1981"],
        }),
        # Two persons always shown together are no namesakes of each other.
        (ONE_LIST, {rule: ["Curie and Curie 1904", "Curie and Curie 1906"] for rule in RULES}),
        # Once one of them is shown alone, they are.
        (APART, {
            "all-names": ["P. Curie and M. Curie 1904", "M. Curie 1911"],
            "all-names-with-initials": ["P. Curie and M. Curie 1904", "M. Curie 1911"],
            "primary-name": ["P. Curie and Curie 1904", "M. Curie 1911"],
            "primary-name-with-initials": ["P. Curie and Curie 1904", "M. Curie 1911"],
            "by-cite": ["Curie and Curie 1904", "Curie 1911"],
        }),
        # Of three namesakes, the one whose initials read apart shows them; the other two need the full name.
        (THREE, {
            "all-names": ["John Doe 2000", "Jane Doe 2001", "A. Doe 2002"],
            "all-names-with-initials": ["Doe 2000", "Doe 2001", "A. Doe 2002"],
            "primary-name": ["John Doe 2000", "Jane Doe 2001", "A. Doe 2002"],
            "primary-name-with-initials": ["Doe 2000", "Doe 2001", "A. Doe 2002"],
            "by-cite": ["Doe 2000", "Doe 2001", "Doe 2002"],
        }),
        # A namesake among second authors: the all-names rules expand both; the primary-name rules only the
        # first name, compared with the second author as shown.
        (SECOND_AUTHOR, {
            "all-names": ["Roe and J. Smith 2000", "A. Smith 2010"],
            "all-names-with-initials": ["Roe and J. Smith 2000", "A. Smith 2010"],
            "primary-name": ["Roe and Smith 2000", "A. Smith 2010"],
            "primary-name-with-initials": ["Roe and Smith 2000", "A. Smith 2010"],
            "by-cite": ["Roe and Smith 2000", "Smith 2010"],
        }),
        # One person in two entries has no namesake.
        (ONE_PERSON, {rule: ["Smith 2000", "Smith 2010"] for rule in RULES}),
        # Ambiguous cites: every rule shows the initials that tell them apart.
        ([("Smith, John", 2000), ("Smith, Adam", 2000)], {rule: ["J. Smith 2000", "A. Smith 2000"] for rule in RULES}),
        # Ambiguous cites with equal initials: what the rule allows, then year suffixes where names are not enough.
        ([("Smith, John", 2000), ("Smith, Jim", 2000)], {
            "all-names": ["John Smith 2000", "Jim Smith 2000"],
            "all-names-with-initials": ["Smith 2000a", "Smith 2000b"],
            "primary-name": ["John Smith 2000", "Jim Smith 2000"],
            "primary-name-with-initials": ["Smith 2000a", "Smith 2000b"],
            "by-cite": ["John Smith 2000", "Jim Smith 2000"],
        }),
    ],
    ids=["different-initials", "equal-initials", "initial-only", "one-list", "apart", "three", "second-author", "one-person",
         "ambiguous", "ambiguous-equal"],
)
@pytest.mark.parametrize("rule", RULES)
def test_namesakes_under_each_rule(rule, books, shown):
    assert cite_each(library(*books), style(rule)) == shown[rule]


@pytest.mark.parametrize(
    "rule,shown",
    [
        # Without initialize-with the next form is the full given name; the with-initials rules try nothing.
        ("all-names", ["John Smith 2000", "Adam Smith 2010"]),
        ("all-names-with-initials", ["Smith 2000", "Smith 2010"]),
        ("primary-name", ["John Smith 2000", "Adam Smith 2010"]),
        ("primary-name-with-initials", ["Smith 2000", "Smith 2010"]),
    ],
)
def test_without_initialize_with(rule, shown):
    assert cite_each(library(*DIFFERENT_INITIALS), style(rule, initialize_with="")) == shown


def test_names_are_compared_as_shown():
    # A particle and a suffix are part of the long form: "J. Smith" and "J. Smith Jr." read apart, so
    # initials are enough; a person without a given name keeps the one form it has.
    books = [("Smith, John", 2000), ("Smith, Jr., James", 2010), ("Smith", 2020)]
    assert cite_each(library(*books), style("all-names")) == ["J. Smith 2000", "J. Smith Jr. 2010", "Smith 2020"]


def test_later_steps_work_on_top():
    # The namesake shows initials in every cite; the two cites that still read alike get more names, and the
    # two works of one year by the same person get year suffixes.
    books = [("Smith, John; Roe, Ann; Poe, Bo", 2000), ("Smith, John; Roe, Ann; Zed, Cy", 2000),
             ("Smith, Adam", 2010), ("Smith, Adam", 2010)]
    csl_style = style("primary-name-with-initials", citation='disambiguate-add-names="true" et-al-min="3" '
                                                             'et-al-use-first="1"')
    assert cite_each(library(*books), csl_style) == [
        "J. Smith, Roe, and Poe 2000", "J. Smith, Roe, and Zed 2000", "A. Smith 2010a", "A. Smith 2010b"]


def test_grouped_citation_keeps_the_forms():
    lib = library(("Smith, John", 2000), ("Smith, Adam", 2010), ("Smith, John", 2001))
    rendered = Document(lib, style("primary-name", citation='cite-group-delimiter=", " collapse="year"')).render(
        [Citation("x", CitationGroup(["a", "b", "c"]))])
    assert rendered["x"].text == "J. Smith 2000, 2001; A. Smith 2010"


def test_bibliography_keeps_its_own_names():
    # Name disambiguation applies to cites; the bibliography writes its names by its own options.
    bibliography = ('<bibliography><layout><group delimiter=" "><names variable="author"><name form="short"/>'
                    '</names><date variable="issued"><date-part name="year"/></date></group></layout></bibliography>')
    lib = library(*DIFFERENT_INITIALS)
    rendered = Document(lib, style("all-names", bibliography=bibliography)).render(
        [Citation("a", "a"), Citation("b", "b")])
    assert [rendered["a"].text, rendered["b"].text] == ["J. Smith 2000", "A. Smith 2010"]
    assert rendered.bibliography.text.splitlines() == ["Smith 2000", "Smith 2010"]


OBLINGER = [("Oblinger, Diana G.; Oblinger, James L.", 2005)]
CURIE_DEBIERNE = [("Curie, Pierre; Curie, Marie; Debierne, André", 1904)]


@pytest.mark.parametrize(
    "name,books,shown",
    [
        ("american-psychological-association", DIFFERENT_INITIALS, ["(J. Smith, 2000)", "(A. Smith, 2010)"]),
        ("chicago-author-date", DIFFERENT_INITIALS, ["(J. Smith 2000)", "(A. Smith 2010)"]),
        # by-cite: only cites that read alike.
        ("harvard-cite-them-right", DIFFERENT_INITIALS, ["(Smith, 2000)", "(Smith, 2010)"]),
        ("modern-language-association", DIFFERENT_INITIALS, ["(J. Smith)", "(A. Smith)"]),
        ("american-psychological-association", INITIAL_ONLY, ["(Beeton, 1980)", "(Beeton, 1981)"]),
        ("american-psychological-association", OBLINGER, ["(Oblinger & Oblinger, 2005)"]),
        ("chicago-author-date", OBLINGER, ["(Oblinger and Oblinger 2005)"]),
        ("american-political-science-association", CURIE_DEBIERNE, ["(Curie, Curie, and Debierne 1904)"]),
    ],
)
def test_built_in_styles(name, books, shown):
    assert cite_each(library(*books), Style.load(name)) == shown


def test_namesakes_of_equal_initials_in_one_citation():
    lib = library(("Doe, John", 2010), ("Doe, Jane", 2010))
    rendered = Document(lib, Style.load("american-psychological-association")).render(
        [Citation("x", CitationGroup(["a", "b"]))])
    assert rendered["x"].text == "(Doe, 2010a, 2010b)"


@pytest.mark.parametrize(
    "name,locators,shown",
    [
        # A locator tells no entry from another: two works of one year still need their suffixes.
        ("american-psychological-association", ["4", None], ["(Smith, 2000a, p. 4)", "(Smith, 2000b)"]),
        ("chicago-author-date", ["4", "7"], ["(Smith 2000a, 4)", "(Smith 2000b, 7)"]),
    ],
)
def test_locators_take_no_part_in_telling_cites_apart(name, locators, shown):
    lib = library(("Smith, John", 2000), ("Smith, John", 2000))
    citations = [Citation(k, Cite(k, locator=loc) if loc else k) for k, loc in zip("ab", locators)]
    rendered = Document(lib, Style.load(name)).render(citations)
    assert [rendered["a"].text, rendered["b"].text] == shown
    first, second = rendered.bibliography.text.splitlines()
    assert "2000a" in first and "2000b" in second


def shaped_style(rule, first_names, other_names):
    """The first names element by whether the entry has a note: entries of one type and as many authors take
    different ways."""
    return Style.from_xml(
        f"<style {NS}><info><title>Ways</title></info>"
        f'<citation disambiguate-add-givenname="true" givenname-disambiguation-rule="{rule}" '
        'disambiguate-add-year-suffix="true"><layout delimiter="; "><group delimiter=" ">'
        f'<choose><if variable="note">{first_names}</if><else>{other_names}</else></choose>'
        '<group><date variable="issued"><date-part name="year"/></date><text variable="year-suffix"/></group>'
        "</group></layout></citation></style>"
    )


SHORT = '<name form="short" initialize-with=". " and="text"{}/>'
NOTED = """
a:
  type: book
  title: Book a
  note: noted
  date: 2000
  author:
    - Smith, John
    - Roe, Ann
    - Poe, Ed
b:
  type: book
  title: Book b
  date: 2010
  author:
    - Smith, Adam
    - Roe, Ann
    - Poe, Ed
c:
  type: book
  title: Book c
  note: noted
  date: 2011
  author:
    - Smith, Kim
    - Roe, Ann
    - Poe, Ed
"""


# Entries of one type and as many authors whose cites show other names elements (other et-al cuts, other
# variables): each cite shows the forms its own names call for, in any order of the document.
@pytest.mark.parametrize(
    "other_names,shown",
    [
        (f'<names variable="author">{SHORT.format("")}</names>',
         ["J. Smith et al. 2000", "A. Smith, Roe, and Poe 2010", "K. Smith et al. 2011"]),
        (f'<names variable="editor author">{SHORT.format("")}</names>',
         ["J. Smith et al. 2000", "A. Smith, Roe, and Poe 2010", "K. Smith et al. 2011"]),
        ('<text value="Anon."/>', ["J. Smith et al. 2000", "Anon. 2010", "K. Smith et al. 2011"]),
    ],
    ids=["other-cut", "other-variables", "no-names"],
)
@pytest.mark.parametrize("order", ["abc", "bac", "cba"])
def test_entries_of_one_shape_taking_other_names(other_names, shown, order):
    cut = SHORT.format(' et-al-min="3" et-al-use-first="1"')
    first_names = f'<names variable="author">{cut}</names>'
    doc = Document(Library.parse_yaml(NOTED), shaped_style("all-names", first_names, other_names))
    rendered = doc.render([Citation(k, k) for k in order])
    assert [rendered[k].text for k in "abc"] == shown


def two_lists_library(entries):
    """Books of 2020: key -> (authors, editors)."""
    lines = []
    for key, (authors, editors) in entries.items():
        lines += [f"{key}:", "  type: book", f"  title: Book {key}", "  date: 2020", "  author:"]
        lines += [f"    - {name}" for name in authors]
        if editors:
            lines += ["  editor:"] + [f"    - {name}" for name in editors]
    return Library.parse_yaml("\n".join(lines) + "\n")


TWO_LISTS = Style.from_xml(
    f"<style {NS}><info><title>Lists</title></info>"
    '<citation disambiguate-add-names="true" et-al-min="2" et-al-use-first="1"><layout delimiter="; ">'
    '<group delimiter=" "><names variable="author editor" delimiter=", "><name form="short" and="text"/></names>'
    '<date variable="issued"><date-part name="year"/></date></group></layout></citation></style>'
)


# Names added round by round over a names element of two lists: a round that tells some cite apart shows as many
# names in the first list of every cite that has that many.
@pytest.mark.parametrize(
    "entries,shown",
    [
        ({"a": (["Doe, A", "Roe, B"], ["Poe, C", "Moe, D", "Zoe, E"]),
          "b": (["Doe, A", "Roe, B"], ["Poe, C", "Moe, D", "Lee, F"]),
          "c": (["Doe, A", "Kay, G"], ["Poe, C", "Moe, D", "Zoe, E"])},
         ["Doe and Roe, Poe et al. 2020", "Doe and Roe, Poe et al. 2020", "Doe and Kay, Poe et al. 2020"]),
        ({"a": (["Doe, A"], ["Poe, C", "Moe, D", "Zoe, E"]),
          "b": (["Doe, A"], ["Poe, C", "Lee, F", "Zoe, E"]),
          "c": (["Doe, A"], ["Poe, C", "Moe, D", "Kim, H", "Ray, I"])},
         ["Doe, Poe, Moe, and Zoe 2020", "Doe, Poe, Lee, and Zoe 2020", "Doe, Poe, Moe, Kim, and Ray 2020"]),
        ({"a": (["Doe, A", "Roe, B", "Poe, C", "Moe, D"], []), "b": (["Doe, A", "Roe, B"], []),
          "c": (["Doe, A", "Roe, B", "Poe, C", "Kay, G"], []), "d": (["Doe, A"], [])},
         ["Doe, Roe, Poe, and Moe 2020", "Doe et al. 2020", "Doe, Roe, Poe, and Kay 2020", "Doe 2020"]),
    ],
    ids=["first-list", "second-list", "lists-of-other-lengths"],
)
def test_names_added_over_two_lists(entries, shown):
    rendered = Document(two_lists_library(entries), TWO_LISTS).render([Citation(k, k) for k in entries])
    assert [rendered[k].text for k in entries] == shown
