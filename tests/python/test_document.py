"""Cite, CitationGroup, Citation and Document: values, conversions, messages and renderings."""

import inspect

import pytest

from tessel_core import Cite, Citation, CitationGroup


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
