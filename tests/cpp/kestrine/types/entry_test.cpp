/*
 * Tests for bibliography entries and the library that keeps them. Entry type names must round-trip
 * in capitalised and lower-case spellings, and any other spelling fails with one fixed message
 * listing all sixty names. Equality and hashing must descend into parents and tell apart each
 * single-field change, including absent against empty. The packed block of extra fields must hold
 * exactly the present fields, and deep parent chains must copy, compare, hash and search on a
 * small stack. Library must keep insertion order and refuse repeated keys case-sensitively.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "kestrine/types/entry.hpp"
#include "small_stack.hpp"

namespace {

using namespace tessel::types;

TEST(EntryType, ReadsBothSpellingsOfEveryName) {
    // Every index below entry_type_count is cast to EntryType, so this relies on the enumerators
    // being numbered contiguously from zero.
    for (std::size_t i = 0; i < entry_type_count; ++i) {
        auto type = static_cast<EntryType>(i);
        SCOPED_TRACE(entry_type_name(type));
        auto capitalised = entry_type_from_name(entry_type_name(type));
        auto lower = entry_type_from_name(entry_type_lower_name(type));
        ASSERT_TRUE(capitalised);
        ASSERT_TRUE(lower);
        EXPECT_EQ(*capitalised, type);
        EXPECT_EQ(*lower, type);
    }
    EXPECT_EQ(entry_type_name(EntryType::Article), "Article");
    EXPECT_EQ(entry_type_lower_name(EntryType::Original), "original");
    // Book's value of 19 matches its place as the twentieth pair in the expected name list below.
    EXPECT_EQ(static_cast<int>(EntryType::Book), 19);
}

// Names come in pairs, capitalised then lower case: thirty types, sixty names.
constexpr std::string_view all_names =
    "`Article`, `article`, `Chapter`, `chapter`, `Entry`, `entry`, `Anthos`, `anthos`, `Report`, "
    "`report`, `Thesis`, `thesis`, `Web`, `web`, `Scene`, `scene`, `Artwork`, `artwork`, `Patent`, "
    "`patent`, `Case`, `case`, `Newspaper`, `newspaper`, `Legislation`, `legislation`, `Manuscript`, "
    "`manuscript`, `Post`, `post`, `Misc`, `misc`, `Performance`, `performance`, `Periodical`, "
    "`periodical`, `Proceedings`, `proceedings`, `Book`, `book`, `Blog`, `blog`, `Reference`, "
    "`reference`, `Conference`, `conference`, `Anthology`, `anthology`, `Repository`, `repository`, "
    "`Thread`, `thread`, `Video`, `video`, `Audio`, `audio`, `Exhibition`, `exhibition`, `Original`, "
    "`original`";

TEST(EntryType, RejectsOtherSpellingsWithTheSixtyNames) {
    // Only the two exact spellings are accepted. Upper case, mixed case, a leading space, a
    // plural, an empty name and an unknown word all fail, and the message quotes the input as
    // given.
    for (std::string_view text : {"ARTICLE", "ArTicle", " article", "articles", "", "artikel"}) {
        SCOPED_TRACE(text);
        auto result = entry_type_from_name(text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "unknown variant `" + std::string(text) + "`, expected one of " + std::string(all_names));
    }
}

Entry make(std::string key, EntryType type = EntryType::Article) { return Entry(std::move(key), type); }

// An entry with a parent with a grandparent; `leaf_title` goes on the
// grandparent.
Entry three_levels(std::string_view leaf_title) {
    // Each level is moved into its child's parents vector, so the titled book ends up two levels
    // below the returned entry.
    Entry grandparent = make("g", EntryType::Book);
    grandparent.title = format_string_from_normal(leaf_title);
    Entry parent = make("p", EntryType::Chapter);
    parent.parents.push_back(std::move(grandparent));
    Entry child = make("c");
    child.parents.push_back(std::move(parent));
    return child;
}

TEST(Entry, EqualityDescendsIntoGrandparents) {
    Entry a = three_levels("Same");
    Entry b = three_levels("Same");
    Entry c = three_levels("Other");
    EXPECT_TRUE(entry_eq(a, b));
    EXPECT_FALSE(entry_eq(a, c));
    // The hash takes a pair of seeds. Equal entries must hash equal under the same seeds, and
    // changing the grandparent's title must change the hash.
    EXPECT_EQ(entry_hash(a, {1, 2}), entry_hash(b, {1, 2}));
    EXPECT_NE(entry_hash(a, {1, 2}), entry_hash(c, {1, 2}));
}

TEST(Entry, EqualityTellsFieldsApart) {
    Entry base = make("k");
    // The author list is set but empty, so resetting it in a case below tests an absent list
    // against an empty one.
    base.author = std::vector<Person>{};
    struct Case {
        const char* what;
        void (*change)(Entry&);
    };
    // Each case changes one thing that a shallow comparison would miss. These include absent
    // against empty lists and values, text against typed numerics, the approximate flag, an extra
    // parent, the parent role, a free-text role, a short title and the verbatim chunk kind.
    const Case cases[] = {
        {"key", [](Entry& e) { e.key = "k2"; }},
        {"type", [](Entry& e) { e.entry_type = EntryType::Book; }},
        {"absent author against an empty list", [](Entry& e) { e.author.reset(); }},
        {"volume as text against typed", [](Entry& e) { e.mutable_volume() = maybe_typed_numeric("IV"); }},
        {"approximate date", [](Entry& e) { e.date = Date{2020, std::nullopt, std::nullopt, true, std::nullopt}; }},
        {"an extra parent", [](Entry& e) { e.parents.push_back(make("p")); }},
        {"a series", [](Entry& e) { e.parent_role = ParentRole::Series; }},
        {"empty editor list", [](Entry& e) { e.mutable_editor() = std::vector<Person>{}; }},
        {"empty serial number", [](Entry& e) { e.mutable_serial_number() = SerialNumber{}; }},
        {"free-text role", [](Entry& e) {
             e.mutable_affiliated() = std::vector<PersonsWithRoles>{{{}, PersonRole::unknown("x")}};
         }},
        {"short title", [](Entry& e) {
             e.title = FormatString{chunked_string_from_normal("T"), chunked_string_from_normal("T")};
         }},
        {"verbatim title", [](Entry& e) {
             ChunkedString s;
             chunked_string_push_str(s, "T", ChunkKind::Verbatim);
             e.title = FormatString{s, std::nullopt};
         }},
        {"empty language", [](Entry& e) { e.mutable_language() = LanguageId{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry changed = base;
        c.change(changed);
        EXPECT_FALSE(entry_eq(base, changed));
        // Inequality is checked in both argument orders, to catch a comparison that only looks at
        // fields present on one side.
        EXPECT_FALSE(entry_eq(changed, base));
        EXPECT_NE(entry_hash(base, {7, 9}), entry_hash(changed, {7, 9}));
        // A copy of the changed entry must be equal and hash the same, so the change survives
        // copying.
        Entry copy = changed;
        EXPECT_TRUE(entry_eq(copy, changed));
        EXPECT_EQ(entry_hash(copy, {7, 9}), entry_hash(changed, {7, 9}));
    }
}

// Every extra field set at once, so each one's place in the packed block is
// exercised beside all the others; a lone field in the middle and none at
// all are the other layouts.
EntryFields every_field() {
    // Every extra field is set except url, which is why the packing test expects one fewer than
    // extra_field_count.
    EntryFields f;
    f.key = "all";
    f.entry_type = EntryType::Book;
    f.title = format_string_from_normal("Title");
    f.author = std::vector<Person>{};
    f.date = Date{2020, 5, std::nullopt, false, std::nullopt};
    const auto text = [](const char* t) { return format_string_from_normal(t); };
    f.editor = std::vector<Person>{};
    f.affiliated = std::vector<PersonsWithRoles>{{{}, PersonRole::named(PersonRoleKind::Translator)}};
    f.publisher = Publisher{text("Press"), text("Berlin")};
    f.location = text("location");
    f.organization = text("organization");
    f.issue = maybe_typed_numeric("1");
    f.chapter = maybe_typed_numeric("2");
    f.volume = maybe_typed_numeric("IV");
    f.volume_total = Numeric{std::int32_t{3}, std::nullopt, std::nullopt};
    f.edition = maybe_typed_numeric("5");
    f.page_range = maybe_typed_page_ranges("6-7");
    f.page_total = Numeric{std::int32_t{8}, std::nullopt, std::nullopt};
    f.time_range = maybe_typed_duration_range("00:01-00:02");
    f.runtime = maybe_typed_duration("00:03");
    f.serial_number = SerialNumber{{"doi", "10.1/x"}};
    f.language = LanguageId{};
    f.archive = text("archive");
    f.archive_location = text("archive location");
    f.call_number = text("call number");
    f.note = text("note");
    f.abstract = text("abstract");
    f.genre = text("genre");
    // full_title takes only the chunked value of the FormatString.
    f.full_title = text("Title: Full").value;
    return f;
}

TEST(Entry, PackingKeepsEveryFieldAndGivesRoomOnlyToPresentOnes) {
    const EntryFields all = every_field();
    // The entry is built from a copy so that `all` stays available for comparing fields after
    // packing.
    const Entry packed{EntryFields(all)};
    EXPECT_TRUE(packed.fields().note == all.note);
    EXPECT_EQ(packed.extras().present_count(), extra_field_count - 1);  // the url is absent
    EXPECT_FALSE(packed.url());
    EXPECT_EQ(*packed.volume(), *all.volume);
    EXPECT_EQ(*packed.genre(), *all.genre);
    EXPECT_EQ(*packed.publisher(), *all.publisher);
    // Unpacking with fields() and packing again must give an equal entry.
    EXPECT_TRUE(entry_eq(Entry(packed.fields()), packed));

    EntryFields one;
    one.key = "one";
    one.page_total = Numeric{std::int32_t{9}, std::nullopt, std::nullopt};
    const Entry lone{std::move(one)};
    EXPECT_EQ(lone.extras().present_count(), 1U);
    EXPECT_TRUE(lone.page_total());
    EXPECT_FALSE(lone.page_range());
    EXPECT_FALSE(lone.volume_total());
    // An entry with no extra fields uses no block bytes, and a single field uses fewer than the
    // full set. So room is made only for fields that are present.
    EXPECT_EQ(Entry("none", EntryType::Book).extras().block_bytes(), 0U);
    EXPECT_LT(lone.extras().block_bytes(), packed.extras().block_bytes());
}

TEST(Entry, SlotsMadeForChangesKeepTheOtherFields) {
    // This is a full entry whose only absent extra field is url.
    Entry entry{every_field()};
    const Entry before = entry;
    // A slot made and left empty reads as absent and changes nothing.
    entry.mutable_url();
    EXPECT_FALSE(entry.url());
    EXPECT_TRUE(entry_eq(entry, before));
    EXPECT_EQ(entry_hash(entry, {1, 2}), entry_hash(before, {1, 2}));
    // Setting the note through its slot leaves every other field intact: the result equals an
    // entry built fresh with only the note changed.
    entry.mutable_note() = format_string_from_normal("changed");
    EXPECT_FALSE(entry_eq(entry, before));
    EntryFields expected = every_field();
    expected.note = format_string_from_normal("changed");
    EXPECT_TRUE(entry_eq(entry, Entry(std::move(expected))));
}

TEST(Entry, UrlsCompareByTextAndVisitDate) {
    auto url = tessel::url::parse("https://example.org/a");
    ASSERT_TRUE(url);
    Entry a = make("k");
    a.mutable_url() = QualifiedUrl{*url, std::nullopt};
    Entry b = a;
    EXPECT_TRUE(entry_eq(a, b));
    // Month and day 0 are 0-based, so this is 2024-01-01. Setting only the visit date makes the
    // entries unequal, so equality covers it as well as the URL text.
    b.mutable_url()->visit_date = Date{2024, 0, 0, false, std::nullopt};
    EXPECT_FALSE(entry_eq(a, b));
}

// The search checks the entry itself first, then each parent's whole subtree in turn before moving
// to the next parent.
TEST(Entry, FindsTheOriginalDepthFirst) {
    Entry original_self = make("o", EntryType::Original);
    original_self.parents.push_back(make("other", EntryType::Original));
    // An entry that is itself Original is returned before any of its parents is looked at.
    EXPECT_EQ(entry_find_original(original_self), &original_self);

    Entry none = make("n", EntryType::Book);
    EXPECT_EQ(entry_find_original(none), nullptr);

    // First parent has no Original below it; the second parent is one.
    Entry child = make("c");
    Entry first = make("first", EntryType::Book);
    first.parents.push_back(make("deep", EntryType::Misc));
    child.parents.push_back(std::move(first));
    child.parents.push_back(make("second", EntryType::Original));
    const Entry* found = entry_find_original(child);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, "second");

    // A grandparent under the first parent wins over the second parent.
    child.parents[0].parents.push_back(make("grand", EntryType::Original));
    found = entry_find_original(child);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, "grand");
}

TEST(Entry, DeepParentChainsCopyCompareAndDestroyWithoutRecursion) {
    // 10,000 levels on a 256 KiB stack: a walk that recursed would need
    // far more than 26 bytes a level.
    tessel::types::testing::run_with_small_stack([] {
        // This builds a chain of 10,001 entries, each holding the next as its only parent. tip
        // moves to the element just added, and it stays valid because no vector it points into is
        // changed again.
        Entry chain = make("0");
        Entry* tip = &chain;
        for (int i = 1; i <= 10000; ++i) {
            tip->parents.push_back(make(std::to_string(i)));
            tip = &tip->parents.back();
        }
        tip->entry_type = EntryType::Original;
        // The copy, comparison, hash, search, copy-assignment and the destructors at the end of
        // the lambda must each walk the full depth without recursion.
        Entry copy = chain;
        EXPECT_TRUE(entry_eq(chain, copy));
        EXPECT_EQ(entry_hash(chain, {3, 4}), entry_hash(copy, {3, 4}));
        const Entry* original = entry_find_original(copy);
        ASSERT_NE(original, nullptr);
        // The only Original is at the bottom, key "10000", so the depth-first search must reach
        // the last level.
        EXPECT_EQ(original->key, "10000");
        copy = chain;
        EXPECT_TRUE(copy == chain);
    });
}

TEST(Entry, HashTablesFindEqualEntries) {
    // EntryHash and EntryEq make the set treat structurally equal entries as one, so the second
    // "A" is not added.
    std::unordered_set<Entry, EntryHash, EntryEq> set;
    set.insert(three_levels("A"));
    set.insert(three_levels("B"));
    set.insert(three_levels("A"));
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(three_levels("B")), 1u);
}

TEST(Library, KeepsInsertionOrderAndUniqueKeys) {
    Library library;
    EXPECT_TRUE(library.insert(make("zeta")));
    EXPECT_TRUE(library.insert(make("alpha", EntryType::Book)));
    // A repeated key is refused even with a different type, and the first entry is kept. Keys are
    // case-sensitive, so "Alpha" is new.
    EXPECT_FALSE(library.insert(make("zeta", EntryType::Book)));
    EXPECT_TRUE(library.insert(make("Alpha")));
    ASSERT_EQ(library.size(), 3u);
    std::string order;
    for (const auto& [key, entry] : library) order += key + " ";
    EXPECT_EQ(order, "zeta alpha Alpha ");
    ASSERT_NE(library.find("zeta"), nullptr);
    // The refused insert did not replace the first zeta, which is still an Article.
    EXPECT_EQ(library.find("zeta")->entry_type, EntryType::Article);
    EXPECT_EQ(library.find("ZETA"), nullptr);
    // Position 1 is the second insertion, so at_position follows insertion order as iteration
    // does.
    EXPECT_EQ(library.at_position(1).key, "alpha");
}

}  // namespace
