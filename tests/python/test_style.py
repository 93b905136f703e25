"""Style and Locale: built-in styles and locales, CSL XML text and files."""

import csv
import inspect
import os
import pathlib
import threading

import pytest

from tessel_core import Citation, Document, Library, Locale, Style, TesselError

REPO = pathlib.Path(__file__).resolve().parents[2]
CSL_DIR = pathlib.Path(os.environ.get("TESSEL_CSL_DIR", REPO.parent / "shared" / "csl"))


def manifest_rows():
    path = CSL_DIR / "MANIFEST.tsv"
    if not path.exists():
        return []
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))


ROWS = manifest_rows()
STYLE_ROWS = [row for row in ROWS if row["file"].startswith("styles/")]
LOCALE_CODES = [row["names"] for row in ROWS if row["file"].startswith("locales/")]
STYLE_NAMES = [(name, row["title"]) for row in STYLE_ROWS for name in row["names"].split(",")]
STYLE_NAMES.append(("alphanumeric", "Alphanumeric"))

SMALL = """<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info><title>Small "one"</title></info>
  <citation><layout><text variable="title"/></layout></citation>
</style>"""

DEPENDENT = """<style class="in-text" version="1.0"><info><title>Dependent</title>
  <link href="http://www.zotero.org/styles/apa" rel="independent-parent"/></info></style>"""


def test_manifest_is_there():
    assert len(STYLE_NAMES) == 93
    assert len(LOCALE_CODES) == 63


@pytest.mark.parametrize("name,title", STYLE_NAMES, ids=[name for name, _ in STYLE_NAMES])
def test_every_built_in_style_loads(name, title):
    style = Style.load(name)
    assert style.id == name
    assert style.title == title


@pytest.mark.parametrize("code", LOCALE_CODES)
def test_every_built_in_locale_loads(code):
    locale = Locale.load(code)
    assert locale.code == code
    assert repr(locale) == f'Locale(code="{code}")'


def test_names_are_matched_after_lowering_ascii_capitals():
    styles = [Style.load(name) for name in ("APA", "Apa", "apa")]
    assert [s.id for s in styles] == ["APA", "Apa", "apa"]
    assert {s.title for s in styles} == {"APA Style 7th edition"}
    assert repr(styles[0]) == 'Style(id="APA", title="APA Style 7th edition")'
    assert Style.load("Deutsche-Gesellschaft-für-Psychologie").title.startswith("Deutsche Gesellschaft")


@pytest.mark.parametrize(
    "name,message",
    [
        ("Foo", 'unknown bundled style "Foo"'),
        ("", 'unknown bundled style ""'),
        ("DEUTSCHE-GESELLSCHAFT-FÜR-PSYCHOLOGIE", 'unknown bundled style "DEUTSCHE-GESELLSCHAFT-FÜR-PSYCHOLOGIE"'),
        ("deutsche-gesellschaft-fur-psychologie", 'unknown bundled style "deutsche-gesellschaft-fur-psychologie"'),
        ("apa\t", 'unknown bundled style "apa\\t"'),
    ],
    ids=["foo", "empty", "capital-umlaut", "without-umlaut", "tab"],
)
def test_unknown_built_in_style(name, message):
    with pytest.raises(ValueError) as info:
        Style.load(name)
    assert str(info.value) == message


def test_from_xml():
    first = Style.from_xml(SMALL)
    second = Style.from_xml(SMALL)
    assert first.id == second.id == "xml"
    assert first.title == 'Small "one"'
    assert repr(first) == 'Style(id="xml", title="Small \\"one\\"")'


def deep_groups(depth):
    return (
        '<style class="in-text"><info/><citation><layout>'
        + "<group>" * depth
        + '<text value="x"/>'
        + "</group>" * depth
        + "</layout></citation></style>"
    )


@pytest.mark.parametrize(
    "xml,message",
    [
        (DEPENDENT, "dependent CSL styles need explicit parent resolution"),
        ("", "invalid CSL XML: Deserialization error occured at `.`"),
        ("<style>", "invalid CSL XML: Deserialization error occured at `.`"),
        (
            '<style class="in-text"><info/><citation><layout><text variable="titel"/></layout></citation></style>',
            "invalid CSL XML: Deserialization error occured at `citation.layout.$value[0].text.@variable`",
        ),
        (deep_groups(10_000), "invalid CSL XML: elements are nested deeper than 256 levels"),
        (
            '<style class="in-text"><info/><macro name="a"><text macro="a"/></macro>'
            "<citation><layout/></citation></style>",
            "invalid CSL XML: macro calls itself: `a` -> `a`",
        ),
        (
            '<?xml version="1.0"?><!DOCTYPE style [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]>'
            '<style class="in-text"><info><title>&b;</title></info><citation><layout/></citation></style>',
            "invalid CSL XML: document type declarations are not accepted",
        ),
    ],
    ids=["dependent", "empty", "unclosed", "unknown-variable", "deep", "macro-cycle", "entities"],
)
def test_from_xml_failures(xml, message):
    with pytest.raises(ValueError) as info:
        Style.from_xml(xml)
    assert str(info.value) == message


def test_from_path(tmp_path):
    path = tmp_path / "small.csl"
    path.write_text(SMALL, encoding="utf-8")
    by_str = Style.from_path(str(path))
    by_path = Style.from_path(path)
    assert by_str.id == by_path.id == str(path)
    assert by_path.title == 'Small "one"'


def test_from_path_failures(tmp_path):
    with pytest.raises(TesselError) as info:
        Style.from_path(tmp_path / "missing.csl")
    assert str(info.value) == "failed to read style: No such file or directory (os error 2)"
    latin1 = tmp_path / "latin1.csl"
    latin1.write_bytes(SMALL.replace("Small", "Sm\xe5ll").encode("latin-1"))
    with pytest.raises(TesselError) as info:
        Style.from_path(latin1)
    assert str(info.value) == "failed to read style: stream did not contain valid UTF-8"
    dependent = tmp_path / "dependent.csl"
    dependent.write_text(DEPENDENT, encoding="utf-8")
    with pytest.raises(ValueError, match="^dependent CSL styles need explicit parent resolution$"):
        Style.from_path(dependent)


def test_unknown_locale_codes_are_exact():
    with pytest.raises(ValueError) as info:
        Locale.load("de-de")
    assert str(info.value) == 'unknown bundled locale "de-de"'
    with pytest.raises(ValueError) as info:
        Locale.load("de_DE")
    assert str(info.value) == 'unknown bundled locale "de_DE"'


@pytest.mark.parametrize(
    "call,name",
    [
        (lambda: Style.load(1), "name"),
        (lambda: Style.from_xml(b"<style/>"), "xml"),
        (lambda: Style.from_path(3), "path"),
        (lambda: Locale.load(None), "code"),
    ],
    ids=["load", "from_xml", "from_path", "locale"],
)
def test_conversion_errors_carry_notes(call, name):
    with pytest.raises(TypeError) as info:
        call()
    assert info.value.__notes__ == [f"while processing '{name}'"]


def test_signatures_and_no_constructors():
    assert str(inspect.signature(Style.load)) == "(name)"
    assert str(inspect.signature(Style.from_xml)) == "(xml)"
    assert str(inspect.signature(Style.from_path)) == "(path)"
    assert str(inspect.signature(Locale.load)) == "(code)"
    with pytest.raises(TypeError):
        Style()
    with pytest.raises(TypeError):
        Locale()
    with pytest.raises(TypeError):
        Style.load()
    with pytest.raises(TypeError):
        Locale.load("en-US", "de-DE")
    style = Style.load("ieee")
    with pytest.raises(AttributeError):
        style.title = "x"


def test_loads_from_several_threads():
    results = []
    errors = []

    def work(i):
        try:
            results.append((Style.load("nature" if i % 2 else "NATURE").title, Locale.load("fr-FR").code))
        except Exception as error:  # noqa: BLE001
            errors.append(error)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert set(results) == {("Nature", "fr-FR")}


# Valid styles the reader once refused: a repeated cs:issn, and integers with
# XML white space around them.
@pytest.mark.parametrize(
    "info,citation_attributes",
    [
        ("<issn>1234-5678</issn><issn>2345-6789</issn>", ""),
        ("<issn>1234-5678</issn><eissn>2345-6789</eissn><issn>0000-0001</issn>", ""),
        ("", ' et-al-min="3 " et-al-use-first="1 "'),
        ("", ' et-al-min=" 3" et-al-use-first="&#9;1&#10;"'),
    ],
    ids=["two-issns", "issns-around-eissn", "trailing-space", "tab-and-newline"],
)
def test_valid_styles_load(info, citation_attributes):
    xml = (
        '<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">'
        f"<info><title>Valid</title>{info}</info><citation{citation_attributes}><layout>"
        '<names variable="author"><name form="short"/></names></layout></citation></style>'
    )
    style = Style.from_xml(xml)
    lib = Library.parse_yaml('k: {type: book, author: ["Doe, John", "Roe, Ann", "Poe, Ed"]}')
    text = Document(lib, style).render([Citation("c", "k")])["c"].text
    assert text == ("Doe et al." if citation_attributes else "Doe, Roe, Poe")
