"""Bibliography order under sort keys: what a macro key writes for its names (the et-al options it inherits, no
connector), quote marks and punctuation in key texts. Small YAML libraries in built-in or small styles; the
expected value is the exact bibliography, in order."""

import json

import pytest

from tessel_core import Citation, CitationGroup, Cite, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'


def bibliography(yaml, style):
    return Document(Library.parse_yaml(yaml), style).full_bibliography().text.splitlines()


def small_style(keys, layout, macros="", style_attributes="", bibliography_attributes=""):
    """A style whose bibliography sorts by `keys` and writes `layout`."""
    return Style.from_xml(
        f"<style {NS} {style_attributes}><info><title>T</title></info>{macros}"
        '<citation><layout><text variable="title"/></layout></citation>'
        f"<bibliography {bibliography_attributes}><sort>{keys}</sort><layout>{layout}</layout></bibliography>"
        "</style>"
    )


# --- Built-in styles ---------------------------------------------------------------------------------------------

CONNECTOR = """
two:
  type: book
  title: Two
  author: ["Smith, John", "Jones, Kim"]
  date: 2000
three:
  type: book
  title: Three
  author: ["Smith, John", "Adams, Lee", "Zed, Mo"]
  date: 2000
"""

INITIALS = """
jane:
  type: book
  title: Later
  author: ["Smith, Jane"]
  date: 2010
john:
  type: book
  title: Earlier
  author: ["Smith, John"]
  date: 2000
"""

ANONYMOUS = """
young:
  type: book
  title: Last Things
  author: ["Young, Ann"]
  date: 2001
mango:
  type: article
  title: Mango Page
  date: 2002
  parent: {type: periodical, title: Fruit Journal}
baker:
  type: book
  title: First Things
  author: ["Baker, Bo"]
  date: 2003
"""

ET_AL = """
beta:
  type: book
  title: Beta
  author: ["Smith, John", "Adams, Lee", "Cole, Max"]
  date: 2000
alpha:
  type: book
  title: Alpha
  author: ["Smith, John", "Young, Ann", "Cole, Max"]
  date: 2000
"""

CELSUS = """
untitled:
  type: book
  author: ["Cornelius Celsus, Aulus"]
  publisher: Heinemann
  date: 1938
titled:
  type: book
  title: De Medicina
  author: ["Cornelius Celsus, Aulus"]
  publisher: Heinemann
  date: 1935
"""

BUILT_IN = [
    # (case, style, library, bibliography)
    (
        "the and connector is no part of the key",
        "apa",
        CONNECTOR,
        [
            "Smith, J., Adams, L., & Zed, M. (2000). Three.",
            "Smith, J., & Jones, K. (2000). Two.",
        ],
    ),
    (
        "the key writes the style's initials, the date decides",
        "apa",
        INITIALS,
        [
            "Smith, J. (2000). Earlier.",
            "Smith, J. (2010). Later.",
        ],
    ),
    (
        "quote marks are no part of the key",
        "chicago-author-date",
        ANONYMOUS,
        [
            "Baker, Bo. 2003. First Things.",
            "\u201cMango Page.\u201d 2002. Fruit Journal.",
            "Young, Ann. 2001. Last Things.",
        ],
    ),
    (
        "the key keeps the bibliography's et-al options",
        "modern-language-association",
        ET_AL,
        [
            "Smith, John, et al. Alpha. 2000.",
            "\u2014\u2014\u2014. Beta. 2000.",
        ],
    ),
    (
        "a work without a title goes after the titled ones",
        "modern-language-association",
        CELSUS,
        [
            "Cornelius Celsus, Aulus. De Medicina. Heinemann, 1935.",
            "\u2014\u2014\u2014. Heinemann, 1938.",
        ],
    ),
]


@pytest.mark.parametrize("style,yaml,lines", [case[1:] for case in BUILT_IN], ids=[case[0] for case in BUILT_IN])
def test_built_in_bibliography_order(style, yaml, lines):
    assert bibliography(yaml, Style.load(style)) == lines


# --- Name options of a macro key ---------------------------------------------------------------------------------

NAMES_MACRO = (
    '<macro name="names"><names variable="author"><name and="symbol" name-as-sort-order="all"/></names></macro>'
)

NAMES = """
a:
  type: book
  title: A
  author: ["Smith, John", "Young, Ann", "Cole, Max"]
b:
  type: book
  title: B
  author: ["Smith, John", "Adams, Lee", "Zed, Mo"]
"""


@pytest.mark.parametrize(
    "style_attributes,bibliography_attributes,key_attributes,order",
    [
        # No et-al anywhere: the second names decide.
        ("", "", "", "BA"),
        # The options of the style and of the bibliography reach the key: one name each, the title decides.
        ('et-al-min="3" et-al-use-first="1"', "", "", "AB"),
        ("", 'et-al-min="3" et-al-use-first="1"', "", "AB"),
        # The key's own options lie over them.
        ("", 'et-al-min="3" et-al-use-first="1"', 'names-min="4"', "BA"),
        ("", 'et-al-min="3" et-al-use-first="1"', 'names-use-first="2"', "BA"),
        ("", "", 'names-min="3" names-use-first="1"', "AB"),
    ],
    ids=["none", "style", "bibliography", "key-min", "key-use-first", "key-only"],
)
def test_macro_key_name_options(style_attributes, bibliography_attributes, key_attributes, order):
    st = small_style(
        f'<key macro="names" {key_attributes}/><key variable="title"/>',
        '<text variable="title"/>',
        NAMES_MACRO,
        style_attributes,
        bibliography_attributes,
    )
    assert "".join(bibliography(NAMES, st)) == order


def test_citation_sort_keys_inherit_the_citation_options():
    # The same macro sorts the citation under the citation's et-al options and the bibliography under its own.
    st = Style.from_xml(
        f"<style {NS}><info><title>T</title></info>{NAMES_MACRO}"
        '<citation et-al-min="3" et-al-use-first="1"><sort><key macro="names"/><key variable="title"/></sort>'
        '<layout delimiter="; "><text variable="title"/></layout></citation>'
        '<bibliography><sort><key macro="names"/><key variable="title"/></sort>'
        '<layout><text variable="title"/></layout></bibliography></style>'
    )
    rendered = Document(Library.parse_yaml(NAMES), st).render([Citation("c", CitationGroup([Cite("b"), Cite("a")]))])
    assert rendered["c"].text == "A; B"
    assert rendered.bibliography.text.splitlines() == ["B", "A"]


# --- Sort keys are rendered as first cites ------------------------------------------------------------------------

ADAMS = """
mA:
  type: book
  title: Later
  author: ["Adams, Ann", "Baker, Bo", "Clark, Cy"]
  date: 2007
mB:
  type: book
  title: Earlier
  author: ["Adams, Ann", "Baker, Bo"]
  date: 2003
"""


@pytest.mark.parametrize(
    "style,shown",
    [
        ("american-sociological-association",
         ["(Adams, Baker, and Clark 2007)", "(Adams and Baker 2003; Adams et al. 2007)"]),
        ("deutsche-gesellschaft-f\u00fcr-psychologie",
         ["(Adams, Baker & Clark, 2007)", "(Adams & Baker, 2003; Adams et al., 2007)"]),
    ],
)
def test_citation_sort_keys_ignore_the_subsequent_et_al(style, shown):
    # The second cite of mA is written "Adams et al.", but its key is that of a first cite: three names.
    rendered = Document(Library.parse_yaml(ADAMS), Style.load(style)).render(
        [Citation("one", "mA"), Citation("two", CitationGroup(["mA", "mB"]))])
    assert [rendered["one"].text, rendered["two"].text] == shown


# --- Empty keys ----------------------------------------------------------------------------------------------------

EMPTY_KEYS = """
none:
  type: book
  note: none
beta:
  type: book
  title: Beta
  author: ["Doe, Jo"]
  note: beta
dash:
  type: book
  title: "—"
  note: dash
alpha:
  type: book
  title: Alpha
  author: ["Abe, Al"]
  note: alpha
"""


@pytest.mark.parametrize(
    "key,order",
    [
        # An item without a value, or whose value has nothing to sort by, goes last in both directions.
        ('<key variable="title"/>', ["alpha", "beta", "none", "dash"]),
        ('<key variable="title" sort="descending"/>', ["beta", "alpha", "none", "dash"]),
        ('<key macro="title"/>', ["alpha", "beta", "none", "dash"]),
        ('<key macro="title" sort="descending"/>', ["beta", "alpha", "none", "dash"]),
        ('<key variable="author"/>', ["alpha", "beta", "none", "dash"]),
        ('<key variable="author" sort="descending"/>', ["beta", "alpha", "none", "dash"]),
    ],
)
def test_empty_keys_go_last(key, order):
    macro = '<macro name="title"><text variable="title" quotes="true"/></macro>'
    assert bibliography(EMPTY_KEYS, small_style(key, '<text variable="note"/>', macro)) == order


# --- Punctuation in key texts ------------------------------------------------------------------------------------

TITLES = [
    # (case, titles in library order, sorted titles)
    ("a comma ends a word", ["Browning, Al", "Brown, Jo"], ["Brown, Jo", "Browning, Al"]),
    ("quote marks in the value", ["\u201cZoo\u201d Days", "Mango"], ["Mango", "\u201cZoo\u201d Days"]),
    ("an apostrophe inside a word", ["O'Neil", "Oakes"], ["Oakes", "O\u2019Neil"]),
    ("a hyphen inside a word", ["Re-entry", "Reading"], ["Reading", "Re-entry"]),
    ("an ampersand", ["& Zed", "Adams"], ["Adams", "& Zed"]),
    ("a dash between words", ["Mango Zed", "Mango\u2014Apple"], ["Mango\u2014Apple", "Mango Zed"]),
    # Texts alike but for punctuation tie, and the given order stays.
    ("a tie keeps its order", ["Same.", "Same"], ["Same.", "Same"]),
    ("a tie keeps its order, reversed", ["Same", "Same."], ["Same", "Same."]),
]


@pytest.mark.parametrize("keys", ['<key variable="title"/>', '<key macro="title"/>'], ids=["variable", "macro"])
@pytest.mark.parametrize("titles,order", [case[1:] for case in TITLES], ids=[case[0] for case in TITLES])
def test_punctuation_decides_nothing_where_letters_do(keys, titles, order):
    yaml = "".join(f"k{i}:\n  type: book\n  title: {json.dumps(title)}\n" for i, title in enumerate(titles))
    macro = '<macro name="title"><text variable="title" quotes="true"/></macro>'
    assert bibliography(yaml, small_style(keys, '<text variable="title"/>', macro)) == order
