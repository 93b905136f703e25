"""Rendering of page numbers, locators and their labels, and of title case, through small styles."""

import pytest

from tessel_core import Cite, Citation, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" version="1.0"'


def style(layout, attributes=""):
    return Style.from_xml(
        f'<style {NS} class="in-text"{attributes}><info><title>T</title></info>'
        f"<citation><layout>{layout}</layout></citation></style>"
    )


def render(style, yaml, cites):
    lib = Library.parse_yaml(yaml)
    rendered = Document(lib, style).render([Citation(f"c{i}", cite) for i, cite in enumerate(cites)])
    return [rendered[f"c{i}"].text for i in range(len(cites))]


PAGE_LABEL = style('<label variable="page" suffix=" "/><text variable="page"/>')
LOCATOR_LABEL = style('<label variable="locator" form="short" suffix=" "/><text variable="locator"/>')


# A value is plural when it holds more than one number joined by a range
# mark, ",", "&" or the locale's "and" term; an escaped hyphen joins nothing.
@pytest.mark.parametrize(
    "pages,shown",
    [
        ("213 and 235", "pages 213 and 235"),
        ("213 & 235", "pages 213 & 235"),
        ("213, 235", "pages 213, 235"),
        ("213-35", "pages 213–35"),
        ("xi-xiv", "pages xi–xiv"),
        ("213", "page 213"),
        ("5-5", "page 5–5"),
        ("12 and following", "page 12 and following"),
        ("327\\-30", "page 327-30"),
    ],
    ids=["and", "ampersand", "comma", "range", "roman-range", "single", "equal-ends", "words", "escaped"],
)
def test_page_label_plurality(pages, shown):
    yaml = f"a: {{type: book, title: X, page-range: '{pages}'}}"
    assert render(PAGE_LABEL, yaml, ["a"]) == [shown]


@pytest.mark.parametrize(
    "locator,shown",
    [
        ("213 and 235", "pp. 213 and 235"),
        ("iv & 7", "pp. iv & 7"),
        ("12-14", "pp. 12–14"),
        ("12, n. 3", "p. 12, n. 3"),
        ("12", "p. 12"),
        ("327\\-30", "p. 327-30"),
    ],
    ids=["and", "ampersand-after-text", "range", "word-between", "single", "escaped"],
)
def test_locator_label_plurality(locator, shown):
    yaml = "a: {type: book, title: X}"
    assert render(LOCATOR_LABEL, yaml, [Cite("a", locator=locator)]) == [shown]


def test_and_term_of_the_locale():
    lib = Library.parse_yaml("a: {type: book, title: X, page-range: '213 und 235'}")
    shown = [Document(lib, PAGE_LABEL, locale=code).render([Citation("c", "a")])["c"].text for code in ("de-DE", "en-US")]
    assert shown == ["Seiten 213 und 235", "page 213 und 235"]


# Pages keep their numbers unless the style asks for a page-range-format; the
# range mark becomes an en dash either way, and an escaped hyphen stays.
@pytest.mark.parametrize(
    "attributes,pages,shown",
    [
        ("", "110-5", "110–5"),
        ("", "321-328, 12-15", "321–328, 12–15"),
        (' page-range-format="expanded"', "110-5", "110–115"),
        (' page-range-format="minimal"', "321-328", "321–8"),
        (' page-range-format="chicago"', "321-328", "321–28"),
        ("", "327\\-30", "327-30"),
        (' page-range-format="expanded"', "327\\-30, 110-5", "327-30, 110–115"),
    ],
    ids=["none", "none-list", "expanded", "minimal", "chicago", "escaped", "escaped-expanded"],
)
def test_page_range_format(attributes, pages, shown):
    pages_style = style('<text variable="page"/>', attributes)
    yaml = f"a: {{type: book, title: X, page-range: '{pages}'}}"
    assert render(pages_style, yaml, ["a"]) == [shown]


TITLE = style('<text variable="title" text-case="title"/>')


# Title case: a lower-case word gets its first letter raised, a word in mixed
# or upper case keeps its case, minor words are lowered inside a clause; a
# slash splits words, and a word opening with a non-Latin letter keeps its case.
@pytest.mark.parametrize(
    "title,shown",
    [
        ("The iPad and TUGboat Story", "The iPad and TUGboat Story"),
        ("the iPad and TUGboat story", "The iPad and TUGboat Story"),
        ("notes On The use of tables", "Notes on the Use of Tables"),
        ("a study of rivers: the upper basin", "A Study of Rivers: The Upper Basin"),
        ("war—and peace", "War—And Peace"),
        ("salt, and pepper", "Salt, and Pepper"),
        ("the music of Ludwig van Beethoven", "The Music of Ludwig van Beethoven"),
        ("on van der Waals and de Gaulle", "On van der Waals and de Gaulle"),
        ("von Neumann: von Neumann", "Von Neumann: Von Neumann"),
        ("the van story", "The Van Story"),
        ("The role of α-synuclein in input/output systems", "The Role of α-Synuclein in Input/Output Systems"),
        ("β-blocker and/or placebo", "β-Blocker and/or Placebo"),
    ],
    ids=["mixed-kept", "lower-raised", "minor-lowered", "colon", "em-dash", "comma",
         "particle-van", "particles", "particle-opens-clause", "not-before-a-name",
         "greek-letter-and-slash", "greek-first-word"],
)
def test_title_case(title, shown):
    yaml = f'a: {{type: book, title: "{title}"}}'
    assert render(TITLE, yaml, ["a"]) == [shown]


def test_title_case_is_english_only():
    yaml = 'a: {type: book, title: "the iPad and the story", language: de-DE}'
    assert render(TITLE, yaml, ["a"]) == ["the iPad and the story"]
