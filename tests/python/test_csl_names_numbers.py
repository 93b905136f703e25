"""Names and their labels, initials of bracketed given names, gendered ordinals and Roman numbers."""

import json

import pytest

from tessel_core import Citation, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" version="1.0"'


def style(layout):
    return Style.from_xml(
        f'<style {NS} class="in-text"><info><title>T</title></info>'
        f"<citation><layout>{layout}</layout></citation></style>"
    )


def cite(style, yaml, key, locale=None):
    lib = Library.parse_yaml(yaml)
    options = {"locale": locale} if locale else {}
    return Document(lib, style, **options).render([Citation("c", key)])["c"].text


def bibliography(name, yaml, locale=None):
    lib = Library.parse_yaml(yaml)
    options = {"locale": locale} if locale else {}
    rendered = Document(lib, Style.load(name), **options).render([Citation(k, k) for k in lib.keys()])
    return rendered.bibliography.text.split("\n")


EDITED = """
chapter:
  type: chapter
  title: A Chapter
  author: ["Doe, Jane"]
  parent: {type: book, title: The Book, editor: ["Abrahams, Peter"], publisher: P, date: 2000}
  date: 2000
edited:
  type: book
  title: Ed Book
  editor: ["Sherman, Frank M.", "Lund, Kari"]
  date: 1950
"""


# Without a name child the names stand where it would, before the label (the
# label's own prefix then parts them); an edited book reaches the editors
# through the author's substitute, which takes the author's label.
@pytest.mark.parametrize(
    "name,lines",
    [
        ("american-medical-association",
         ["1. Doe J. A Chapter. In: Abrahams P, ed. The Book. P; 2000.",
          "2. Sherman FM, Lund K, eds. Ed Book. 1950."]),
        ("nlm-citation-sequence",
         ["1. Doe J. A Chapter. In: Abrahams P, editor. The Book. P; 2000.",
          "2. Sherman FM, Lund K, editors. Ed Book. 1950."]),
    ],
)
def test_label_without_a_name_child_follows_the_names(name, lines):
    assert bibliography(name, EDITED) == lines


@pytest.mark.parametrize(
    "names,text",
    [
        ('<names variable="editor"><label form="short" prefix=", "/></names>', "Frank M. Sherman, Kari Lund, eds."),
        ('<names variable="editor"><label form="short" suffix=" "/><name/></names>',
         "eds. Frank M. Sherman, Kari Lund"),
        ('<names variable="editor"><name/><label form="short" prefix=" (" suffix=")"/></names>',
         "Frank M. Sherman, Kari Lund (eds.)"),
    ],
    ids=["no-name-child", "label-before-name", "label-after-name"],
)
def test_label_place_in_a_small_style(names, text):
    assert cite(style(names), EDITED, "edited") == text


# A bracket or quotation mark opened in a given name and closed in the same
# word stays closed in the initials; an unclosed one stays as written.
@pytest.mark.parametrize(
    "given,attributes,text",
    [
        ("H. (Helmut)", 'initialize-with=". "', "H. (H.) Doe"),
        ("H. (Helmut)", 'initialize-with="."', "H. (H.) Doe"),
        ("H. (Helmut)", 'initialize-with=""', "H (H) Doe"),
        ("J. (John) R.", 'initialize-with=". "', "J. (J.) R. Doe"),
        ("J. (John) R.", 'initialize-with="."', "J. (J.) R. Doe"),
        ("(Helmut Karl)", 'initialize-with="."', "(H.K.) Doe"),
        ("Hans [Johann]", 'initialize-with=". "', "H. [J.] Doe"),
        ("Robert \u201cBob\u201d", 'initialize-with=". "', "R. \u201cB.\u201d Doe"),
        ('Robert "Bob"', 'initialize-with=". "', "R. \u201cB.\u201d Doe"),
        ("Anna \u201eAnni\u201c Maria", 'initialize-with=". "', "A. \u201eA.\u201c M. Doe"),
        ("Jean-(Paul)", 'initialize-with="."', "J.-(P.) Doe"),
        ("H.(Helmut)", 'initialize-with=". "', "H. (H.) Doe"),
        ("(H.)", 'initialize-with=". "', "(H.) Doe"),
        ("(Helmut", 'initialize-with=". "', "(H. Doe"),
        ("H. (Helmut)", 'initialize-with=". " initialize="false"', "H. (Helmut) Doe"),
    ],
    ids=["spaced", "period", "bare", "between-initials", "between-initials-period", "two-words", "square",
         "curly-quotes", "straight-quotes", "low-quotes", "after-hyphen", "no-space-before", "already-initial",
         "unclosed", "not-initialized"],
)
def test_bracketed_given_names_keep_their_brackets_closed(given, attributes, text):
    yaml = f"p: {{type: book, title: T, author: [{{name: Doe, given-name: {json.dumps(given)}}}]}}"
    names = f'<names variable="author"><name {attributes}/></names>'
    assert cite(style(names), yaml, "p") == text


def test_bracketed_given_name_in_apa():
    yaml = 'j: {type: book, title: Comp, author: [{name: Jurgensen, given-name: "H. (Helmut)"}], date: 1990}'
    assert bibliography("apa", yaml) == ["Jurgensen, H. (H.). (1990). Comp."]


# Namesakes with bracketed given names: the same initials call for the full
# given names, different ones for the initials alone.
@pytest.mark.parametrize(
    "other,texts",
    [
        ("H. (Hans)", ["(H. (Helmut) Jurgensen 1990)", "(H. (Hans) Jurgensen 1990)"]),
        ("K. (Karl)", ["(H. (H.) Jurgensen 1990)", "(K. (K.) Jurgensen 1990)"]),
    ],
    ids=["same-initials", "other-initials"],
)
def test_namesakes_with_bracketed_given_names(other, texts):
    yaml = (
        'a: {type: book, title: A, author: [{name: Jurgensen, given-name: "H. (Helmut)"}], date: 1990}\n'
        f'b: {{type: book, title: B, author: [{{name: Jurgensen, given-name: "{other}"}}], date: 1990}}\n'
    )
    lib = Library.parse_yaml(yaml)
    rendered = Document(lib, Style.load("chicago-author-date")).render([Citation("a", "a"), Citation("b", "b")])
    assert [rendered["a"].text, rendered["b"].text] == texts


@pytest.mark.parametrize("locale,text", [("ca-AD", "(2a ed.)"), ("en-US", "(2nd ed.)")])
def test_apa_edition_takes_the_ordinal_of_its_gender(locale, text):
    yaml = "b: {type: book, title: Book, author: [\"Doe, Jane\"], date: 2000, edition: 2}"
    assert bibliography("apa", yaml, locale) == [f"Doe, J. (2000). Book {text}."]


ORDINALS = style(
    '<group delimiter=" | ">'
    '<number variable="edition" form="ordinal"/><number variable="volume" form="ordinal"/>'
    '<number variable="issue" form="ordinal"/>'
    '<number variable="edition" form="long-ordinal"/><number variable="volume" form="long-ordinal"/>'
    '<date variable="issued"><date-part name="day" form="ordinal" suffix=" "/><date-part name="month"/></date>'
    "</group>"
)


# An ordinal variant serves a noun of its own gender; one without
# gender-form serves every noun. Edition is feminine and volume masculine
# in ca-AD, fr-FR and it-IT; issue has no gender in ca-AD, whose ordinals
# are all gendered; the day takes the month's gender.
@pytest.mark.parametrize(
    "locale,n,text",
    [
        ("ca-AD", 2, "2a | 2n | 2 | segona | segon | 2n març"),
        ("ca-AD", 1, "1a | 1r | 1 | primera | primer | 1r març"),
        ("ca-AD", 5, "5a | 5è | 5 | cinquena | cinquè | 5è març"),
        ("ca-AD", 12, "12a | 12n | 12 | 12a | 12n | 12n març"),
        ("fr-FR", 1, "1ʳᵉ | 1ᵉʳ | 1ᵉʳ | premier | premier | 1ᵉʳ mars"),
        ("fr-FR", 2, "2ᵉ | 2ᵉ | 2ᵉ | deuxième | deuxième | 2 mars"),
        ("it-IT", 2, "2ª | 2º | 2º | seconda | secondo | 2º marzo"),
        ("es-ES", 2, "2.ª | 2.ª | 2.ª | segunda | segunda | 2.ª marzo"),
        ("de-DE", 2, "2. | 2. | 2. | zweiter | zweiter | 2. März"),
        ("en-US", 2, "2nd | 2nd | 2nd | second | second | 2nd March"),
    ],
)
def test_ordinals_agree_with_the_gender_of_their_noun(locale, n, text):
    yaml = (
        f"a: {{type: article, title: T, edition: {n}, date: 2000-03-{n:02d},"
        f" parent: {{type: periodical, volume: {n}, issue: {n}}}}}"
    )
    assert cite(ORDINALS, yaml, "a", locale) == text


# Roman numbers are lower case ("i, ii, iii"); capitals come from text-case.
@pytest.mark.parametrize(
    "number,volume,text",
    [
        ('<number variable="volume" form="roman"/>', "42", "xlii"),
        ('<number variable="volume" form="roman"/>', "2, 4", "ii, iv"),
        ('<number variable="volume" form="roman"/>', "4000", "4000"),
        ('<number variable="volume" form="roman" text-case="uppercase"/>', "42", "XLII"),
    ],
    ids=["single", "set", "too-large", "uppercase"],
)
def test_roman_numbers(number, volume, text):
    yaml = f'a: {{type: book, title: T, volume: "{volume}"}}'
    assert cite(style(number), yaml, "a") == text
