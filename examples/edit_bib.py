"""Reads a .bib file, changes one field and writes it back; the rest stays byte for byte."""

import pathlib
import tempfile

from tessel_core import BibDocument

doc = BibDocument.read("sample.bib")
print(doc)

entry = doc.entries["knuth1984"]
year = entry.fields["year"]
print(entry, year)
year.value = "1992"

with tempfile.TemporaryDirectory() as folder:
    out = pathlib.Path(folder) / "edited.bib"
    doc.write(out)
    print(out.read_text())
