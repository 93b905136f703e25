"""RenderedDocument and Rendered: texts, HTML, trees, lookups and reprs."""

import gc
import inspect
import json
import threading

import pytest

from tessel_core import Citation, Document, Library, Rendered, RenderedDocument, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'


def style(citation, bibliography=None, bibliography_attributes=""):
    """A small independent style: the given citation layout and, optionally, a bibliography."""
    bib = ""
    if bibliography is not None:
        bib = f"<bibliography{bibliography_attributes}><layout>{bibliography}</layout></bibliography>"
    return Style.from_xml(
        f"<style {NS}><info><title>Test</title></info>"
        f"<citation><layout>{citation}</layout></citation>{bib}</style>"
    )


def library(*entries):
    """A BibTeX library of misc entries, each given as (key, title)."""
    return Library.parse_bibtex("\n".join(f"@misc{{{key}, title = {{{title}}}}}" for key, title in entries))


TITLE = style('<text variable="title"/>')
TITLE_BIB = style('<text variable="title"/>', '<text variable="title" font-style="italic"/>')
ALIGNED_BIB = style(
    '<text variable="title"/>',
    '<text variable="citation-number"/><text variable="title"/>',
    ' second-field-align="flush"',
)
LIB = library(("a", "Alpha"), ("b", "Beta"), ("c", "Gamma"))

FORMATTING = {
    "font_style": "Normal",
    "font_variant": "Normal",
    "font_weight": "Normal",
    "text_decoration": "None",
    "vertical_align": "None",
}


def text_nodes(nodes):
    """Every Text node of a tree, in document order."""
    found = []
    pending = list(reversed(nodes))
    while pending:
        node = pending.pop()
        if node["kind"] == "Text":
            found.append(node)
        pending.extend(reversed(node.get("children", [])))
    return found


# --- Rendered ------------------------------------------------------------------------------


def test_no_bibliography_gives_an_empty_tree():
    rendered = Document(LIB, TITLE).render([Citation("c1", "a")])
    bib = rendered.bibliography
    assert (bib.text, bib.html, bib.tree) == ("", "", [])
    assert repr(bib) == 'Rendered(text="")'


def test_citation_text_html_and_tree():
    rendered = Document(LIB, TITLE).render([Citation("c1", "a")])
    citation = rendered["c1"]
    assert citation.text == citation.to_text() == "Alpha"
    assert citation.html == citation.to_html() == "Alpha"
    tree = citation.tree
    assert tree == citation.to_tree()
    texts = text_nodes(tree)
    assert texts == [{"formatting": FORMATTING, "kind": "Text", "text": "Alpha"}]
    assert list(texts[0]) == ["formatting", "kind", "text"]
    assert list(texts[0]["formatting"]) == list(FORMATTING)


def test_bibliography_entries_without_first_field():
    bib = Document(LIB, TITLE_BIB).render([Citation("c1", "b"), Citation("c2", "a")]).bibliography
    tree = bib.tree
    assert [node["kind"] for node in tree] == ["bibliography-entry"] * 2
    assert sorted(node["key"] for node in tree) == ["a", "b"]
    for node in tree:
        assert list(node) == ["children", "first_field", "key", "kind"]
        assert node["first_field"] is None
    italic = text_nodes(tree)[0]
    assert italic["formatting"]["font_style"] == "Italic"
    assert "<i>" in bib.html and 'data-key="' in bib.html


def test_bibliography_entry_first_field_is_also_the_first_child():
    bib = Document(LIB, ALIGNED_BIB).full_bibliography()
    tree = bib.tree
    assert [node["key"] for node in tree] == ["a", "b", "c"]
    for node in tree:
        assert node["first_field"] is not None
        assert node["children"][0] == node["first_field"]
    assert bib.text.splitlines() == ["1 Alpha", "2 Beta", "3 Gamma"]


NOTE_BIB = style('<text variable="title"/>', '<text variable="note"/>')
UNPUBLISHED = Library.parse_bibtex(
    "@book{aa, author={Aa, Anna}, title={Alpha}, publisher={Pub}, year={2001}}"
    "@misc{gag, author={Gag, Gus}, title={Gamma}, year={2003}}"
    "@book{kn, author={Kn, Karl}, title={Kappa}, publisher={Pub}, year={2002}}"
)


# An entry the style writes nothing for is no entry: no blank line, no empty div, no tree node,
# whichever call builds the bibliography.
@pytest.mark.parametrize(
    "lib,style_,keys,shown,text",
    [
        (UNPUBLISHED, Style.load("chicago-fullnotes"), ["aa", "gag", "kn"], ["aa", "kn"],
         "Aa, Anna. Alpha. Pub, 2001.\nKn, Karl. Kappa. Pub, 2002."),
        (Library.parse_bibtex("@misc{a, note={x}} @misc{b, title={B}} @misc{c, note={y}}"), NOTE_BIB, ["b", "a", "c"],
         ["a", "c"], "x\ny"),
    ],
    ids=["chicago-unpublished", "first-cited-empty"],
)
def test_an_entry_the_style_leaves_empty_is_left_out(lib, style_, keys, shown, text):
    doc = Document(lib, style_)
    citations = [Citation(key, key) for key in keys]
    for bib in (doc.render(citations).bibliography, doc.cited_bibliography(citations), doc.full_bibliography()):
        assert ([node["key"] for node in bib.tree], bib.text) == (shown, text)
        assert [part.split('"', 1)[0] for part in bib.html.split('data-key="')[1:]] == shown


def test_element_display_and_meta_names_or_none():
    indented = style('<group display="indent"><text value="x"/></group><text variable="title" prefix=" "/>')
    tree = Document(LIB, indented).render([Citation("c1", "a")])["c1"].tree
    (entry,) = tree
    assert list(entry) == ["children", "display", "kind", "meta"]
    assert (entry["kind"], entry["display"], entry["meta"]) == ("Element", None, "Entry")
    group, title = entry["children"]
    assert (group["display"], group["meta"]) == ("Indent", None)
    assert (title["display"], title["meta"]) == (None, "Text")
    assert title["children"] == [{"formatting": FORMATTING, "kind": "Text", "text": " Alpha"}]


def test_tree_gives_distinct_equal_lists():
    rendered = Document(LIB, TITLE_BIB).render([Citation("c1", "a")])
    for obj in (rendered["c1"], rendered.bibliography):
        first, second = obj.tree, obj.tree
        assert first == second and first is not second
        first.append("changed")
        first[0]["kind"] = "changed"
        assert obj.tree == second
        assert obj.to_tree() == second


def test_tree_is_plain_json():
    rendered = Document(LIB, ALIGNED_BIB).render([Citation("c1", "a")])
    for obj in (rendered["c1"], rendered.bibliography):
        tree = obj.tree
        assert json.loads(json.dumps(tree)) == tree


@pytest.mark.parametrize(
    "title,shown",
    [
        ("x" * 60, "x" * 60),
        ("x" * 61, "x" * 60 + "..."),
        ("é" * 60, "é" * 60),
        ("é" * 61, "é" * 60 + "..."),
        ("日本" * 30 + "語", "日本" * 30 + "..."),
        ('"' * 61, '\\"' * 60 + "..."),
    ],
    ids=["ascii-60", "ascii-61", "two-byte-60", "two-byte-61", "three-byte-61", "quotes-61"],
)
def test_rendered_repr_is_cut_at_sixty_characters(title, shown):
    rendered = Document(library(("k", title)), TITLE).render([Citation("c", "k")])["c"]
    assert rendered.text == title
    assert repr(rendered) == f'Rendered(text="{shown}")'


def test_rendered_members():
    assert str(inspect.signature(Rendered.to_text)) == "(self, /)"
    assert str(inspect.signature(Rendered.to_tree)) == "(self, /)"
    rendered = Document(LIB, TITLE).render([Citation("c1", "a")])["c1"]
    with pytest.raises(TypeError):
        rendered.to_text(1)
    with pytest.raises(AttributeError):
        rendered.text = "x"
    with pytest.raises(TypeError):
        Rendered()
    with pytest.raises(TypeError):
        RenderedDocument()


# --- RenderedDocument ------------------------------------------------------------------------


def test_citation_order_is_kept():
    rendered = Document(LIB, TITLE).render([Citation("c2", "b"), Citation("c1", "a")])
    assert rendered.citation_order == ["c2", "c1"]
    citations = rendered.citations
    assert list(citations) == ["c2", "c1"]
    assert [r.text for r in citations.values()] == ["Beta", "Alpha"]
    assert repr(rendered) == "RenderedDocument(2 citations)"


def test_getters_give_new_objects_over_the_same_outputs():
    rendered = Document(LIB, TITLE_BIB).render([Citation("c1", "a")])
    first, second = rendered.citations, rendered.citations
    assert first is not second
    assert first["c1"] is not second["c1"]
    assert first["c1"].text == second["c1"].text == rendered["c1"].text
    assert rendered["c1"] is not rendered["c1"]
    assert rendered.bibliography is not rendered.bibliography
    assert rendered.citation_order is not rendered.citation_order


@pytest.mark.parametrize(
    "key,error,message,note",
    [
        ("c3", KeyError, "'c3'", None),
        ("C1", KeyError, "'C1'", None),
        ("", KeyError, "''", None),
        (1, TypeError, "'int' object is not an instance of 'str'", "while processing 'id'"),
        (None, TypeError, "'None' is not an instance of 'str'", "while processing 'id'"),
    ],
    ids=["unknown", "case", "empty", "int", "none"],
)
def test_subscript_errors(key, error, message, note):
    rendered = Document(LIB, TITLE).render([Citation("c1", "a")])
    with pytest.raises(error) as info:
        rendered[key]
    assert str(info.value) == message
    if error is KeyError:
        assert info.value.args == (key,)
    assert getattr(info.value, "__notes__", None) == ([note] if note else None)


def test_results_outlive_their_document_library_and_style():
    lib = library(("k", "Kept"))
    sty = style('<text variable="title"/>', '<text variable="title"/>')
    rendered = Document(lib, sty).render([Citation("c", "k")])
    citation = rendered["c"]
    del lib, sty
    gc.collect()
    assert citation.text == "Kept"
    assert rendered.bibliography.tree[0]["key"] == "k"
    del rendered
    gc.collect()
    assert text_nodes(citation.tree)[0]["text"] == "Kept"


def test_trees_from_several_threads():
    rendered = Document(LIB, TITLE_BIB).render([Citation("c1", "a"), Citation("c2", "b")])
    shared = rendered.bibliography
    expected = shared.tree
    results, errors = [], []
    barrier = threading.Barrier(8)

    def work():
        try:
            barrier.wait()
            for _ in range(20):
                results.append(shared.tree == expected and rendered["c2"].tree == rendered["c2"].to_tree())
        except Exception as exc:  # pragma: no cover - reported below
            errors.append(exc)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == [] and len(results) == 160 and all(results)
