"""Formats a small BibTeX library and a small YAML library in three styles: citations and bibliography."""

from tessel_core import Cite, Citation, CitationGroup, Document, Library, Style

LIBRARIES = {
    "citations.bib": [
        Citation("c1", "knuth1997"),
        Citation("c2", CitationGroup([Cite("hopper1952", locator="245"), "lamport1978"])),
        Citation("c3", Cite("knuth1997", locator="4", label="chapter")),
    ],
    "citations.yaml": [
        Citation("c1", "darwin1859"),
        Citation("c2", CitationGroup(["hooker1853", Cite("darwin1859", locator="12")])),
        Citation("c3", "correspondence"),
    ],
}

for path, citations in LIBRARIES.items():
    library = Library.read(path)
    print(f"== {path}: {library}")
    for name in ("apa", "ieee", "chicago-author-date"):
        style = Style.load(name)
        print(f"-- {style.title}")
        rendered = Document(library, style).render(citations)
        for citation_id in rendered.citation_order:
            print(f"{citation_id}: {rendered[citation_id].text}")
        print(rendered.bibliography.text)
    print("-- the bibliography of the whole library as HTML (apa, German terms)")
    print(Document(library, Style.load("apa"), locale="de-DE").full_bibliography().html)
    print()
