// The value readers of the BibLaTeX conversion: one small function per
// shape of the parser, each total (a value that does not fit its target
// keeps its text or is dropped, never an error).
#include <limits>

#include "kestrine/interop/biblatex.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/unicode/utf8.hpp"
#include "platform/url/url.hpp"

namespace tessel::interop {

using biblatex::Chunks;
using types::ChunkedString;
using types::ChunkKind;
using types::FormatString;
using types::MaybeTyped;
using types::Numeric;
using types::PageRanges;
using types::PageRangesPart;

namespace {

ChunkKind chunk_kind(biblatex::ChunkKind kind) noexcept {
    switch (kind) {
        case biblatex::ChunkKind::Normal: return ChunkKind::Normal;
        case biblatex::ChunkKind::Verbatim: return ChunkKind::Verbatim;
        case biblatex::ChunkKind::Math: return ChunkKind::Math;
    }
    return ChunkKind::Normal;
}

std::optional<std::string_view> non_empty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return text;
}

bool fits_int32(std::int64_t value) noexcept {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

Numeric single_number(std::int32_t number) {
    Numeric numeric;
    numeric.value = number;
    return numeric;
}

MaybeTyped<PageRanges> page_ranges_from_text(std::string text) {
    auto parsed = types::parse_page_ranges(text);
    if (parsed) return {std::move(*parsed)};
    return {std::move(text)};
}

constexpr std::string_view no_break_space = "\u00A0";

// The pages text with biblatex's page commands, which the parser keeps as
// written, replaced by what they print: \psq and \psqq a no-break space and
// the words for "and the following page(s)" (the number comes right before
// the command), \pno and \ppno the page prefixes before a no-break space,
// \nopp nothing. Any other command stays as written.
std::string expand_page_commands(std::string_view text, const types::LanguageId* language) {
    const bool german = language && language->language == "de";
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t slash = text.find('\\', i);
        if (slash == std::string_view::npos) break;
        out.append(text, i, slash - i);
        std::size_t end = slash + 1;
        while (end < text.size() && ascii_is_alpha(text[end])) ++end;
        const std::string_view name = text.substr(slash + 1, end - slash - 1);
        i = end;
        if (name == "psq" || name == "psqq") {
            out.resize(unicode::skip_white_space_back(out, out.size()));
            out += no_break_space;
            out += name == "psq" ? (german ? "f." : "sq.") : (german ? "ff." : "sqq.");
        } else if (name == "pno" || name == "ppno" || name == "nopp") {
            // The blank after a command's name ends the name, and a tie after
            // a prefix is the space that the prefix brings anyway.
            i = unicode::skip_white_space(text, i);
            if (name == "nopp") continue;
            out += name == "pno" ? "p." : "pp.";
            if (i < text.size()) out += no_break_space;
        } else {
            out.append(text, slash, end - slash);
        }
    }
    out.append(text, i);
    return out;
}

}  // namespace

types::Person person_from_biblatex(const biblatex::Name& name) {
    types::PersonParts parts;
    parts.name = name.family;
    parts.given_name = non_empty(name.given);
    parts.prefix = non_empty(name.prefix);
    parts.suffix = non_empty(name.suffix);
    // The parser has put the lower-case words in the prefix; a capitalised
    // "Van" or "De" belongs to the family name.
    parts.particles_apart = true;
    return types::Person(parts);
}

std::vector<types::Person> persons_from_biblatex(std::span<const biblatex::Name> names) {
    std::vector<types::Person> persons;
    persons.reserve(names.size());
    for (const biblatex::Name& name : names) persons.push_back(person_from_biblatex(name));
    return persons;
}

std::optional<types::PersonRole> person_role_from_editor_type(const biblatex::EditorType& type,
                                                              std::string_view kind) {
    using biblatex::EditorRole;
    using types::PersonRole;
    using types::PersonRoleKind;
    switch (type.role) {
        case EditorRole::Editor:
        case EditorRole::Continuator:
        case EditorRole::Redactor:
        case EditorRole::Reviser: return std::nullopt;
        case EditorRole::Compiler: return PersonRole::named(PersonRoleKind::Compiler);
        case EditorRole::Founder: return PersonRole::named(PersonRoleKind::Founder);
        case EditorRole::Collaborator: return PersonRole::named(PersonRoleKind::Collaborator);
        case EditorRole::Organizer: return PersonRole::named(PersonRoleKind::Organizer);
        case EditorRole::Director: return PersonRole::named(PersonRoleKind::Director);
        case EditorRole::Other: break;
    }
    // A kind outside the table still tells what the entry is ("video").
    const bool unknown_kind = biblatex::entry_kind(kind) == biblatex::EntryKind::Unknown;
    const std::string lower_kind = ascii_lower(kind);
    const std::string text = ascii_lower(type.other);
    if (text == "none" && unknown_kind && (lower_kind == "video" || lower_kind == "music"))
        return PersonRole::named(PersonRoleKind::CastMember);
    if (text == "producer") return PersonRole::named(PersonRoleKind::Producer);
    if (text == "writer" && unknown_kind && lower_kind == "video") return PersonRole::named(PersonRoleKind::Writer);
    if (text == "scriptwriter") return PersonRole::named(PersonRoleKind::Writer);
    return PersonRole::unknown(text);
}

ChunkedString chunked_string_from_chunks(const Chunks& chunks) {
    // Neighbours of one kind merge into one chunk: each run is sized once,
    // so a loaded title holds no spare room.
    ChunkedString string;
    if (chunks.size() == 1) {
        string.chunks.push_back(types::StringChunk{chunks.front().text, chunk_kind(chunks.front().kind)});
        return string;
    }
    std::size_t runs = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) runs += i == 0 || chunks[i].kind != chunks[i - 1].kind;
    string.chunks.reserve(runs);
    for (std::size_t i = 0; i < chunks.size();) {
        std::size_t end = i;
        std::size_t size = 0;
        for (; end < chunks.size() && chunks[end].kind == chunks[i].kind; ++end) size += chunks[end].text.size();
        types::StringChunk& run = string.chunks.emplace_back();
        run.kind = chunk_kind(chunks[i].kind);
        run.value.reserve(size);
        for (; i < end; ++i) run.value += chunks[i].text;
    }
    return string;
}

FormatString format_string_from_chunks(const Chunks& chunks) { return FormatString{chunked_string_from_chunks(chunks), {}}; }

namespace {

// The last character of the text when it is punctuation that a joining
// colon or period would double; math ends in no punctuation of the text.
char closing_punctuation(const ChunkedString& text) noexcept {
    if (text.chunks.empty() || text.chunks.back().kind == ChunkKind::Math) return 0;
    const std::string& last = text.chunks.back().value;
    if (last.empty()) return 0;
    const char c = last.back();
    return c == '.' || c == '?' || c == '!' || c == ':' ? c : 0;
}

bool has_text(const Chunks* chunks) noexcept {
    if (!chunks) return false;
    for (const biblatex::Chunk& chunk : *chunks)
        if (!chunk.text.empty()) return true;
    return false;
}

// Appends part after the separator, or after a blank alone when the text
// already ends in one of the punctuation marks that would double it.
void join_part(ChunkedString& text, const Chunks& part, std::string_view separator, std::string_view doubled) {
    if (!text.chunks.empty()) {
        const char end = closing_punctuation(text);
        const bool blank_only = end != 0 && doubled.find(end) != std::string_view::npos;
        types::chunked_string_push_str(text, blank_only ? std::string_view(" ") : separator, ChunkKind::Normal);
    }
    for (types::StringChunk& chunk : chunked_string_from_chunks(part).chunks)
        types::chunked_string_push_str(text, chunk.value, chunk.kind);
}

}  // namespace

std::optional<ChunkedString> full_title_from_biblatex(const ChunkedString& title, const Chunks* subtitle,
                                                      const Chunks* addition) {
    const bool with_subtitle = has_text(subtitle);
    const bool with_addition = has_text(addition);
    if (!with_subtitle && !with_addition) return std::nullopt;
    ChunkedString full = title;
    if (with_subtitle) join_part(full, *subtitle, ": ", "?!:");
    if (with_addition) join_part(full, *addition, ". ", ".?!:");
    return full;
}

FormatString format_string_from_text(std::string_view text) {
    FormatString string;
    string.value.chunks.push_back(types::StringChunk{std::string(text), ChunkKind::Normal});
    return string;
}

FormatString format_string_from_chunk_list(std::span<const Chunks> items) {
    FormatString result;
    ChunkedString& string = result.value;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) types::chunked_string_push_str(string, ", ", ChunkKind::Normal);
        ChunkedString item = chunked_string_from_chunks(items[i]);
        for (types::StringChunk& chunk : item.chunks) string.chunks.push_back(std::move(chunk));
    }
    return result;
}

MaybeTyped<Numeric> maybe_numeric_from_biblatex(const Chunks& chunks) {
    std::string text = biblatex::verbatim_text(chunks);
    if (auto integer = biblatex::parse_integer(text)) {
        // Wrapping would turn 2^32 + 3 into 3; the text says what was meant.
        if (fits_int32(*integer)) return {single_number(static_cast<std::int32_t>(*integer))};
        return {std::move(text)};
    }
    auto parsed = types::parse_numeric(text);
    if (parsed) return {std::move(*parsed)};
    return {std::move(text)};
}

MaybeTyped<Numeric> maybe_numeric_from_chunks(const Chunks& chunks) {
    std::string text = biblatex::verbatim_text(chunks);
    auto parsed = types::parse_numeric(text);
    if (parsed) return {std::move(*parsed)};
    return {std::move(text)};
}

std::optional<Numeric> numeric_from_chunks(const Chunks& chunks) {
    auto parsed = types::parse_numeric(biblatex::verbatim_text(chunks));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

MaybeTyped<PageRanges> page_ranges_from_biblatex(const biblatex::PageRangesOrChunks& value,
                                                 const types::LanguageId* language) {
    if (const Chunks* chunks = std::get_if<Chunks>(&value)) {
        std::string text = biblatex::verbatim_text(*chunks);
        if (text.find('\\') != std::string::npos) text = expand_page_commands(text, language);
        return page_ranges_from_text(std::move(text));
    }
    const auto& pairs = std::get<std::vector<biblatex::PageRange>>(value);
    constexpr std::uint32_t max_page = std::numeric_limits<std::int32_t>::max();
    PageRanges ranges;
    ranges.parts.reserve(pairs.empty() ? 0 : pairs.size() * 2 - 1);
    std::string text;  // only needed when a page does not fit a Numeric
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const biblatex::PageRange& pair = pairs[i];
        if (pair.start > max_page || pair.end > max_page) {
            // Numerics hold 32 bits signed; a wrapped page would be another
            // page. The text form of the pairs goes through the general parser.
            for (std::size_t j = 0; j < pairs.size(); ++j) {
                if (j > 0) text += ", ";
                text += std::to_string(pairs[j].start);
                if (pairs[j].end != pairs[j].start) {
                    text += '-';
                    text += std::to_string(pairs[j].end);
                }
            }
            return page_ranges_from_text(std::move(text));
        }
        // Without a separator the text form would run the pairs together
        // ("1-57" for 1-5, 7).
        if (i > 0) ranges.parts.push_back(PageRangesPart::comma());
        const auto start = static_cast<std::int32_t>(pair.start);
        const auto end = static_cast<std::int32_t>(pair.end);
        if (start == end) {
            ranges.parts.push_back(PageRangesPart::single_page(single_number(start)));
        } else {
            ranges.parts.push_back(PageRangesPart::range(single_number(start), single_number(end)));
        }
    }
    return {std::move(ranges)};
}

types::Date date_from_biblatex(const biblatex::Date& date) {
    const biblatex::DatePoint& point = [&]() -> const biblatex::DatePoint& {
        switch (date.form) {
            case biblatex::DateForm::Point:
            case biblatex::DateForm::OpenEnd: return date.start;
            case biblatex::DateForm::OpenStart:
            case biblatex::DateForm::Range: return date.end;
        }
        return date.start;
    }();
    types::Date result;
    result.year = point.year;
    result.month = point.month;
    result.day = point.day;
    result.approximate = date.uncertain || date.approximate;
    return result;
}

std::optional<types::Date> date_from_biblatex(const biblatex::DateOrChunks& value) {
    if (const auto* date = std::get_if<biblatex::Date>(&value)) return date_from_biblatex(*date);
    return std::nullopt;
}

types::LanguageId language_from_biblatex(biblatex::Language language) {
    using biblatex::Language;
    struct Tag {
        std::string_view language, script, region;
    };
    auto tag = [&]() -> Tag {
        switch (language) {
            case Language::Basque: return {"eu", {}, {}};
            case Language::Bulgarian: return {"bg", {}, {}};
            case Language::Catalan: return {"ca", {}, {}};
            case Language::Croatian: return {"hr", {}, {}};
            case Language::Czech: return {"cs", {}, {}};
            case Language::Danish: return {"da", {}, {}};
            case Language::Dutch: return {"nl", {}, {}};
            case Language::AmericanEnglish: return {"en", {}, "US"};
            case Language::BritishEnglish: return {"en", {}, "UK"};
            case Language::CanadianEnglish: return {"en", {}, "CA"};
            case Language::AustralianEnglish: return {"en", {}, "AU"};
            case Language::NewZealandEnglish: return {"en", {}, "NZ"};
            case Language::Estonian: return {"et", {}, {}};
            case Language::Finnish: return {"fi", {}, {}};
            case Language::French: return {"fr", {}, {}};
            case Language::German: return {"de", {}, {}};
            case Language::Austrian: return {"de", {}, "AT"};
            case Language::SwissGerman: return {"de", {}, "CH"};
            case Language::NewGerman: return {"de", {}, {}};
            case Language::NewAustrian: return {"de", {}, "AT"};
            case Language::NewSwissGerman: return {"de", {}, "CH"};
            case Language::Greek: return {"el", {}, {}};
            case Language::Hungarian: return {"hu", {}, {}};
            case Language::Icelandic: return {"is", {}, {}};
            case Language::Italian: return {"it", {}, {}};
            case Language::Latvian: return {"lv", {}, {}};
            case Language::Lithuanian: return {"lt", {}, {}};
            case Language::Marathi: return {"mr", {}, {}};
            case Language::NorwegianBokmal: return {"nb", {}, {}};
            case Language::NorwegianNynorsk: return {"nn", {}, {}};
            case Language::Polish: return {"pl", {}, {}};
            case Language::BrazilianPortuguese: return {"pt", {}, "BR"};
            case Language::Portuguese: return {"pt", {}, "PT"};
            case Language::Romanian: return {"ro", {}, {}};
            case Language::Russian: return {"ru", {}, {}};
            case Language::SerbianLatin: return {"sr", "Latn", {}};
            case Language::SerbianCyrillic: return {"sr", "Cyrl", {}};
            case Language::Slovak: return {"sk", {}, {}};
            case Language::Slovene: return {"sl", {}, {}};
            case Language::Spanish: return {"es", {}, {}};
            case Language::Swedish: return {"sv", {}, {}};
            case Language::Turkish: return {"tr", {}, {}};
            case Language::Ukrainian: return {"uk", {}, {}};
        }
        throw InternalError("unknown BibLaTeX language");
    }();
    types::LanguageId id;
    id.language = std::string(tag.language);
    if (!tag.script.empty()) id.script = std::string(tag.script);
    if (!tag.region.empty()) id.region = std::string(tag.region);
    return id;
}

std::optional<url::Url> url_from_text(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

void insert_serial_number(types::EntryFields& entry, std::string_view name, std::string text) {
    if (!entry.serial_number) entry.serial_number.emplace();
    entry.serial_number->insert_or_assign(std::string(name), std::move(text));
}

const Chunks* value_or_biblatex_addendum(const Chunks* found, const biblatex::Entry& entry) {
    if (found) return found;
    return biblatex::read_chunks(entry, "addendum");
}

}  // namespace tessel::interop
