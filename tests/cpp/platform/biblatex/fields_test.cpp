// Typed reads: names, editor lists, lists, integers, page ranges, dates,
// languages and plain text, with the field aliases and the read errors.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dump.hpp"
#include "platform/biblatex/fields.hpp"

namespace tessel::biblatex {
namespace {

using testing::dump_chunks;

// The one entry of "@misc{k, <fields>}".
Entry entry_with(std::string_view fields) {
    auto parsed = parse_bibliography("@misc{k, " + std::string(fields) + "}");
    if (!parsed) throw std::runtime_error(parsed.error().display());
    return parsed->entries.at(0);
}

std::string dump_names(const std::vector<Name>& names) {
    std::string out;
    for (const Name& name : names) {
        if (!out.empty()) out += " ; ";
        out += name.family + '|' + name.given + '|' + name.prefix + '|' + name.suffix;
    }
    return out;
}

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

// family|given|prefix|suffix per name.
const TextCase name_cases[] = {
    {"{von Last, Jr, First}", "Last|First|von|Jr"},
    {"{Donald E. Knuth}", "Knuth|Donald E.||"},
    {"{Ludwig van Beethoven}", "Beethoven|Ludwig|van|"},
    {"{van Beethoven, Ludwig}", "Beethoven|Ludwig|van|"},
    {"{De la Cruz, Juan}", "Cruz|Juan|De la|"},
    {"{Jean de La Fontaine}", "La Fontaine|Jean|de|"},
    {"{Charles Louis de la Vall{\\'e}e Poussin}", "Vallée Poussin|Charles Louis|de la|"},
    {"{Brinch Hansen, Per}", "Brinch Hansen|Per||"},
    {"{Aristotle}", "Aristotle|||"},
    {"{{Barnes and Noble} and Smith, J. and M{\\\"u}ller, Hans}", "Barnes and Noble||| ; Smith|J.|| ; Müller|Hans||"},
    {"{D.~E. Knuth AND {van} Dyke}", "Knuth|D. E.|| ; Dyke|van||"},
    {"{Last, Jr, First, More}", "Last|First, More||Jr"},
    {"{, First}", "|First||"},
    {"{Smith and  and Jones}", "Smith||| ; Jones|||"},
    {"{Smith and}", "and|Smith||"},
    // The case of a word is that of its first letter outside braces; a
    // special character counts by its letter.
    {"{Van Gogh, Vincent}", "Van Gogh|Vincent||"},
    {"{Vincent Van Gogh}", "Gogh|Vincent Van||"},
    {"{{van Gogh}, Vincent}", "van Gogh|Vincent||"},
    {"{Juan {D}e la Cruz}", "Cruz|Juan|De la|"},
    {"{Ana {\\v c}e Nov}", "Nov|Ana|če|"},
    {"{Ana {\\relax d}e Nov}", "Nov|Ana|de|"},
    {"{{\\\"O}zt{\\\"u}rk, Ay}", "Öztürk|Ay||"},
};

TEST(BiblatexFields, ReadsNamesInTheThreeForms) {
    for (const TextCase& c : name_cases) {
        SCOPED_TRACE(c.input);
        const Entry entry = entry_with("author = " + std::string(c.input));
        const auto names = read_names(entry, "author");
        ASSERT_TRUE(names.has_value());
        EXPECT_EQ(dump_names(*names), c.expected);
    }
    EXPECT_FALSE(read_names(entry_with("title = {x}"), "author").has_value());
}

TEST(BiblatexFields, ReadsEditorListsWithTheirTypes) {
    const Entry entry = entry_with(
        "editorb = {C}, editor = {A and B}, editortype = { Compiler }, editora = {D}, editoratype = {Illustrator}");
    const auto lists = read_editors(entry);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(dump_names(lists[0].names), "A||| ; B|||");
    EXPECT_EQ(lists[0].type, (EditorType{EditorRole::Compiler, ""}));
    EXPECT_EQ(dump_names(lists[1].names), "D|||");
    EXPECT_EQ(lists[1].type, (EditorType{EditorRole::Other, "illustrator"}));
    EXPECT_EQ(dump_names(lists[2].names), "C|||");
    EXPECT_EQ(lists[2].type, (EditorType{EditorRole::Editor, ""}));
    EXPECT_EQ(parse_editor_type("REVISER").role, EditorRole::Reviser);
    EXPECT_EQ(parse_editor_type("director").role, EditorRole::Director);
}

TEST(BiblatexFields, SplitsListsAtAnd) {
    const Entry entry = entry_with("publisher = {A and {B and C} AND D andE}, organization = {}");
    const auto list = read_list(entry, "publisher");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(dump_chunks((*list)[0]), R"(N"A")");
    EXPECT_EQ(dump_chunks((*list)[1]), R"(V"B and C")");
    EXPECT_EQ(dump_chunks((*list)[2]), R"(N"D andE")");
    EXPECT_TRUE(read_list(entry, "organization")->empty());
}

struct IntegerCase {
    std::string_view text;
    std::optional<std::int64_t> value;
};

TEST(BiblatexFields, ReadsDecimalAndRomanIntegers) {
    const IntegerCase cases[] = {
        {"IV", 4},       {"iv", 4},         {"MMXXIV", 2024},      {"XLII", 42},  {"CDXCIX", 499},
        {" 12 ", 12},    {"-3", -3},        {"+7", 7},             {"IIII", {}},  {"IC", {}},
        {"Iv", 4},       {"MMMM", {}},      {"12a", {}},       {"second", {}},        {"", {}},      {"-", {}},
        {"C", {}},       {"d", {}},         {" M ", {}},           {"L", {}},     {"X", 10},     {"V", 5},
        {"CD", 400},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", {}},         {"-9223372036854775808", INT64_MIN},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_integer(c.text), c.value);
    }
}

TEST(BiblatexFields, ReadsIntegersOrTheirChunks) {
    const Entry entry = entry_with("volume = {IV}, edition = {second}, volumes = {12a}, number = {}, pages = 3");
    EXPECT_EQ(std::get<std::int64_t>(*read_integer_or_chunks(entry, "volume")), 4);
    EXPECT_EQ(dump_chunks(std::get<Chunks>(*read_integer_or_chunks(entry, "edition"))), R"(N"second")");
    EXPECT_FALSE(read_integer_or_chunks(entry, "issue").has_value());

    const auto bad = read_integer(entry, "volumes");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().display(), "invalid number: 55-58");
    const auto empty = read_integer(entry, "number");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().display(), "missing number: 70-72");
    EXPECT_EQ(**read_integer(entry, "pages"), 3);
    EXPECT_FALSE(read_integer(entry, "issue")->has_value());
    // Too large to fit is an error, never a wrapped value.
    const auto huge = read_integer(entry_with("volumes = 99999999999999999999"), "volumes");
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().kind, TypeErrorKind::InvalidNumber);
}

struct PagesCase {
    std::string_view value;
    std::string_view expected;  // start-end per range, or the chunks
};

std::string dump_pages(const PageRangesOrChunks& pages) {
    if (const auto* chunks = std::get_if<Chunks>(&pages)) return "chunks " + dump_chunks(*chunks);
    std::string out;
    for (const PageRange& range : std::get<std::vector<PageRange>>(pages)) {
        if (!out.empty()) out += ',';
        out += std::to_string(range.start);
        out += '-';
        out += std::to_string(range.end);
    }
    return out;
}

TEST(BiblatexFields, ReadsPageRanges) {
    const PagesCase cases[] = {
        {"{1-5, 7}", "1-5,7-7"},
        {"{1--5}", "1-5"},
        {"{10 \\textendash{} 12,13\xE2\x80\x94" "14}", "10-12,13-14"},
        {"{4294967295}", "4294967295-4294967295"},
        {"{4294967296}", "chunks N\"4294967296\""},
        {"{xii--xv}", "chunks N\"xii–xv\""},
        {"{5,}", "chunks N\"5,\""},
        {"{1-2-3}", "chunks N\"1-2-3\""},
    };
    for (const PagesCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(dump_pages(*read_page_ranges(entry_with("pages = " + std::string(c.value)), "pages")), c.expected);
    }
}

std::string dump_point(const DatePoint& point) {
    std::string out = std::to_string(point.year);
    if (point.month) out += '-' + std::to_string(*point.month);
    if (point.day) out += '-' + std::to_string(*point.day);
    return out;
}

std::string dump_date(const Result<Date, TypeErrorKind>& date) {
    if (!date) return std::string("error ") + std::string(type_error_text(date.error()));
    std::string out;
    switch (date->form) {
        case DateForm::Point: out = dump_point(date->start); break;
        case DateForm::Range: out = dump_point(date->start) + "/" + dump_point(date->end); break;
        case DateForm::OpenStart: out = "../" + dump_point(date->end); break;
        case DateForm::OpenEnd: out = dump_point(date->start) + "/.."; break;
    }
    if (date->uncertain) out += " uncertain";
    if (date->approximate) out += " approximate";
    return out;
}

// Months and days are counted from 0.
TEST(BiblatexFields, ParsesDates) {
    const TextCase cases[] = {
        {"2001", "2001"},
        {"2001-03-05", "2001-2-4"},
        {"2001-03/2005", "2001-2/2005"},
        {"2001/..", "2001/.."},
        {"2001/", "2001/.."},
        {"../2005-12", "../2005-11"},
        {"/2005", "../2005"},
        {"-0044-03-15", "-44-2-14"},
        {"2004-06?", "2004-5 uncertain"},
        {"2004~/2005%", "2004/2005 uncertain approximate"},
        {" 2001-03-05T10:20:30Z ", "2001-2-4"},
        {"../..", "error range must not be open on both sides"},
        {"/", "error range must not be open on both sides"},
        {"2001-13", "error month out of range (must be between 1 and 12)"},
        {"2001-02-32", "error day out of range (must be between 1 and 31)"},
        {"2001-00", "error month out of range (must be between 1 and 12)"},
        {"201", "error wrong number of digits"},
        {"2001-3", "error wrong number of digits"},
        {"20x3", "error wrong number of digits"},
        {"x2003", "error invalid format"},
        {"2001-03-05T", "error invalid format"},
        {"2001/2002/2003", "error invalid format"},
        {"", "error invalid format"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(dump_date(parse_date(c.input)), c.expected);
    }
}

std::string dump_date_read(const Result<std::optional<DateOrChunks>, TypeError>& read) {
    if (!read) return "error " + read.error().display();
    if (!*read) return "absent";
    if (const auto* chunks = std::get_if<Chunks>(&**read)) return "chunks " + dump_chunks(*chunks);
    return dump_date(std::get<Date>(**read));
}

struct DateReadCase {
    std::string_view fields;
    DateField which;
    std::string_view expected;
};

// The date field wins and never fails; without it, year, month and day are
// read with their own errors and spans.
TEST(BiblatexFields, ReadsDatesWithTheYearMonthDayFallback) {
    const DateReadCase cases[] = {
        {"date = {2001-03/2005}, year = {20x3}", DateField::Date, "2001-2/2005"},
        {"date = {20x3}", DateField::Date, R"(chunks N"20x3")"},
        {"year = 2001", DateField::Date, "2001"},
        {"year = {2001}, month = sep, day = {09}", DateField::Date, "2001-8-8"},
        {"year = 2001, month = {Sep}", DateField::Date, "2001-8"},
        {"year = 2001, month = {+3}", DateField::Date, "2001-2"},
        {"year = 2001, day = 3", DateField::Date, "2001"},
        {"year = -500, endyear = 2, endmonth = 12", DateField::Date, "-500/2-11"},
        {"month = 3", DateField::Date, "absent"},
        {"year = {20x3}", DateField::Date, "error invalid number: 17-21"},
        {"year = {}", DateField::Date, "error missing number: 16-18"},
        {"year = 99999999999", DateField::Date, "error invalid number: 16-27"},
        {"year = 2001, month = 13", DateField::Date, "error month out of range (must be between 1 and 12): 30-32"},
        {"year = 2001, month = {Sept}", DateField::Date, "error invalid number: 31-35"},
        {"year = 2001, month = 2, day = 32", DateField::Date,
         "error day out of range (must be between 1 and 31): 39-41"},
        {"year = 2001, endyear = {x}", DateField::Date, "error invalid number: 33-34"},
        {"eventdate = {2020-05-01}, date = {1999}", DateField::Event, "2020-4-0"},
        {"urlyear = 2020, urlmonth = {May}", DateField::Url, "2020-4"},
        {"year = 2020", DateField::Url, "absent"},
    };
    for (const DateReadCase& c : cases) {
        SCOPED_TRACE(c.fields);
        EXPECT_EQ(dump_date_read(read_date(entry_with(c.fields), c.which)), c.expected);
    }
}

TEST(BiblatexFields, ReadsTheKnownLanguages) {
    EXPECT_EQ(parse_language("ngerman"), Language::NewGerman);
    EXPECT_EQ(parse_language("british"), Language::BritishEnglish);
    EXPECT_EQ(parse_language("USenglish"), Language::AmericanEnglish);
    EXPECT_EQ(parse_language("Norwegian (Bokmål)"), Language::NorwegianBokmal);
    EXPECT_EQ(parse_language("magyar"), Language::Hungarian);
    EXPECT_EQ(parse_language("Ukrainian"), Language::Ukrainian);
    EXPECT_EQ(parse_language("GERMAN"), std::nullopt);
    EXPECT_EQ(parse_language(""), std::nullopt);

    const Entry entry = entry_with("language = {english and Klingon}, langid = { ngerman }, hyphenation = {x}");
    const auto languages = read_language_list(entry, "language");
    ASSERT_TRUE(languages.has_value());
    ASSERT_EQ(languages->size(), 2u);
    EXPECT_EQ(std::get<Language>((*languages)[0]), Language::AmericanEnglish);
    EXPECT_EQ(dump_chunks(std::get<Chunks>((*languages)[1])), R"(N"Klingon")");
    EXPECT_EQ(std::get<Language>(*read_language(entry, "langid")), Language::NewGerman);
}

TEST(BiblatexFields, ReadsAliasesAfterTheirNames) {
    const Entry entry = entry_with(
        "journal = {J}, address = {A}, location = {L}, school = {S}, annote = {N}, archiveprefix = {arXiv}");
    EXPECT_EQ(*read_text(entry, "journaltitle"), "J");
    EXPECT_EQ(*read_text(entry, "location"), "L");
    EXPECT_EQ(*read_text(entry, "institution"), "S");
    EXPECT_EQ(*read_text(entry, "annotation"), "N");
    EXPECT_EQ(*read_text(entry, "eprinttype"), "arXiv");
    EXPECT_EQ(*read_text(entry, "address"), "A");
    EXPECT_EQ(read_chunks(entry, "school"), &find_field(entry, "school")->value);
    EXPECT_EQ(read_field(entry, "note"), nullptr);
}

struct VerbatimCase {
    std::string_view field;
    std::string_view value;
    std::string_view text;
};

// Parsed values reach the join with their white space already one blank
// per run, braced text included; URLs keep theirs but for a wrapped line;
// math keeps its "$".
TEST(BiblatexFields, JoinsChunksIntoVerbatimText) {
    const VerbatimCase cases[] = {
        {"note", "{A\nlong\r\n  title}", "A long title"},
        {"note", "{A \n title}", "A title"},
        {"note", "{{Keep\nThis} and $x^2$}", "Keep This and $x^2$"},
        {"url", "{http://x.org/a%20b?c=~d}", "http://x.org/a%20b?c=~d"},
        {"url", "{http://x.org/a\n  b c}", "http://x.org/ab c"},
    };
    for (const VerbatimCase& c : cases) {
        SCOPED_TRACE(c.value);
        const Entry entry = entry_with(std::string(c.field) + " = " + std::string(c.value));
        EXPECT_EQ(*read_text(entry, c.field), c.text);
    }
    // Chunks made elsewhere: a line feed in normal text reads as a blank
    // unless white space precedes it, a carriage return as nothing.
    const Chunks made = {Chunk{"A\nlong\r\n  title \n", {}, ChunkKind::Normal},
                         Chunk{"{Keep\nThis}", {}, ChunkKind::Verbatim}};
    EXPECT_EQ(verbatim_text(made), "A long   title {Keep\nThis}");
}

}  // namespace
}  // namespace tessel::biblatex
