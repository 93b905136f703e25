// Sorting by sort keys: each kind of key, missing values, directions,
// collation and the byte-order fallback, and stability.
#include <string>
#include <vector>

#include "kestrine/csl/rendering/render.hpp"
#include "kestrine/csl/sort.hpp"
#include "support.hpp"

namespace tessel::engine::testing {
namespace {

struct SortFixture {
    SharedStyle style;
    std::vector<types::Entry> entries;  // stable storage for the items
    std::optional<std::string> locale;

    LocaleData data() const {
        LocaleData d;
        d.style = style.get();
        if (locale) d.locale = *locale;
        return d;
    }
    std::vector<CitationItem> items() const {
        std::vector<CitationItem> out;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            CitationItem item;
            item.entry = &entries[i];
            item.index = i;
            out.push_back(item);
        }
        return out;
    }
};

std::string keys_of(const std::vector<CitationItem>& items) {
    std::string out;
    for (const CitationItem& item : items) {
        if (!out.empty()) out += ' ';
        out += item.entry->key;
    }
    return out;
}

// A style whose bibliography sorts by the given keys.
std::string sorted_style(std::string_view keys, std::string_view macros = "") {
    return style_text("", "<layout/>",
                      std::string("<bibliography><sort>") + std::string(keys) +
                          R"(</sort><layout><text variable="title"/></layout></bibliography>)",
                      macros);
}

types::Entry titled(std::string key, std::optional<std::string_view> title) {
    types::Entry e(std::move(key), types::EntryType::Book);
    if (title) e.title = types::format_string_from_normal(*title);
    return e;
}

types::Entry dated(std::string key, std::int32_t year, std::optional<int> month = std::nullopt,
                   std::optional<int> day = std::nullopt, bool approximate = false) {
    types::Entry e(std::move(key), types::EntryType::Book);
    types::Date d;
    d.year = year;
    if (month) d.month = static_cast<std::uint8_t>(*month - 1);
    if (day) d.day = static_cast<std::uint8_t>(*day - 1);
    d.approximate = approximate;
    e.date = d;
    return e;
}

types::Entry dated_titled(std::string key, std::int32_t year, std::string_view title,
                          std::optional<std::string_view> edition = std::nullopt) {
    types::Entry e = dated(std::move(key), year);
    e.title = types::format_string_from_normal(title);
    if (edition) e.mutable_edition() = types::maybe_typed_numeric(*edition);
    return e;
}

struct SortCase {
    const char* name;
    std::string keys;
    std::vector<types::Entry> entries;
    const char* order;
    std::optional<std::string> locale = std::nullopt;
    std::string macros = "";
};

std::vector<SortCase> sort_cases() {
    return {
        {"no keys keeps the order", "", {titled("b", "B"), titled("a", "A")}, "b a"},
        {"title ascending, missing last", R"(<key variable="title"/>)",
         {titled("n", std::nullopt), titled("b", "b"), titled("a", "A")}, "a b n"},
        {"title descending, missing still last", R"(<key variable="title" sort="descending"/>)",
         {titled("n", std::nullopt), titled("a", "A"), titled("b", "b")}, "b a n"},
        {"case differences are equal: given order kept", R"(<key variable="title"/>)",
         {titled("x", "Apple"), titled("y", "apple"), titled("z", "APPLE")}, "x y z"},
        {"de-DE collates umlauts with their base letter", R"(<key variable="title"/>)",
         {titled("b", "Bär"), titled("ae", "Äpfel"), titled("a", "Apfel"), titled("z", "Zoo")}, "a ae b z", "de-DE"},
        {"an invalid code compares bytes", R"(<key variable="title"/>)",
         {titled("e", "école"), titled("z", "zoo"), titled("a", "abc")}, "a z e", "not a locale!"},
        {"dates by year, month and day", R"(<key variable="issued"/>)",
         {dated("d", 2020, 3, 5), dated("m", 2020, 3), dated("y", 2020), dated("old", 2019, 12, 31)},
         "old y m d"},
        {"approximate after exact", R"(<key variable="issued"/>)",
         {dated("approx", 2020, std::nullopt, std::nullopt, true), dated("exact", 2020)}, "exact approx"},
        {"dates descending, missing last", R"(<key variable="issued" sort="descending"/>)",
         {titled("none", "x"), dated("a", 2001), dated("b", 2005)}, "b a none"},
        {"pages descending, missing last", R"(<key variable="page" sort="descending"/>)",
         {titled("none", "x"), [] { auto e = titled("p5", "y"); e.mutable_page_range() = types::maybe_typed_page_ranges("5"); return e; }(),
          [] { auto e = titled("p12", "z"); e.mutable_page_range() = types::maybe_typed_page_ranges("12"); return e; }()},
         "p12 p5 none"},
        {"year-suffix never separates", R"(<key variable="year-suffix"/>)",
         {titled("b", "B"), titled("a", "A")}, "b a"},
        {"citation-number never separates bibliography items", R"(<key variable="citation-number" sort="descending"/>)",
         {titled("b", "B"), titled("a", "A")}, "b a"},
        {"undefined macro: all equal", R"(<key macro="nothing"/>)", {titled("b", "B"), titled("a", "A")}, "b a"},
        {"macro rendering nothing goes last ascending", R"(<key macro="t"/>)",
         {titled("b", "b"), titled("n", std::nullopt), titled("a", "a")}, "a b n", std::nullopt,
         R"(<macro name="t"><text variable="title"/></macro>)"},
        {"macro descending: empty text last", R"(<key macro="t" sort="descending"/>)",
         {titled("n", std::nullopt), titled("a", "a"), titled("b", "b")}, "b a n", std::nullopt,
         R"(<macro name="t"><text variable="title"/></macro>)"},
        {"second key decides ties", R"(<key variable="issued"/><key variable="title" sort="descending"/>)",
         {[] { auto e = dated("x", 2000); e.title = types::format_string_from_normal("A"); return e; }(),
          [] { auto e = dated("y", 2000); e.title = types::format_string_from_normal("B"); return e; }(),
          dated("z", 1999)},
         "z y x"},
        {"each key orders the ties of the keys before it, equal items keep their order",
         R"(<key variable="issued"/><key variable="title"/><key variable="edition" sort="descending"/>)",
         {dated_titled("a1", 2000, "A", "1"), dated_titled("b", 2000, "B", "9"), dated_titled("a2", 2000, "A", "2"),
          dated_titled("old", 1999, "Z", "1"), dated_titled("a1'", 2000, "A", "1"), dated_titled("none", 2000, "A")},
         "old a2 a1 a1' none b"},
    };
}

TEST(Sort, BibliographyKeys) {
    for (const SortCase& c : sort_cases()) {
        SCOPED_TRACE(c.name);
        SortFixture f{style_xml(sorted_style(c.keys, c.macros)), c.entries, c.locale};
        std::vector<CitationItem> items = f.items();
        sort_bibliography_items(items, *f.style->bibliography->sort, f.data(), test_renderer());
        EXPECT_EQ(keys_of(items), c.order);
    }
}

types::Entry authored(std::string key, std::initializer_list<std::string_view> authors) {
    types::Entry e(std::move(key), types::EntryType::Book);
    if (authors.size()) e.author = persons(authors);
    return e;
}

TEST(Sort, NameLists) {
    const std::vector<types::Entry> entries{authored("doe-roe", {"Doe, Ann", "Roe"}), authored("none", {}),
                                            authored("doe", {"Doe, Ann"}), authored("abe", {"Abe"})};
    const std::pair<const char*, const char*> cases[] = {
        {R"(<key variable="author"/>)", "abe doe doe-roe none"},
        {R"(<key variable="author" sort="descending"/>)", "doe-roe doe abe none"},
    };
    for (const auto& [keys, order] : cases) {
        SCOPED_TRACE(keys);
        SortFixture f{style_xml(sorted_style(keys)), entries, std::nullopt};
        std::vector<CitationItem> items = f.items();
        sort_bibliography_items(items, *f.style->bibliography->sort, f.data(), test_renderer());
        EXPECT_EQ(keys_of(items), order);
    }
}

TEST(Sort, CitationItemsByLocatorAndNumber) {
    SortFixture f{style_xml(sorted_style("")), {titled("a", "A"), titled("b", "B"), titled("c", "C")}, std::nullopt};
    const std::vector<CitationItem> bib = f.items();  // bibliography order a, b, c
    const BibliographyOrder order(bib);
    auto with_locators = [&](std::initializer_list<std::pair<std::size_t, std::optional<std::string>>> spec) {
        std::vector<CitationItem> items;
        for (const auto& [entry, locator] : spec) {
            CitationItem item = bib[entry];
            if (locator) item.locator = CiteLocator{csl::Locator::Page, *locator};
            items.push_back(item);
        }
        return items;
    };
    auto sorted = [&](std::string_view keys, std::vector<CitationItem> items) {
        const SharedStyle style = style_xml(style_text("", std::string("<sort>") + std::string(keys) + "</sort><layout/>"));
        LocaleData data;
        data.style = style.get();
        sort_citation_items(items, *style->citation.sort, data, test_renderer(), order, 0);
        std::string out;
        for (const CitationItem& item : items) {
            if (!out.empty()) out += ' ';
            out += item.entry->key + (item.locator ? ":" + item.locator->text : "");
        }
        return out;
    };
    EXPECT_EQ(sorted(R"(<key variable="locator"/>)", with_locators({{0, "10"}, {1, "9"}, {2, std::nullopt}})),
              "b:9 a:10 c");
    EXPECT_EQ(sorted(R"(<key variable="locator"/>)", with_locators({{0, "2-4"}, {1, "2-3"}})), "b:2-3 a:2-4");
    // A locator that is no number goes after the numbers.
    EXPECT_EQ(sorted(R"(<key variable="locator"/>)", with_locators({{0, "ii"}, {1, "10"}, {2, "9"}})),
              "c:9 b:10 a:ii");
    EXPECT_EQ(sorted(R"(<key variable="citation-number"/>)", with_locators({{2, {}}, {0, {}}, {1, {}}})), "a b c");
    EXPECT_EQ(sorted(R"(<key variable="citation-number" sort="descending"/>)",
                     with_locators({{2, {}}, {0, {}}, {1, {}}})),
              "c b a");
}

TEST(Sort, ComparatorIsAStrictWeakOrderOverMixedNumbers) {
    // Editions typed and kept as text, in every order: the result must not
    // depend on the order of the input.
    std::vector<types::Entry> entries;
    const char* editions[] = {"10", "9", "2nd", "3", "x", "1-2", "1", "ii"};
    for (const char* edition : editions) {
        types::Entry e(std::string("e") + edition, types::EntryType::Book);
        e.mutable_edition() = types::maybe_typed_numeric(edition);
        entries.push_back(std::move(e));
    }
    SortFixture f{style_xml(sorted_style(R"(<key variable="edition"/>)")), entries, std::nullopt};
    std::vector<CitationItem> forward = f.items();
    std::vector<CitationItem> backward(forward.rbegin(), forward.rend());
    sort_bibliography_items(forward, *f.style->bibliography->sort, f.data(), test_renderer());
    sort_bibliography_items(backward, *f.style->bibliography->sort, f.data(), test_renderer());
    EXPECT_EQ(keys_of(forward), keys_of(backward));
}

TEST(Sort, CollateTexts) {
    EXPECT_TRUE(collate_texts("Äpfel", "Bär", "de-DE") < 0);
    EXPECT_TRUE(collate_texts("é", "z", "???") > 0);
    EXPECT_TRUE(collate_texts("a", "ab", "???") < 0);
    // kn: numeric ordering of digits.
    EXPECT_TRUE(collate_texts("a9", "a10", "en-u-kn") < 0);
    EXPECT_TRUE(collate_texts("a9", "a10", "en") > 0);
}

TEST(Sort, RenderSortMacroLaysTheKeyNameOptionsOverTheLayouts) {
    const std::string macros = R"(<macro name="authors"><names variable="author"><name form="short"/></names></macro>)";
    const SharedStyle style = style_xml(
        std::string(R"(<style class="in-text" version="1.0" et-al-min="2" et-al-use-first="1">)") +
        "<info><title>T</title></info>" + macros +
        R"(<citation><layout/></citation>)" +
        R"(<bibliography et-al-min="3" et-al-use-first="2"><layout/></bibliography></style>)");
    types::Entry e = authored("k", {"Zed", "Ann", "Bo"});
    CitationItem item;
    item.entry = &e;
    LocaleData data;
    data.style = style.get();
    csl::SortKey key;
    key.key = std::string("authors");
    // The style's options, and the bibliography's over them.
    EXPECT_EQ(render_sort_macro(data, test_renderer(), key, SortLayout::Citation, item, 0), "zed et al.");
    EXPECT_EQ(render_sort_macro(data, test_renderer(), key, SortLayout::Bibliography, item, 0), "zed, ann et al.");
    // The key's own over both.
    key.names_min = 4;
    EXPECT_EQ(render_sort_macro(data, test_renderer(), key, SortLayout::Citation, item, 0), "zed, ann, bo");
    key.names_min = 3;
    key.names_use_first = 2;
    EXPECT_EQ(render_sort_macro(data, test_renderer(), key, SortLayout::Citation, item, 0), "zed, ann et al.");
    key.key = std::string("missing");
    EXPECT_EQ(render_sort_macro(data, test_renderer(), key, SortLayout::Citation, item, 0), std::nullopt);
}

// Macros that choose by type and presence among constant texts and plain
// variables give their key without a render; the same macro inside a group
// (which the renderer always renders) must order alike.
TEST(Sort, MacroKeysWithoutRenderOrderAsRendered) {
    const auto typed = [](std::string key, types::EntryType type, std::optional<std::string_view> title) {
        types::Entry e(std::move(key), type);
        if (title) e.title = types::format_string_from_normal(*title);
        return e;
    };
    const std::vector<types::Entry> entries{
        typed("blank", types::EntryType::Book, "  "), dated("dated", 1999), typed("web", types::EntryType::Web, "Alpha"),
        typed("none", types::EntryType::Book, std::nullopt), typed("book", types::EntryType::Book, "Zeta"),
        typed("sigma", types::EntryType::Book, "\u039F\u0394\u039F\u03A3")};
    struct Case {
        const char* name;
        std::string body;
        std::string other_macros;
        const char* order;
    };
    const Case cases[] = {
        {"groups by presence", R"(<choose><if variable="issued"><text value="1"/></if>)"
                               R"(<else-if variable="title"><text value="2"/></else-if><else><text value="0"/></else></choose>)",
         "", "blank none dated web book sigma"},
        {"type, then the title or a constant", R"(<choose><if type="book"><text variable="title"/></if>)"
                                              R"(<else><text value="m"/></else></choose>)",
         "", "web book sigma blank dated none"},
        {"a called macro where the title is missing", R"(<choose><if match="none" variable="title"><text macro="u"/></if></choose>)",
         R"(<macro name="u"><text value="x"/></macro>)", "blank dated none web book sigma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool grouped : {false, true}) {
            const std::string body = grouped ? "<group>" + c.body + "</group>" : c.body;
            SortFixture f{style_xml(sorted_style(R"(<key macro="k"/>)",
                                                 R"(<macro name="k">)" + body + "</macro>" + c.other_macros)),
                          entries, std::nullopt};
            std::vector<CitationItem> items = f.items();
            sort_bibliography_items(items, *f.style->bibliography->sort, f.data(), element_renderer());
            EXPECT_EQ(keys_of(items), c.order) << (grouped ? "grouped" : "plain");
        }
    }
}

// Each child of a sort macro's render is lower-cased as it joins the text:
// a capital sigma is final when nothing follows it yet.
TEST(Sort, RenderSortMacroLowerCasesChildByChild) {
    const SharedStyle style = style_xml(sorted_style(
        "", R"(<macro name="m"><text value="ΟΔΟΣ"/><text value="Α"/><text value="Σ"/>)"
            R"(<text value="'Σ"/><text value=" ΣΑ"/></macro>)"));
    types::Entry e = titled("k", "T");
    CitationItem item;
    item.entry = &e;
    LocaleData data;
    data.style = style.get();
    csl::SortKey key;
    key.key = std::string("m");
    EXPECT_EQ(render_sort_macro(data, test_renderer(), key, SortLayout::Bibliography, item, 0),
              "\u03BF\u03B4\u03BF\u03C2\u03B1\u03C2'\u03C2 \u03C3\u03B1");
}

TEST(Sort, SortTextKeepsWordsAndDropsPunctuation) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"smith, j., & jones, k.", "smith j jones k"},
        {"\u201cmango page.\u201d", "mango page"},
        {"  brown,\tj. ", "brown j"},
        {"o'neil o\u2019neil smith-jones re\u2010entry", "oneil oneil smithjones reentry"},
        {"'tis rock 'n' roll -x- 1-5 2'3", "tis rock n roll x 1 5 2 3"},
        {"mango\u2014apple (1999) [x]", "mango apple 1999 x"},
        {"a + b = $c", "a + b = $c"},
        {"a\u00A0b\u3000c\u2028d", "a b c d"},
        {"?!", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(sort_text(text), expected) << text;
}

}  // namespace
}  // namespace tessel::engine::testing
