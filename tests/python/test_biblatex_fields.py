"""BibLaTeX fields that reach the citation: type keys read as phrases, subtitles and title additions joined
to their titles, and the institution of a thesis or report printed as its publisher."""

import pytest

from tessel_core import Citation, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'


def bibliography(library, style):
    return Document(library, Style.load(style)).full_bibliography().text


def cite(library, key, text_attributes):
    """A citation that shows one text element."""
    style = Style.from_xml(
        f'<style {NS}><info><title>T</title></info>'
        f'<citation><layout><text {text_attributes}/></layout></citation></style>'
    )
    return Document(library, style).render([Citation("c", key)])["c"].text


# --- type keys ------------------------------------------------------------------------------

TYPE_KEYS = [
    ("phdthesis", "Doctoral dissertation"),
    ("mathesis", "Master's thesis"),
    ("candthesis", "Candidate thesis"),
    ("techreport", "technical report"),
    ("resreport", "research report"),
    ("software", "computer software"),
    ("datacd", "CD-ROM"),
    ("audiocd", "audio CD"),
]


@pytest.mark.parametrize("kind", ["thesis", "report", "misc"])
@pytest.mark.parametrize("key,phrase", TYPE_KEYS, ids=[k for k, _ in TYPE_KEYS])
def test_a_type_key_reads_as_its_phrase(kind, key, phrase):
    library = Library.parse_bibtex(f"@{kind}{{e, title = {{T}}, type = {{{key}}}}}")
    # The rendered phrase sets its apostrophe; the data keeps the typed one.
    assert cite(library, "e", 'variable="genre"') == phrase.replace("'", "\u2019")
    assert library.to_dicts()[0]["genre"] == phrase


@pytest.mark.parametrize("value", ["Habilitationsschrift", "PhdThesis", "phdthesis draft"])
def test_other_type_texts_stay_as_written(value):
    library = Library.parse_bibtex(f"@thesis{{e, title = {{T}}, type = {{{value}}}}}")
    assert cite(library, "e", 'variable="genre"') == value


# --- subtitles and title additions ----------------------------------------------------------

TITLES = [
    ("subtitles-of-chapter-and-book",
     "@incollection{e, author = {Doe, Jane}, title = {Ch}, subtitle = {Part}, booktitle = {Main},"
     " booksubtitle = {Sub}, editor = {Ed, Eve}, publisher = {P}, year = 2000}",
     "Doe, J. (2000). Ch: Part. In E. Ed (Ed.), Main: Sub. P.",
     "Doe, Jane. 2000. “Ch: Part.” In Main: Sub, edited by Eve Ed. P."),
    ("after-question-mark",
     "@book{e, author = {Doe, Jane}, title = {Why?}, subtitle = {Because}, publisher = {P}, year = 2000}",
     "Doe, J. (2000). Why? Because. P.",
     "Doe, Jane. 2000. Why? Because. P."),
    ("after-colon",
     "@book{e, author = {Doe, Jane}, title = {Reading:}, subtitle = {A Primer}, publisher = {P}, year = 2000}",
     "Doe, J. (2000). Reading: A Primer. P.",
     "Doe, Jane. 2000. Reading: A Primer. P."),
    ("subtitle-and-addition",
     "@book{e, author = {Doe, Jane}, title = {Letters}, subtitle = {1900--1910}, titleaddon = {With an Essay},"
     " publisher = {P}, year = 2000}",
     "Doe, J. (2000). Letters: 1900–1910. With an Essay. P.",
     "Doe, Jane. 2000. Letters: 1900–1910. With an Essay. P."),
    ("addition-after-question-mark",
     "@book{e, author = {Doe, Jane}, title = {Why?}, titleaddon = {Notes}, publisher = {P}, year = 2000}",
     "Doe, J. (2000). Why? Notes. P.",
     "Doe, Jane. 2000. Why? Notes. P."),
    ("journal-subtitle",
     "@article{e, author = {Doe, Jane}, title = {Tides}, journaltitle = {Marine}, journalsubtitle = {A Review},"
     " volume = 3, pages = {1--9}, year = 2001}",
     "Doe, J. (2001). Tides. Marine: A Review, 3, 1–9.",
     "Doe, Jane. 2001. “Tides.” Marine: A Review 3: 1–9."),
    ("periodical-by-crossref",
     "@periodical{j, title = {Marine}, subtitle = {A Review}, titleaddon = {Quarterly}}\n"
     "@article{e, author = {Doe, Jane}, title = {Tides}, crossref = {j}, volume = 3, year = 2001}",
     "Doe, J. (2001). Tides. Marine: A Review. Quarterly, 3.\nMarine: A Review. Quarterly. (n.d.).",
     "Doe, Jane. 2001. “Tides.” Marine: A Review. Quarterly 3.\nMarine: A Review. Quarterly. n.d."),
    ("issue-title-replaces-journal-subtitle",
     "@article{e, author = {Doe, Jane}, title = {Tides}, journaltitle = {Marine}, journalsubtitle = {A Review},"
     " issuetitle = {Storms}, issuesubtitle = {Special Issue}, volume = 3, year = 2001}",
     "Doe, J. (2001). Tides. Storms: Special Issue, 3.",
     "Doe, Jane. 2001. “Tides.” Storms: Special Issue 3."),
    ("book-and-main-additions",
     "@inbook{e, author = {Doe, Jane}, title = {Chap}, booktitle = {Volume}, booktitleaddon = {Notes},"
     " maintitle = {Works}, mainsubtitle = {Complete}, maintitleaddon = {Edited}, volume = 2, publisher = {P},"
     " year = 2003}",
     "Doe, J. (2003). Chap. In Volume. Notes (Vol. 2). P.",
     "Doe, Jane. 2003. “Chap.” In Volume. Notes, vol. 2. Works: Complete. Edited. P."),
    ("math-title",
     "@book{e, author = {Doe, Jane}, title = {Bounds for $n$}, subtitle = {a note}, publisher = {P}, year = 2000}",
     "Doe, J. (2000). Bounds for n: a note. P.",
     "Doe, Jane. 2000. Bounds for n: A Note. P."),
]


@pytest.mark.parametrize("source,apa,chicago", [c[1:] for c in TITLES], ids=[c[0] for c in TITLES])
def test_subtitles_and_additions_join_their_titles(source, apa, chicago):
    library = Library.parse_bibtex(source)
    assert bibliography(library, "apa") == apa
    assert bibliography(library, "chicago-author-date") == chicago


TITLE_SOURCE = """@book{short, title = {Water}, subtitle = {on the {pH} of seas}, shorttitle = {Wa}}
@book{plain, title = {Water}, subtitle = {on the pH of seas}, titleaddon = {Notes}}
@incollection{chapter, title = {Ch}, subtitle = {Part}, booktitle = {Main}, booksubtitle = {Sub}}
"""

TITLE_FORMS = [
    ("short", 'variable="title" text-case="uppercase"', "WATER: ON THE pH OF SEAS"),
    ("short", 'variable="title" form="short"', "Wa"),
    ("plain", 'variable="title" text-case="uppercase"', "WATER: ON THE PH OF SEAS. NOTES"),
    ("plain", 'variable="title" form="short"', "Water"),
    ("plain", 'variable="title-short"', "Water"),
    ("chapter", 'variable="container-title"', "Main: Sub"),
    ("chapter", 'variable="container-title" form="short"', "Main"),
    ("chapter", 'variable="container-title-short"', "Main"),
]


@pytest.mark.parametrize("key,attributes,text", TITLE_FORMS)
def test_protected_text_stays_protected_and_short_titles_stand_alone(key, attributes, text):
    assert cite(Library.parse_bibtex(TITLE_SOURCE), key, attributes) == text


def test_the_dictionary_form_and_the_entry_keep_the_title_alone():
    with_parts = Library.parse_bibtex(TITLE_SOURCE)
    without = Library.parse_bibtex(
        "@book{short, title = {Water}, shorttitle = {Wa}}\n@book{plain, title = {Water}}\n"
        "@incollection{chapter, title = {Ch}, booktitle = {Main}}\n"
    )
    assert with_parts.to_dicts() == without.to_dicts()
    assert with_parts.to_dicts()[2] == {
        "id": "chapter", "key": "chapter", "parent": {"title": "Main", "type": "anthology"}, "title": "Ch",
        "type": "anthos",
    }
    assert [with_parts[k].title for k in ("short", "plain", "chapter")] == ["Water", "Water", "Ch"]
    assert with_parts["chapter"].parents[0].title == "Main"


# --- the institution as publisher -----------------------------------------------------------

INSTITUTIONS = [
    ("biblatex-thesis", "bib",
     "@thesis{g, author = {Geer, Ingrid}, title = {Earl}, type = {phdthesis}, institution = {Uppsala Universitet},"
     " year = 1985}",
     "Geer, I. (1985). Earl [Doctoral dissertation]. Uppsala Universitet.",
     "[1] I. Geer, “Earl,” Doctoral dissertation, Uppsala Universitet, 1985."),
    ("biblatex-report", "bib",
     "@report{r, author = {Roe, Alan}, title = {Rep}, type = {techreport}, institution = {MIT}, year = 1990}",
     "Roe, A. (1990). Rep [Technical report]. MIT.",
     "[1] A. Roe, “Rep,” MIT, technical report, 1990."),
    ("phdthesis-school", "bib",
     "@phdthesis{g, author = {Geer, Ingrid}, title = {Earl}, school = {Uppsala Universitet}, year = 1985}",
     "Geer, I. (1985). Earl [Doctoral dissertation]. Uppsala Universitet.",
     "[1] I. Geer, “Earl,” Doctoral dissertation, Uppsala Universitet, 1985."),
    ("mastersthesis-school", "bib",
     "@mastersthesis{h, author = {Hall, Ann}, title = {Tide}, school = {Lund University}, year = 1999}",
     "Hall, A. (1999). Tide [Master’s thesis]. Lund University.",
     "[1] A. Hall, “Tide,” Master’s thesis, Lund University, 1999."),
    ("techreport-institution", "bib",
     "@techreport{r, author = {Roe, Alan}, title = {Rep}, institution = {MIT}, number = {TR-5}, year = 1990}",
     "Roe, A. (1990). Rep (Technical Report No. TR-5). MIT.",
     "[1] A. Roe, “Rep,” MIT, technical report TR-5, 1990."),
    ("publisher-wins", "bib",
     "@report{r, author = {Roe, Alan}, title = {Rep}, institution = {MIT}, publisher = {MIT Press}, year = 1990}",
     "Roe, A. (1990). Rep. MIT Press.",
     "[1] A. Roe, “Rep,” MIT Press, 1990."),
    ("manual", "bib",
     "@manual{m, title = {Guide}, organization = {ACME}, year = 2000}",
     "Guide. (2000). ACME.",
     "[1] Guide. ACME, 2000."),
    ("yaml-thesis", "yaml",
     "g:\n  type: thesis\n  title: Earl\n  author: Geer, Ingrid\n  date: 1985\n  organization: Uppsala Universitet\n",
     "Geer, I. (1985). Earl. Uppsala Universitet.",
     "[1] I. Geer, “Earl,” Uppsala Universitet, 1985."),
    ("yaml-report", "yaml",
     "r:\n  type: report\n  title: Rep\n  author: Roe, Alan\n  date: 1990\n  organization: MIT\n"
     "  genre: Technical report\n",
     "Roe, A. (1990). Rep [Technical report]. MIT.",
     "[1] A. Roe, “Rep,” MIT, Technical report, 1990."),
]


@pytest.mark.parametrize("form,source,apa,ieee", [c[1:] for c in INSTITUTIONS], ids=[c[0] for c in INSTITUTIONS])
def test_the_institution_is_printed_as_the_publisher(form, source, apa, ieee):
    library = Library.parse_bibtex(source) if form == "bib" else Library.parse_yaml(source)
    assert bibliography(library, "apa") == apa
    assert bibliography(library, "ieee") == ieee


ORGANIZATIONS = """thesis: {type: thesis, title: T, organization: Uppsala Universitet}
published: {type: report, title: T, organization: MIT, publisher: MIT Press}
placed: {type: report, title: T, organization: MIT, publisher: {location: Cambridge}}
chapter: {type: chapter, title: T, parent: {type: book, title: Proc, organization: ACM}}
case: {type: case, title: T, organization: Supreme Court}
law: {type: legislation, title: T, organization: Parliament}
patent: {type: patent, title: T, organization: USPTO}
"""

ORGANIZATION_ROLES = [
    ("thesis", "Uppsala Universitet", ""),
    ("published", "MIT Press", "MIT"),
    ("placed", "MIT", ""),
    ("chapter", "ACM", ""),
    ("case", "", "Supreme Court"),
    ("law", "", "Parliament"),
    ("patent", "", "USPTO"),
]


@pytest.mark.parametrize("key,publisher,authority", ORGANIZATION_ROLES, ids=[c[0] for c in ORGANIZATION_ROLES])
def test_an_organization_is_either_publisher_or_authority(key, publisher, authority):
    library = Library.parse_yaml(ORGANIZATIONS)
    assert cite(library, key, 'variable="publisher"') == publisher
    assert cite(library, key, 'variable="authority"') == authority


def test_a_work_of_reference_on_its_own_is_a_book():
    style = Style.from_xml(
        f'<style {NS}><info><title>T</title></info><citation><layout><choose>'
        '<if type="book"><text value="book"/></if><else-if type="entry-encyclopedia"><text value="entry"/></else-if>'
        '<else><text value="other"/></else></choose></layout></citation></style>'
    )
    library = Library.parse_bibtex(
        "@manual{m, title = {Guide}, organization = {ACME}}\n"
        "@inreference{i, title = {Aardvark}, booktitle = {Encyclopedia}}\n"
    )
    document = Document(library, style)
    assert [document.render([Citation("c", key)])["c"].text for key in ("m", "i")] == ["book", "entry"]
    assert library.to_dicts()[0]["type"] == "reference"
