"""Writes the large hostile seeds into the fuzzers' corpus folders.

Shapes that once cost, or could cost, time beyond linear in their size, too
large to keep in the repository: 64k nested braces in a BibTeX value and 1 MB
of @string concatenations (raw, biblatex and library corpora), a style with
64k nested <group> elements (csl and rendering corpora), a selector nested
100k deep (selectors corpus) and block mappings nested by indentation 2,000
levels deep (yaml corpus). The small shapes are kept as ordinary seeds.

Each file is named generated-*, which git ignores. libFuzzer cuts a seed to
the target's -max_len; run one file whole with `<fuzzer> <file>`.

Usage: python3 fuzz/hostile_seeds.py
"""

import pathlib

FUZZ = pathlib.Path(__file__).resolve().parent


def nested_braces(depth=65536):
    return "@misc{k, title = {" + "{" * depth + "x" + "}" * depth + "}}\n"


def string_concatenation(size=1 << 20):
    parts = (size - 40) // 4
    return "@string{a = {x}}\n@string{b = a" + " # a" * parts + "}\n@misc{k, title = b}\n"


def nested_groups(depth=65536):
    return (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">\n'
        "  <info><title>Deep</title><id>deep</id><updated>2024-01-01T00:00:00+00:00</updated></info>\n"
        "  <citation><layout>" + "<group>" * depth + '<text variable="title"/>' + "</group>" * depth + "</layout></citation>\n"
        "</style>\n"
    )


def nested_selector(depth=100_000):
    return "(" * depth + "book" + ")" * depth


def indented_mappings(levels=2000):
    return "k:\n  type: misc\n  other:\n" + "".join(" " * (3 + level) + "a:\n" for level in range(levels))


SEEDS = {
    "generated-nested-braces.bib": (nested_braces, ("raw", "biblatex", "library")),
    "generated-string-concatenation.bib": (string_concatenation, ("raw", "biblatex", "library")),
    "generated-nested-groups.xml": (nested_groups, ("csl", "rendering")),
    "generated-nested-parentheses": (nested_selector, ("selectors",)),
    "generated-indented-mappings.yaml": (indented_mappings, ("yaml",)),
}


def main():
    for name, (make, targets) in SEEDS.items():
        text = make().encode()
        for target in targets:
            path = FUZZ / target / "corpus" / name
            path.write_bytes(text)
            print(f"{path.relative_to(FUZZ.parent)}: {len(text)} bytes")


if __name__ == "__main__":
    main()
