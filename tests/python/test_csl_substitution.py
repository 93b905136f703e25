"""Names substitutes and what they use up: inside a substitute every variable renders; afterwards the variables
the substitute rendered are empty for the rest of the output and for group suppression, while condition tests
still see them. A names element that writes no persons counts as an empty variable of its group. Exact text of
small styles and of built-in styles."""

import pytest

from tessel_core import Citation, Document, Library, Style

NS = 'xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0"'

LIBRARY = """
edited:
  type: book
  title: B
  volume: 3
  date: 2011
  editor: ["Doe, Jo"]
anon:
  type: book
  title: B
  volume: 3
  date: 2011
translated:
  type: book
  title: B
  editor: ["Doe, Jo"]
  affiliated: {names: ["Roe, Al"], role: translator}
"""

AUTHOR_OR_EDITOR = '<names variable="author"><substitute><names variable="editor"/></substitute></names>'
AUTHOR_OR_VOLUME = '<names variable="author"><substitute><text variable="volume"/></substitute></names>'
IN_EDITORS = '<group delimiter=" "><text value="In:"/>{}</group>'
# After the author's substitute: the title and the translator, where the substitute left them.
TITLE_AND_TRANSLATOR = '<text variable="title" prefix=". "/><names variable="translator" prefix=", trans. "/>'

SMALL_STYLE_CASES = [
    # (case, layout body, key, text)
    ("a variable test sees the substituted editor", AUTHOR_OR_EDITOR +
     '<choose><if variable="editor"><text value="; edited"/></if><else><text value="; authored"/></else></choose>',
     "edited", "Jo Doe; edited"),
    ("an is-numeric test sees the substituted volume", AUTHOR_OR_VOLUME +
     '<choose><if is-numeric="volume"><text value=" numeric"/></if></choose>', "anon", "3 numeric"),
    ("a group holding the substituted editor is dropped", AUTHOR_OR_EDITOR +
     '<group prefix=" (" suffix=")" delimiter=" "><text value="ed. by"/><names variable="editor"/></group>',
     "edited", "Jo Doe"),
    ("after the substitute its variable and the variable's label are gone", AUTHOR_OR_VOLUME +
     '<group prefix=" [" suffix="]" delimiter=" "><label variable="volume" form="short"/><text variable="volume"/>'
     '</group><text variable="title" prefix=" "/>', "anon", "3 B"),
    ("a label in the substitute leaves its variable to the text beside it",
     '<names variable="author"><substitute><group delimiter=" "><text variable="title"/>'
     '<label variable="volume" form="short"/><text variable="volume"/></group></substitute></names>',
     "anon", "B vol. 3"),
    ("inside the substitute a variable renders more than once",
     '<names variable="author"><substitute><group delimiter=" / "><text variable="title"/>'
     '<text variable="title" form="short"/></group></substitute></names>', "anon", "B / B"),
    ("a substitute child that writes nothing uses nothing up",
     '<names variable="author"><substitute><date variable="issued"><date-part name="month"/></date>'
     '<text variable="title"/></substitute></names><date variable="issued" prefix=" "><date-part name="year"/>'
     "</date>", "anon", "B 2011"),
    ("a term and names without persons", '<group delimiter=". ">' + IN_EDITORS.format('<names variable="editor"/>') +
     '<text variable="title"/></group>', "anon", "B"),
    ("a term and names with persons", '<group delimiter=". ">' + IN_EDITORS.format('<names variable="editor"/>') +
     '<text variable="title"/></group>', "edited", "In: Jo Doe. B"),
    ("a term and a macro of names without persons", '<group delimiter=". ">' +
     IN_EDITORS.format('<text macro="editor"/>') + '<text variable="title"/></group>', "anon", "B"),
    ("a term and names whose substitute writes nothing", '<group delimiter=". ">' +
     IN_EDITORS.format('<names variable="editor"><substitute><names variable="translator"/></substitute></names>') +
     '<text variable="title"/></group>', "anon", "B"),
    ("the first names that write end a choose in the substitute",
     '<names variable="author"><substitute><choose><if variable="title"><names variable="editor"/>'
     '<names variable="translator"/></if></choose><text variable="title"/></substitute></names>'
     + TITLE_AND_TRANSLATOR, "translated", "Jo Doe. B, trans. Al Roe"),
    ("the first names that write end a group in the substitute",
     '<names variable="author"><substitute><group delimiter="; "><names variable="editor"/>'
     '<names variable="translator"/><text variable="title"/></group></substitute></names>'
     + TITLE_AND_TRANSLATOR, "translated", "Jo Doe. B, trans. Al Roe"),
    ("text before the names in a group of the substitute still renders",
     '<names variable="author"><substitute><group delimiter=": "><text variable="title"/>'
     '<names variable="editor"/><names variable="translator"/></group></substitute></names>'
     + TITLE_AND_TRANSLATOR, "translated", "B: Jo Doe, trans. Al Roe"),
    ("names that write nothing let the choose go on",
     '<names variable="author"><substitute><choose><if variable="title"><names variable="illustrator"/>'
     '<names variable="translator"/><names variable="editor"/></if></choose></substitute></names>'
     '<names variable="editor" prefix=", ed. "/>', "translated", "Al Roe, ed. Jo Doe"),
    ("the names of a macro in the substitute are the macro's own",
     '<names variable="author"><substitute><choose><if variable="title"><text macro="editor-and-translator"/>'
     '<text variable="title" prefix=". "/></if></choose></substitute></names>', "translated", "Jo Doe and Al Roe. B"),
]


@pytest.mark.parametrize(
    "layout,key,text", [row[1:] for row in SMALL_STYLE_CASES], ids=[row[0] for row in SMALL_STYLE_CASES]
)
def test_substitution_in_small_styles(layout, key, text):
    style = Style.from_xml(
        f'<style {NS}><info><title>Test</title></info><macro name="editor"><names variable="editor"/></macro>'
        '<macro name="editor-and-translator"><group delimiter=" and "><names variable="editor"/>'
        '<names variable="translator"/></group></macro>'
        f"<citation><layout>{layout}</layout></citation></style>"
    )
    assert Document(Library.parse_yaml(LIBRARY), style).render([Citation("c", key)])["c"].text == text


ENTRIES = {
    "paper": """
  type: article
  title: Paper X
  author: ["Kern, Bernd"]
  date: 1981
  page-range: 39-63
  parent:
    type: proceedings
    title: Proceedings of Y
    editor: ["Mertens, Jan"]
    publisher: Pub B
""",
    "volume": """
  type: book
  title: B
  volume: 3
  date: 2011
""",
    "edited": """
  type: book
  title: Readings
  editor: ["Sherman, Frank M."]
  date: 1950
  publisher: Harper
""",
    "chapter": """
  type: chapter
  title: A Chapter
  author: ["Doe, John"]
  date: 2000
  parent:
    type: book
    title: The Book
    publisher: P
""",
    "translated": """
  type: book
  title: The Title
  editor: ["Doe, John"]
  affiliated: {names: ["Roe, Ann"], role: translator}
  date: 2000
  publisher: P
""",
    "film": """
  type: video
  title: Paths of Glory
  date: 1957
  affiliated:
    - {names: ["Kubrick, Stanley"], role: director}
    - {names: ["Harris, James B."], role: producer}
  publisher: Bryna Productions
""",
}

BUILT_IN_CASES = [
    # (style, entry, bibliography text)
    # The editor stands in for the container's author, and the branch that tests it still finds it.
    ("american-psychological-association", "paper",
     "Kern, B. (1981). Paper X. In J. Mertens (Ed.), Proceedings of Y (pp. 39\u201363). Pub B."),
    # The title stands in for the author; the volume label beside the volume does not use the volume up.
    ("american-psychological-association", "volume", "B (Vol. 3). (2011)."),
    ("annual-reviews", "volume", "1. B, Vol. 3. 2011"),
    # The editor stands in for the author; the year and title come from a branch that tests for an editor.
    ("iso-690-author-date", "edited", "SHERMAN, Frank M. (ed.), 1950. Readings. Harper."),
    ("bristol-university-press", "edited", "Sherman, F.M. (ed.) (1950) Readings, Harper."),
    # A book without editors: no "In:" of its own.
    ("elsevier-vancouver", "chapter", "[1] Doe J. A Chapter. The Book, P; 2000."),
    ("british-medical-journal", "chapter", "1 Doe J. A Chapter. The Book. P 2000."),
    ("karger", "chapter", "1 Doe J. A Chapter. The Book. P; 2000."),
]


@pytest.mark.parametrize("style,entry,text", BUILT_IN_CASES, ids=[f"{row[0]}-{row[1]}" for row in BUILT_IN_CASES])
def test_substitution_in_built_in_styles(style, entry, text):
    library = Library.parse_yaml(f"k:{ENTRIES[entry]}")
    assert Document(library, Style.load(style)).full_bibliography().text.strip() == text


# A choose of the substitute lists editor and translator (director and producer) one after another: the first
# that has persons stands in for the author, the other keeps its own place.
FIRST_NAMES_CASES = [
    # (style, entry, citation text, bibliography text)
    ("chicago-author-date", "translated", "(Doe 2000)", "Doe, John, ed. 2000. The Title. Translated by Ann Roe. P."),
    ("chicago-author-date", "film", "(Kubrick 1957)",
     "Kubrick, Stanley, dir. 1957. Paths of Glory. Produced by James B. Harris. Bryna Productions."),
    ("turabian-author-date", "film", "(Kubrick 1957)",
     "Kubrick, Stanley, dir. 1957. Paths of Glory. Produced by James B. Harris. Bryna Productions."),
    ("chicago-shortened-notes", "translated", "Doe, The Title.",
     "Doe, John, ed. The Title. Translated by Ann Roe. P, 2000."),
    ("turabian-fullnote-8", "translated", "John Doe, ed., The Title, trans. Ann Roe (P, 2000).",
     "Doe, John, ed. The Title. Translated by Ann Roe. P, 2000."),
    ("modern-humanities-research-association", "translated", "The Title, ed. by John Doe, trans. by Ann Roe (P, 2000).",
     "Doe, John (ed.), The Title, trans. by Ann Roe (P, 2000)"),
]


@pytest.mark.parametrize("style,entry,cite,bibliography", FIRST_NAMES_CASES,
                         ids=[f"{row[0]}-{row[1]}" for row in FIRST_NAMES_CASES])
def test_first_names_in_a_choose_of_the_substitute(style, entry, cite, bibliography):
    library = Library.parse_yaml(f"k:{ENTRIES[entry]}")
    document = Document(library, Style.load(style))
    assert document.render([Citation("c", "k")])["c"].text == cite
    assert document.full_bibliography().text.strip() == bibliography
