"""Renders a real .bib file in built-in styles and writes every line, to compare builds.

    python3 bench/python/render_dump.py FILE.bib OUT_DIR [--styles apa,ieee,...]
    python3 bench/python/render_dump.py --compare OLD_DIR NEW_DIR [--show N]

For each style, OUT_DIR/STYLE.txt holds one line per entry cited on its own
("cite KEY: text"), in one document, in library order, and one line per entry of
the full bibliography ("bib KEY: text"). --compare counts, per style, the cites
and bibliography entries whose text changed between two dumps and shows the
first N changes of each style.
"""

import argparse
import pathlib
import sys

DEFAULT_STYLES = ("apa", "chicago-author-date", "modern-language-association", "ieee")


def dump(path, out_dir, styles):
    from tessel_core import Citation, Document, Library, Style

    library = Library.read(str(path), recovery="report")
    keys = library.keys()
    out_dir.mkdir(parents=True, exist_ok=True)
    for name in styles:
        document = Document(library, Style.load(name))
        rendered = document.render([Citation(f"c{i}", key) for i, key in enumerate(keys)])
        lines = [f"cite {key}: {rendered[f'c{i}'].text}" for i, key in enumerate(keys)]
        full = document.full_bibliography()
        if full is not None:
            texts = full.text.split("\n")
            # One line per entry where the style writes one line per entry; the
            # tree gives the keys in order.
            bib_keys = [node.get("key", "") for node in full.tree] if isinstance(full.tree, list) else []
            if len(bib_keys) == len(texts):
                lines += [f"bib {key}: {text}" for key, text in zip(bib_keys, texts)]
            else:
                lines += [f"bib #{i}: {text}" for i, text in enumerate(texts)]
        (out_dir / f"{name}.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")
        print(f"{name}: {len(keys)} cites, {len(lines) - len(keys)} bibliography lines", file=sys.stderr)


def parse(path):
    entries = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        head, _, text = line.partition(": ")
        entries[head] = text
    return entries


def compare(old_dir, new_dir, show):
    for new_path in sorted(new_dir.glob("*.txt")):
        old_path = old_dir / new_path.name
        if not old_path.exists():
            continue
        old, new = parse(old_path), parse(new_path)
        changed = [k for k in new if old.get(k) != new[k]]
        cites = sum(1 for k in changed if k.startswith("cite "))
        bibs = len(changed) - cites
        print(f"{new_path.stem}: {cites} cites and {bibs} bibliography entries changed")
        for k in changed[:show]:
            print(f"  {k}\n    - {old.get(k)}\n    + {new[k]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("paths", nargs=2)
    parser.add_argument("--styles", default=",".join(DEFAULT_STYLES))
    parser.add_argument("--compare", action="store_true")
    parser.add_argument("--show", type=int, default=10)
    args = parser.parse_args()
    first, second = (pathlib.Path(p) for p in args.paths)
    if args.compare:
        compare(first, second, args.show)
    else:
        dump(first, second, args.styles.split(","))


if __name__ == "__main__":
    main()
