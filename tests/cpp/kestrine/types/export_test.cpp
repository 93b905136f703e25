#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kestrine/types/export.hpp"
#include "builders.hpp"
#include "small_stack.hpp"

namespace {

using namespace tessel::types;
using tessel::json::to_compact;

using builders::person;

std::string exported(const Entry& entry) { return to_compact(serialize_entry(entry)); }

TEST(Export, TypeAloneForAnEmptyEntry) {
    EXPECT_EQ(exported(Entry("k", EntryType::Book)), R"({"type":"book"})");
}

struct ShapeCase {
    const char* what;
    void (*fill)(Entry&);
    std::string_view json;
};

const ShapeCase shape_cases[] = {
    {"braces in normal text are escaped",
     [](Entry& e) { e.title = format_string_from_normal("The {DNA} $5 a\\b"); },
     R"({"title":"The \\{DNA\\} \\$5 a\\\\b","type":"misc"})"},
    {"verbatim and math chunks",
     [](Entry& e) {
         ChunkedString s;
         chunked_string_push_str(s, "The ", ChunkKind::Normal);
         chunked_string_push_str(s, "DNA", ChunkKind::Verbatim);
         chunked_string_push_str(s, " helix ", ChunkKind::Normal);
         chunked_string_push_str(s, "x}", ChunkKind::Math);
         e.title = FormatString{s, std::nullopt};
     },
     R"({"title":"The {DNA} helix $x\\}$","type":"misc"})"},
    {"a short form makes an object",
     [](Entry& e) { e.mutable_note() = FormatString{chunked_string_from_normal("Nature"), chunked_string_from_normal("Nat.")}; },
     R"({"note":{"short":"Nat.","value":"Nature"},"type":"misc"})"},
    {"one author as text",
     [](Entry& e) { e.author = std::vector<Person>{person("Family", "Given", std::nullopt, "Jr.")}; },
     R"({"author":"Family, Given, Jr.","type":"misc"})"},
    {"one author with a prefix as an object",
     [](Entry& e) { e.author = std::vector<Person>{person("Family", "Given", "van", "Jr.")}; },
     R"({"author":{"given-name":"Given","name":"Family","prefix":"van","suffix":"Jr."},"type":"misc"})"},
    {"an alias makes an object too",
     [](Entry& e) {
         const Person p(PersonParts{.name = "Doe", .comma_suffix = true, .alias = "JD"});
         e.mutable_editor() = std::vector<Person>{p};
     },
     R"({"editor":{"alias":"JD","name":"Doe"},"type":"misc"})"},
    {"two authors as an array",
     [](Entry& e) { e.author = std::vector<Person>{person("A"), person("B", "b")}; },
     R"({"author":["A","B, b"],"type":"misc"})"},
    {"an empty author list as an empty array",
     [](Entry& e) { e.author = std::vector<Person>{}; },
     R"({"author":[],"type":"misc"})"},
    {"an approximate year-only date as an integer",
     [](Entry& e) { e.date = Date{2024, std::nullopt, std::nullopt, true, Season::Spring}; },
     R"({"date":2024,"type":"misc"})"},
    {"a year and month as text",
     [](Entry& e) { e.date = Date{2024, 4, std::nullopt, true, std::nullopt}; },
     R"({"date":"~2024-05","type":"misc"})"},
    {"numbers: bare integer, prefixed text, kept text, set",
     [](Entry& e) {
         e.mutable_volume() = maybe_typed_numeric("12");
         e.mutable_issue() = maybe_typed_numeric("Suppl. 3");
         e.mutable_edition() = maybe_typed_numeric("IV");
         e.mutable_chapter() = maybe_typed_numeric("1-3");
         e.mutable_page_total() = *parse_numeric("-7");
         e.mutable_volume_total() = *parse_numeric("3 vols");
     },
     R"({"chapter":"1–3","edition":"IV","issue":"Suppl. 3","page-total":-7,"type":"misc","volume":12,"volume-total":"3 vols"})"},
    {"page range, time range and runtime as text",
     [](Entry& e) {
         e.mutable_page_range() = maybe_typed_page_ranges("1-5,7");
         e.mutable_time_range() = maybe_typed_duration_range("00:01-00:01");
         e.mutable_runtime() = maybe_typed_duration("1:5");
     },
     R"({"page-range":"1-5, 7","runtime":"1:5","time-range":"00:01","type":"misc"})"},
    {"a publisher with only a location",
     [](Entry& e) { e.mutable_publisher() = Publisher{std::nullopt, format_string_from_normal("Berlin")}; },
     R"({"publisher":{"location":"Berlin","name":null},"type":"misc"})"},
    {"a publisher with only a name",
     [](Entry& e) { e.mutable_publisher() = Publisher{format_string_from_normal("ACM"), std::nullopt}; },
     R"({"publisher":"ACM","type":"misc"})"},
    {"an empty publisher",
     [](Entry& e) { e.mutable_publisher() = Publisher{}; },
     R"({"publisher":null,"type":"misc"})"},
    {"a URL with a visit date",
     [](Entry& e) {
         e.mutable_url() = QualifiedUrl{*tessel::url::parse("https://example.org/x"), Date{2024, 0, 1, false, std::nullopt}};
     },
     R"({"type":"misc","url":{"date":"2024-01-02","value":"https://example.org/x"}})"},
    {"serial numbers and language",
     [](Entry& e) {
         e.mutable_serial_number() = SerialNumber{{"isbn", "978"}, {"doi", "10.1/x"}};
         e.mutable_language() = *tessel::langid::parse_language_identifier("en-US");
     },
     R"({"language":"en-US","serial-number":{"doi":"10.1/x","isbn":"978"},"type":"misc"})"},
    {"one affiliated group as an object",
     [](Entry& e) {
         e.mutable_affiliated() = std::vector<PersonsWithRoles>{
             {{person("Doe", "J")}, PersonRole::named(PersonRoleKind::ExecutiveProducer)}};
     },
     R"({"affiliated":{"names":"Doe, J","role":"executive-producer"},"type":"misc"})"},
    {"a free-text role writes its own text",
     [](Entry& e) {
         e.mutable_affiliated() = std::vector<PersonsWithRoles>{
             {{person("A"), person("B")}, PersonRole::named(PersonRoleKind::Translator)},
             {{person("C")}, PersonRole::unknown("illustrator")}};
     },
     R"({"affiliated":[{"names":["A","B"],"role":"translator"},{"names":"C","role":"illustrator"}],"type":"misc"})"},
    {"all formattable fields",
     [](Entry& e) {
         e.mutable_location() = format_string_from_normal("l");
         e.mutable_organization() = format_string_from_normal("o");
         e.mutable_archive() = format_string_from_normal("a");
         e.mutable_archive_location() = format_string_from_normal("al");
         e.mutable_call_number() = format_string_from_normal("c");
         e.mutable_abstract() = format_string_from_normal("ab");
         e.mutable_genre() = format_string_from_normal("g");
     },
     R"({"abstract":"ab","archive":"a","archive-location":"al","call-number":"c","genre":"g","location":"l","organization":"o","type":"misc"})"},
};

TEST(Export, ValueShapes) {
    for (const ShapeCase& c : shape_cases) {
        SCOPED_TRACE(c.what);
        Entry entry("key", EntryType::Misc);
        c.fill(entry);
        EXPECT_EQ(exported(entry), c.json);
    }
}

TEST(Export, OneParentIsAnObjectAndTwoAreAnArray) {
    Entry child("c", EntryType::Chapter);
    Entry book("b", EntryType::Book);
    book.parents.push_back(Entry("s", EntryType::Periodical));
    child.parents.push_back(book);
    EXPECT_EQ(exported(child), R"({"parent":{"parent":{"type":"periodical"},"type":"book"},"type":"chapter"})");

    child.parents.push_back(Entry("o", EntryType::Original));
    EXPECT_EQ(exported(child),
              R"({"parent":[{"parent":{"type":"periodical"},"type":"book"},{"type":"original"}],"type":"chapter"})");
}

TEST(Export, ParentFieldAndFormatStringFieldWriteOneMember) {
    tessel::json::Value object{tessel::json::Object{}};
    serialize_format_string_field(object, "title", std::nullopt);
    EXPECT_EQ(to_compact(object), R"({"title":null})");
    serialize_format_string_field(object, "title", format_string_from_normal("$"));
    EXPECT_EQ(to_compact(object), R"({"title":"\\$"})");

    std::vector<Entry> parents;
    parents.push_back(Entry("a", EntryType::Book));
    serialize_parent_field(object, parents);
    EXPECT_EQ(to_compact(object), R"({"parent":{"type":"book"},"title":"\\$"})");
    parents.push_back(Entry("b", EntryType::Web));
    serialize_parent_field(object, parents);
    EXPECT_EQ(to_compact(object), R"({"parent":[{"type":"book"},{"type":"web"}],"title":"\\$"})");
}

TEST(Export, DeepParentChainsNeedNoRecursion) {
    tessel::types::testing::run_with_small_stack([] {
        Entry chain("0", EntryType::Misc);
        Entry* tip = &chain;
        for (int i = 0; i < 10000; ++i) {
            tip->parents.push_back(Entry("p", EntryType::Book));
            tip = &tip->parents.back();
        }
        tessel::json::Value value = serialize_entry(chain);
        const tessel::json::Value* node = &value;
        int depth = 0;
        while (node->as_object().count("parent")) {
            node = &node->as_object().at("parent");
            ++depth;
        }
        EXPECT_EQ(depth, 10000);
    });
}

}  // namespace
