"""TidyOptions, tidy_bibtex, TidyResult and TidyWarning."""

import pytest
from hypothesis import given, settings, strategies as st

from tessel_core import (
    BibDocument, TidyError, TidyOptions, TidyResult, TidySyntaxError, TidyWarning, _tidy_option_names,
    tidy_bibtex,
)


def test_acceptance_examples():
    assert tidy_bibtex("@Article{k, Title = {A}}").bibtex == "@article{k,\n  title         = {A}\n}\n"
    with pytest.raises(TidySyntaxError) as info:
        tidy_bibtex("x\r\n@misc{a b, t = 1}")
    error = info.value
    assert isinstance(error, TidyError)
    assert (error.line, error.column, error.byte, error.character) == (2, 1, 2, "@")
    assert error.message == str(error)
    assert all(type(getattr(error, name)) is int for name in ("line", "column", "byte"))


@pytest.mark.parametrize(
    "kwargs, shown",
    [
        ({}, "TidyOptions(space=2, align=14, lowercase=true, escape=true)"),
        ({"align": None}, "TidyOptions(space=2, align=None, lowercase=true, escape=true)"),
        ({"align": False}, "TidyOptions(space=2, align=None, lowercase=true, escape=true)"),
        ({"align": True}, "TidyOptions(space=2, align=14, lowercase=true, escape=true)"),
        ({"align": 0}, "TidyOptions(space=2, align=0, lowercase=true, escape=true)"),
        ({"space": 2**64 - 1, "lowercase": False, "escape": False},
         "TidyOptions(space=18446744073709551615, align=14, lowercase=false, escape=false)"),
    ],
)
def test_options_repr(kwargs, shown):
    assert repr(TidyOptions(**kwargs)) == shown


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"space": True}, TypeError, '"space" must be an integer'),
        ({"space": -1}, TypeError, '"space" must be an integer'),
        ({"space": None}, TypeError, '"space" must be an integer'),
        ({"space": 2**64}, TypeError, '"space" must be an integer'),
        ({"max_authors": 1.5}, TypeError, '"max_authors" must be an integer'),
        ({"wrap": "x"}, TypeError, '"wrap" must be an integer'),
        ({"curly": None}, TypeError, '"curly" must be a bool'),
        ({"curly": 1}, TypeError, '"curly" must be a bool'),
        ({"Space": 2}, ValueError, 'unknown tidy option "Space"'),
        ({"space": "bad", "Space": 2}, ValueError, 'unknown tidy option "Space"'),
        ({"wrap": "x", "space": "y"}, TypeError, '"space" must be an integer'),
        ({"omit": "title"}, TypeError, '"omit" must be an iterable of strings'),
        ({"omit": 3}, TypeError, '"omit" must be an iterable of strings'),
        ({"omit": [1]}, TypeError, "'int' object is not an instance of 'str'"),
        ({"duplicates": ["doi", "DOI"]}, ValueError, 'unknown duplicate rule "DOI"'),
        ({"duplicates": True}, TypeError, '"duplicates" must be an iterable of strings'),
        ({"merge": "First"}, ValueError, 'unknown merge strategy "First"'),
        ({"merge": 1}, TypeError, '"merge" must be a string'),
        ({"generate_keys": 1}, TypeError, '"generate_keys" must be a bool or string'),
        ({"sort": "key"}, TypeError, '"sort" must be an iterable of strings'),
    ],
)
def test_options_errors(kwargs, error, message):
    with pytest.raises(error) as info:
        TidyOptions(**kwargs)
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) is None


def test_options_accepted_forms():
    class Index:
        def __index__(self):
            return 4

    def failing():
        yield "title"
        raise RuntimeError("iterator broke")

    TidyOptions(omit=("title",), sort=[], duplicates=[], generate_keys="", space=Index(), sort_fields=True,
                merge="combine", max_authors=None, wrap=True, enclosing_braces=False, remove_braces=["x"])
    with pytest.raises(RuntimeError, match="iterator broke"):
        TidyOptions(omit=failing())
    with pytest.raises(TypeError, match=r"TidyOptions.__new__\(\) takes 0 positional arguments but 1 was given"):
        TidyOptions(1)
    with pytest.raises(AttributeError):
        TidyOptions().space


def test_option_names_are_a_copy():
    assert len(_tidy_option_names) == 27
    _tidy_option_names.append("bogus")
    try:
        with pytest.raises(ValueError):
            TidyOptions(bogus=1)
    finally:
        _tidy_option_names.pop()


def test_default_options_are_equivalent():
    source = "@misc{k, title = {A & B}, year = 2020}"
    results = [tidy_bibtex(source), tidy_bibtex(source, options=None), tidy_bibtex(source, options=TidyOptions())]
    assert len({r.bibtex for r in results}) == 1
    doc = BibDocument.parse(source)
    assert doc.tidy().bibtex == doc.tidy(options=TidyOptions()).bibtex == results[0].bibtex
    assert doc.to_bibtex() == source


def test_results_and_warnings():
    result = tidy_bibtex("@misc{, title = {x}}\n@book{a,}\n@book{b,}")
    assert repr(result) == "TidyResult(3 entries, 1 warnings)"
    warning = result.warnings[0]
    assert (warning.code, warning.rule) == ("missing_key", None)
    assert warning.message == "misc entry does not have a citation key."
    assert repr(warning) == ('TidyWarning(code="missing_key", rule=None, '
                             'message="misc entry does not have a citation key.")')
    first, second = result.warnings, result.warnings
    assert first is not second and first[0] is not second[0]
    assert [(w.code, w.rule, w.message) for w in first] == [(w.code, w.rule, w.message) for w in second]
    with pytest.raises(TypeError):
        TidyResult()
    with pytest.raises(TypeError):
        TidyWarning()
    with pytest.raises(AttributeError):
        result.bibtex = "x"


def test_duplicate_warning_carries_rule():
    source = "@misc{a, doi = {10.1/x}}\n@misc{b, doi = {10.1/X}}"
    result = tidy_bibtex(source, options=TidyOptions(duplicates=["doi"]))
    assert [(w.code, w.rule) for w in result.warnings] == [("duplicate_entry", "doi")]


def test_tidy_bibtex_argument_errors():
    with pytest.raises(TypeError) as info:
        tidy_bibtex(5)
    assert info.value.__notes__ == ["while processing 'source'"]
    with pytest.raises(TypeError) as info:
        tidy_bibtex("", options={})
    assert info.value.__notes__ == ["while processing 'options'"]
    with pytest.raises(TypeError, match="takes 1 positional argument but 2 were given"):
        tidy_bibtex("", TidyOptions())


BIBLIKE = st.lists(
    st.sampled_from([
        "@article{k1, title = {A Title}, year = 2020}\n",
        "@misc{k2,\n  author = {Smith, J. and Doe, J.},\n  note = \"x\" # {y}\n}\n",
        "% comment\n", "\n", "@string{jan = {January}}\n", "@book{k3, month = jan, pages = {1-5}}\n",
        "@misc{k4, title = {{Nested} and \\&}}\n", "free text\n",
    ]),
    max_size=8,
).map("".join)


@settings(max_examples=150, deadline=None)
@given(BIBLIKE)
def test_tidy_is_idempotent_and_parses_again(source):
    once = tidy_bibtex(source).bibtex
    assert tidy_bibtex(once).bibtex == once
    assert BibDocument.parse(once).failed_blocks == []


@settings(max_examples=100, deadline=None)
@given(BIBLIKE, st.text(alphabet="abc {}\\\"%", max_size=6))
def test_document_tidy_never_changes_the_document(source, new_value):
    doc = BibDocument.parse(source)
    for entry in doc.entries.occurrences():
        for field in entry.fields.occurrences():
            try:
                field.value = new_value
            except ValueError:
                pass
    before = doc.to_bibtex()
    try:
        result = doc.tidy()
    except TidyError:
        result = None
    assert doc.to_bibtex() == before
    if result is not None:
        assert result.bibtex == tidy_bibtex(before).bibtex


@settings(max_examples=200, deadline=None)
@given(st.text(max_size=200), st.booleans(), st.booleans())
def test_any_text_tidies_or_fails_cleanly(source, curly, generate_keys):
    options = TidyOptions(curly=curly, generate_keys=generate_keys, sort=True, duplicates=["key", "citation"],
                          merge="combine", wrap=20)
    try:
        result = tidy_bibtex(source, options=options)
    except TidySyntaxError as error:
        assert error.line >= 1 and error.column >= 1
    else:
        assert result.bibtex.endswith("\n")
