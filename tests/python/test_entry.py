"""Entry: the read-only summary of one library entry."""

import pytest

from tessel_core import Entry, Library

YAML = """plain:
  type: misc
child:
  type: chapter
  title: Part $n$
  parent:
    - {type: book, title: Whole, volume: 3, parent: {type: book, title: Series}}
    - {type: book, volume: 9}
empty_doi:
  type: article
  serial-number: {doi: ""}
  volume: 12a
"""


@pytest.fixture
def lib():
    return Library.parse_yaml(YAML)


def test_properties_are_in_order():
    names = [name for name in vars(Entry) if not name.startswith("__")]
    assert names == ["key", "entry_type", "title", "parents", "volume", "doi"]


PROPERTY_CASES = [
    ("plain", "Misc", None, None, None),
    ("child", "Chapter", "Part $n$", "3", None),
    ("empty_doi", "Article", None, "12a", ""),
]


@pytest.mark.parametrize("key,entry_type,title,volume,doi", PROPERTY_CASES, ids=[c[0] for c in PROPERTY_CASES])
def test_properties(lib, key, entry_type, title, volume, doi):
    entry = lib[key]
    assert entry.key == key
    assert entry.entry_type == entry_type
    assert entry.title == title
    assert entry.volume == volume
    assert entry.doi == doi


def test_parents_are_new_objects_with_the_top_level_key(lib):
    entry = lib["child"]
    parents = entry.parents
    assert [(p.key, p.entry_type, p.title, p.volume) for p in parents] == [
        ("child", "Book", "Whole", "3"),
        ("child", "Book", None, "9"),
    ]
    assert [p.title for p in parents[0].parents] == ["Series"]
    again = entry.parents
    assert again[0] is not parents[0]
    assert again[0].title == parents[0].title
    assert lib["plain"].parents == []


def test_volume_comes_only_from_the_first_parent():
    lib = Library.parse_yaml("k: {type: chapter, parent: [{type: book}, {type: book, volume: 5}]}")
    assert lib["k"].volume is None


REPR_CASES = [
    ("smith2020: {type: article}", "smith2020", 'Entry(key="smith2020", type="Article")'),
    ('"we\\"ird\\nkey": {type: proceedings}', 'we"ird\nkey', 'Entry(key="we\\"ird\\nkey", type="Proceedings")'),
]


@pytest.mark.parametrize("yaml,key,text", REPR_CASES, ids=["plain", "escaped"])
def test_repr_quotes_key_and_type(yaml, key, text):
    assert repr(Library.parse_yaml(yaml)[key]) == text


def test_entries_compare_by_identity(lib):
    assert lib["plain"] != lib["plain"]
    cached = lib.get_many(["plain"])[0]
    assert cached == lib.get_many(["plain"])[0]
    with pytest.raises(AttributeError):
        cached.key = "other"


def test_entries_outlive_their_library():
    entry = Library.parse_bibtex("@misc{k, title = {Kept}}")["k"]
    assert entry.title == "Kept"
