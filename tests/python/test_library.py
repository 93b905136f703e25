"""Library: loading files and texts, lookups, caches, selection, projection and export."""

import inspect
import pathlib
import threading

import pytest

from tessel_core import Entry, Library, TesselError

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"

BIB = """@article{smith2020,
  author = {Smith, Jane},
  title = {Waves of $x^2$},
  journal = {Journal of Waves},
  volume = {12},
  doi = {10.1/smith},
}
@book{brown2019, title = {A Book}, maintitle = {Collected Works}, volume = {2}, volumes = {4}}
@misc{zeta, title = {Last}}
"""

YAML = """a:
  type: book
  title: A
b:
  type: chapter
  title: B
  parent: {type: book, title: Whole, volume: 3}
"""


@pytest.fixture
def lib():
    return Library.parse_bibtex(BIB)


def error_notes(err):
    return getattr(err.value, "__notes__", [])


# --- signatures and class shape ------------------------------------------------------------

SIGNATURES = [
    ("read", '(path, *, recovery="error")'),
    ("parse_bibtex", '(source, *, recovery="error")'),
    ("parse_yaml", "(source)"),
    ("keys", "($self)"),
    ("get_many", "($self, keys)"),
    ("values", "($self)"),
    ("get", "($self, key)"),
    ("is_empty", "($self)"),
    ("select", "($self, selector)"),
    ("to_dicts", "($self)"),
    ("project", "($self, fields=None, *, keys=None)"),
]


@pytest.mark.parametrize("name,signature", SIGNATURES, ids=[name for name, _ in SIGNATURES])
def test_methods_publish_their_signatures(name, signature):
    assert getattr(Library, name).__text_signature__ == signature


def test_classes_have_no_constructor():
    for cls in (Library, Entry):
        assert cls.__module__ == "tessel_core"
        with pytest.raises(TypeError):
            cls()


def test_library_is_not_iterable_and_has_no_setters(lib):
    with pytest.raises(TypeError):
        iter(lib)
    with pytest.raises(AttributeError):
        lib.diagnostics = []


# --- loading -------------------------------------------------------------------------------


def test_parse_bibtex_keeps_source_order(lib):
    assert lib.keys() == ["smith2020", "brown2019", "zeta"]
    assert lib.diagnostics == []
    assert repr(lib) == "Library(3 entries)"


@pytest.mark.parametrize("recovery", ["Report", "ERROR", "", "strict"])
def test_recovery_must_be_error_or_report(recovery):
    with pytest.raises(ValueError) as err:
        Library.parse_bibtex(BIB, recovery=recovery)
    assert str(err.value) == "recovery must be 'error' or 'report'"


def test_recovery_of_the_wrong_type_names_the_argument():
    with pytest.raises(TypeError) as err:
        Library.parse_bibtex(BIB, recovery=None)
    assert str(err.value) == "'None' is not an instance of 'str'"
    assert error_notes(err) == ["while processing 'recovery'"]


def test_a_bad_source_is_reported_before_a_bad_recovery():
    with pytest.raises(TypeError) as err:
        Library.parse_bibtex(b"@misc{k,}", recovery="nonsense")
    assert error_notes(err) == ["while processing 'source'"]
    with pytest.raises(TypeError) as err:
        Library.read(5, recovery="nonsense")
    assert error_notes(err) == ["while processing 'path'"]


def test_arguments_follow_the_signature():
    with pytest.raises(TypeError):
        Library.parse_bibtex(BIB, "report")
    with pytest.raises(TypeError):
        Library.parse_yaml(YAML, recovery="report")
    with pytest.raises(TypeError):
        Library.parse_bibtex()


def test_strict_loading_fails_with_every_type_error():
    source = (
        "@book{a, maintitle = {M}, volume = {1}, volumes = {many}}\n@misc{b,}\n"
        "@book{c, maintitle = {M}, volume = {1}, volumes = {lots}}"
    )
    with pytest.raises(TesselError) as err:
        Library.parse_bibtex(source)
    assert str(err.value) == (
        "biblatex type error: invalid number: 51-55\nbiblatex type error: invalid number: 119-123"
    )
    report = Library.parse_bibtex(source, recovery="report")
    assert report.keys() == ["a", "b", "c"]
    assert report.diagnostics == [
        'ignored BibTeX field "volumes" in entry "a" because type conversion failed: invalid number: 51-55',
        'ignored BibTeX field "volumes" in entry "c" because type conversion failed: invalid number: 119-123',
    ]


def test_report_mode_fails_when_every_entry_is_dropped():
    with pytest.raises(TesselError) as err:
        Library.parse_bibtex("stray\n@misc{a, title={A}\n", recovery="report")
    assert str(err.value) == (
        "ignored raw BibTeX text at 0..6\n"
        "ignored malformed BibTeX block at 6..25: entry ended before closing delimiter"
    )


@pytest.mark.parametrize("recovery", ["error", "report"])
def test_blank_text_loads_empty(recovery):
    empty = Library.parse_bibtex(" \n\t", recovery=recovery)
    assert len(empty) == 0
    assert not empty
    assert empty.is_empty()
    assert empty.diagnostics == []
    assert repr(empty) == "Library(0 entries)"


def test_parse_yaml_never_has_diagnostics():
    lib = Library.parse_yaml(YAML)
    assert lib.keys() == ["a", "b"]
    assert lib.diagnostics == []
    with pytest.raises(TesselError) as err:
        Library.parse_yaml("a: [")
    assert str(err.value).startswith("yaml parse error: a: invalid type: sequence")


def indented(head, key, first, step, levels):
    """Block mappings nested by indentation, one level per line."""
    return head + "".join(" " * (first + step * level) + key + ":\n" for level in range(levels))


def alias_fan_out(aliases):
    """An entry with 50 parents, replayed as a parent `aliases` times: each
    alias replays 107 events, and the budget is 100 replayed events per event
    of the document (118 besides the aliases), so 1685 aliases fit exactly."""
    parents = ", ".join(["{}"] * 50)
    return f"p: &p {{type: misc, parent: [{parents}]}}\nk: {{type: misc, parent: [{', '.join(['*p'] * aliases)}]}}\n"


# Hostile shapes: nesting stops the read at the first collection past 128
# levels, however much text follows (libyaml's scanner is quadratic in flow
# nesting); wide input is read to its end. Each fails with the error of its
# first fault, at the place where the read meets it.
HOSTILE_YAML = [
    pytest.param("k: " + "[" * 65536, "k: invalid type: sequence, expected a map representing a bibliography entry at line 1 column 4", id="64k-sequences"),
    pytest.param("k: {type: misc, parent: " + "[" * 65536, "recursion limit exceeded at line 1 column 151", id="64k-sequences-under-parent"),
    pytest.param("k: {type: misc, other: " + "{" * 65536, "recursion limit exceeded at line 1 column 150", id="64k-mappings-under-unknown-key"),
    pytest.param("k:\n  type: misc\n  other:\n    " + "? " * 100_000, "recursion limit exceeded at line 4 column 257", id="100k-block-mappings-by-column"),
    pytest.param(indented("k:\n  type: misc\n  other:\n", "a", 3, 1, 2000), "recursion limit exceeded at line 130 column 130", id="2000-block-mappings-by-indentation"),
    pytest.param(indented("k:\n  type: misc\n  parent:\n", "parent", 4, 2, 660), "recursion limit exceeded at line 130 column 257", id="440k-nested-parents"),
    pytest.param("k: {type: misc, other: [" + "{}, " * 1_000_000, "did not find expected node content at line 2 column 1, while parsing a flow node", id="1M-empty-items"),
    pytest.param(alias_fan_out(1686), "k.parent[1685]: repetition limit exceeded at line 2 column 6766", id="alias-fan-out-past-budget"),
]


@pytest.mark.parametrize("text, message", HOSTILE_YAML)
def test_parse_yaml_fails_fast_on_hostile_shapes(text, message):
    with pytest.raises(TesselError) as err:
        Library.parse_yaml(text)
    assert str(err.value) == "yaml parse error: " + message


def test_parse_yaml_alias_fan_out_within_budget_reads():
    lib = Library.parse_yaml(alias_fan_out(1685))
    assert len(lib.to_dicts()[1]["parent"]) == 1685


def write(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data if isinstance(data, bytes) else data.encode())
    return path


READ_CASES = [
    ("refs.bib", BIB, ["smith2020", "brown2019", "zeta"]),
    ("REFS.BIB", "@misc{k,}", ["k"]),
    ("refs.yaml", YAML, ["a", "b"]),
    ("refs.YML", YAML, ["a", "b"]),
]


@pytest.mark.parametrize("name,text,keys", READ_CASES, ids=[c[0] for c in READ_CASES])
def test_read_chooses_the_format_by_extension(tmp_path, name, text, keys):
    path = write(tmp_path, name, text)
    assert Library.read(path).keys() == keys
    assert Library.read(str(path), recovery="report").keys() == keys


READ_ERRORS = [
    ("refs.biblatex", 'unsupported bibliography extension "biblatex"'),
    ("refs.", 'unsupported bibliography extension ""'),
    (".bib", "bibliography path has no extension"),
    ("noext", "bibliography path has no extension"),
]


@pytest.mark.parametrize("name,message", READ_ERRORS, ids=[c[0] for c in READ_ERRORS])
def test_read_refuses_other_extensions(tmp_path, name, message):
    path = write(tmp_path, name, "@misc{k,}")
    with pytest.raises(TesselError) as err:
        Library.read(path)
    assert str(err.value) == message


@pytest.mark.parametrize(
    "name,message",
    [
        # The extension is looked at before anything is read.
        ("missing.txt", 'unsupported bibliography extension "txt"'),
        ("missing.bib", "failed to read {path}: No such file or directory (os error 2)"),
    ],
    ids=["unknown-extension", "bib"],
)
def test_read_of_a_missing_file(tmp_path, name, message):
    path = tmp_path / name
    with pytest.raises(TesselError) as err:
        Library.read(path)
    assert str(err.value) == message.format(path=path)


@pytest.mark.parametrize("recovery", ["error", "report"])
def test_read_decodes_windows_1252_with_a_note(tmp_path, recovery):
    path = write(tmp_path, "cafe.bib", b"@misc{k, title = {caf\xe9 \x81}}")
    lib = Library.read(path, recovery=recovery)
    assert lib["k"].title == "caf\u00e9 \ufffd"
    assert lib.diagnostics == [
        f"decoded {path} as Windows-1252-compatible text because it is not valid UTF-8"
    ]


# --- keys, entries and caches ------------------------------------------------------------


def test_keys_returns_a_new_list_each_time(lib):
    first = lib.keys()
    first.append("changed")
    assert lib.keys() == ["smith2020", "brown2019", "zeta"]
    assert lib.keys() is not lib.keys()


def test_get_many_returns_the_cached_objects(lib):
    twice = lib.get_many(["smith2020", "smith2020"])
    assert twice[0] is twice[1]
    again = lib.get_many(iter(["zeta", "smith2020"]))
    assert again[1] is twice[0]
    assert lib.get_many([]) == []
    assert lib.get("smith2020") is not lib.get("smith2020")
    assert lib.get("smith2020") is not twice[0]


GET_MANY_ERRORS = [
    ("smith2020", TypeError, "keys must be an iterable of entry keys"),
    (5, TypeError, "keys must be an iterable of entry keys"),
    ([5], KeyError, "'5'"),
    (["smith2020", "nope"], KeyError, "'nope'"),
]


@pytest.mark.parametrize("keys,error,message", GET_MANY_ERRORS, ids=["str", "int", "int-item", "missing"])
def test_get_many_errors(lib, keys, error, message):
    with pytest.raises(error) as err:
        lib.get_many(keys)
    assert str(err.value) == message


def test_get_many_passes_dict_and_iterator_errors_on(lib):
    with pytest.raises(TypeError) as err:
        lib.get_many([["a"]])
    assert "unhashable" in str(err.value)

    def broken():
        yield "zeta"
        raise RuntimeError("iterator broke")

    with pytest.raises(RuntimeError, match="iterator broke"):
        lib.get_many(broken())


def test_values_are_new_entries_in_order(lib):
    values = lib.values()
    assert [entry.key for entry in values] == ["smith2020", "brown2019", "zeta"]
    assert values[0] is not lib.values()[0]


def test_single_lookups(lib):
    assert lib.get("smith2020").title == "Waves of $x^2$"
    assert lib.get("absent") is None
    assert lib["zeta"].entry_type == "Misc"
    with pytest.raises(KeyError) as err:
        lib["absent"]
    assert err.value.args == ("absent",)
    assert "smith2020" in lib
    assert "Smith2020" not in lib
    assert "absent" not in lib
    assert len(lib) == 3
    assert bool(lib)
    assert not lib.is_empty()


@pytest.mark.parametrize("call", [lambda lib: 5 in lib, lambda lib: lib[5], lambda lib: lib.get(5)],
                         ids=["contains", "getitem", "get"])
def test_keys_must_be_str(lib, call):
    with pytest.raises(TypeError) as err:
        call(lib)
    assert str(err.value) == "'int' object is not an instance of 'str'"
    assert error_notes(err) == ["while processing 'key'"]


def test_diagnostics_are_copies():
    lib = Library.parse_bibtex("@misc{a,}\n@misc{a,}\n", recovery="report")
    notes = lib.diagnostics
    assert notes == ['ignored duplicate BibTeX entry key "a" at 10..19']
    notes.clear()
    assert len(lib.diagnostics) == 1


def test_first_use_from_many_threads_builds_each_cache_once():
    text = "".join(f"@misc{{k{i}, title = {{T{i}}}}}\n" for i in range(3000))
    for _ in range(5):
        lib = Library.parse_bibtex(text)
        barrier = threading.Barrier(8)
        results = [None] * 8

        def work(slot):
            barrier.wait()
            results[slot] = (lib.get_many(["k0", "k2999"]), lib.keys(), lib.get("k7").title)

        threads = [threading.Thread(target=work, args=(slot,)) for slot in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        first = results[0][0]
        for entries, keys, title in results:
            assert entries[0] is first[0] and entries[1] is first[1]
            assert len(keys) == 3000
            assert title == "T7"


# --- selection, projection and export ------------------------------------------------------


def test_select_returns_new_entries_in_library_order(lib):
    assert [entry.key for entry in lib.select("book | misc")] == ["brown2019", "zeta"]
    assert lib.select("thesis") == []
    assert [entry.key for entry in lib.select("*[serial-number]")] == ["smith2020"]


@pytest.mark.parametrize("selector,message", [
    ("article |", "invalid selector: missing value"),
    ("nonsense", "invalid selector: unknown entry type: `nonsense`"),
])
def test_select_rejects_bad_selectors(lib, selector, message):
    with pytest.raises(ValueError) as err:
        lib.select(selector)
    assert str(err.value) == message


def test_select_needs_a_str(lib):
    with pytest.raises(TypeError) as err:
        lib.select(None)
    assert error_notes(err) == ["while processing 'selector'"]


def test_project_defaults_to_four_fields(lib):
    rows = lib.project()
    assert [list(row) for row in rows] == [["key", "title", "doi", "volume"]] * 3
    assert rows[0] == {"key": "smith2020", "title": "Waves of $x^2$", "doi": "10.1/smith", "volume": "12"}
    assert rows[1] == {"key": "brown2019", "title": "A Book", "doi": None, "volume": "2"}
    assert lib.project(None, keys=None) == rows


PROJECT_CASES = [
    (["type", "entry_type"], ["zeta"], [{"type": "Misc", "entry_type": "Misc"}]),
    ([], None, [{}, {}, {}]),
    ((name for name in ["key"]), [], []),
    (["key"], ["zeta", "smith2020", "zeta"], [{"key": "zeta"}, {"key": "smith2020"}, {"key": "zeta"}]),
    (["volume", "volume", "key"], ["smith2020"], [{"volume": "12", "key": "smith2020"}]),
    (("title",), ("brown2019",), [{"title": "A Book"}]),
]


@pytest.mark.parametrize("fields,keys,rows", PROJECT_CASES, ids=["types", "no-fields", "no-keys", "repeated-keys",
                                                                  "repeated-field", "tuples"])
def test_project_rows(lib, fields, keys, rows):
    assert lib.project(fields, keys=keys) == rows


PROJECT_ERRORS = [
    ({"fields": "key"}, TypeError, "fields must be an iterable of field names"),
    ({"fields": 5}, TypeError, "fields must be an iterable of field names"),
    ({"fields": ["Title"]}, ValueError, 'unsupported projection field "Title"'),
    ({"fields": ["key", 5]}, TypeError, "'int' object is not an instance of 'str'"),
    ({"keys": "smith2020"}, TypeError, "keys must be an iterable of entry keys"),
    ({"keys": 5}, TypeError, "keys must be an iterable of entry keys"),
    ({"keys": ["smith2020", "nope"]}, KeyError, "'nope'"),
    ({"keys": [5]}, TypeError, "'int' object is not an instance of 'str'"),
]


@pytest.mark.parametrize("arguments,error,message", PROJECT_ERRORS,
                         ids=["fields-str", "fields-int", "field-name", "field-item", "keys-str", "keys-int",
                              "missing-key", "key-item"])
def test_project_errors(lib, arguments, error, message):
    with pytest.raises(error) as err:
        lib.project(**arguments)
    assert str(err.value) == message
    assert error_notes(err) == []


def test_to_dicts_lists_keys_in_sorted_order(lib):
    dicts = lib.to_dicts()
    assert [d["key"] for d in dicts] == ["smith2020", "brown2019", "zeta"]
    assert all(d["id"] == d["key"] for d in dicts)
    for d in dicts:
        assert list(d) == sorted(d)
    assert dicts[0] == {
        "author": "Smith, Jane",
        "id": "smith2020",
        "key": "smith2020",
        "parent": {"title": "Journal of Waves", "type": "periodical", "volume": 12},
        "serial-number": {"doi": "10.1/smith"},
        "title": "Waves of $x^2$",
        "type": "article",
    }
    assert dicts[1]["parent"] == {"title": "Collected Works", "type": "book", "volume-total": 4}


def test_to_dicts_writes_free_text_roles():
    lib = Library.parse_bibtex("@misc{k, editor = {Doe, J.}, editortype = {Illustrator}}")
    assert lib.to_dicts()[0]["affiliated"] == {"names": "Doe, J.", "role": "illustrator"}


# --- every data file ----------------------------------------------------------------------

DATA_FILES = sorted(p for p in DATA.rglob("*") if p.suffix in (".bib", ".yaml", ".yml"))


@pytest.mark.parametrize("path", DATA_FILES, ids=[str(p.relative_to(DATA)) for p in DATA_FILES])
def test_data_files_load_in_both_modes(path):
    report = Library.read(path, recovery="report")
    assert len(report) > 0
    assert all(isinstance(note, str) for note in report.diagnostics)
    try:
        strict = Library.read(path)
    except TesselError as err:
        assert str(err)
        return
    assert strict.keys() == report.keys()
    assert strict.to_dicts() == report.to_dicts()
