#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "kestrine/csl/taxonomy/item_type.hpp"
#include "kestrine/csl/taxonomy/parents.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"

namespace tessel::engine {
namespace {

using namespace testing;
using T = EntryType;

// An entry from a shape: "Type", then "[Parent,Parent]" for direct parents
// (a parent "Type/series" or "Type/volumes" is a series or a multi-volume
// work), then "+url" and "+publisher" for those fields (a publisher with
// neither name nor location).
Entry shape(std::string_view text) {
    auto type_at = [](std::string_view name) {
        auto parsed = types::entry_type_from_name(name);
        EXPECT_TRUE(parsed.ok()) << name;
        return parsed.ok() ? *parsed : T::Misc;
    };
    std::size_t end = text.find_first_of("[+");
    Entry e = entry(type_at(text.substr(0, end)));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    if (text.starts_with('[')) {
        std::size_t close = text.find(']');
        std::string_view list = text.substr(1, close - 1);
        while (!list.empty()) {
            std::size_t comma = list.find(',');
            std::string_view name = list.substr(0, comma);
            const std::size_t slash = name.find('/');
            Entry parent = entry(type_at(name.substr(0, slash)), "p");
            if (slash != std::string_view::npos)
                parent.parent_role = name.substr(slash + 1) == "series" ? types::ParentRole::Series
                                                                        : types::ParentRole::MultiVolume;
            e.parents.push_back(std::move(parent));
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
        text = text.substr(close + 1);
    }
    if (text.find("+url") != std::string_view::npos)
        e.mutable_url() = types::QualifiedUrl{*url::parse("https://example.org/"), std::nullopt};
    if (text.find("+publisher") != std::string_view::npos) e.mutable_publisher() = types::Publisher{};
    return e;
}

struct TypeCase {
    const char* shape;
    csl::ItemType type;
    bool matches;
};

using I = csl::ItemType;

const TypeCase type_cases[] = {
    {"Article", I::Article, true},
    {"Article[Book]", I::Article, true},
    {"Article[Report]", I::Article, false},
    {"Article[Periodical]", I::Article, false},
    {"Article[Periodical]", I::ArticleJournal, true},
    {"Article[Periodical]", I::ArticleMagazine, false},
    {"Periodical[Periodical]", I::ArticleJournal, true},
    {"Periodical[Periodical/series]", I::ArticleJournal, false},
    {"Periodical", I::ArticleJournal, false},
    {"Article[Newspaper]", I::ArticleNewspaper, true},
    {"Legislation", I::Bill, true},
    {"Legislation+publisher", I::Bill, false},
    {"Book", I::Book, true},
    {"Book[Periodical]", I::Book, false},
    {"Proceedings", I::Book, true},
    {"Reference", I::Book, true},
    {"Reference[Reference]", I::Book, false},
    {"Reference[Reference]", I::EntryEncyclopedia, true},
    {"Reference[Reference/series]", I::Book, true},
    {"Reference[Reference/volumes]", I::Book, true},
    {"Reference[Reference/series]", I::EntryEncyclopedia, false},
    {"Book[Book/volumes]", I::Chapter, false},
    {"Anthology", I::Book, true},
    {"Video[Video]", I::Broadcast, true},
    {"Audio[Misc]", I::Broadcast, false},
    {"Video", I::Broadcast, false},
    {"Anthos[Anthology]", I::Chapter, true},
    {"Chapter[Proceedings]", I::Chapter, true},
    {"Article[Book]", I::Chapter, false},
    {"Book", I::Classic, false},
    {"Anthology", I::Collection, false},
    {"Repository", I::Dataset, false},
    {"Misc", I::Document, true},
    {"Entry", I::Entry, true},
    {"Entry[Reference]", I::Entry, false},
    {"Entry[Reference]", I::EntryDictionary, false},
    {"Entry[Reference]", I::EntryEncyclopedia, true},
    {"Article[Reference]", I::EntryEncyclopedia, true},
    {"Exhibition", I::Event, true},
    {"Conference", I::Event, false},
    {"Artwork[Article]", I::Figure, true},
    {"Artwork[Article]", I::Graphic, false},
    {"Artwork", I::Graphic, true},
    {"Case", I::Hearing, false},
    {"Audio", I::Interview, false},
    {"Case", I::LegalCase, true},
    {"Legislation+publisher", I::Legislation, true},
    {"Legislation", I::Legislation, false},
    {"Manuscript", I::Manuscript, true},
    {"Artwork", I::Map, false},
    {"Video", I::MotionPicture, true},
    {"Video[Video]", I::MotionPicture, false},
    {"Audio[Misc]", I::MusicalScore, true},
    {"Audio", I::MusicalScore, false},
    {"Misc", I::Pamphlet, false},
    {"Article[Proceedings]", I::PaperConference, true},
    {"Patent", I::Patent, true},
    {"Performance", I::Performance, false},
    {"Book[Periodical]", I::Periodical, true},
    {"Periodical", I::Periodical, false},
    {"Misc", I::PersonalCommunication, false},
    {"Post[Blog]", I::Post, true},
    {"Misc[Thread]", I::Post, true},
    {"Post[Blog]", I::PostWeblog, true},
    {"Legislation", I::Regulation, false},
    {"Report", I::Report, true},
    {"Article[Report]", I::Report, true},
    {"Article", I::Review, false},
    {"Book", I::ReviewBook, false},
    {"Repository", I::Software, true},
    {"Audio", I::Song, true},
    {"Audio[Misc]", I::Song, false},
    {"Misc", I::Speech, false},
    {"Report", I::Standard, false},
    {"Thesis", I::Thesis, true},
    {"Report[Thesis]", I::Thesis, true},
    {"Report[Thesis]", I::Report, true},
    {"Legislation", I::Treaty, false},
    {"Web[Web]", I::Webpage, true},
    {"Post[Blog]", I::Webpage, false},
    {"Misc", I::Webpage, false},
    {"Misc+url", I::Webpage, true},
    {"Blog", I::Webpage, true},
    {"Thread", I::Webpage, true},
    {"Thread[Thread]", I::Webpage, false},
    {"Original", I::Document, false},
};

TEST(ItemType, EntryShapesAgainstTypes) {
    for (const TypeCase& c : type_cases) {
        SCOPED_TRACE(std::string(c.shape) + " " + std::string(csl::name_of(c.type)));
        EXPECT_EQ(entry_matches_item_type(shape(c.shape), c.type), c.matches);
    }
}

TEST(ItemType, EveryTypeHasARow) {
    std::vector<bool> seen(csl::item_type_count);
    for (const TypeCase& c : type_cases) seen[std::size_t(c.type)] = true;
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << csl::name_of(csl::ItemType(i));
}

TEST(ItemType, NeverMatchingTypesFailForEveryEntryType) {
    const I never[] = {I::ArticleMagazine, I::Classic, I::Dataset,  I::EntryDictionary, I::Hearing, I::Interview,
                       I::Map,             I::Pamphlet, I::Performance, I::PersonalCommunication, I::Regulation,
                       I::Review,          I::ReviewBook, I::Speech, I::Standard, I::Treaty};
    for (std::size_t t = 0; t < types::entry_type_count; ++t) {
        Entry e = entry(T(t));
        e.parents.push_back(entry(T::Periodical, "p"));
        for (I type : never) EXPECT_FALSE(entry_matches_item_type(e, type));
    }
}

// ---------------------------------------------------------------------------
// Parents

TEST(Parents, ContainerCollectionAndEvent) {
    EXPECT_EQ(find_parent_of_types(shape("Article[Periodical,Book]"))->entry_type, T::Book);
    EXPECT_EQ(find_parent_of_types(shape("Article[Newspaper,Periodical]"))->entry_type, T::Periodical);
    EXPECT_EQ(find_parent_of_types(shape("Chapter[Periodical]")), nullptr);
    EXPECT_EQ(find_parent_of_types(shape("Book[Book]")), nullptr);

    EXPECT_EQ(find_event_parent(shape("Article[Misc,Conference]"))->entry_type, T::Conference);
    EXPECT_EQ(find_event_parent(shape("Article[Misc]"))->entry_type, T::Misc);
    EXPECT_EQ(find_event_parent(shape("Conference")), nullptr);
    EXPECT_EQ(find_event_parent(shape("Misc[Misc/series]")), nullptr);
    EXPECT_EQ(find_parent_of_types(shape("Web[Web/series]")), nullptr);
    EXPECT_EQ(find_parent_of_types(shape("Periodical[Periodical]"))->entry_type, T::Periodical);
    const Entry exhibition_after = shape("Article[Conference,Exhibition]");
    EXPECT_EQ(find_event_parent(exhibition_after), &exhibition_after.parents[1]);

    EXPECT_EQ(find_collection_parent(shape("Book[Periodical]")), nullptr);
    Entry chapter = with_parents(entry(T::Chapter), {with_parents(entry(T::Book, "inner"), {entry(T::Book, "outer")})});
    ASSERT_NE(find_collection_parent(chapter), nullptr);
    EXPECT_EQ(find_collection_parent(chapter)->key, "outer");
    // Depth first: the first parent's subtree before the second parent.
    Entry article = with_parents(entry(T::Article), {with_parents(entry(T::Misc, "m"), {with_parents(entry(T::Periodical, "issue"), {entry(T::Periodical, "journal")})}),
                                                    with_parents(entry(T::Book, "b"), {entry(T::Book, "series")})});
    EXPECT_EQ(find_collection_parent(article)->key, "journal");
}

// A series is the collection of whatever it holds, whatever the types; a
// multi-volume work, and the journal of a cited issue, are passed for the
// collection above them.
TEST(Parents, SeriesAndMultiVolumeWorksInTheCollectionLookup) {
    auto as = [](Entry e, types::ParentRole role) {
        e.parent_role = role;
        return e;
    };
    auto series = [&](T type) { return as(entry(type, "series"), types::ParentRole::Series); };
    auto volumes = [&](T type, std::vector<Entry> parents) {
        return as(with_parents(entry(type, "work"), std::move(parents)), types::ParentRole::MultiVolume);
    };
    struct Case {
        const char* name;
        Entry entry;
        const char* collection;  // its key, or "-"
    };
    const Case cases[] = {
        {"misc in series", with_parents(entry(T::Misc), {series(T::Misc)}), "series"},
        {"report in series", with_parents(entry(T::Report), {series(T::Report)}), "series"},
        {"volume of a work in a series",
         with_parents(entry(T::Book), {volumes(T::Book, {series(T::Book)})}), "series"},
        {"volume of a work", with_parents(entry(T::Book), {volumes(T::Book, {})}), "-"},
        {"chapter in a volume",
         with_parents(entry(T::Chapter), {with_parents(entry(T::Book, "volume"), {volumes(T::Book, {series(T::Book)})})}),
         "series"},
        {"issue of a journal", with_parents(entry(T::Periodical), {entry(T::Periodical, "journal")}), "-"},
        {"issue of a journal in a series",
         with_parents(entry(T::Periodical), {with_parents(entry(T::Periodical, "journal"), {series(T::Periodical)})}),
         "series"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entry* found = find_collection_parent(c.entry);
        EXPECT_EQ(found ? found->key : std::string("-"), c.collection);
    }
}

TEST(Parents, TitlelessChaptersClimbThroughFirstParents) {
    Entry nested = with_parents(entry(T::Chapter, "c1"), {with_parents(entry(T::Chapter, "c2"), {entry(T::Book, "b")})});
    EXPECT_EQ(find_container_by_selector(nested).key, "b");
    Entry alone = entry(T::Chapter, "c");
    EXPECT_EQ(&find_container_by_selector(alone), &alone);
    Entry titled_chapter = titled(with_parents(entry(T::Chapter, "c"), {entry(T::Book, "b")}), "Own");
    EXPECT_EQ(&find_container_by_selector(titled_chapter), &titled_chapter);
}

TEST(Parents, PersonsWithRole) {
    Entry e = entry(T::Video);
    add_role(e, types::PersonRoleKind::Director, {"A"});
    add_role(e, types::PersonRoleKind::Writer, {"W"});
    add_role(e, types::PersonRoleKind::Director, {"B", "C"});
    e.mutable_affiliated()->push_back(types::PersonsWithRoles{persons({"Free"}), types::PersonRole::unknown("director")});
    EXPECT_EQ(family_names(persons_with_role(e, types::PersonRoleKind::Director)), "A,B,C");
    EXPECT_EQ(family_names(persons_with_role(e, types::PersonRole::unknown("director"))), "Free");
    Entry child = with_parents(entry(T::Video), {e});
    EXPECT_EQ(family_names(persons_with_role(child, types::PersonRoleKind::Director)), "");
}

// ---------------------------------------------------------------------------
// Standard variables

struct StandardCase {
    const char* name;
    std::function<Entry()> build;
    csl::StandardVariable variable;
    csl::TermForm form;
    const char* expected;  // "<absent>" when absent
};

using S = csl::StandardVariable;
constexpr csl::TermForm Long = csl::TermForm::Long;
constexpr csl::TermForm Short = csl::TermForm::Short;

Entry with_abstract(Entry e, const char* text) {
    e.mutable_abstract() = fs(text);
    return e;
}

Entry series_of(const char* title, T type = T::Misc) {
    Entry e = titled(entry(type, "series"), title);
    e.parent_role = types::ParentRole::Series;
    return e;
}

// The entry as a volume of "Works", a multi-volume work in "Series".
Entry as_volume(Entry e) {
    Entry work = with_parents(titled(entry(e.entry_type, "work"), "Works"), {series_of("Series", e.entry_type)});
    work.parent_role = types::ParentRole::MultiVolume;
    return with_parents(std::move(e), {std::move(work)});
}

Entry volume_of_work() {
    Entry e = titled(entry(T::Book), "Roma");
    e.mutable_volume() = types::maybe_typed_numeric("1");
    return as_volume(std::move(e));
}

const StandardCase standard_cases[] = {
    {"abstract from the second parent",
     [] { return with_parents(entry(T::Article), {entry(T::Book), with_abstract(entry(T::Periodical), "second")}); },
     S::Abstract, Long, "second"},
    {"abstract never from a grandparent",
     [] {
         return with_parents(entry(T::Article),
                             {with_parents(entry(T::Periodical), {with_abstract(entry(T::Periodical), "grand")})});
     },
     S::Abstract, Long, "<absent>"},
    {"annote falls back to a parent's note",
     [] {
         Entry p = entry(T::Book);
         p.mutable_note() = fs("parent note");
         return with_parents(entry(T::Chapter), {p});
     },
     S::Annote, Long, "parent note"},
    {"note does not",
     [] {
         Entry p = entry(T::Book);
         p.mutable_note() = fs("parent note");
         return with_parents(entry(T::Chapter), {p});
     },
     S::Note, Long, "<absent>"},
    {"title-short without short form, long form", [] { return titled(entry(T::Book), "Full"); }, S::TitleShort, Long,
     "Full"},
    {"title short form without short form", [] { return titled(entry(T::Book), "Full"); }, S::Title, Short, "Full"},
    {"title short form",
     [] {
         Entry e = entry(T::Book);
         e.title = fs_short("Full", "F");
         return e;
     },
     S::Title, Short, "F"},
    {"container-title short",
     [] {
         Entry p = entry(T::Periodical);
         p.title = fs_short("Journal of Things", "J. Things");
         return with_parents(entry(T::Article), {p});
     },
     S::ContainerTitle, Short, "J. Things"},
    {"container-title-short ignores the form",
     [] {
         Entry p = entry(T::Periodical);
         p.title = fs_short("Journal of Things", "J. Things");
         return with_parents(entry(T::Article), {p});
     },
     S::ContainerTitleShort, Long, "J. Things"},
    {"collection-title of the outer book",
     [] {
         return with_parents(entry(T::Article), {with_parents(titled(entry(T::Book), "Vol"), {titled(entry(T::Book), "Series")})});
     },
     S::CollectionTitle, Long, "Series"},
    {"publisher without name is absent, parent not tried",
     [] {
         Entry e = entry(T::Book);
         e.mutable_publisher() = types::Publisher{std::nullopt, fs("Berlin")};
         Entry p = entry(T::Book);
         p.mutable_publisher() = types::Publisher{fs("Named"), std::nullopt};
         return with_parents(e, {p});
     },
     S::Publisher, Long, "<absent>"},
    {"publisher-place of the same publisher",
     [] {
         Entry e = entry(T::Book);
         e.mutable_publisher() = types::Publisher{std::nullopt, fs("Berlin")};
         return e;
     },
     S::PublisherPlace, Long, "Berlin"},
    {"publisher from the first parent with one",
     [] {
         Entry p = entry(T::Book);
         p.mutable_publisher() = types::Publisher{fs("Press"), std::nullopt};
         return with_parents(entry(T::Chapter), {entry(T::Misc), p});
     },
     S::Publisher, Long, "Press"},
    {"publisher falls back to the organization",
     [] {
         Entry e = entry(T::Thesis);
         e.mutable_organization() = fs("University");
         return e;
     },
     S::Publisher, Long, "University"},
    {"an organization standing as publisher is no authority",
     [] {
         Entry e = entry(T::Report);
         e.mutable_organization() = fs("Institute");
         return e;
     },
     S::Authority, Long, "<absent>"},
    {"publisher falls back to a parent's organization",
     [] {
         Entry p = entry(T::Proceedings);
         p.mutable_organization() = fs("Society");
         return with_parents(entry(T::Article), {p});
     },
     S::Publisher, Long, "Society"},
    {"no organization stands in when a parent names the publisher",
     [] {
         Entry e = entry(T::Book);
         e.mutable_publisher() = types::Publisher{std::nullopt, fs("Berlin")};
         e.mutable_organization() = fs("Institute");
         Entry p = entry(T::Book);
         p.mutable_publisher() = types::Publisher{fs("Named"), std::nullopt};
         return with_parents(e, {p});
     },
     S::Publisher, Long, "<absent>"},
    {"the organization stays the authority beside a named publisher",
     [] {
         Entry e = entry(T::Report);
         e.mutable_publisher() = types::Publisher{fs("Press"), std::nullopt};
         e.mutable_organization() = fs("Institute");
         return e;
     },
     S::Authority, Long, "Institute"},
    {"a court is no publisher",
     [] {
         Entry e = entry(T::Case);
         e.mutable_organization() = fs("Court");
         return e;
     },
     S::Publisher, Long, "<absent>"},
    {"a court is the authority",
     [] {
         Entry e = entry(T::Case);
         e.mutable_organization() = fs("Court");
         return e;
     },
     S::Authority, Long, "Court"},
    {"title with its full title",
     [] {
         Entry e = titled(entry(T::Book), "Main");
         e.mutable_full_title() = fs("Main: Sub").value;
         return e;
     },
     S::Title, Long, "Main: Sub"},
    {"short form of a title with a full title is the title alone",
     [] {
         Entry e = titled(entry(T::Book), "Main");
         e.mutable_full_title() = fs("Main: Sub").value;
         return e;
     },
     S::Title, Short, "Main"},
    {"title-short of a title with a full title is the title alone",
     [] {
         Entry e = titled(entry(T::Book), "Main");
         e.mutable_full_title() = fs("Main: Sub").value;
         return e;
     },
     S::TitleShort, Long, "Main"},
    {"container-title with the container's full title",
     [] {
         Entry p = titled(entry(T::Book), "Book");
         p.mutable_full_title() = fs("Book. Notes").value;
         return with_parents(entry(T::Chapter), {p});
     },
     S::ContainerTitle, Long, "Book. Notes"},
    {"DOI needs the lower-case key",
     [] {
         Entry e = entry(T::Article);
         e.mutable_serial_number() = types::SerialNumber{{"DOI", "10.1/x"}};
         return e;
     },
     S::Doi, Long, "<absent>"},
    {"DOI",
     [] {
         Entry e = entry(T::Article);
         e.mutable_serial_number() = types::SerialNumber{{"doi", "10.1/X"}};
         return e;
     },
     S::Doi, Long, "10.1/X"},
    {"language from a parent",
     [] {
         Entry p = entry(T::Book);
         p.mutable_language() = *langid::parse_language_identifier("de-DE");
         return with_parents(entry(T::Chapter), {p});
     },
     S::Language, Long, "de-DE"},
    {"language without a language subtag",
     [] {
         Entry e = entry(T::Book);
         types::LanguageId id;
         id.region = "CH";
         e.mutable_language() = id;
         return e;
     },
     S::Language, Long, "und-CH"},
    {"language drops the script",
     [] {
         Entry e = entry(T::Book);
         e.mutable_language() = *langid::parse_language_identifier("sr-Latn-RS");
         return e;
     },
     S::Language, Long, "sr-RS"},
    {"volume-title of an Entry is its first parent's",
     [] { return with_parents(entry(T::Entry), {titled(entry(T::Book), "First"), titled(entry(T::Reference), "Ref")}); },
     S::VolumeTitle, Long, "First"},
    {"event is the Exhibition after a Conference",
     [] {
         return with_parents(entry(T::Article), {titled(entry(T::Conference), "Conf"), titled(entry(T::Exhibition), "Expo")});
     },
     S::Event, Long, "Expo"},
    {"citation-key keeps braces",
     [] { return entry(T::Misc, "{Key}:1"); }, S::CitationKey, Long, "{Key}:1"},
    {"source from a Repository parent",
     [] { return with_parents(entry(T::Misc), {titled(entry(T::Repository), "Repo")}); }, S::Source, Long, "Repo"},
    {"original-title",
     [] { return with_parents(entry(T::Book), {titled(entry(T::Original), "Urtext")}); }, S::OriginalTitle, Long,
     "Urtext"},
    {"dimensions from a typed runtime",
     [] {
         Entry e = entry(T::Video);
         e.mutable_runtime() = types::maybe_typed_duration("01:02:03");
         return e;
     },
     S::Dimensions, Long, "01:02:03"},
    {"URL from a parent, without the visit date",
     [] {
         Entry p = entry(T::Web);
         p.mutable_url() = types::QualifiedUrl{*url::parse("https://example.org/a"), year(2020)};
         return with_parents(entry(T::Web), {p});
     },
     S::Url, Long, "https://example.org/a"},
    {"unused variables are absent", [] { return titled(entry(T::Book), "x"); }, S::Medium, Long, "<absent>"},
    // A volume is cited under its work's title, its own being the volume
    // title; its series is the collection.
    {"title of a volume", [] { return volume_of_work(); }, S::Title, Long, "Works"},
    {"short title of a volume", [] { return volume_of_work(); }, S::Title, Short, "Roma"},
    {"title-short of a volume", [] { return volume_of_work(); }, S::TitleShort, Long, "Roma"},
    {"volume-title of a volume", [] { return volume_of_work(); }, S::VolumeTitle, Long, "Roma"},
    {"collection-title of a volume", [] { return volume_of_work(); }, S::CollectionTitle, Long, "Series"},
    {"container-title of a chapter in a volume",
     [] { return with_parents(titled(entry(T::Chapter), "Ch"), {as_volume(titled(entry(T::Book), "Vol"))}); },
     S::ContainerTitle, Long, "Works"},
    {"volume-title of a chapter in a volume",
     [] { return with_parents(titled(entry(T::Chapter), "Ch"), {as_volume(titled(entry(T::Book), "Vol"))}); },
     S::VolumeTitle, Long, "Vol"},
    {"title of a book in a series",
     [] { return with_parents(titled(entry(T::Book), "Own"), {series_of("Series")}); }, S::Title, Long, "Own"},
    {"collection-title of a misc in a series",
     [] { return with_parents(titled(entry(T::Misc), "Own"), {series_of("Series")}); }, S::CollectionTitle, Long,
     "Series"},
    {"a misc's series is no event",
     [] { return with_parents(titled(entry(T::Misc), "Own"), {series_of("Series")}); }, S::Event, Long, "<absent>"},
    {"a manual's series is no volume title",
     [] { return with_parents(titled(entry(T::Reference), "Own"), {series_of("Series", T::Reference)}); },
     S::VolumeTitle, Long, "<absent>"},
    {"container-title of a journal issue",
     [] { return with_parents(titled(entry(T::Periodical), "Issue"), {titled(entry(T::Periodical), "Journal")}); },
     S::ContainerTitle, Long, "Journal"},
    {"collection-title of a journal issue",
     [] { return with_parents(titled(entry(T::Periodical), "Issue"), {titled(entry(T::Periodical), "Journal")}); },
     S::CollectionTitle, Long, "<absent>"},
};

TEST(StandardVariables, Resolution) {
    for (const StandardCase& c : standard_cases) {
        SCOPED_TRACE(c.name);
        const Entry e = c.build();
        EXPECT_EQ(plain(resolve_standard_variable(e, c.form, c.variable)), c.expected);
    }
}

TEST(StandardVariables, ChunkKinds) {
    Entry e = entry(T::Article, "k");
    e.mutable_serial_number() = types::SerialNumber{{"isbn", "978"}};
    TextValue isbn = resolve_standard_variable(e, Long, S::Isbn);
    ASSERT_TRUE(isbn && isbn.is_owned());
    EXPECT_EQ(isbn->chunks.at(0).kind, types::ChunkKind::Verbatim);
    e.title = fs("T");
    TextValue title = resolve_standard_variable(e, Long, S::Title);
    EXPECT_FALSE(title.is_owned());
    EXPECT_EQ(title.get(), &e.title->value);
    EXPECT_THROW((void)resolve_standard_variable(e, Long, S::YearSuffix), InternalError);
}

// ---------------------------------------------------------------------------
// Date, name and number variables

TEST(DateVariables, Resolution) {
    Entry e = with_parents(entry(T::Article), {entry(T::Periodical), entry(T::Book)});
    e.parents[1].date = year(1999);
    ASSERT_NE(resolve_date_variable(e, csl::DateVariable::Issued), nullptr);
    EXPECT_EQ(resolve_date_variable(e, csl::DateVariable::Issued)->year, 1999);

    e.mutable_url() = types::QualifiedUrl{*url::parse("https://example.org/"), std::nullopt};
    e.parents[0].mutable_url() = types::QualifiedUrl{*url::parse("https://example.org/p"), year(2021)};
    EXPECT_EQ(resolve_date_variable(e, csl::DateVariable::Accessed), nullptr);

    Entry event = with_parents(entry(T::Article), {entry(T::Conference)});
    event.parents[0].date = year(2001);
    EXPECT_EQ(resolve_date_variable(event, csl::DateVariable::EventDate)->year, 2001);
    EXPECT_EQ(resolve_date_variable(event, csl::DateVariable::Submitted), nullptr);
}

struct NameCase {
    const char* name;
    std::function<Entry()> build;
    csl::NameVariable variable;
    const char* expected;
};

using N = csl::NameVariable;
using R = types::PersonRoleKind;

Entry video_with_directors(std::string key, std::initializer_list<std::string_view> directors) {
    Entry e = entry(T::Video, std::move(key));
    add_role(e, R::Director, directors);
    return e;
}

const NameCase name_cases[] = {
    {"empty author list", [] { Entry e = entry(T::Book); e.author.emplace(); return e; }, N::Author, ""},
    {"empty editor list does not fall back",
     [] {
         Entry p = entry(T::Book);
         p.mutable_editor() = persons({"E"});
         Entry e = with_parents(entry(T::Chapter), {p});
         e.mutable_editor().emplace();
         return e;
     },
     N::Editor, ""},
    {"editor from the container",
     [] {
         Entry p = entry(T::Book);
         p.mutable_editor() = persons({"E"});
         return with_parents(entry(T::Chapter), {p});
     },
     N::Editor, "E"},
    {"translator only from the entry itself",
     [] {
         Entry p = entry(T::Book);
         add_role(p, R::Translator, {"T"});
         return with_parents(entry(T::Chapter), {p});
     },
     N::Translator, ""},
    {"director of an episode is the series'",
     [] { return with_parents(video_with_directors("ep", {"Own"}), {video_with_directors("series", {"Series"})}); },
     N::Director, "Series"},
    {"director of a video without parents", [] { return video_with_directors("v", {"Own"}); }, N::Director, "Own"},
    {"director of a book", [] { return entry(T::Book); }, N::Director, ""},
    {"editor-translator",
     [] {
         Entry e = entry(T::Book);
         e.mutable_editor() = persons({"A", "B"});
         add_role(e, R::Translator, {"B", "C"});
         return e;
     },
     N::EditorTranslator, "B"},
    {"container-author",
     [] {
         Entry p = entry(T::Book);
         p.author = persons({"Boss"});
         return with_parents(entry(T::Chapter), {p});
     },
     N::ContainerAuthor, "Boss"},
    {"chair of a Proceedings parent",
     [] {
         Entry c = entry(T::Conference);
         add_role(c, R::Director, {"Conf"});
         Entry p = entry(T::Proceedings);
         add_role(p, R::Director, {"Proc"});
         return with_parents(entry(T::Article), {c, p});
     },
     N::Chair, "Proc"},
    {"curator of an Exhibition parent",
     [] {
         Entry x = entry(T::Exhibition);
         add_role(x, R::Organizer, {"Cur"});
         return with_parents(entry(T::Artwork), {x});
     },
     N::Curator, "Cur"},
    {"performer is the cast",
     [] {
         Entry e = entry(T::Performance);
         add_role(e, R::CastMember, {"Cast"});
         return e;
     },
     N::Performer, "Cast"},
};

TEST(NameVariables, Resolution) {
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.name);
        const Entry e = c.build();
        EXPECT_EQ(family_names(resolve_name_variable(e, c.variable)), c.expected);
    }
}

std::string number_text(const std::optional<NumberValue>& value) {
    if (!value) return "<absent>";
    if (const types::Numeric* n = value->numeric()) return "num:" + types::numeric_to_string(*n);
    if (const std::string* t = value->text()) return "text:" + *t;
    return "u:" + std::to_string(*value->unsigned_number());
}

struct NumberCase {
    const char* name;
    std::function<Entry()> build;
    csl::NumberVariable variable;
    const char* expected;
};

using V = csl::NumberVariable;

Entry with_volume(Entry e, const char* volume) {
    e.mutable_volume() = types::maybe_typed_numeric(volume);
    return e;
}

Entry with_serial(Entry e, const char* key, const char* value) {
    if (!e.mutable_serial_number()) e.mutable_serial_number().emplace();
    (*e.mutable_serial_number())[key] = value;
    return e;
}

Entry with_pages(Entry e, const char* pages) {
    e.mutable_page_range() = types::maybe_typed_page_ranges(pages);
    return e;
}

const NumberCase number_cases[] = {
    {"volume of the container wins",
     [] { return with_parents(with_volume(entry(T::Article), "3"), {with_volume(entry(T::Periodical), "12")}); },
     V::Volume, "num:12"},
    {"own volume without a container volume",
     [] { return with_parents(with_volume(entry(T::Article), "3"), {entry(T::Periodical)}); }, V::Volume, "num:3"},
    {"number from serial", [] { return with_serial(entry(T::Report), "serial", "12a"); }, V::Number, "num:12a"},
    {"number as text", [] { return with_serial(entry(T::Report), "serial", "abc"); }, V::Number, "text:abc"},
    {"number of a chapter",
     [] {
         Entry e = entry(T::Chapter);
         e.mutable_chapter() = types::maybe_typed_numeric("4");
         return e;
     },
     V::Number, "num:4"},
    {"page-first of typed ranges", [] { return with_pages(entry(T::Article), "12-15, 18"); }, V::PageFirst, "num:12"},
    {"page-first of text pages", [] { return with_pages(entry(T::Article), "xii--"); }, V::PageFirst, "<absent>"},
    {"printing-number only from the first map",
     [] {
         Entry p = with_serial(entry(T::Book), "printing", "2");
         return with_parents(with_serial(entry(T::Chapter), "isbn", "1"), {p});
     },
     V::PrintingNumber, "<absent>"},
    {"printing-number from a parent's map",
     [] { return with_parents(entry(T::Chapter), {with_serial(entry(T::Book), "printing", "2")}); },
     V::PrintingNumber, "num:2"},
    {"version of a repository", [] { return with_serial(entry(T::Repository), "version", "3"); }, V::Version,
     "num:3"},
    {"version of a book", [] { return with_serial(entry(T::Book), "version", "3"); }, V::Version, "<absent>"},
    {"edition as a word",
     [] {
         Entry p = entry(T::Book);
         p.mutable_edition() = types::maybe_typed_numeric("second");
         return with_parents(entry(T::Chapter), {p});
     },
     V::Edition, "text:second"},
    {"chapter-number from the volume of an article in proceedings",
     [] { return with_parents(with_volume(entry(T::Article), "7"), {entry(T::Proceedings)}); }, V::ChapterNumber,
     "num:7"},
    {"part-number with a Book parent",
     [] { return with_parents(with_volume(entry(T::Misc), "2"), {entry(T::Book)}); }, V::PartNumber, "num:2"},
    {"collection-number",
     [] { return with_parents(entry(T::Article), {with_volume(entry(T::Periodical), "9")}); }, V::CollectionNumber,
     "<absent>"},
    // A volume's number is its volume, neither a chapter nor a part.
    {"volume of a volume", [] { return volume_of_work(); }, V::Volume, "num:1"},
    {"no chapter-number from a volume", [] { return volume_of_work(); }, V::ChapterNumber, "<absent>"},
    {"no part-number from a volume", [] { return volume_of_work(); }, V::PartNumber, "<absent>"},
    {"no part-number from a volume in a series",
     [] { return with_parents(with_volume(entry(T::Book), "4"), {series_of("Series", T::Book)}); }, V::PartNumber,
     "<absent>"},
    {"collection-number of an issue in a journal",
     [] {
         return with_parents(entry(T::Article),
                             {with_parents(entry(T::Periodical), {with_volume(entry(T::Periodical), "9")})});
     },
     V::CollectionNumber, "num:9"},
};

TEST(NumberVariables, Resolution) {
    for (const NumberCase& c : number_cases) {
        SCOPED_TRACE(c.name);
        const Entry e = c.build();
        EXPECT_EQ(number_text(resolve_number_variable(e, c.variable)), c.expected);
    }
}

TEST(NumberVariables, DriverVariablesAreInternalErrors) {
    const Entry e = entry(T::Book);
    for (V v : {V::Locator, V::CitationNumber, V::FirstReferenceNoteNumber}) {
        try {
            (void)resolve_number_variable(e, v);
            ADD_FAILURE() << csl::name_of(v);
        } catch (const InternalError& error) {
            EXPECT_EQ(std::string(error.what()), "processor must resolve this");
        }
    }
}

TEST(PageRanges, Plurality) {
    const std::pair<const char*, bool> rows[] = {{"5-5", false}, {"5-6", true}, {"5, 7", true}, {"5", false},
                                                 {"", false},    {"5a-5", true}, {"5 & 5", true}};
    for (auto [text, plural] : rows) {
        SCOPED_TRACE(text);
        auto ranges = types::parse_page_ranges(text);
        ASSERT_TRUE(ranges.ok());
        EXPECT_EQ(page_ranges_is_plural(*ranges), plural);
    }
}

TEST(PersonsOfNameElements, PreOrderCopies) {
    ElemChildren tree;
    Elem outer{{}, std::nullopt, ElemMeta::names_meta({{N::Author, persons({"A", "B"})}})};
    outer.children.emplace_back(Elem{{}, std::nullopt, ElemMeta::names_meta({{N::Editor, persons({"C"})}})});
    tree.emplace_back(Formatted{"x", {}});
    tree.emplace_back(std::move(outer));
    tree.emplace_back(Elem{{}, std::nullopt, ElemMeta::names_meta({{N::Translator, persons({"D"})}})});
    std::string names;
    for (const types::Person& p : persons_of_name_elements(tree)) names += p.name();
    EXPECT_EQ(names, "ABCD");
}

}  // namespace
}  // namespace tessel::engine
