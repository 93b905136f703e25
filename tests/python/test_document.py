"""Cite, CitationGroup, Citation and Document: values, conversions, messages and renderings."""

import gc
import inspect
import threading

import pytest

from tessel_core import (
    Cite,
    Citation,
    CitationGroup,
    Document,
    Library,
    Locale,
    MissingReferenceError,
    Rendered,
    RenderedDocument,
    Style,
    TesselError,
)


# --- Cite, CitationGroup, Citation ------------------------------------------------------


def test_cite_values_and_repr():
    cite = Cite("k")
    assert (cite.key, cite.locator, cite.label) == ("k", None, None)
    assert repr(cite) == 'Cite(key="k", locator=None, label=None)'
    full = Cite("a\tb\"c", locator="12", label="page")
    assert (full.key, full.locator, full.label) == ('a\tb"c', "12", "page")
    assert repr(full) == 'Cite(key="a\\tb\\"c", locator="12", label="page")'
    # A label without a locator is kept; rendering ignores it.
    assert Cite("k", label="nonsense").label == "nonsense"
    assert Cite("", locator="", label="").key == ""
    assert Cite("k", locator=None, label=None).locator is None


@pytest.mark.parametrize(
    "call,message,note",
    [
        (lambda: Cite(5), "'int' object is not an instance of 'str'", "key"),
        (lambda: Cite(None), "'None' is not an instance of 'str'", "key"),
        (lambda: Cite("k", locator=12), "'int' object is not an instance of 'str'", "locator"),
        (lambda: Cite("k", label=b"page"), "'bytes' object is not an instance of 'str'", "label"),
        (lambda: Cite("k", "12"), "Cite.__new__() takes 1 positional argument but 2 were given", None),
        (lambda: CitationGroup(), "CitationGroup.__new__() missing 1 required positional argument: 'items'", None),
        (lambda: CitationGroup("k"), "CitationGroup items must be an iterable of key strings or Cite objects", None),
        (lambda: CitationGroup(5), "CitationGroup items must be an iterable of key strings or Cite objects", None),
        (lambda: CitationGroup(["a", 5]), "citation items must be strings or Cite objects", None),
        (lambda: CitationGroup([Citation("c", "k")]), "citation items must be strings or Cite objects", None),
        (lambda: Citation(5, "k"), "'int' object is not an instance of 'str'", "id"),
        (lambda: Citation("c", ["a", "b"]), "citation must be a key string, Cite, or CitationGroup", None),
        (lambda: Citation("c", None), "citation must be a key string, Cite, or CitationGroup", None),
        (lambda: Citation("c", "\ud800"), "citation must be a key string, Cite, or CitationGroup", None),
    ],
    ids=[
        "cite-key-int", "cite-key-none", "cite-locator-int", "cite-label-bytes", "cite-positional-locator",
        "group-missing", "group-str", "group-not-iterable", "group-int-item", "group-citation-item",
        "citation-id-int", "citation-list", "citation-none", "citation-unencodable-key",
    ],
)
def test_citation_input_type_errors(call, message, note):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == ([f"while processing '{note}'"] if note else None)


@pytest.mark.parametrize("items", [[], (), iter([]), {}], ids=["list", "tuple", "iterator", "dict"])
def test_empty_group_is_refused(items):
    with pytest.raises(ValueError) as info:
        CitationGroup(items)
    assert str(info.value) == "CitationGroup requires at least one citation"
    assert getattr(info.value, "__notes__", None) is None


def test_group_generator_error_passes_through():
    class Boom(Exception):
        pass

    def items():
        yield "a"
        raise Boom("from the generator")

    with pytest.raises(Boom) as info:
        CitationGroup(items())
    assert str(info.value) == "from the generator"
    assert getattr(info.value, "__notes__", None) is None


def test_group_items_in_order_as_new_cites():
    group = CitationGroup(["a", Cite("b", locator="12")])
    assert len(group) == 2
    assert repr(group) == "CitationGroup(2 citations)"
    first, second = group.items
    assert (first.key, first.locator) == ("a", None)
    assert (second.key, second.locator, second.label) == ("b", "12", None)
    assert group.items[0] is not group.items[0]
    assert repr(CitationGroup(["k"])) == "CitationGroup(1 citations)"
    assert len(CitationGroup(x for x in "abc")) == 3


def test_citation_forms_hold_the_same_single_item():
    forms = [Citation("c", "k"), Citation("c", Cite("k")), Citation("c", CitationGroup(["k"]))]
    for citation in forms:
        assert citation.id == "c"
        assert len(citation.group) == 1
        assert repr(citation.group.items[0]) == 'Cite(key="k", locator=None, label=None)'
    assert repr(forms[0]) == 'Citation(id="c", 1 items)'
    two = Citation("c1", CitationGroup(["a", "b"]))
    assert repr(two) == 'Citation(id="c1", 2 items)'
    assert two.group is not two.group
    assert repr(Citation("\n", "k")) == 'Citation(id="\\n", 1 items)'


def test_citation_inputs_are_immutable():
    for obj, name in [(Cite("k"), "key"), (CitationGroup(["k"]), "items"), (Citation("c", "k"), "id")]:
        with pytest.raises(AttributeError):
            setattr(obj, name, "x")


def test_constructor_signatures():
    assert str(inspect.signature(Cite)) == "(key, *, locator=None, label=None)"
    assert str(inspect.signature(CitationGroup)) == "(items)"
    assert str(inspect.signature(Citation)) == "(id, citation)"


# --- Document --------------------------------------------------------------------------------

SOURCE = """
@article{doe2020, author = {Doe, Jane and Roe, Richard}, title = {A study of things},
  journal = {Journal of Stuff}, year = 2020, volume = 3, pages = {1--10}}
@book{knuth1984, author = {Knuth, Donald E.}, title = {The {TeX}book}, publisher = {Addison-Wesley}, year = 1984}
@misc{lamport1978, author = {Lamport, Leslie}, title = {Time, Clocks, and the Ordering of Events}, year = 1978}
"""

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'
# Citations show the title and the locator with its label, the bibliography the title.
LOCATOR_STYLE = (
    f"<style {NS}><info><title>Locators</title></info><citation><layout>"
    '<text variable="title"/><group prefix=" " delimiter=" "><label variable="locator" form="short"/>'
    '<text variable="locator"/></group><text term="and" prefix=" "/></layout></citation>'
    '<bibliography><layout><text variable="title"/></layout></bibliography></style>'
)


@pytest.fixture(scope="module")
def lib():
    return Library.parse_bibtex(SOURCE)


@pytest.fixture(scope="module")
def doc(lib):
    return Document(lib, Style.load("apa"))


@pytest.fixture(scope="module")
def locators(lib):
    return Document(lib, Style.from_xml(LOCATOR_STYLE))


def raising_citations():
    yield Citation("c1", "doe2020")
    raise LookupError("from the generator")


RENDER_ERRORS = [
    ("missing", lambda: None, TypeError,
     "{}() missing 1 required positional argument: 'citations'"),
    ("str", lambda: "doe2020", TypeError, "citations must be an iterable of Citation objects"),
    ("single-citation", lambda: Citation("c1", "doe2020"), TypeError,
     "citations must be an iterable of Citation objects"),
    ("int", lambda: 5, TypeError, "citations must be an iterable of Citation objects"),
    ("cite-item", lambda: [Cite("doe2020")], TypeError, "'Cite' object is not an instance of 'Citation'"),
    ("key-item", lambda: ["doe2020"], TypeError, "'str' object is not an instance of 'Citation'"),
    ("none-item", lambda: [None], TypeError, "'None' is not an instance of 'Citation'"),
    ("duplicate-id", lambda: [Citation("c1", "doe2020"), Citation("c1", "knuth1984")], ValueError,
     'duplicate citation id "c1"'),
    # The repeated id is found before anything is rendered, missing key or not.
    ("duplicate-before-missing", lambda: [Citation("c\t1", "nope"), Citation("c\t1", "doe2020")], ValueError,
     'duplicate citation id "c\\t1"'),
    ("generator", raising_citations, LookupError, "from the generator"),
    ("missing-reference", lambda: [Citation("c1", "doe2020"), Citation("c2", "k")], MissingReferenceError,
     "missing reference k"),
    ("missing-reference-unquoted", lambda: [Citation("c1", 'a "b"')], MissingReferenceError,
     'missing reference a "b"'),
    ("unknown-label", lambda: [Citation("c1", Cite("doe2020", locator="3", label="Page"))], ValueError,
     'unknown locator label "Page"'),
    # Within a citation the first failing cite decides: here the label.
    ("label-before-missing", lambda: [Citation("c1", CitationGroup([Cite("doe2020", locator="1", label="pg"), "k"]))],
     ValueError, 'unknown locator label "pg"'),
    ("missing-before-label", lambda: [Citation("c1", CitationGroup(["k", Cite("doe2020", locator="1", label="pg")]))],
     MissingReferenceError, "missing reference k"),
]


@pytest.mark.parametrize("method", ["render", "cited_bibliography"])
@pytest.mark.parametrize("case,citations,error,message", RENDER_ERRORS, ids=[row[0] for row in RENDER_ERRORS])
def test_render_errors(doc, method, case, citations, error, message):
    call = getattr(doc, method)
    with pytest.raises(error) as info:
        if case == "missing":
            call()
        else:
            call(citations())
    assert str(info.value) == message.format(f"Document.{method}")
    assert getattr(info.value, "__notes__", None) is None


def test_missing_reference_is_a_tessel_error(doc):
    with pytest.raises(TesselError):
        doc.render([Citation("c1", "k")])


@pytest.mark.parametrize(
    "call,message,note",
    [
        (lambda lib, sty: Document(None, sty), "'None' is not an instance of 'Library'", "library"),
        (lambda lib, sty: Document("refs.bib", sty), "'str' object is not an instance of 'Library'", "library"),
        (lambda lib, sty: Document(lib, "apa"), "'str' object is not an instance of 'Style'", "style"),
        (lambda lib, sty: Document(lib, None), "'None' is not an instance of 'Style'", "style"),
        (lambda lib, sty: Document(sty, lib), "'Style' object is not an instance of 'Library'", "library"),
        (lambda lib, sty: Document(lib, sty, locale=5), "locale must be a string, Locale, or None", None),
        (lambda lib, sty: Document(lib, sty, locale=b"de-DE"), "locale must be a string, Locale, or None", None),
        (lambda lib, sty: Document(lib, sty, "de-DE"),
         "Document.__new__() takes 2 positional arguments but 3 were given", None),
        (lambda lib, sty: Document(lib), "Document.__new__() missing 1 required positional argument: 'style'", None),
        (lambda lib, sty: Document(lib, sty, lang="de"),
         "Document.__new__() got an unexpected keyword argument 'lang'", None),
    ],
    ids=["library-none", "library-str", "style-str", "style-none", "swapped", "locale-int", "locale-bytes",
         "locale-positional", "style-missing", "unknown-keyword"],
)
def test_document_argument_errors(lib, call, message, note):
    with pytest.raises(TypeError) as info:
        call(lib, Style.load("apa"))
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == ([f"while processing '{note}'"] if note else None)


def test_document_repr_and_signatures(lib, doc):
    assert repr(doc) == "Document(3 entries)"
    assert str(inspect.signature(Document)) == "(library, style, *, locale=None)"
    assert str(inspect.signature(doc.render)) == "(citations)"
    assert str(inspect.signature(doc.cited_bibliography)) == "(citations)"
    assert str(inspect.signature(doc.full_bibliography)) == "()"
    with pytest.raises(TypeError) as info:
        doc.full_bibliography(1)
    assert str(info.value) == "Document.full_bibliography() takes 0 positional arguments but 1 was given"


def test_render_citations_and_bibliography(doc):
    rendered = doc.render([Citation("c1", "doe2020"), Citation("c2", CitationGroup([Cite("knuth1984", locator="12"), "doe2020"]))])
    assert isinstance(rendered, RenderedDocument)
    assert rendered.citation_order == ["c1", "c2"]
    assert rendered["c1"].text == "(Doe & Roe, 2020)"
    assert rendered["c2"].text == "(Doe & Roe, 2020; Knuth, 1984, p. 12)"
    assert rendered.bibliography.text.splitlines() == [
        "Doe, J., & Roe, R. (2020). A study of things. Journal of Stuff, 3, 1–10.",
        "Knuth, D. E. (1984). The TeXbook. Addison-Wesley.",
    ]
    assert rendered.bibliography.html.startswith('<div class="csl-entry" data-key="doe2020">Doe, J., &amp; Roe, R.')


def test_empty_citation_list(doc):
    rendered = doc.render([])
    assert rendered.citation_order == [] and rendered.citations == {}
    assert (rendered.bibliography.text, rendered.bibliography.html) == ("", "")
    assert repr(rendered) == "RenderedDocument(0 citations)"
    assert doc.cited_bibliography(iter([])).text == ""


def test_cited_and_full_bibliographies(doc):
    cited = doc.cited_bibliography([Citation("c1", "knuth1984")])
    assert isinstance(cited, Rendered)
    assert cited.text == "Knuth, D. E. (1984). The TeXbook. Addison-Wesley."
    assert cited.text == doc.render([Citation("x", "knuth1984")]).bibliography.text
    full = doc.full_bibliography()
    assert [node["key"] for node in full.tree] == ["doe2020", "knuth1984", "lamport1978"]
    assert full.text.count("\n") == 2


def doubling_style(depth, layout='<text macro="m0"/>', sort=""):
    """Macro m0 calls m1 twice, m1 calls m2 twice, ...: 2**depth copies of "x"."""
    macros = "".join(f'<macro name="m{i}"><text macro="m{i + 1}"/><text macro="m{i + 1}"/></macro>' for i in range(depth))
    return Style.from_xml(
        f'<style {NS}><info><title>Doubling</title></info>{macros}<macro name="m{depth}"><text value="x"/></macro>'
        f'<citation><layout>{layout}</layout></citation>'
        f'<bibliography>{sort}<layout>{layout}</layout></bibliography></style>'
    )


RENDERINGS = {
    "render": lambda doc: [doc.render([Citation("c", "doe2020")])["c"].text,
                           doc.render([Citation("c", "doe2020")]).bibliography.text],
    "cited_bibliography": lambda doc: [doc.cited_bibliography([Citation("c", "doe2020")]).text],
    "full_bibliography": lambda doc: doc.full_bibliography().text.splitlines(),
}


def marks_style(cite, bib, attributes=""):
    return Style.from_xml(
        f'<style {NS}><info><title>Marks</title></info><citation {attributes}><layout>{cite}</layout></citation>'
        f'<bibliography><sort><key variable="title"/></sort><layout>{bib}</layout></bibliography></style>'
    )


NUMBER, LABEL = '<text variable="citation-number"/>', '<text variable="citation-label"/>'
TITLE = '<text variable="title" prefix=" "/>'
CHOSEN = '<choose><if disambiguate="true"><text variable="title"/></if><else><text value="Work"/></else></choose>'
STARRED = '<choose><if disambiguate="true"><text value="* "/></if></choose><text variable="title"/>'
SUFFIXED = '<text value="Work"/><text variable="year-suffix"/>'


# What the bibliography takes from the citations' renders: the citation label where the cites wrote
# only labels (the number where they wrote only numbers), a disambiguate condition that held for
# cites alike, a year suffix. The full bibliography takes them as well as one of cited entries.
@pytest.mark.parametrize("style,full", [
    (marks_style(LABEL, NUMBER + TITLE), ["DR20 A study of things", "Knu84 The TeXbook",
                                          "Lam78 Time, Clocks, and the Ordering of Events"]),
    (marks_style(NUMBER, LABEL + TITLE), ["1 A study of things", "2 The TeXbook",
                                          "3 Time, Clocks, and the Ordering of Events"]),
    (marks_style('<text variable="title"/>', NUMBER + TITLE), ["1 A study of things", "2 The TeXbook",
                                                                "3 Time, Clocks, and the Ordering of Events"]),
    (marks_style(CHOSEN, STARRED), ["* A study of things", "* The TeXbook",
                                    "* Time, Clocks, and the Ordering of Events"]),
    (marks_style('<text value="Work"/>', STARRED), ["A study of things", "The TeXbook",
                                                    "Time, Clocks, and the Ordering of Events"]),
    (marks_style(SUFFIXED, '<text variable="title"/><text variable="year-suffix" prefix=" "/>',
                 'disambiguate-add-year-suffix="true"'),
     ["A study of things a", "The TeXbook b", "Time, Clocks, and the Ordering of Events c"]),
], ids=["label-for-number", "number-for-label", "number", "condition-held", "condition-not-tested", "year-suffix"])
def test_bibliography_takes_what_the_citations_decided(lib, style, full):
    doc = Document(lib, style)
    assert doc.full_bibliography().text.splitlines() == full
    cited = doc.cited_bibliography([Citation("c", "doe2020"), Citation("d", "knuth1984")]).text.splitlines()
    assert cited == full[:2]


# The renderer's element budget is 2**18 per item: depth 13 needs more than
# that with the element checks, 16 more than that in text alone. An item
# past it fails the rendering instead of coming out cut short or empty.
@pytest.mark.parametrize("method", RENDERINGS)
@pytest.mark.parametrize("depth", [10, 13, 16])
def test_element_budget(lib, depth, method):
    doc = Document(lib, doubling_style(depth))
    if depth == 10:
        texts = RENDERINGS[method](doc)
        assert texts and all(text == "x" * 1024 for text in texts)
        return
    with pytest.raises(TesselError) as info:
        RENDERINGS[method](doc)
    assert type(info.value) is TesselError
    assert str(info.value) == 'style "Doubling" needs too many elements to render entry "doe2020"'


# A sort key's macro past the budget fails the run as well, also after a
# key that leaves it no ties to decide.
@pytest.mark.parametrize("depth", [10, 16])
def test_element_budget_of_a_later_sort_key(lib, depth):
    sort = '<sort><key variable="title"/><key macro="m0"/></sort>'
    doc = Document(lib, doubling_style(depth, layout='<text variable="title"/>', sort=sort))
    if depth == 10:
        assert doc.full_bibliography().text.splitlines() == [
            "A study of things", "The TeXbook", "Time, Clocks, and the Ordering of Events"]
        return
    with pytest.raises(TesselError) as info:
        doc.full_bibliography()
    assert str(info.value) == 'style "Doubling" needs too many elements to render entry "doe2020"'


# Of several cites past the budget, the error names the entry cited first, whatever order the cites render in
# (a cite with a locator renders after those without).
@pytest.mark.parametrize("first,second", [("knuth1984", "doe2020"), ("doe2020", "knuth1984")])
def test_element_budget_names_the_first_cite_past_it(lib, first, second):
    macros = "".join(f'<macro name="m{i}"><text macro="m{i + 1}"/><text macro="m{i + 1}"/></macro>' for i in range(16))
    style = Style.from_xml(
        f'<style {NS}><info><title>Doubling</title></info>{macros}<macro name="m16"><text value="x"/></macro>'
        '<citation><layout><choose><if type="article-journal book" match="any"><text macro="m0"/></if>'
        '<else><text variable="title"/></else></choose></layout></citation>'
        '<bibliography><layout><text variable="title"/></layout></bibliography></style>'
    )
    citations = [Citation("c1", Cite(first, locator="5")), Citation("c2", second)]
    with pytest.raises(TesselError) as info:
        Document(lib, style).render(citations)
    assert str(info.value) == f'style "Doubling" needs too many elements to render entry "{first}"'


def test_full_bibliography_of_an_empty_library():
    empty = Document(Library.parse_bibtex(""), Style.load("ieee")).full_bibliography()
    assert (empty.text, empty.html, empty.tree) == ("", "", [])


@pytest.mark.parametrize(
    "cite,shown",
    [
        (Cite("knuth1984", locator="12"), "The TeXbook p. 12 and"),
        (Cite("knuth1984", locator="3", label="chapter"), "The TeXbook chap. 3 and"),
        (Cite("knuth1984", locator="3", label="sub verbo"), "The TeXbook s.v. 3 and"),
        (Cite("knuth1984", locator="3", label="sub-verbo"), "The TeXbook s.v. 3 and"),
        # Without a locator the label is not looked at, even when it names no kind.
        (Cite("knuth1984", label="Page"), "The TeXbook and"),
    ],
    ids=["default-page", "chapter", "sub-verbo-space", "sub-verbo-dash", "label-without-locator"],
)
def test_locator_labels(locators, cite, shown):
    assert locators.render([Citation("c", cite)])["c"].text == shown


@pytest.mark.parametrize(
    "locale,shown",
    [
        (None, "The TeXbook and"),
        ("de-DE", "The TeXbook und"),
        (Locale.load("de-DE"), "The TeXbook und"),
        ("fr-FR", "The TeXbook et"),
        # Codes that no built-in locale has reach the driver unchanged and fall back.
        ("xx-YY", "The TeXbook and"),
        ("", "The TeXbook and"),
        # The primary dialect of the code's language stands in for it.
        ("de-XX", "The TeXbook und"),
        ("fr", "The TeXbook et"),
    ],
    ids=["none", "str", "locale-object", "french", "unknown", "empty", "dialect", "language"],
)
def test_locale_argument(lib, locale, shown):
    document = Document(lib, Style.from_xml(LOCATOR_STYLE), locale=locale)
    assert document.render([Citation("c", "knuth1984")])["c"].text == shown


def test_releasing_library_and_style_changes_nothing():
    lib = Library.parse_bibtex(SOURCE)
    sty = Style.from_xml(LOCATOR_STYLE)
    document = Document(lib, sty, locale="de-DE")
    citations = [Citation("c1", "doe2020"), Citation("c2", Cite("knuth1984", locator="7"))]

    def snapshot():
        rendered = document.render(citations)
        return ([(r.text, r.html, r.tree) for r in rendered.citations.values()],
                rendered.bibliography.tree, document.full_bibliography().html)

    before = snapshot()
    del lib, sty
    gc.collect()
    assert snapshot() == before


def test_eight_threads_render_one_document(doc):
    citations = [Citation(f"c{i}", CitationGroup(["doe2020", Cite("knuth1984", locator=str(i))])) for i in range(40)]

    def outcome():
        rendered = doc.render(citations)
        return ([r.text for r in rendered.citations.values()], rendered.bibliography.html,
                doc.full_bibliography().text, rendered["c3"].tree)

    expected = outcome()
    results, errors = [], []
    barrier = threading.Barrier(8)

    def work():
        try:
            barrier.wait()
            for _ in range(5):
                results.append(outcome())
        except BaseException as exc:  # reported below
            errors.append(exc)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert len(results) == 40 and all(result == expected for result in results)


# --- Disambiguation and positions -------------------------------------------------------


def yaml_books(*books):
    """A YAML library of books: (key, authors "Family, Given; ...", year, title)."""
    lines = []
    for key, authors, year, title in books:
        lines += [f"{key}:", "  type: book", f"  title: {title}", f"  date: {year}", "  author:"]
        lines += [f"    - {name.strip()}" for name in authors.split(";")]
    return Library.parse_yaml("\n".join(lines) + "\n")


def cite_each(library, style, keys, bibliography=False):
    """Renders one citation per key (a list of keys makes one citation of several cites)."""
    citations = [Citation(f"c{i}", CitationGroup(k) if isinstance(k, list) else k) for i, k in enumerate(keys)]
    rendered = Document(library, style).render(citations)
    texts = [rendered[f"c{i}"].text for i in range(len(keys))]
    return (texts, rendered.bibliography.text.splitlines()) if bibliography else texts


FIVE_AUTHORS = [(f"{f}{n}", f"Fam{f}, Given", 1981, f"Book {n} of {f}") for f in "ABCDE" for n in (1, 2)]
SMITHS = [("john", "Smith, John", 2000, "One"), ("adam", "Smith, Adam", 2000, "Two")]
DOES = [("jane", "Doe, Jane", 2010, "One"), ("jo", "Doe, John", 2010, "Two")]


@pytest.mark.parametrize(
    "style,books,keys,shown",
    [
        # Every ambiguous group gets its suffixes, however many there are.
        ("apa", FIVE_AUTHORS, [b[0] for b in FIVE_AUTHORS],
         [f"(Fam{f}, 1981{s})" for f in "ABCDE" for s in "ab"]),
        # Initials tell the namesakes apart: shown under the style's rule.
        ("apa", SMITHS, ["john", "adam"], ["(J. Smith, 2000)", "(A. Smith, 2000)"]),
        ("chicago-author-date", SMITHS, ["john", "adam"], ["(J. Smith 2000)", "(A. Smith 2000)"]),
        ("modern-language-association", SMITHS, ["john", "adam"], ["(J. Smith)", "(A. Smith)"]),
        # Equal initials: apa may show initials only, which tell no one
        # apart, and falls through to year suffixes; chicago-author-date
        # shows the full given names.
        ("apa", DOES, ["jane", "jo"], ["(Doe, 2010a)", "(Doe, 2010b)"]),
        ("chicago-author-date", DOES, ["jane", "jo"], ["(Jane Doe 2010)", "(John Doe 2010)"]),
        # Cites that the given names leave alike get year suffixes as well,
        # and keep their initials.
        ("apa", SMITHS + [("john2", "Smith, John", 2000, "Three")], ["john", "adam", "john2"],
         ["(J. Smith, 2000a)", "(A. Smith, 2000)", "(J. Smith, 2000b)"]),
    ],
    ids=["five-groups", "apa-initials", "chicago-initials", "mla-by-cite", "apa-same-initials",
         "chicago-same-initials", "initials-and-suffixes"],
)
def test_disambiguation_in_built_in_styles(style, books, keys, shown):
    assert cite_each(yaml_books(*books), Style.load(style), keys) == shown


def test_year_suffixes_follow_the_bibliography():
    library = yaml_books(("zeta", "Doe, Jane", 2020, "Zeta"), ("alpha", "Doe, Jane", 2020, "Alpha"))
    texts, bibliography = cite_each(library, Style.load("apa"), ["zeta", "alpha"], bibliography=True)
    assert texts == ["(Doe, 2020b)", "(Doe, 2020a)"]
    assert bibliography == ["Doe, J. (2020a). Alpha.", "Doe, J. (2020b). Zeta."]
    # Without a bibliography, the order of first citation.
    no_bibliography = Style.from_xml(RULE_STYLE.format(rule="by-cite"))
    assert cite_each(library, no_bibliography, ["zeta", "alpha"]) == ["Doe 2020a", "Doe 2020b"]


# Short names initialised with ". ", all names shown, the year and its suffix.
RULE_STYLE = (
    f"<style {NS}><info><title>Rules</title></info>"
    '<citation disambiguate-add-givenname="true" givenname-disambiguation-rule="{rule}" '
    'disambiguate-add-year-suffix="true"><layout delimiter="; "><group delimiter=" ">'
    '<names variable="author"><name form="short" initialize-with=". " and="text"/></names>'
    '<group><date variable="issued"><date-part name="year"/></date><text variable="year-suffix"/></group>'
    "</group></layout></citation></style>"
)


@pytest.mark.parametrize(
    "rule,shown",
    [
        # John/Jim share an initial, Jane/Mary do not: initials alone tell only the Does apart.
        ("all-names", ["John Smith and J. Doe 2000", "Jim Smith and M. Doe 2000"]),
        ("all-names-with-initials", ["Smith and J. Doe 2000", "Smith and M. Doe 2000"]),
        ("primary-name", ["John Smith and Doe 2000", "Jim Smith and Doe 2000"]),
        ("primary-name-with-initials", ["Smith and Doe 2000a", "Smith and Doe 2000b"]),
        ("by-cite", ["John Smith and Doe 2000", "Jim Smith and Doe 2000"]),
    ],
)
def test_given_names_under_each_rule(rule, shown):
    library = yaml_books(("a", "Smith, John; Doe, Jane", 2000, "A"), ("b", "Smith, Jim; Doe, Mary", 2000, "B"))
    assert cite_each(library, Style.from_xml(RULE_STYLE.format(rule=rule)), ["a", "b"]) == shown


def test_disambiguate_condition_holds_for_every_cite_of_the_group():
    style = Style.from_xml(
        f"<style {NS}><info><title>Condition</title></info><citation><layout delimiter=\"; \">"
        '<group delimiter=" "><names variable="author"><name form="short"/></names>'
        '<date variable="issued"><date-part name="year"/></date>'
        '<choose><if disambiguate="true"><text variable="title" font-style="italic"/></if></choose>'
        "</group></layout></citation></style>"
    )
    library = yaml_books(*[(k, "Doe, Jane", 2000, t) for k, t in [("a", "First"), ("b", "Second"), ("c", "Third")]])
    document = Document(library, style)
    rendered = document.render([Citation("c", CitationGroup(["a", "b", "c"])), Citation("d", "a")])
    assert rendered["c"].text == "Doe 2000 First; Doe 2000 Second; Doe 2000 Third"
    assert rendered["d"].html == "Doe 2000 <i>First</i>"


POSITION_STYLE = (
    f"<style {NS}><info><title>Positions</title></info><citation><layout delimiter=\"; \">"
    '<text variable="title"/><choose><if position="ibid-with-locator"><text value=" ibid-loc"/></if>'
    '<else-if position="ibid"><text value=" ibid"/></else-if>'
    '<else-if position="subsequent"><text value=" subsequent"/></else-if></choose>'
    '<text variable="locator" prefix=" "/></layout></citation></style>'
)


@pytest.mark.parametrize(
    "citations,shown",
    [
        # After a citation of several cites, a cite of one of them is only subsequent.
        ([["a", "b"], "b"], ["A; B", "B subsequent"]),
        (["b", "b"], ["B", "B ibid"]),
        # Within a citation the cite before decides.
        ([["a", "a", "b"]], ["A; A ibid; B"]),
        (["a", [Cite("a", locator="3"), "b"], ["b", "b"]], ["A", "A ibid-loc 3; B", "B subsequent; B ibid"]),
        (["a", Cite("a", locator="3"), Cite("a", locator="4")], ["A", "A ibid-loc 3", "A ibid-loc 4"]),
    ],
    ids=["after-two-cites", "after-one-cite", "within-citation", "mixed", "locators"],
)
def test_ibid_only_after_a_single_cite(citations, shown):
    library = yaml_books(("a", "Doe, Ann", 2000, "A"), ("b", "Roe, Bo", 2001, "B"))
    assert cite_each(library, Style.from_xml(POSITION_STYLE), citations) == shown
