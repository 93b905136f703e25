"""The module frame: names, exception classes, type objects, argument matching."""

import importlib
import sys

import pytest

import _tessel_core as m
import tessel_core

ALL = [
    "__version__", "build_info", "build_mode",
    "TesselError", "MissingReferenceError", "TidyError", "TidySyntaxError",
    "Library", "Entry", "Style", "Locale", "Cite", "CitationGroup", "Citation",
    "Document", "RenderedDocument", "Rendered",
    "TidyOptions", "TidyWarning", "TidyResult", "_tidy_option_names", "tidy_bibtex",
    "BibDocument", "BibEntryMap", "BibEntry", "BibFieldMap", "BibField",
]

CLASSES = [name for name in ALL if name[0].isupper() and not name.endswith("Error")]
CONSTRUCTORS = {
    "TidyOptions": None,  # checked with its own signature below
    "Cite": "(key, *, locator=None, label=None)",
    "CitationGroup": "(items)",
    "Citation": "(id, citation)",
    "Document": "(library, style, *, locale=None)",
}


def test_attributes_and_all():
    assert m.__all__ == ALL
    assert m.__version__ == "0.0.4rc5"
    assert m.build_info.startswith("tessel-core 0.0.4rc5 (")
    assert m.build_mode == "release"
    assert m.__doc__ == ""
    names = m._tidy_option_names
    assert len(names) == 27 and names[0] == "omit" and names[-1] == "wrap"


def test_package_reexports_everything():
    for name in ALL:
        assert getattr(tessel_core, name) is getattr(m, name)


def test_exception_hierarchy():
    assert issubclass(m.TesselError, Exception)
    assert issubclass(m.MissingReferenceError, m.TesselError)
    assert issubclass(m.TidyError, m.TesselError)
    assert issubclass(m.TidySyntaxError, m.TidyError)
    assert not issubclass(m.MissingReferenceError, m.TidyError)
    for name in ("TesselError", "MissingReferenceError", "TidyError", "TidySyntaxError"):
        cls = getattr(m, name)
        assert cls.__module__ == "tessel_core"
        assert cls.__qualname__ == name
        assert cls.__doc__ is None
    err = m.TesselError("boom")
    assert str(err) == "boom" and err.args == ("boom",)


@pytest.mark.parametrize("name", CLASSES)
def test_class_type_objects(name):
    cls = getattr(m, name)
    assert cls.__module__ == "tessel_core"
    assert cls.__qualname__ == name
    assert cls.__bases__ == (object,)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    if name in CONSTRUCTORS:
        if CONSTRUCTORS[name]:
            assert cls.__text_signature__ == CONSTRUCTORS[name]
    else:
        assert cls.__doc__ is None
        with pytest.raises(TypeError):
            cls()


def test_tidy_bibtex_function_object():
    f = m.tidy_bibtex
    assert f.__name__ == "tidy_bibtex"
    assert f.__module__ == "_tessel_core"
    assert f.__text_signature__ == "(source, *, options=None)"


@pytest.mark.parametrize(
    "call, message, note",
    [
        (lambda: m.tidy_bibtex(), "tidy_bibtex() missing 1 required positional argument: 'source'", None),
        (lambda: m.tidy_bibtex("a", None), "tidy_bibtex() takes 1 positional argument but 2 were given", None),
        (lambda: m.tidy_bibtex("a", None, options=None),
         "tidy_bibtex() takes 1 positional argument but 2 positional arguments (and 1 keyword-only argument) were given",
         None),
        (lambda: m.tidy_bibtex("a", x=1), "tidy_bibtex() got an unexpected keyword argument 'x'", None),
        (lambda: m.tidy_bibtex("a", source="b"), "tidy_bibtex() got multiple values for argument 'source'", None),
        (lambda: m.tidy_bibtex(5), "'int' object is not an instance of 'str'", "while processing 'source'"),
        (lambda: m.tidy_bibtex(None), "'None' is not an instance of 'str'", "while processing 'source'"),
        (lambda: m.tidy_bibtex("a", options={}), "'dict' object is not an instance of 'TidyOptions'",
         "while processing 'options'"),
        (lambda: m.Citation(), "Citation.__new__() missing 2 required positional arguments: 'id' and 'citation'",
         None),
        (lambda: m.Cite(), "Cite.__new__() missing 1 required positional argument: 'key'", None),
    ],
)
def test_argument_errors(call, message, note):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == ([note] if note else None)


def test_unencodable_source_keeps_its_class_and_gets_a_note():
    with pytest.raises(UnicodeEncodeError) as info:
        m.tidy_bibtex("\ud800")
    assert info.value.__notes__ == ["while processing 'source'"]


def test_reimport_shares_classes_but_not_lists():
    first = sys.modules.pop("_tessel_core")
    try:
        second = importlib.import_module("_tessel_core")
        assert second is not first
        assert second.TesselError is first.TesselError
        assert second.BibDocument is first.BibDocument
        assert second._tidy_option_names == first._tidy_option_names
        assert second._tidy_option_names is not first._tidy_option_names
    finally:
        sys.modules["_tessel_core"] = first


def test_second_interpreter_is_refused():
    interpreters = pytest.importorskip("_xxsubinterpreters")
    interp = interpreters.create()
    try:
        with pytest.raises(interpreters.RunFailedError, match="ImportError"):
            interpreters.run_string(interp, "import _tessel_core")
    finally:
        interpreters.destroy(interp)
