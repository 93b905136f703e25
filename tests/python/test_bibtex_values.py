"""BibTeX values as BibTeX reads them: white space, accents over nothing, abbreviations kept by recovery,
entries only the lossless parser refuses."""

import pathlib

import pytest

from tessel_core import Citation, Document, Library, Style, TesselError

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
BIB_FILES = sorted(DATA.rglob("*.bib"))

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'


def variable_style(variable):
    """A citation that shows one CSL variable."""
    return Style.from_xml(
        f'<style {NS}><info><title>T</title></info>'
        f'<citation><layout><text variable="{variable}"/></layout></citation></style>'
    )


def cite(library, key, variable):
    return Document(library, variable_style(variable)).render([Citation("c", key)])["c"].text


# --- white space ---------------------------------------------------------------------------

WHITE_SPACE = [
    ("wrapped-title", "title",
     "{Effect of immobilization on catalytic characteristics of\n                  saturated Pd-N-heterocyclic carbenes}",
     "Effect of immobilization on catalytic characteristics of saturated Pd-N-heterocyclic carbenes",
     "title", "Effect of immobilization on catalytic characteristics of saturated Pd-N-heterocyclic carbenes"),
    ("tabs", "title", "{Tabs\tbetween \t words}", "Tabs between words", "title", "Tabs between words"),
    ("crlf", "title", "{Windows\r\n  line ends\r\n}", "Windows line ends", "title", "Windows line ends"),
    ("brace-group", "title", "{The {Monte\n     Carlo} method}", "The {Monte Carlo} method", "title",
     "The Monte Carlo method"),
    # The dictionary form doubles the backslash of math text.
    ("math", "title", "{Bounds for $O(n\n     \\log n)$ sorting}", "Bounds for $O(n \\\\log n)$ sorting", "title",
     "Bounds for O(n \\log n) sorting"),
    ("url", "url", "{https://example.org/papers/\n     bounds.pdf}", "https://example.org/papers/bounds.pdf", "URL",
     "https://example.org/papers/bounds.pdf"),
]


@pytest.mark.parametrize("field,value,stored,variable,shown", [c[1:] for c in WHITE_SPACE],
                         ids=[c[0] for c in WHITE_SPACE])
@pytest.mark.parametrize("recovery", ["error", "report"])
def test_white_space_runs_read_as_one_blank(field, value, stored, variable, shown, recovery):
    library = Library.parse_bibtex(f"@misc{{k, {field} = {value}}}", recovery=recovery)
    assert library.to_dicts()[0][field] == stored
    assert cite(library, "k", variable) == shown


@pytest.mark.parametrize("path", BIB_FILES, ids=[str(p.relative_to(DATA)) for p in BIB_FILES])
def test_no_bibliography_entry_holds_a_line_break_or_a_run_of_blanks(path):
    library = Library.read(path, recovery="report")
    bibliography = Document(library, Style.load("apa")).full_bibliography()
    entries = bibliography.text.split("\n")
    assert len(entries) == len(bibliography.tree) == len(library)
    for entry in entries:
        assert "  " not in entry and "\t" not in entry and "\r" not in entry, entry


# --- accents over an empty group -----------------------------------------------------------

BARE_ACCENTS = [("\\~{}", "~"), ("\\^{}", "^"), ("\\'{}", "\u00b4"), ("\\`{}", "`"), ('\\"{}', "\u00a8"),
                ("\\={}", "\u00af"), ("\\.{}", "\u02d9")]


@pytest.mark.parametrize("command,accent", BARE_ACCENTS, ids=[c for c, _ in BARE_ACCENTS])
@pytest.mark.parametrize("recovery", ["error", "report"])
def test_an_accent_over_nothing_is_the_bare_accent(command, accent, recovery):
    library = Library.parse_bibtex(f"@misc{{k, title = {{x {command} y}}}}", recovery=recovery)
    assert library["k"].title == f"x {accent} y"
    assert library.diagnostics == []


def test_an_accent_over_nothing_without_a_spacing_form_stays_malformed():
    with pytest.raises(TesselError) as err:
        Library.parse_bibtex("@misc{k, title = {x \\d{} y}}")
    assert str(err.value) == "biblatex parse error: malformed command: 20-24"


# --- abbreviations in literal recovery -----------------------------------------------------


def test_one_undefined_abbreviation_leaves_the_others_expanded():
    source = ('@string{j = "Journal of Things"}\n@article{a, title = {A}, journal = j, note = j # " extra"}\n'
              '@misc{b, title = {B}, note = undefined}\n')
    with pytest.raises(TesselError) as err:
        Library.parse_bibtex(source)
    assert str(err.value) == "biblatex parse error: unknown abbreviation undefined: 121-130"
    library = Library.parse_bibtex(source, recovery="report")
    first, second = library.to_dicts()
    assert first["note"] == "Journal of Things extra"
    assert first["parent"] == {"title": "Journal of Things", "type": "periodical"}
    assert second["note"] == "undefined"
    assert library.diagnostics == [
        "syntax recovery could not pre-filter BibTeX entries after parse error: unknown abbreviation undefined: "
        "121-130",
        'kept undefined abbreviation "undefined" as its name in field "note" of entry "b" during literal recovery',
    ]


def test_archive_style_file_keeps_its_journal_macros():
    library = Library.read(DATA / "abbreviations.bib", recovery="report")
    dicts = {entry["key"]: entry for entry in library.to_dicts()}
    journals = {key: entry.get("parent", {}).get("title") for key, entry in dicts.items()}
    assert journals == {
        "Ferreira:1998:SFT": "Type Review",
        "Novak:2001:HMO": "Scientific American",
        "Ferreira:2003:KPR": "Type Review",
        "Menon:2005:LDT": None,
        "Okoro:2007:IST": "j-TYPE-LETT",
        "Novak:2009:WFS": "Scientific American",
    }
    assert dicts["Ferreira:2003:KPR"]["note"] == "Follow-up to the paper in Type Review 12(3)"
    assert dicts["Menon:2005:LDT"]["publisher"] == {"location": "Boston, MA, USA", "name": "Lakeside Press"}
    assert library.diagnostics == [
        "syntax recovery could not pre-filter BibTeX entries after parse error: unknown abbreviation j-TYPE-LETT: "
        "1269-1280",
        'kept undefined abbreviation "j-TYPE-LETT" as its name in field "journal" of entry "Okoro:2007:IST" during '
        "literal recovery",
    ]


# --- family names and their particles ------------------------------------------------------

def chicago_bibliography(library):
    return Document(library, Style.load("chicago-author-date")).full_bibliography().text.split("\n")


# BibTeX's rule: the particle is the run of lower-case words; a capitalised word, or a braced one, belongs to
# the family name, which chicago-author-date then neither demotes nor sorts by its last word.
BIBTEX_NAMES = [
    ("capitalised-particle", "Van Gogh, Vincent", "Van Gogh, Vincent. 1990. Letters. P."),
    ("lower-case-particle", "von Neumann, John", "Neumann, John von. 1990. Letters. P."),
    ("given-name-first", "Ludwig van Beethoven", "Beethoven, Ludwig van. 1990. Letters. P."),
    ("braced-family-name", "{van Gogh}, Vincent", "van Gogh, Vincent. 1990. Letters. P."),
    ("particle-run", "De la Fontaine, Jean", "Fontaine, Jean De la. 1990. Letters. P."),
]


@pytest.mark.parametrize("author,line", [c[1:] for c in BIBTEX_NAMES], ids=[c[0] for c in BIBTEX_NAMES])
def test_bibtex_names_keep_capitalised_words_in_the_family_name(author, line):
    library = Library.parse_bibtex(f"@book{{k, author = {{{author}}}, title = {{Letters}}, publisher = {{P}}, "
                                   "year = 1990}")
    assert chicago_bibliography(library) == [line]


def test_a_capitalised_particle_sorts_with_the_family_name():
    library = Library.parse_bibtex(
        "@book{g, author = {Van Gogh, Vincent}, title = {Letters}, publisher = {P}, year = 1990}\n"
        "@book{h, author = {Hals, Frans}, title = {Portraits}, publisher = {P}, year = 1990}\n"
        "@book{b, author = {Bosch, Hieronymus}, title = {Garden}, publisher = {P}, year = 1990}\n")
    assert [line.split(".")[0] for line in chicago_bibliography(library)] == [
        "Bosch, Hieronymus", "Hals, Frans", "Van Gogh, Vincent"]


def test_yaml_names_keep_their_own_rule():
    library = Library.parse_yaml("g:\n  type: book\n  title: Letters\n  author: Van Gogh, Vincent\n"
                                 "  publisher: P\n  date: 1990\n")
    assert chicago_bibliography(library) == ["Gogh, Vincent Van. 1990. Letters. P."]


# --- entries only the lossless parser refuses ----------------------------------------------


@pytest.mark.parametrize("recovery", ["error", "report"])
def test_a_line_break_before_the_equals_sign_loads_in_both_modes(recovery):
    library = Library.parse_bibtex("@misc{k,\n  title\n    = {T}}", recovery=recovery)
    assert library.keys() == ["k"]
    assert library["k"].title == "T"
    assert library.diagnostics == []


@pytest.mark.parametrize("path", BIB_FILES, ids=[str(p.relative_to(DATA)) for p in BIB_FILES])
def test_report_mode_never_loads_less_than_strict_mode(path):
    report = Library.read(path, recovery="report")
    try:
        strict = Library.read(path)
    except TesselError:
        return
    assert set(strict.keys()) <= set(report.keys())
