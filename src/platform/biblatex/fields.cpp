// Typed reads: chunk texts, lists, integers, page ranges, languages, editor
// types, and the field reads that apply them (names and dates have files of
// their own). Every parser here walks its text once.
#include "platform/biblatex/fields.hpp"

#include <array>
#include <limits>

#include "platform/base/ascii.hpp"
#include "platform/numbers/numbers.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::biblatex {
namespace {

bool ends_with_white_space(std::string_view text) { return unicode::white_space_before(text, text.size()) != 0; }

// Unsigned decimal digits, all of text, that fit max.
std::optional<std::uint64_t> parse_digits(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::nullopt;
    // Empty text is rejected, so a bare sign in parse_decimal, or an item with no leading digit in
    // parse_page_ranges, fails here.
    std::uint64_t value = 0;
    for (char c : text) {
        if (!ascii_is_digit(c)) return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // This tests value * 10 + digit > max without overflowing. With max 4294967295 and value
        // 429496729, digit 6 gives (4294967295 - 6) / 10 = 429496728, which is less than value, so
        // it is rejected; digit 5 gives 429496729 and yields 4294967295.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::int64_t> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr std::uint64_t max = std::numeric_limits<std::int64_t>::max();
    // A negative number may reach one past the int64 maximum, because the int64 minimum has no
    // positive counterpart.
    const auto magnitude = parse_digits(text, negative ? max + 1 : max);
    if (!magnitude) return std::nullopt;
    // Negating max + 1 as an int64 would overflow, so that magnitude maps straight to the minimum.
    if (negative) return *magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int64_t>(*magnitude);
}

// Spellings that are not given stay empty views; parse_language skips them, so an empty name
// matches no language.
struct LanguageNames {
    Language language;
    std::array<std::string_view, 4> names;
};

// parse_language returns the first entry in this order whose spelling matches exactly. For
// example, "english" gives AmericanEnglish, and "English" gives nothing.
constexpr LanguageNames language_table[] = {
    {Language::Basque, {"basque", "Basque"}},
    {Language::Bulgarian, {"bulgarian", "Bulgarian"}},
    {Language::Catalan, {"catalan", "Catalan"}},
    {Language::Croatian, {"croatian", "Croatian"}},
    {Language::Czech, {"czech", "Czech"}},
    {Language::Danish, {"danish", "Danish"}},
    {Language::Dutch, {"dutch", "Dutch"}},
    {Language::AmericanEnglish, {"american", "USenglish", "english", "American English"}},
    {Language::BritishEnglish, {"british", "UKenglish", "British English"}},
    {Language::CanadianEnglish, {"canadian", "Canadian English"}},
    {Language::AustralianEnglish, {"australian", "Australian English"}},
    {Language::NewZealandEnglish, {"newzealand", "New Zealand English"}},
    {Language::Estonian, {"estonian", "Estonian"}},
    {Language::Finnish, {"finnish", "Finnish"}},
    {Language::French, {"french", "French"}},
    {Language::German, {"german", "German"}},
    {Language::Austrian, {"austrian", "Austrian"}},
    {Language::SwissGerman, {"swissgerman", "Swiss German"}},
    {Language::NewGerman, {"ngerman", "New German"}},
    {Language::NewAustrian, {"naustrian", "New Austrian"}},
    {Language::NewSwissGerman, {"nswissgerman", "New Swiss German"}},
    {Language::Greek, {"greek", "Greek"}},
    {Language::Hungarian, {"magyar", "hungarian", "Hungarian"}},
    {Language::Icelandic, {"icelandic", "Icelandic"}},
    {Language::Italian, {"italian", "Italian"}},
    {Language::Latvian, {"latvian", "Latvian"}},
    {Language::Lithuanian, {"lithuanian", "Lithuanian"}},
    {Language::Marathi, {"marathi", "Marathi"}},
    {Language::NorwegianBokmal, {"norsk", "Norwegian (Bokmål)"}},
    {Language::NorwegianNynorsk, {"nynorsk", "Norwegian (Nynorsk)"}},
    {Language::Polish, {"polish", "Polish"}},
    {Language::BrazilianPortuguese, {"brazil", "Brazilian Portuguese"}},
    {Language::Portuguese, {"portuges", "portuguese", "Portuguese"}},
    {Language::Romanian, {"romanian", "Romanian"}},
    {Language::Russian, {"russian", "Russian"}},
    {Language::SerbianLatin, {"serbian", "Serbian (Latin)"}},
    {Language::SerbianCyrillic, {"serbianc", "Serbian (Cyrillic)"}},
    {Language::Slovak, {"slovak", "Slovak"}},
    {Language::Slovene, {"slovene", "slovenian", "Slovene"}},
    {Language::Spanish, {"spanish", "Spanish"}},
    {Language::Swedish, {"swedish", "Swedish"}},
    {Language::Turkish, {"turkish", "Turkish"}},
    {Language::Ukrainian, {"ukrainian", "Ukrainian"}},
};

// The mapping goes one way only: a read of "journal" never falls back to "journaltitle".
// read_field consults it only after the name itself is absent.
std::string_view alias_for_read(std::string_view name) noexcept {
    if (name == "journaltitle") return "journal";
    if (name == "location") return "address";
    if (name == "institution") return "school";
    if (name == "annotation") return "annote";
    if (name == "eprinttype") return "archiveprefix";
    return {};
}

LanguageOrChunks language_or_chunks(const Chunks& chunks) {
    // On no match, the untrimmed chunks themselves are returned, not the trimmed text.
    if (auto language = parse_language(unicode::trim(verbatim_text(chunks)))) return *language;
    return chunks;
}

// Trims the white space at the two ends of an item and drops chunks left empty.
void trim_item(Chunks& item) {
    // Only normal chunks are trimmed. A verbatim or math chunk at either end stops the trim. A
    // normal chunk left empty is removed and the next one is trimmed, so [" ", " x "] becomes
    // ["x"].
    while (!item.empty() && item.front().kind == ChunkKind::Normal) {
        std::string& text = item.front().text;
        text.erase(0, unicode::leading_white_space(text));
        if (!text.empty()) break;
        item.erase(item.begin());
    }
    while (!item.empty() && item.back().kind == ChunkKind::Normal) {
        std::string& text = item.back().text;
        text.resize(text.size() - unicode::trailing_white_space(text));
        if (!text.empty()) break;
        item.pop_back();
    }
}

bool is_and_at(std::string_view text, std::size_t at) {
    // The bound test comes before the indexing. The letters are compared in any ASCII case, so
    // "AND" and "And" also match.
    return at + 3 <= text.size() && ascii_lower(text[at]) == 'a' && ascii_lower(text[at + 1]) == 'n' &&
           ascii_lower(text[at + 2]) == 'd';
}

}  // namespace

std::string verbatim_text(const Chunks& chunks) {
    std::string out;
    for (const Chunk& chunk : chunks) {
        switch (chunk.kind) {
            case ChunkKind::Normal:
                for (char c : chunk.text) {
                    // A carriage return is dropped and the line feed after it adds the blank, so
                    // "a\r\nb" becomes "a b". "a \nb" also gives "a b", since the blank is already
                    // there.
                    if (c == '\r') continue;
                    if (c == '\n') {
                        if (!ends_with_white_space(out)) out += ' ';
                        continue;
                    }
                    out += c;
                }
                break;
            // Verbatim chunks keep their line feeds and carriage returns.
            case ChunkKind::Verbatim: out += chunk.text; break;
            case ChunkKind::Math:
                out += '$';
                out += chunk.text;
                out += '$';
                break;
        }
    }
    return out;
}

std::vector<Chunks> split_list(const Chunks& chunks) {
    // The list starts with one empty item, so text before the first separator has an item to join.
    // Items that stay empty are dropped at the end.
    std::vector<Chunks> items(1);
    for (const Chunk& chunk : chunks) {
        // Non-normal chunks join the current item whole and are never searched for "and".
        if (chunk.kind != ChunkKind::Normal) {
            items.back().push_back(chunk);
            continue;
        }
        const std::string_view text = chunk.text;
        std::size_t piece_start = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            // A separator: white space, "and", white space. A byte inside a
            // multi-byte character never starts white space, so the scan
            // may step byte by byte.
            const std::size_t before = pos;
            const std::size_t space = unicode::white_space_at(text, pos);
            if (space == 0) {
                ++pos;
                continue;
            }
            const std::size_t word = unicode::skip_white_space(text, pos + space);
            const std::size_t after_word = word + 3;
            // "and" must be followed by white space within the same chunk, so an "and" that ends a
            // chunk is no separator. For "Doe and Roe": the blank at 3, "and" at 4, and a blank at
            // 7 cut "Doe" and start the next item at 7.
            if (is_and_at(text, word) && after_word < text.size() && unicode::white_space_at(text, after_word) != 0) {
                // The test skips empty pieces. In "A and and B" the second "and" starts where the
                // first cut ended, so it only opens an item that stays empty and is later dropped;
                // the result is A, B.
                if (before > piece_start)
                    items.back().push_back(
                        Chunk{std::string(text.substr(piece_start, before - piece_start)), chunk.span, chunk.kind});
                items.emplace_back();
                piece_start = after_word;
                pos = after_word;
                continue;
            }
            // The scan resumes at the word after the white-space run, which is not white space, so
            // each run is measured once.
            pos = word;
        }
        if (piece_start < text.size())
            items.back().push_back(Chunk{std::string(text.substr(piece_start)), chunk.span, chunk.kind});
    }
    std::vector<Chunks> result;
    for (Chunks& item : items) {
        // Trimming comes before the emptiness test, so text of only blanks, or " and ", yields an
        // empty vector.
        trim_item(item);
        if (!item.empty()) result.push_back(std::move(item));
    }
    return result;
}

EditorType parse_editor_type(std::string_view text) {
    static constexpr std::array<std::string_view, 9> words = {"editor",    "compiler", "founder",
                                                             "continuator", "redactor", "reviser",
                                                             "collaborator", "organizer", "director"};
    // Empty text matches none of the words and yields Other with empty text.
    std::string lower = unicode::to_lower(unicode::trim(text));
    for (std::size_t i = 0; i < words.size(); ++i)
        if (lower == words[i]) return EditorType{static_cast<EditorRole>(i), {}};
    return EditorType{EditorRole::Other, std::move(lower)};
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    text = unicode::trim(text);
    if (text.empty()) return std::nullopt;
    // Text that starts with a digit or sign is decimal only; "12a" gives nullopt without a Roman
    // try.
    if (ascii_is_digit(text[0]) || text[0] == '+' || text[0] == '-') return parse_decimal(text);
    // A lone C, D, L or M names a volume or part by its letter (Knuth's
    // volumes A to E), not 100, 500, 50 or 1000.
    if (text.size() == 1 && std::string_view("CDLMcdlm").find(text[0]) != std::string_view::npos)
        return std::nullopt;
    // Multi-letter numerals such as "IV" or "CD" reach here; only the single letters C, D, L and M
    // were excluded above.
    if (auto roman = numbers::parse_roman(text)) return static_cast<std::int64_t>(*roman);
    return std::nullopt;
}

std::optional<std::vector<PageRange>> parse_page_ranges(std::string_view text) {
    std::vector<PageRange> ranges;
    // Page numbers are bounded by the 32-bit maximum, so the casts below cannot truncate.
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    while (true) {
        const std::size_t comma = text.find(',');
        // Each item is one comma-separated piece. An empty piece, as after a trailing comma in
        // "1-2,", has no digits and fails the whole text.
        const std::string_view item = unicode::trim(text.substr(0, comma));
        std::size_t digits = 0;
        while (digits < item.size() && ascii_is_digit(item[digits])) ++digits;
        const auto start = parse_digits(item.substr(0, digits), max);
        if (!start) return std::nullopt;
        PageRange range{static_cast<std::uint32_t>(*start), static_cast<std::uint32_t>(*start)};
        std::string_view rest = unicode::trim_start(item.substr(digits));
        if (!rest.empty()) {
            std::size_t dash = 0;
            // "--" is tested before "-", or "10--12" would leave "-12", which parse_digits
            // rejects.
            if (rest.starts_with("--")) {
                dash = 2;
            } else if (rest.starts_with("-")) {
                dash = 1;
            } else if (rest.starts_with("–") || rest.starts_with("—")) {
                // The en dash and em dash are each three bytes in UTF-8, so one length serves
                // both.
                dash = std::string_view("–").size();
            } else {
                return std::nullopt;
            }
            // The end must be digits up to the item's end. The item was trimmed, so only white
            // space right after the dash needs skipping, as in "10 – 12".
            const auto end = parse_digits(unicode::trim_start(rest.substr(dash)), max);
            if (!end) return std::nullopt;
            range.end = static_cast<std::uint32_t>(*end);
        }
        ranges.push_back(range);
        // The last item has no comma after it. "10--12, 15" returns {10,12} and {15,15}.
        if (comma == std::string_view::npos) return ranges;
        text.remove_prefix(comma + 1);
    }
}

std::optional<Language> parse_language(std::string_view name) {
    for (const LanguageNames& entry : language_table)
        for (std::string_view spelling : entry.names)
            if (!spelling.empty() && spelling == name) return entry.language;
    return std::nullopt;
}

const Field* read_field(const Entry& entry, std::string_view name) noexcept {
    // The field's own name wins even when the alias is also present.
    if (const Field* field = find_field(entry, name)) return field;
    const std::string_view alias = alias_for_read(name);
    return alias.empty() ? nullptr : find_field(entry, alias);
}

const Chunks* read_chunks(const Entry& entry, std::string_view name) noexcept {
    const Field* field = read_field(entry, name);
    // The pointer points into the entry's field storage and is valid only while that entry's
    // fields are unchanged.
    return field ? &field->value : nullptr;
}

std::optional<std::vector<Chunks>> read_list(const Entry& entry, std::string_view name) {
    const Chunks* chunks = read_chunks(entry, name);
    // An absent field gives nullopt. A present field with only blanks gives an empty vector, so
    // callers can tell the two apart.
    if (!chunks) return std::nullopt;
    return split_list(*chunks);
}

std::optional<std::string> read_text(const Entry& entry, std::string_view name) {
    const Chunks* chunks = read_chunks(entry, name);
    if (!chunks) return std::nullopt;
    return verbatim_text(*chunks);
}

std::optional<std::vector<Name>> read_names(const Entry& entry, std::string_view name) {
    const Chunks* chunks = read_chunks(entry, name);
    if (!chunks) return std::nullopt;
    return parse_names(*chunks);
}

std::vector<EditorList> read_editors(const Entry& entry) {
    static constexpr std::array<std::array<std::string_view, 2>, 4> fields = {{
        {"editor", "editortype"},
        {"editora", "editoratype"},
        {"editorb", "editorbtype"},
        {"editorc", "editorctype"},
    }};
    std::vector<EditorList> lists;
    // Lists are produced only for editor fields that are present, in the order editor, editora,
    // editorb, editorc.
    for (const auto& [names_field, type_field] : fields) {
        auto names = read_names(entry, names_field);
        if (!names) continue;
        // A default EditorType has the Editor role; it is kept when the type field is absent.
        EditorType type;
        if (auto text = read_text(entry, type_field)) type = parse_editor_type(*text);
        lists.push_back(EditorList{std::move(*names), std::move(type)});
    }
    return lists;
}

std::optional<IntegerOrChunks> read_integer_or_chunks(const Entry& entry, std::string_view name) {
    const Chunks* chunks = read_chunks(entry, name);
    if (!chunks) return std::nullopt;
    // This never fails. Any text that is no integer returns a copy of the original chunks.
    if (auto integer = parse_integer(verbatim_text(*chunks))) return IntegerOrChunks{*integer};
    return IntegerOrChunks{*chunks};
}

Result<std::optional<std::int64_t>, TypeError> read_integer(const Entry& entry, std::string_view name) {
    const Field* field = read_field(entry, name);
    // An absent field is a success with no value, not an error.
    if (!field) return std::optional<std::int64_t>{};
    const std::string text = verbatim_text(field->value);
    if (auto integer = parse_integer(text)) return std::optional<std::int64_t>{*integer};
    const TypeErrorKind kind =
        unicode::trim(text).empty() ? TypeErrorKind::MissingNumber : TypeErrorKind::InvalidNumber;
    // A value of one chunk points the error at that chunk; otherwise it points at the whole field.
    return Err{TypeError{kind, field->value.size() == 1 ? field->value[0].span : field->span}};
}

std::optional<std::vector<LanguageOrChunks>> read_language_list(const Entry& entry, std::string_view name) {
    const Chunks* chunks = read_chunks(entry, name);
    if (!chunks) return std::nullopt;
    std::vector<LanguageOrChunks> languages;
    // Each item is matched on its own, so "german and french" gives German and French, and an
    // unknown item stays as its chunks.
    for (const Chunks& item : split_list(*chunks)) languages.push_back(language_or_chunks(item));
    return languages;
}

std::optional<LanguageOrChunks> read_language(const Entry& entry, std::string_view name) {
    const Chunks* chunks = read_chunks(entry, name);
    if (!chunks) return std::nullopt;
    return language_or_chunks(*chunks);
}

std::optional<PageRangesOrChunks> read_page_ranges(const Entry& entry, std::string_view name) {
    const Chunks* chunks = read_chunks(entry, name);
    if (!chunks) return std::nullopt;
    // Text that fails as page ranges, such as "xii-xv", comes back as the original chunks.
    if (auto ranges = parse_page_ranges(verbatim_text(*chunks))) return PageRangesOrChunks{std::move(*ranges)};
    return PageRangesOrChunks{*chunks};
}

}  // namespace tessel::biblatex
