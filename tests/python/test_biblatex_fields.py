"""BibLaTeX fields that reach the citation: type keys read as phrases, subtitles and title additions joined
to their titles, the institution of a thesis or report printed as its publisher, and every entry type under
a CSL type the styles know (collections, journal issues, reviews, series, volumes of multi-volume works)."""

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
     "Doe, J. (2003). Chap. In Works: Complete. Edited: Vol. 2. Volume. Notes. P.",
     "Doe, Jane. 2003. “Chap.” In Volume. Notes, vol. 2 of Works: Complete. Edited. P."),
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


# --- entry types under CSL types the styles know ----------------------------------------------

SHAPES = {
    "westfahl": "@collection{westfahl, editor = {Westfahl, Gary}, title = {Space and Beyond},"
                " subtitle = {The Frontier Theme in Science Fiction}, publisher = {Greenwood},"
                " location = {Westport, Conn. and London}, date = {2000}}",
    "jcg": "@periodical{jcg, title = {Computers and Graphics}, issuetitle = {Semantic {3D} Media and Content},"
           " volume = {35}, number = {4}, date = {2011}}",
    "taylor": "@review{taylor, author = {Taylor, Rabun}, title = {Roman Builders},"
              " journaltitle = {Journal of the Society of Architectural Historians}, volume = {67}, number = {3},"
              " pages = {443--445}, year = {2008}}",
    "usbc": "@manual{usbc, title = {1977 census of manufactures: industry series, typesetting, {SIC} 2791},"
            " number = {SIC 2791}, organization = {Dept. of Commerce, Bureau of the Census},"
            " address = {Washington, DC, USA}, pages = {7}, year = {1979}, series = {MC 77-I}}",
    "sacco": "@misc{sacco, author = {Sacco, Ralph}, title = {Typesetting and basic pasteup},"
             " publisher = {Sunshine Enterprises}, address = {Spokane, WA, USA}, year = {1986},"
             " series = {The exciting world of printing; module 9}}",
    "eaor1": "@book{eaor1, editor = {Tumolesi, Patrizia Sabbatini},"
             " maintitle = {Epigrafia anfiteatrale dell'occidente romano}, title = {Roma}, volume = {1},"
             " publisher = {Quasar}, location = {Rome}, date = {1988}}",
}

RENDERINGS = [
    # An edited collection is a book, not an archival holding.
    ("westfahl", "apa", "Westfahl, G. (Ed.). (2000). Space and Beyond: The Frontier Theme in Science Fiction. Greenwood."),
    ("westfahl", "angewandte-chemie",
     "[1] G. Westfahl, Ed. , Space and Beyond: The Frontier Theme in Science Fiction, Greenwood, Westport, Conn. And"
     " London, 2000."),
    ("westfahl", "american-medical-association",
     "1. Westfahl G, ed. Space and Beyond: The Frontier Theme in Science Fiction. Greenwood; 2000."),
    ("westfahl", "american-sociological-association",
     "Westfahl, Gary, ed. 2000. Space and Beyond: The Frontier Theme in Science Fiction. Westport, Conn. and London:"
     " Greenwood."),
    # A whole issue is cited as its journal's articles are.
    ("jcg", "apa", "Semantic 3D Media and Content. (2011). Computers and Graphics, 35(4)."),
    ("jcg", "chicago-author-date", "“Semantic 3D Media and Content.” 2011. Computers and Graphics 35 (4)."),
    ("jcg", "ieee", "[1] “Semantic 3D Media and Content,” Computers and Graphics, vol. 35, no. 4, 2011."),
    ("jcg", "angewandte-chemie", "[1] , “Semantic 3D Media and Content” Computers and Graphics 2011, 35."),
    # A review is an article in its journal.
    ("taylor", "apa",
     "Taylor, R. (2008). Roman Builders. Journal of the Society of Architectural Historians, 67(3), 443–445."),
    ("taylor", "ieee",
     "[1] R. Taylor, “Roman Builders,” Journal of the Society of Architectural Historians, vol. 67, no. 3,"
     " pp. 443–445, 2008."),
    ("taylor", "american-anthropological-association",
     "Taylor, Rabun\n 2008 Roman Builders. Journal of the Society of Architectural Historians 67(3): 443–445."),
    # A manual in a series is a book; its series is a series.
    ("usbc", "chicago-author-date",
     "1977 Census of Manufactures: Industry Series, Typesetting, SIC 2791. 1979. No. SIC 2791. MC 77-I. Dept. of"
     " Commerce, Bureau of the Census."),
    ("usbc", "modern-language-association",
     "1977 Census of Manufactures: Industry Series, Typesetting, SIC 2791. no. SIC 2791, Dept. of Commerce, Bureau of"
     " the Census, 1979, p. 7. MC 77-I."),
    ("usbc", "american-political-science-association",
     "1977 Census of Manufactures: Industry Series, Typesetting, SIC 2791. 1979. Washington, DC, USA: Dept. of"
     " Commerce, Bureau of the Census."),
    # A series is no event the work was presented at.
    ("sacco", "american-geophysical-union",
     "Sacco, R. (1986). Typesetting and basic pasteup. Spokane, WA, USA: Sunshine Enterprises."),
    ("sacco", "apa",
     "Sacco, R. (1986). Typesetting and basic pasteup (The Exciting World of Printing; Module 9). Sunshine Enterprises."),
    # A volume: the work's title and its own, the volume once, no part or chapter.
    ("eaor1", "apa", "Tumolesi, P. S. (Ed.). (1988). Epigrafia anfiteatrale dell’occidente romano: Vol. 1. Roma. Quasar."),
    ("eaor1", "ieee", "[1] P. S. Tumolesi, Ed., Epigrafia anfiteatrale dell’occidente romano, vol. 1. Rome: Quasar, 1988."),
    ("eaor1", "chicago-author-date",
     "Tumolesi, Patrizia Sabbatini, ed. 1988. Roma. Vol. 1 of Epigrafia Anfiteatrale Dell’occidente Romano. Quasar."),
]


@pytest.mark.parametrize("key,style,text", RENDERINGS, ids=[f"{k}-{s}" for k, s, _ in RENDERINGS])
def test_every_entry_type_prints_its_data(key, style, text):
    assert bibliography(Library.parse_bibtex(SHAPES[key]), style) == text


CSL_TYPES = [
    ("@collection{e, title = {T}}", "book"),
    ("@mvcollection{e, title = {T}}", "book"),
    ("@manual{e, title = {T}, series = {S}}", "book"),
    ("@reference{e, title = {T}, maintitle = {M}, volume = {2}}", "book"),
    ("@inreference{e, title = {T}, booktitle = {B}}", "entry-encyclopedia"),
    ("@periodical{e, title = {J}, issuetitle = {I}}", "article-journal"),
    ("@periodical{e, title = {J}}", "other"),
    ("@review{e, title = {T}, journaltitle = {J}}", "article-journal"),
    ("@suppperiodical{e, title = {T}, journaltitle = {J}}", "article-journal"),
    ("@misc{e, title = {T}, series = {S}}", "document"),
]


@pytest.mark.parametrize("source,csl_type", CSL_TYPES)
def test_entry_types_take_the_csl_type_the_styles_know(source, csl_type):
    branches = "".join(
        f'<else-if type="{t}"><text value="{t}"/></else-if>'
        for t in ("collection", "entry-encyclopedia", "article-journal", "document")
    )
    style = Style.from_xml(
        f'<style {NS}><info><title>T</title></info><citation><layout><choose>'
        f'<if type="book"><text value="book"/></if>{branches}<else><text value="other"/></else>'
        '</choose></layout></citation></style>'
    )
    library = Library.parse_bibtex(source)
    assert Document(library, style).render([Citation("c", "e")])["c"].text == csl_type


VOLUME_SOURCE = """@book{volume, title = {Roma}, maintitle = {Epigrafia}, volume = {1}, series = {Studi}}
@inbook{chapter, title = {Ch}, booktitle = {Roma}, maintitle = {Epigrafia}, volume = {2}}
@book{inseries, title = {Roma}, volume = {3}, series = {Studi}}
@misc{misc, title = {Talk}, series = {Studi}}
"""

VOLUME_VARIABLES = [
    ("volume", 'variable="title"', "Epigrafia"),
    ("volume", 'variable="title" form="short"', "Roma"),
    ("volume", 'variable="volume-title"', "Roma"),
    ("volume", 'variable="collection-title"', "Studi"),
    ("chapter", 'variable="container-title"', "Epigrafia"),
    ("chapter", 'variable="volume-title"', "Roma"),
    ("chapter", 'variable="volume"', "2"),
    ("inseries", 'variable="title"', "Roma"),
    ("inseries", 'variable="collection-title"', "Studi"),
    ("misc", 'variable="collection-title"', "Studi"),
    ("misc", 'variable="event"', ""),
]


@pytest.mark.parametrize("key,attributes,text", VOLUME_VARIABLES)
def test_volumes_carry_their_work_and_series_titles(key, attributes, text):
    assert cite(Library.parse_bibtex(VOLUME_SOURCE), key, attributes) == text


@pytest.mark.parametrize("key", ["volume", "inseries"])
@pytest.mark.parametrize("variable", ["part-number", "chapter-number"])
def test_a_volume_number_is_no_part_or_chapter(key, variable):
    assert cite(Library.parse_bibtex(VOLUME_SOURCE), key, f'variable="{variable}"') == ""


def test_the_dictionary_form_gains_only_what_was_dropped():
    library = Library.parse_bibtex("\n".join(SHAPES[k] for k in ("jcg", "taylor", "westfahl", "usbc")))
    jcg, taylor, westfahl, usbc = library.to_dicts()
    assert (jcg["type"], jcg["title"]) == ("periodical", "Semantic {3D} Media and Content")
    assert jcg["parent"] == {"issue": 4, "title": "Computers and Graphics", "type": "periodical", "volume": 35}
    assert taylor["type"] == "article"
    assert taylor["parent"]["title"] == "Journal of the Society of Architectural Historians"
    assert westfahl["type"] == "anthology"
    assert usbc["type"] == "reference"
    assert usbc["parent"] == {"title": "MC 77-I", "type": "reference"}
