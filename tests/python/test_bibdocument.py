"""BibDocument and its views: blocks, maps, entries, fields, editing, files."""

import gc
import os
import pathlib
import subprocess
import sys
import threading

import pytest
from hypothesis import given, settings, strategies as st

from tessel_core import BibDocument, TesselError, TidyOptions

SAMPLE = (
    "% a comment\n"
    "@string{Jan = {January}}\n"
    "@preamble{\"\\newcommand{\\x}{y}\"}\n"
    "@article{smith2020,\n"
    "  Title = {Deep Learning},\n"
    "  author = \"Smith, J.\",\n"
    "  TITLE = {Again},\n"
    "  year = 2020,\n"
    "  note,\n"
    "}\n"
    "@book{other, title = {B}}\n"
)


def test_empty_document():
    doc = BibDocument.parse("")
    assert repr(doc) == "BibDocument(0 entries, 0 blocks)"
    assert doc.blocks == [] and doc.comments == [] and doc.failed_blocks == []
    assert doc.strings == {} and doc.preamble == "" and doc.to_bibtex() == ""
    entries = doc.entries
    assert len(entries) == 0 and not entries and entries.is_empty()
    assert entries.unique_keys() == [] and entries.occurrences() == []
    assert entries.get_unique("x") is None


def test_block_dicts_have_sorted_keys_and_byte_spans():
    blocks = BibDocument.parse("@misc{k,  }\n").blocks
    assert blocks == [
        {"id": 0, "key": "k", "kind": "entry", "span": [0, 11]},
        {"kind": "whitespace", "span": [11, 12]},
    ]
    assert [list(b) for b in blocks] == [["id", "key", "kind", "span"], ["kind", "span"]]
    # a two-byte character moves the next block one byte further
    blocks = BibDocument.parse("é @misc{k,}").blocks
    assert blocks[-1]["span"][0] == len("é ".encode())


def test_block_kinds():
    doc = BibDocument.parse(SAMPLE + "@misc{broken, title = {x}\n")
    kinds = [b["kind"] for b in doc.blocks]
    assert kinds[:2] == ["comment", "whitespace"] or kinds[0] == "comment"
    string = next(b for b in doc.blocks if b["kind"] == "string")
    assert list(string) == ["key", "kind", "span", "value"] and string["key"] == "jan"
    preamble = next(b for b in doc.blocks if b["kind"] == "preamble")
    assert list(preamble) == ["kind", "span", "value"]
    assert preamble["value"] == doc.preamble
    failed = doc.failed_blocks
    assert len(failed) == 1 and list(failed[0]) == ["error", "kind", "raw", "span"]
    assert failed[0]["raw"].startswith("@misc{broken")
    assert doc.to_bibtex() == SAMPLE + "@misc{broken, title = {x}\n"


def test_strings_sorted_by_bytes_last_value_wins():
    doc = BibDocument.parse("@string{b = 1}@string{a_ = 2}@string{B1 = 3}@string{b = 4}")
    assert list(doc.strings.items()) == [("a_", "2"), ("b", "4"), ("b1", "3")]


def test_preambles_joined():
    assert BibDocument.parse('@preamble{"x"}\n@preamble{"y"}').preamble == "x # y"


def test_repr_counts_distinct_keys():
    doc = BibDocument.parse("@misc{a,}\n@misc{a,}")
    assert repr(doc) == "BibDocument(1 entries, 3 blocks)"


def test_entry_map_with_repeated_keys():
    doc = BibDocument.parse("@misc{a, t=1}@misc{b,}@misc{a, t=2}@misc{Smith,}@misc{title = {x}}")
    entries = doc.entries
    assert entries.unique_keys() == ["a", "b", "Smith", ""]
    assert entries.occurrence_keys() == ["a", "b", "a", "Smith", ""]
    assert len(entries) == 4 and bool(entries) and not entries.is_empty()
    assert [e.fields["t"].value for e in entries.get_all("a")] == ["1", "2"]
    message = ('BibTeX entry key "a" is ambiguous across 2 occurrences; '
               "use entries.get_all(key) or entries.occurrences()")
    for lookup in (lambda: entries["a"], lambda: entries.get_unique("a")):
        with pytest.raises(TesselError) as info:
            lookup()
        assert str(info.value) == message
    assert entries["b"].key == "b"
    assert entries.get_unique("c") is None
    with pytest.raises(KeyError) as info:
        entries["c"]
    assert info.value.args == ("c",)
    assert "c" not in entries and "smith" not in entries and "Smith" in entries
    assert entries[""].kind == "misc"
    assert doc.entries is not doc.entries
    first, second = entries.occurrences(), entries.occurrences()
    assert first[0] is not second[0] and first[0].key == second[0].key


def test_field_map_case_rules():
    doc = BibDocument.parse("@misc{k, Title = {A}, author = {B}, TITLE = {C}, éditeur = {D}}")
    entry = doc.entries["k"]
    fields = entry.fields
    assert fields.unique_keys() == ["title", "author", "éditeur"]
    assert fields.occurrence_keys() == ["Title", "author", "TITLE", "éditeur"]
    assert len(fields) == 3
    assert "AUTHOR" in fields and fields["AUTHOR"].value == "B"
    assert fields["AUTHOR"].name == "author"
    assert "ÉDITEUR" not in fields
    with pytest.raises(TesselError) as info:
        fields["Title"]
    assert str(info.value) == ('BibTeX field "title" in entry "k" is ambiguous across 2 occurrences; '
                               "use fields.get_all(key) or fields.occurrences()")
    assert [f.name for f in fields.get_all("title")] == ["Title", "TITLE"]
    with pytest.raises(KeyError) as info:
        fields["YEAR"]
    assert info.value.args == ("year",)
    assert fields.get_unique("year") is None


@pytest.mark.parametrize(
    "call",
    [lambda m: m[5], lambda m: 5 in m, lambda m: m.get_all(5), lambda m: m.get_unique(5)],
    ids=["getitem", "contains", "get_all", "get_unique"],
)
def test_map_key_must_be_str(call):
    doc = BibDocument.parse("@misc{k, t = 1}")
    for view in (doc.entries, doc.entries["k"].fields):
        with pytest.raises(TypeError) as info:
            call(view)
        assert info.value.__notes__ == ["while processing 'key'"]


def test_entry_and_field_views():
    source = "@Article{k\"q, title = {Deep Learning}, year = 2020}"
    doc = BibDocument.parse(source)
    entry = doc.entries.occurrences()[0]
    assert entry.key == 'k"q' and entry.kind == "Article"
    assert repr(entry) == 'BibEntry(key="k\\"q", kind="Article")'
    assert entry.span == (0, len(source))
    field = entry.fields["title"]
    start = source.index("Deep")
    assert field.span == (start, start + len("Deep Learning"))
    assert repr(field) == 'BibField(name="title", value="Deep Learning")'
    other = entry.fields.occurrences()[0]
    field.value = "Shallow"
    assert other.value == "Shallow" and field.span == (start, start + len("Deep Learning"))
    assert doc.to_bibtex() == source.replace("Deep Learning", "Shallow")
    assert doc.blocks == BibDocument.parse(source).blocks


@pytest.mark.parametrize(
    "source, value, error",
    [
        ("@misc{k, year = 2020}", "2021", None),
        ("@misc{k, year = 2020}", "50%", "BibTeX field value contains an unsafe braced delimiter"),
        ("@misc{k, note}", "x", "BibTeX field without an assignment cannot be edited to a value"),
        ("@misc{k, note}", "", None),
        ('@misc{k, t = "a"}', 'say "hi"', "BibTeX field value contains an unsafe quoted delimiter"),
        ('@misc{k, t = "a"}', 'say {"hi"}', None),
        ("@misc{k, t = {a}}", "a\nb", "BibTeX field value contains an unsafe braced delimiter"),
    ],
)
def test_field_edit_refusals(source, value, error):
    doc = BibDocument.parse(source)
    field = doc.entries["k"].fields.occurrences()[0]
    before = doc.to_bibtex()
    if error is None:
        field.value = value
        assert field.value == value
    else:
        with pytest.raises(ValueError) as info:
            field.value = value
        assert str(info.value) == error
        assert doc.to_bibtex() == before


def test_field_value_type_and_delete():
    field = BibDocument.parse("@misc{k, t = 1}").entries["k"].fields["t"]
    with pytest.raises(TypeError) as info:
        field.value = 5
    assert info.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(AttributeError, match="property has no deleter"):
        del field.value
    with pytest.raises(AttributeError):
        field.name = "x"
    with pytest.raises(AttributeError):
        field.anything = 1


def test_views_outlive_document():
    doc = BibDocument.parse("@misc{k, t = {v}}")
    entry = doc.entries["k"]
    del doc
    gc.collect()
    assert entry.kind == "misc" and entry.fields["t"].value == "v"


def test_read_write_round_trip(tmp_path):
    source = SAMPLE + "\r\n@misc{x, y = {é}}  trailing"
    path = tmp_path / "in.bib"
    path.write_bytes(source.encode())
    doc = BibDocument.read(path)
    assert doc.to_bibtex() == source
    out = tmp_path / "out.bib"
    doc.write(str(out))
    assert out.read_bytes() == source.encode()
    assert BibDocument.read(out).to_bibtex() == source


def test_read_windows_1252(tmp_path):
    path = tmp_path / "latin.bib"
    path.write_bytes(b"@misc{k, t = {caf\xe9}}")
    assert BibDocument.read(path).entries["k"].fields["t"].value == "café"


def test_file_errors(tmp_path):
    with pytest.raises(TesselError, match="^failed to read "):
        BibDocument.read(tmp_path / "missing.bib")
    doc = BibDocument.parse("@misc{k,}")
    with pytest.raises(TesselError, match="^failed to write BibTeX: "):
        doc.write(tmp_path / "no" / "such" / "dir.bib")


def test_failed_write_keeps_existing_file(tmp_path):
    # A file-size limit makes the write fail part-way, as a full disk would.
    target = tmp_path / "keep.bib"
    target.write_text("old")
    script = (
        "import resource, signal, sys\n"
        "from tessel_core import BibDocument, TesselError\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))\n"
        "doc = BibDocument.parse('@misc{k, title = {' + 'x' * 1000 + '}}')\n"
        "try:\n"
        "    doc.write(sys.argv[1])\n"
        "except TesselError as error:\n"
        "    print(error)\n"
    )
    out = subprocess.run([sys.executable, "-c", script, str(target)], capture_output=True, text=True, check=True)
    assert out.stdout.startswith("failed to write BibTeX: File too large")
    assert target.read_text() == "old"
    assert [p.name for p in tmp_path.iterdir()] == ["keep.bib"]


@pytest.mark.parametrize(
    "call, name, error",
    [
        (lambda: BibDocument.read("a\0b"), "path", ValueError),
        (lambda: BibDocument.read(b"x.bib"), "path", TypeError),
        (lambda: BibDocument.read(5), "path", TypeError),
        (lambda: BibDocument.parse(5), "source", TypeError),
        (lambda: BibDocument.parse("\ud800"), "source", UnicodeEncodeError),
        (lambda: BibDocument.parse("").write("a\0b"), "path", ValueError),
        (lambda: BibDocument.parse("").tidy(options=5), "options", TypeError),
    ],
)
def test_conversion_errors_carry_notes(call, name, error):
    with pytest.raises(error) as info:
        call()
    assert info.value.__notes__ == [f"while processing '{name}'"]


def test_signatures():
    assert BibDocument.read.__text_signature__ == "(path)"
    assert BibDocument.parse.__text_signature__ == "(source)"
    assert BibDocument.write.__text_signature__ == "($self, path)"
    assert BibDocument.to_bibtex.__text_signature__ == "($self)"
    assert BibDocument.tidy.__text_signature__ == "($self, *, options=None)"
    with pytest.raises(TypeError, match="takes 0 positional arguments but 1 was given"):
        BibDocument.parse("").tidy(TidyOptions())


def run_in_thread(function):
    outcome = {}

    def target():
        try:
            outcome["value"] = function()
        except BaseException as error:  # noqa: BLE001 - the internal error is a BaseException
            outcome["error"] = error

    thread = threading.Thread(target=target)
    thread.start()
    thread.join()
    return outcome


def test_thread_binding():
    doc = BibDocument.parse("@misc{k, t = 1}")
    entry = doc.entries["k"]
    outcome = run_in_thread(lambda: entry.kind)
    error = outcome["error"]
    assert not isinstance(error, Exception)
    assert "_tessel_core::raw::BibEntry is unsendable, but sent to another thread" in str(error)
    assert entry.kind == "misc"


def test_release_on_another_thread_reports_unraisable():
    doc = BibDocument.parse("@misc{k, t = 1}")
    entry = doc.entries["k"]
    seen = []
    old_hook = sys.unraisablehook
    sys.unraisablehook = lambda u: seen.append(str(u.exc_value))
    try:
        holder = [doc]
        del doc
        run_in_thread(lambda: holder.clear())
    finally:
        sys.unraisablehook = old_hook
    assert seen == ["_tessel_core::raw::BibDocument is unsendable, but is being dropped on another thread"]
    assert entry.fields["t"].value == "1"


@settings(max_examples=300, deadline=None)
@given(st.lists(st.sampled_from([
    "@misc{k,", "@", "{", "}", "\"", "#", "=", ",", " ", "\n", "\r\n", "%", "title", "@string{", "@comment",
    "@preamble{", "é", "\\", "x", "2020", "(", ")", "\t",
]), max_size=40).map("".join))
def test_round_trip_property(source):
    assert BibDocument.parse(source).to_bibtex() == source


def test_memory_stays_flat():
    import tracemalloc

    def work():
        doc = BibDocument.parse(SAMPLE * 20)
        for entry in doc.entries.occurrences():
            for field in entry.fields.occurrences():
                if field.name == "year":
                    field.value = "2021"
        doc.to_bibtex()
        doc.blocks

    for _ in range(20):
        work()
    tracemalloc.start()
    first = tracemalloc.get_traced_memory()[0]
    for _ in range(200):
        work()
    gc.collect()
    second = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    assert second - first < 200_000


def test_native_memory_stays_flat():
    # A document leaked per call would add ~1 MB per round here.
    def rss_pages():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1])

    source = SAMPLE * 2000
    for _ in range(5):
        BibDocument.parse(source).to_bibtex()
    before = rss_pages()
    for _ in range(60):
        doc = BibDocument.parse(source)
        doc.entries.get_all("other")
        doc.to_bibtex()
        doc.tidy()
        del doc
    grown_mb = (rss_pages() - before) * os.sysconf("SC_PAGE_SIZE") / 1e6
    assert grown_mb < 30


@settings(max_examples=300, deadline=None)
@given(st.text(max_size=300))
def test_any_text_round_trips(source):
    doc = BibDocument.parse(source)
    assert doc.to_bibtex() == source
    spans = [block["span"] for block in doc.blocks]
    assert [start for start, _ in spans[1:]] == [end for _, end in spans[:-1]]
    assert (spans[-1][1] if spans else 0) == len(source.encode())
