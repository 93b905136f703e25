#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dump.hpp"
#include "kestrine/selectors/selector.hpp"

namespace tessel::selectors {
namespace {

Entry make(std::string key, EntryType type, std::vector<Entry> parents = {}) {
    Entry entry(std::move(key), type);
    entry.parents = std::move(parents);
    return entry;
}

Entry with_note(Entry entry) {
    entry.mutable_note().emplace();
    return entry;
}

// The entries the tables match against, by name.
const std::map<std::string, Entry, std::less<>>& fixtures() {
    static const std::map<std::string, Entry, std::less<>> entries = [] {
        std::map<std::string, Entry, std::less<>> m;
        m.emplace("article", make("art", EntryType::Article));
        m.emplace("book", make("bk", EntryType::Book));
        m.emplace("article-in-book", make("aib", EntryType::Article, {make("b1", EntryType::Book)}));
        m.emplace("article-in-proc", make("aip", EntryType::Article, {make("p1", EntryType::Proceedings)}));
        m.emplace("article-book-proc", make("abp", EntryType::Article,
                                            {make("b1", EntryType::Book), make("p1", EntryType::Proceedings)}));
        m.emplace("chapter-book-proc", make("cbp", EntryType::Chapter,
                                            {make("b1", EntryType::Book), make("p1", EntryType::Proceedings)}));
        m.emplace("chapter-book", make("cb", EntryType::Chapter, {make("b1", EntryType::Book)}));
        m.emplace("chapter-book-book", make("cbb", EntryType::Chapter,
                                            {make("b1", EntryType::Book), make("b2", EntryType::Book)}));
        // Only the second parent has a note.
        m.emplace("article-noteless-noted",
                  make("ann", EntryType::Article,
                       {make("m1", EntryType::Misc), with_note(make("m2", EntryType::Misc))}));
        m.emplace("chapter-book-in-proc",
                  make("cbip", EntryType::Chapter,
                       {make("b1", EntryType::Book, {make("p1", EntryType::Proceedings)})}));
        m.emplace("noted-article", with_note(make("na", EntryType::Article)));
        return m;
    }();
    return entries;
}

struct MatchCase {
    std::string_view selector;
    std::string_view entry;     // a fixture name
    std::string_view bindings;  // dump of the bindings, or "none"
};

constexpr MatchCase match_cases[] = {
    {"article", "article", "{}"},
    {"article", "book", "none"},
    {"*", "book", "{}"},
    {"!book", "article", "{}"},
    {"article | book", "article", "{}"},
    {"article | book", "book", "{}"},
    // "&" needs distinct entries; one entry never has them.
    {"article & book", "article", "none"},
    {"article & *", "article", "none"},
    {"article[note]", "noted-article", "{}"},
    {"article[note]", "article", "none"},
    {"article[]", "article", "{}"},
    // "doi" is no field name: absent everywhere.
    {"article[note, doi]", "noted-article", "none"},
    {"e:article", "article", "e=art"},
    {"e:(article | book)", "book", "e=bk"},
    {"(e:article) | (f:book)", "book", "f=bk"},
    // Parents.
    {"article > book", "article-in-book", "{}"},
    {"article > book", "article", "none"},
    {"article > *", "article-in-proc", "{}"},
    {"article > *", "article", "none"},
    {"article > !book", "article-in-book", "none"},
    {"article > !book", "article-in-proc", "{}"},
    {"article > !book", "article", "{}"},
    {"chapter > (book & proceedings)", "chapter-book-proc", "{}"},
    {"chapter > (book & proceedings)", "chapter-book", "none"},
    {"chapter > (book & book)", "chapter-book-book", "{}"},
    {"chapter > (book & book)", "chapter-book", "none"},
    {"chapter > (p:book & q:book)", "chapter-book-book", "p=b1 q=b2"},
    {"chapter > (q:proceedings & p:book)", "chapter-book-proc", "p=b1 q=p1"},
    // A binding with a field list binds the first parent once any parent has the fields.
    {"article > p:*[note]", "article-noteless-noted", "p=m1"},
    {"article > p:*[url]", "article-noteless-noted", "none"},
    {"article > p:misc", "article-noteless-noted", "p=m1"},
    // A type test picks the first parent of the type before its fields are checked.
    {"article > p:(misc[note])", "article-noteless-noted", "none"},
    // Both sides of a chain are matched against the direct parents.
    {"article > b:book > p:proceedings", "article-book-proc", "b=b1 p=p1"},
    {"chapter > b:book > p:proceedings", "chapter-book-in-proc", "none"},
    {"chapter > (b:book > p:proceedings)", "chapter-book-in-proc", "b=b1 p=p1"},
    // The first alternative that fits any parent decides.
    {"article > (p:proceedings | q:book)", "article-book-proc", "p=p1"},
    {"article > (q:book | p:proceedings)", "article-book-proc", "q=b1"},
    // A negation matches no entry, so a binding around it binds nothing.
    {"article > p:!book", "article-in-proc", "{}"},
    // The parent side's names replace the entry side's.
    {"p:article > p:book", "article-in-book", "p=b1"},
    {"e:article > p:book", "article-in-book", "e=aib p=b1"},
};

TEST(SelectorMatch, MatchesOneEntry) {
    for (const MatchCase& c : match_cases) {
        SCOPED_TRACE(std::string(c.selector) + " on " + std::string(c.entry));
        auto selector = parse_selector_expr(c.selector);
        ASSERT_TRUE(selector) << selector_error_display(selector.error());
        const Entry& entry = fixtures().find(c.entry)->second;
        const auto bindings = selector_match_bindings(*selector, entry);
        EXPECT_EQ(bindings ? dump(*bindings) : "none", c.bindings);
        EXPECT_EQ(selector_apply(*selector, entry), bindings.has_value());
    }
}

struct ListCase {
    std::string_view selector;
    std::string_view result;  // "bindings | matched keys", or "none"
};

// Against the list [b1: Book, p1: Proceedings, b2: Book with a note].
constexpr ListCase list_cases[] = {
    {"*", "{} | b1 p1 b2"},
    {"book", "{} | b1"},
    {"proceedings", "{} | p1"},
    {"thesis", "none"},
    {"!thesis", "{} |"},
    {"!book", "none"},
    {"p:book", "p=b1 |"},
    {"book[note]", "none"},
    {"*[note]", "{} | b1 p1 b2"},
    {"proceedings[note]", "none"},
    {"!thesis[note]", "{} |"},
    {"thesis | proceedings | book", "{} | p1"},
    {"book & book", "{} | b1 b2"},
    {"proceedings & book", "{} | p1 b1"},
    {"book & book & book", "none"},
    {"x:* & y:*", "x=b1 y=p1 | b1 p1"},
    {"book > *", "none"},
    {"!(book > *)", "{} |"},
};

TEST(SelectorMatch, MatchesAListOfEntries) {
    std::vector<Entry> list;
    list.push_back(make("b1", EntryType::Book));
    list.push_back(make("p1", EntryType::Proceedings));
    list.push_back(with_note(make("b2", EntryType::Book)));
    for (const ListCase& c : list_cases) {
        SCOPED_TRACE(c.selector);
        auto selector = parse_selector_expr(c.selector);
        ASSERT_TRUE(selector) << selector_error_display(selector.error());
        const auto result = selector_match_list(*selector, list);
        std::string shown = "none";
        if (result) {
            shown = dump(result->bindings) + " |";
            for (const Entry* entry : result->matched) shown += " " + entry->key;
        }
        EXPECT_EQ(shown, c.result);
    }
    // Against no entries only a negation matches.
    for (std::string_view text : {"*", "book", "p:*", "book & book"}) {
        EXPECT_FALSE(selector_match_list(*parse_selector_expr(text), {})) << text;
    }
    EXPECT_TRUE(selector_match_list(*parse_selector_expr("p:!book"), {}));
}

TEST(SelectorMatch, NestedParentsMatchThroughTheChain) {
    Entry leaf = make("leaf", EntryType::Article);
    Entry* at = &leaf;
    for (int i = 0; i < 1000; ++i) {
        std::string key = std::to_string(i);
        key.insert(key.begin(), 'p');
        at->parents.push_back(make(std::move(key), EntryType::Book));
        at = &at->parents.back();
    }
    std::string text = "article";
    for (int i = 0; i < 999; ++i) text += " > (book";
    text += " > last:book" + std::string(999, ')');
    auto selector = parse_selector_expr(text);
    ASSERT_TRUE(selector);
    const auto bindings = selector_match_bindings(*selector, leaf);
    ASSERT_TRUE(bindings);
    EXPECT_EQ(dump(*bindings), "last=p999");
}

TEST(EntryFields, PresentFieldsByYamlKey) {
    Entry full("k", EntryType::Misc);
    full.title.emplace();
    full.author.emplace();  // an empty list is present
    full.date.emplace();
    full.mutable_editor().emplace();
    full.mutable_affiliated().emplace();
    full.mutable_publisher().emplace();
    full.mutable_location().emplace();
    full.mutable_organization().emplace();
    full.mutable_issue().emplace();
    full.mutable_chapter().emplace();
    full.mutable_volume().emplace();
    full.mutable_volume_total().emplace();
    full.mutable_edition().emplace();
    full.mutable_page_range().emplace();
    full.mutable_page_total().emplace();
    full.mutable_time_range().emplace();
    full.mutable_runtime().emplace();
    full.mutable_url().emplace();
    full.mutable_serial_number().emplace();
    full.mutable_language().emplace();
    full.mutable_archive().emplace();
    full.mutable_archive_location().emplace();
    full.mutable_call_number().emplace();
    full.mutable_note().emplace();
    full.mutable_abstract().emplace();
    full.mutable_genre().emplace();
    const Entry empty("e", EntryType::Misc);
    const std::string_view names[] = {
        "title", "author", "date", "editor", "affiliated", "publisher", "location", "organization", "issue",
        "chapter", "volume", "volume-total", "edition", "page-range", "page-total", "time-range", "runtime",
        "url", "serial-number", "language", "archive", "archive-location", "call-number", "note", "abstract",
        "genre"};
    for (std::string_view name : names) {
        EXPECT_TRUE(entry_has_field(full, name)) << name;
        EXPECT_FALSE(entry_has_field(empty, name)) << name;
    }
    for (std::string_view name : {"type", "parent", "Title", "doi", "key", "page_range", ""})
        EXPECT_FALSE(entry_has_field(full, name)) << name;
}

}  // namespace
}  // namespace tessel::selectors
