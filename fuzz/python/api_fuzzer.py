"""Fuzzes the Python API of tessel_core from one byte string.

The bytes are read, as text, by Library.parse_bibtex (strict and with
recovery), Library.parse_yaml and Style.from_xml; every library that loads is
rendered with a built-in style, and every style that loads renders a small
fixed library, through Document.render, cited_bibliography and
full_bibliography. Every property of every result is read (text, html, tree,
indexing, reprs, to_dicts, project, select) and checked against its twins.

Allowed outcomes of each call: a result, TesselError, or the ValueError,
KeyError or TypeError the call documents. Anything else, a crash, or an input
running past libFuzzer's -timeout (10 s unless given) is a finding.

Only the harness itself is instrumented for coverage; the libFuzzer targets
under fuzz/ cover the C++ code. The last byte of the input chooses the built-in style, the locale, the
locator label and how invalid UTF-8 is decoded.

Run (after `.venv/bin/pip install atheris` and a build of the module):
  .venv/bin/python fuzz/python/api_fuzzer.py -max_len=65536 build/fuzz/api-corpus \
      fuzz/yaml/corpus fuzz/library/corpus fuzz/csl/corpus fuzz/rendering/corpus
"""

import sys

import atheris

with atheris.instrument_imports():
    from tessel_core import (
        Citation,
        CitationGroup,
        Cite,
        Document,
        Library,
        Style,
        TesselError,
    )

STYLES = ("apa", "ieee", "chicago-author-date", "modern-language-association", "vancouver", "harvard-cite-them-right")
LOCALES = (None, "en-US", "de-DE", "fr-FR", "zz-ZZ")
LABELS = (None, "page", "chapter", "figure", "no-such-label")

FIXED_BIBTEX = r"""@article{art, author = {Smith, Jane and van der Berg, Jan}, title = {Waves of $x^2$},
  journal = {Journal of Waves}, volume = {12}, number = {3}, pages = {10--20}, date = {2020-05}, doi = {10.1/a}}
@book{book, editor = {Doe, John}, title = {A {Book}}, publisher = {Press}, location = {Berlin}, year = {2019}, edition = {2}}
@incollection{part, author = {Nakamura, Kenji}, title = {Part}, crossref = {book}, pages = {5-9}}
@online{web, author = {{World Health Organization}}, title = {Report}, url = {https://example.org/r}, urldate = {2021-01-02}}
@thesis{th, author = {Müller, Jürgen}, title = {Über alles}, institution = {Uni}, year = {1999}, type = {phdthesis}}
"""


class Finding(AssertionError):
    pass


@atheris.instrument_func
def check(condition, what):
    if not condition:
        raise Finding(what)


@atheris.instrument_func
def attempt(call, documented=()):
    """call(); None on TesselError or on an exception of a documented class
    whose message starts with one of its documented beginnings."""
    try:
        return call()
    except TesselError as err:
        check(str(err) != "", "TesselError without a message")
        return None
    except (ValueError, KeyError, TypeError) as err:
        message = err.args[0] if err.args else ""
        for cls, beginnings in documented:
            if isinstance(err, cls) and any(str(message).startswith(b) for b in beginnings):
                return None
        raise


# A str argument holding a lone surrogate fails its conversion.
CONVERSION = ((UnicodeEncodeError, ("utf-8",)),)


@atheris.instrument_func
def touch_entry(entry, depth=0):
    check(isinstance(entry.key, str) and isinstance(entry.entry_type, str), "entry key and type are str")
    for value in (entry.title, entry.volume, entry.doi):
        check(value is None or isinstance(value, str), "optional texts are str or None")
    check(repr(entry).startswith("Entry(key="), "Entry repr")
    if depth < 4:
        for parent in entry.parents:
            touch_entry(parent, depth + 1)


@atheris.instrument_func
def touch_library(lib, selector):
    keys = lib.keys()
    check(len(lib) == len(keys) and bool(lib) == bool(keys) and lib.is_empty() == (not keys), "library size")
    check(repr(lib) == f"Library({len(keys)} entries)", "Library repr")
    check(len(set(keys)) == len(keys), "keys are unique")
    check(all(isinstance(d, str) for d in lib.diagnostics), "diagnostics are str")
    values = lib.values()
    check([e.key for e in values] == keys, "values follow keys")
    for key in keys[:50]:
        check(key in lib, "key in library")
        check(lib[key].key == key and lib.get(key).key == key, "lookup by key")
    many = lib.get_many(keys[:50])
    check([e.key for e in many] == keys[:50], "get_many follows its keys")
    for entry in values[:50]:
        touch_entry(entry)
    check(lib.get("\0missing") is None and "\0missing" not in lib, "absent key")
    projected = lib.project()
    check(len(projected) == len(keys), "one projection per entry")
    check(all(list(p) == ["key", "title", "doi", "volume"] for p in projected), "projection fields")
    dicts = attempt(lib.to_dicts)  # a free-text role cannot be written out
    if dicts is not None:
        check(len(dicts) == len(keys), "one dict per entry")
        check(all(d["key"] == d["id"] == k for d, k in zip(dicts, keys)), "dict keys")
        check(all(list(d) == sorted(d) for d in dicts), "dict members sorted")
    chosen = attempt(lambda: lib.select(selector), ((ValueError, ("invalid selector: ",)),) + CONVERSION)
    if chosen is not None:
        check(all(e.key in lib for e in chosen), "selected entries come from the library")


@atheris.instrument_func
def touch_rendered(rendered):
    text, html, tree = rendered.text, rendered.html, rendered.tree
    check(isinstance(text, str) and isinstance(html, str) and isinstance(tree, list), "rendered kinds")
    check(rendered.to_text() == text and rendered.to_html() == html, "to_text and to_html agree")
    again = rendered.to_tree()
    check(again == tree and again is not tree, "to_tree is an equal, new list")
    check(repr(rendered).startswith("Rendered(text="), "Rendered repr")


@atheris.instrument_func
def touch_document(result, ids):
    check(result.citation_order == ids, "citation order")
    citations = result.citations
    check(list(citations) == ids, "citations in order")
    check(repr(result) == f"RenderedDocument({len(ids)} citations)", "RenderedDocument repr")
    for cid in ids:
        touch_rendered(citations[cid])
        check(result[cid].text == citations[cid].text, "indexing agrees with citations")
    try:
        result["\0missing"]
        raise Finding("an absent citation id was found")
    except KeyError:
        pass
    touch_rendered(result.bibliography)


@atheris.instrument_func
def citations_for(keys, text, label):
    locator = text[:12] or None
    cites = [Citation("c0", keys[0]), Citation("c1", Cite(keys[-1], locator=locator, label=label))]
    cites.append(Citation("c2", CitationGroup(keys[:4])))
    cites.append(Citation("c3", Cite("\0missing")))
    return cites


@atheris.instrument_func
def render_all(lib, style, locale, text, label):
    document = Document(lib, style, locale=locale)
    check(repr(document) == f"Document({len(lib)} entries)", "Document repr")
    bibliography = attempt(document.full_bibliography)
    if bibliography is not None:
        touch_rendered(bibliography)
    keys = lib.keys()[:8]
    if not keys:
        return
    citations = attempt(lambda: citations_for(keys, text, label), CONVERSION)
    if citations is None:
        return
    documented = ((ValueError, ("unknown locator label ",)),) + CONVERSION
    # The last citation names a key the library lacks.
    check(attempt(lambda: document.render(citations), documented) is None, "a missing key renders")
    result = attempt(lambda: document.render(citations[:3]), documented)
    if result is not None:
        touch_document(result, ["c0", "c1", "c2"])
    cited = attempt(lambda: document.cited_bibliography(citations[:3]), documented)
    if cited is not None:
        touch_rendered(cited)


FIXED_LIBRARY = None


@atheris.instrument_func
def TestOneInput(data):
    global FIXED_LIBRARY
    if FIXED_LIBRARY is None:
        FIXED_LIBRARY = Library.parse_bibtex(FIXED_BIBTEX)
    options = data[-1] if data else 0
    text = data.decode("utf-8", "surrogateescape" if options & 0x80 else "replace")
    style = Style.load(STYLES[options % len(STYLES)])
    locale = LOCALES[(options >> 3) % len(LOCALES)]
    label = LABELS[(options >> 5) % len(LABELS)]
    selector = text[: (options % 7) * 8]

    libraries = []
    for recovery in ("error", "report"):
        lib = attempt(lambda: Library.parse_bibtex(text, recovery=recovery), CONVERSION)
        if lib is not None:
            libraries.append(lib)
    lib = attempt(lambda: Library.parse_yaml(text), CONVERSION)
    if lib is not None:
        check(lib.diagnostics == [], "YAML libraries have no diagnostics")
        libraries.append(lib)
    for lib in libraries:
        touch_library(lib, selector)
        render_all(lib, style, locale, text, label)

    documented = ((ValueError, ("invalid CSL XML: ", "dependent CSL styles need explicit parent resolution")),)
    fuzzed_style = attempt(lambda: Style.from_xml(text), documented + CONVERSION)
    if fuzzed_style is not None:
        check(fuzzed_style.id == "xml" and isinstance(fuzzed_style.title, str), "style id and title")
        check(repr(fuzzed_style).startswith('Style(id="xml", title='), "Style repr")
        render_all(FIXED_LIBRARY, fuzzed_style, locale, text, label)


def main():
    args = list(sys.argv)
    if not any(a.startswith("-timeout=") for a in args):
        args.append("-timeout=10")
    atheris.Setup(args, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
