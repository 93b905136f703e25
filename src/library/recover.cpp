// The recovering loader's stages (see recover.hpp for the overview).
//
// Syntax recovery (stages 1 to 5) narrows the text until the BibLaTeX
// parser accepts it: first by whole blocks the lossless parser already
// knows to be bad, then by entries that fail alone, then by rewriting every
// entry in the plainest form the parser reads (undefined abbreviations
// turned into text, the defined ones kept), and last by cutting out the
// block the parser's error points at. Each cut parses the text twice (the
// BibLaTeX parse and the lossless document that locates the block), so the
// number of cuts is bounded. Type recovery (stages 6 to 8) works on the
// parsed entries: it drops date parts the conversion would refuse, and when
// the whole conversion still fails, removes the offending field of each
// failing entry until the entry converts.
#include "library/recover.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrine/interop/biblatex.hpp"
#include "library/strict.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/hash.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/biblatex/biblatex.hpp"
#include "platform/biblatex/fields.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/document.hpp"
#include "raw/quote.hpp"
#include "raw/sanitize.hpp"

namespace tessel::library {
namespace {

using biblatex::Bibliography;
using biblatex::ParseError;

constexpr std::array<std::string_view, 12> month_names = {"january", "february", "march",     "april",
                                                          "may",     "june",     "july",      "august",
                                                          "september", "october", "november", "december"};

// The diagnostics of one load; nothing is kept unless asked for.
class Notes {
public:
    explicit Notes(bool collect) : collect_(collect) {}

    bool collecting() const noexcept { return collect_; }
    void add(std::string note) {
        if (collect_) list_.push_back(std::move(note));
    }
    void append(std::vector<std::string>&& notes) {
        if (!collect_) return;
        for (std::string& note : notes) list_.push_back(std::move(note));
    }
    std::vector<std::string> take() && { return std::move(list_); }

private:
    bool collect_;
    std::vector<std::string> list_;
};

std::string quoted(std::string_view text) { return raw::quote_debug(text); }

std::string offsets(std::uint64_t start, std::uint64_t end) {
    return std::to_string(start) + ".." + std::to_string(end);
}

const raw::EntryValidator& entry_validator() {
    static const raw::EntryValidator validator = [](std::string_view source) -> Result<raw::BlockReading, std::string> {
        auto read = biblatex::validate_entry_syntax(source);
        if (!read) return Err{std::move(read.error())};
        return raw::BlockReading{std::move(read->keys), std::move(read->abbreviations)};
    };
    return validator;
}

// --- stage 4 ---------------------------------------------------------------------------

bool contains_line_feed(std::string_view text) { return text.find('\n') != std::string_view::npos; }

// A "%" not already escaped (after an even run of backslashes) gets a
// backslash, so the value reads back as the same text.
void append_escaping_percent(std::string& out, std::string_view value) {
    std::size_t backslashes = 0;
    for (char c : value) {
        if (c == '%' && backslashes % 2 == 0) out += '\\';
        out += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
}

bool is_number(std::string_view word) noexcept {
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A lossless entry in the BibLaTeX reading's terms: a bare word is a number
// or an abbreviation, every other part text.
biblatex::LiteralEntry literal_entry_of(const raw::RawEntry& entry) {
    using Kind = biblatex::ValuePart::Kind;
    biblatex::LiteralEntry literal{std::string(entry.kind()), std::string(entry.key()), {}};
    literal.fields.reserve(entry.field_count());
    for (const raw::RawField field : entry.fields()) {
        biblatex::LiteralField& out = literal.fields.emplace_back();
        out.name = ascii_lower(field.name());
        const std::size_t parts = field.part_count();
        if (parts == 0 || (parts == 1 && field.value_kind() != raw::RawValueKind::Bare)) {
            out.parts.push_back({Kind::Text, std::string(field.value())});
            continue;
        }
        for (std::size_t p = 0; p < parts; ++p) {
            raw::RawValuePart part = field.part(p);
            const Kind kind = part.kind != raw::RawValueKind::Bare ? Kind::Text
                              : is_number(part.text)               ? Kind::Number
                                                                   : Kind::Abbreviation;
            out.parts.push_back({kind, std::move(part.text)});
        }
    }
    return literal;
}

// The rewrite of one text: entries written anew with every value part
// between braces, except references to the abbreviations defined so far,
// which stay references so that the parser expands them as BibTeX does (in
// source order, the month names predefined). A reference to any other name
// is written as that name, with a note of its own. @string definitions are
// written anew the same way.
class LiteralRewrite {
public:
    LiteralRewrite(std::string_view text, Notes& notes) : text_(text), notes_(notes) {
        out_.reserve(text.size() + text.size() / 8);
        for (std::string_view month : month_names) defined_.insert(std::string(month.substr(0, 3)));
    }

    std::string run() && {
        const raw::RawDocument document = raw::parse_bibtex_document(text_);
        for (std::size_t i = 0; i < document.block_count(); ++i) block(document, i);
        return std::move(out_);
    }

private:
    void block(const raw::RawDocument& document, std::size_t i) {
        const raw::Span span = document.block_span(i);
        const std::string_view source = text_.substr(span.start, span.size());
        if (raw::prefilter_skip_block(document, i)) {
            if (contains_line_feed(source) && (out_.empty() || out_.back() != '\n')) out_ += '\n';
            return;
        }
        switch (document.block_kind(i)) {
            case raw::BlockKind::Whitespace:
            case raw::BlockKind::Comment:
            case raw::BlockKind::Preamble: out_ += source; break;
            case raw::BlockKind::StringDefinition: {
                auto read = biblatex::read_literally(source);
                if (read && read->definitions.size() == 1 && read->entries.empty()) {
                    string_definition(std::move(read->definitions.front()));
                    break;
                }
                notes_.add("ignored string definition " + quoted(document.block(i).name()) + " at " +
                           offsets(span.start, span.end) + " during literal recovery");
                break;
            }
            case raw::BlockKind::Entry: entry(literal_entry_of(document.entry(document.block(i).index())), span); break;
            case raw::BlockKind::Failed: {
                // The lossless parser refuses some entries that the BibLaTeX
                // parser reads; those are written anew from its reading.
                auto read = biblatex::read_literally(source);
                if (read && read->entries.size() == 1 && read->definitions.empty()) {
                    entry(std::move(read->entries.front()), span);
                    break;
                }
                notes_.add("ignored malformed BibTeX block at " + offsets(span.start, span.end) + ": " +
                           std::string(document.block(i).message()));
                break;
            }
            case raw::BlockKind::Raw:
                if (!unicode::trim(source).empty())
                    notes_.add("ignored raw BibTeX text at " + offsets(span.start, span.end));
                break;
        }
    }

    void string_definition(biblatex::StringDefinition&& definition) {
        out_ += "@string{";
        out_ += definition.name;
        out_ += " = ";
        value(definition.parts, {}, definition.name);
        out_ += "}\n";
        defined_.insert(std::move(definition.name));
    }

    void entry(biblatex::LiteralEntry&& entry, raw::Span span) {
        if (written_keys_.contains(entry.key)) {
            notes_.add("ignored duplicate BibTeX entry key " + quoted(entry.key) + " at " +
                       offsets(span.start, span.end));
            return;
        }
        out_ += '@';
        out_ += entry.kind;
        out_ += '{';
        out_ += entry.key;
        for (const biblatex::LiteralField& field : entry.fields) {
            out_ += ",\n  ";
            out_ += field.name;
            out_ += " = ";
            value(field.parts, field.name, entry.key);
        }
        out_ += "\n}\n";
        written_keys_.insert(std::move(entry.key));
    }

    // The value of a field of the entry owner, or of the definition owner
    // when field is empty.
    void value(const std::vector<biblatex::ValuePart>& parts, std::string_view field, std::string_view owner) {
        if (parts.empty()) out_ += "{}";
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (p > 0) out_ += " # ";
            const biblatex::ValuePart& part = parts[p];
            if (part.kind != biblatex::ValuePart::Kind::Abbreviation) {
                braced(part.text);
            } else if (defined_.contains(ascii_lower(part.text))) {
                out_ += part.text;
            } else {
                const std::string where = field.empty() ? "string definition " + quoted(owner)
                                                        : "field " + quoted(field) + " of entry " + quoted(owner);
                notes_.add("kept undefined abbreviation " + quoted(part.text) + " as its name in " + where +
                           " during literal recovery");
                braced(part.text);
            }
        }
    }

    void braced(std::string_view text) {
        out_ += '{';
        append_escaping_percent(out_, text);
        out_ += '}';
    }

    std::string_view text_;
    Notes& notes_;
    std::string out_;
    std::unordered_set<std::string, SeededHash, std::equal_to<>> written_keys_;
    std::unordered_set<std::string, SeededHash, std::equal_to<>> defined_;  // lower-cased names
};

// --- stage 5 ---------------------------------------------------------------------------

bool is_cut_candidate(raw::BlockKind kind) noexcept {
    return kind != raw::BlockKind::Whitespace && kind != raw::BlockKind::Comment;
}

std::string describe_block(const raw::RawDocument& document, std::size_t i) {
    const raw::Span span = document.block_span(i);
    const std::string at = " at " + offsets(span.start, span.end);
    switch (document.block_kind(i)) {
        case raw::BlockKind::Preamble: return "preamble" + at;
        case raw::BlockKind::StringDefinition: return "string definition " + quoted(document.block(i).name()) + at;
        case raw::BlockKind::Entry: return "entry " + quoted(document.block(i).key()) + at;
        case raw::BlockKind::Failed: return "malformed block" + at;
        case raw::BlockKind::Raw: return "raw block" + at;
        case raw::BlockKind::Whitespace:
        case raw::BlockKind::Comment: break;
    }
    throw InternalError("white space or a comment chosen for a cut");
}

// The block that the error at [es, ee) most likely lies in.
std::optional<std::size_t> block_to_cut(const raw::RawDocument& document, std::size_t text_size,
                                        const biblatex::Span& error) {
    std::optional<std::size_t> last, last_before;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        if (!is_cut_candidate(document.block_kind(i))) continue;
        const raw::Span span = document.block_span(i);
        if (span.start <= error.start && error.end <= span.end) return i;
        last = i;
        if (span.end <= error.start) last_before = i;
    }
    if (error.start >= text_size) return last;
    return last_before;
}

Result<Bibliography, std::string> cut_blocks(std::string text, Notes& notes) {
    for (std::size_t passes = 0;;) {
        auto parsed = biblatex::parse_bibliography(text, load_syntax_options());
        if (parsed) return std::move(*parsed);
        const ParseError& error = parsed.error();
        const raw::RawDocument document = raw::parse_bibtex_document(text);
        if (document.block_count() == 0) return Err{"biblatex parse error: " + error.display()};
        ++passes;
        const std::optional<std::size_t> chosen = block_to_cut(document, text.size(), error.span);
        if (!chosen) return Err{"biblatex parse error: " + error.display()};

        const raw::Span span = document.block_span(*chosen);
        std::string cut;
        cut.reserve(text.size() - span.size() + 1);
        cut.append(text, 0, span.start);
        cut += '\n';
        cut.append(text, span.end);
        if (notes.collecting())
            notes.add("ignored BibTeX block during syntax recovery because " + error.display() + ": removed " +
                      describe_block(document, *chosen));
        if (cut.size() >= text.size()) return Err{"biblatex parse error did not make progress: " + error.display()};
        if (passes == max_syntax_recovery_passes)
            return Err{"biblatex syntax recovery exceeded " + std::to_string(max_syntax_recovery_passes) + " passes"};
        text = std::move(cut);
    }
}

// Stages 3 to 5, after the first parse of the pre-filtered text failed.
Result<Bibliography, std::string> recover_syntax(std::string text, const ParseError& first_error, Notes& notes) {
    raw::PrefilterResult validated =
        raw::prefilter_bibtex_for_recovery(text, true, notes.collecting(), entry_validator());
    std::string().swap(validated.source);  // a copy of text
    if (validated.text != text) {
        notes.append(std::move(validated.notes));
        auto parsed = biblatex::parse_bibliography(validated.text, load_syntax_options());
        if (parsed) return std::move(*parsed);
        text = std::move(validated.text);
    } else {
        notes.add("syntax recovery could not pre-filter BibTeX entries after parse error: " + first_error.display());
    }

    Notes literal_notes(notes.collecting());
    std::string literal = LiteralRewrite(text, literal_notes).run();
    if (literal != text) {
        notes.append(std::move(literal_notes).take());
        auto parsed = biblatex::parse_bibliography(literal, load_syntax_options());
        if (parsed) return std::move(*parsed);
        text = std::move(literal);
    }
    return cut_blocks(std::move(text), notes);
}

// --- stage 6 ---------------------------------------------------------------------------

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An unsigned 8-bit decimal: an optional "+", then digits only.
std::optional<unsigned> read_u8(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    return value;
}

// A year as the conversion reads it: an optional sign, then digits whose
// value fits a signed 32-bit number. Dropping any year it reads would lose
// a date that a strict load keeps.
bool is_valid_year(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_ascii_digit)) return false;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    std::uint64_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) return false;
    }
    return true;
}

bool is_valid_day(std::string_view text) {
    const auto day = read_u8(text);
    return day && *day >= 1 && *day <= 31;
}

void validate_entry_date_fields(biblatex::Entry& entry, Notes& notes) {
    struct Check {
        std::string_view field;
        bool (*valid)(std::string_view);
    };
    static constexpr Check checks[] = {
        {"month", normalize_bibtex_month}, {"year", is_valid_year},       {"day", is_valid_day},
        {"endyear", is_valid_year},        {"endmonth", normalize_bibtex_month}, {"endday", is_valid_day},
    };
    for (const Check& check : checks) {
        const biblatex::Field* field = biblatex::find_field(entry, check.field);
        if (!field) continue;
        const std::string text = biblatex::verbatim_text(field->value);
        const std::string_view value = unicode::trim(text);
        if (check.valid(value)) continue;
        notes.add("ignored BibTeX field " + quoted(check.field) + " in entry " + quoted(entry.key) +
                  " because value " + quoted(value) + " is not valid for normalization");
        biblatex::remove_field(entry, check.field);
    }
}

void validate_date_fields(Bibliography& bibliography, Notes& notes) {
    for (biblatex::Entry& entry : bibliography.entries) validate_entry_date_fields(entry, notes);
}

// --- stages 7 and 8 --------------------------------------------------------------------

// The field whose chunks hold the error (fields by name), else the first
// fallback field the entry still has.
const biblatex::Field* field_to_remove(const biblatex::Entry& entry, const biblatex::Span& error) {
    std::vector<const biblatex::Field*> by_name;
    by_name.reserve(entry.fields.size());
    for (const biblatex::Field& field : entry.fields) by_name.push_back(&field);
    std::sort(by_name.begin(), by_name.end(),
              [](const biblatex::Field* a, const biblatex::Field* b) { return a->name < b->name; });
    for (const biblatex::Field* field : by_name)
        for (const biblatex::Chunk& chunk : field->value)
            if (chunk.span.start <= error.start && error.end <= chunk.span.end) return field;
    for (std::string_view name : type_recovery_fallback_fields)
        if (const biblatex::Field* field = biblatex::find_field(entry, name)) return field;
    return nullptr;
}

// One entry of stages 7 and 8 into the library; an error when its removals
// run out.
Result<Unit, std::string> convert_entry_with_type_recovery(biblatex::Entry&& entry, types::Library& library,
                                                          Notes& notes) {
    biblatex::Entry working = std::move(entry);
    for (std::size_t removals = 0;;) {
        auto converted = interop::entry_from_biblatex(working);
        if (converted) {
            if (!library.insert(std::move(*converted))) throw InternalError("a resolved bibliography repeats a key");
            return Unit{};
        }
        const biblatex::TypeError& error = converted.error();
        const biblatex::Field* field = field_to_remove(working, error.span);
        if (!field) {
            notes.add("ignored BibTeX entry " + quoted(working.key) + " because type recovery failed: " +
                      error.display());
            return Unit{};
        }
        const std::string name = field->name;
        notes.add("ignored BibTeX field " + quoted(name) + " in entry " + quoted(working.key) +
                  " because type conversion failed: " + error.display());
        biblatex::remove_field(working, name);
        if (++removals == max_type_recovery_passes)
            return Err{"biblatex type recovery exceeded " + std::to_string(max_type_recovery_passes) +
                       " passes for entry " + quoted(working.key)};
    }
}

// Stages 7 and 8 in one walk. The whole conversion succeeds exactly when
// every entry converts, and type recovery converts each entry afresh, so
// converting entry by entry and recovering only those that fail gives the
// same library and the same notes as a whole conversion followed, on
// failure, by recovery of every entry. Each parsed entry is freed once
// done, so the bibliography shrinks while the library grows.
Result<types::Library, std::string> convert_with_type_recovery(Bibliography&& bibliography, Notes& notes) {
    types::Library library;
    library.reserve(bibliography.entries.size());
    for (biblatex::Entry& original : bibliography.entries) {
        biblatex::Entry entry = std::move(original);
        original = biblatex::Entry();
        auto done = convert_entry_with_type_recovery(std::move(entry), library, notes);
        if (!done) return Err{std::move(done.error())};
    }
    return library;
}

// Stages 6 to 8.
Result<LibraryLoad, std::string> finish(Bibliography&& bibliography, Notes& notes) {
    validate_date_fields(bibliography, notes);
    auto library = convert_with_type_recovery(std::move(bibliography), notes);
    if (!library) return Err{"non-strict recovery failed:\n" + library.error()};
    return LibraryLoad{std::move(*library), std::move(notes).take()};
}

// --- the whole text as the BibLaTeX parser reads it ------------------------------------

// Whether the BibLaTeX parser certainly fails on the whole text, so that
// reading it can be spared: it meets the first block left out that it does
// not skip as text outside blocks as a block of its own (no brace before it
// is escaped, where the two parsers part, and no "%" on its line hides it),
// and cannot read that block there. For the common broken block that costs
// the reading of the block, or a scan for its closing brace.
bool whole_reading_fails(std::string_view text, const std::vector<raw::Span>& left_out) {
    const raw::Span* first = nullptr;
    for (const raw::Span& span : left_out) {
        if (text.substr(span.start, span.size()).find_first_of("@%") != std::string_view::npos) {
            first = &span;
            break;
        }
    }
    if (first == nullptr || text[first->start] != '@') return false;
    const std::string_view before = text.substr(0, first->start);
    for (std::size_t at = before.find('\\'); at != std::string_view::npos; at = before.find('\\', at + 2))
        if (at + 1 < before.size() && (before[at + 1] == '{' || before[at + 1] == '}')) return false;
    const std::size_t line = before.rfind('\n');
    if (before.find('%', line == std::string_view::npos ? 0 : line) != std::string_view::npos) return false;
    return !biblatex::reads_block_at(text, first->start);
}

// The filter reads blocks as the lossless parser does, which lets a
// backslash escape a brace, and knows only the @string names it reads
// itself; the BibLaTeX parser counts every brace, as BibTeX does, and may
// read as part of an entry what the filter leaves out. Its reading of the
// whole text, with the later entries of a repeated key left out as the
// filter leaves them out, is what a strict load keeps when it succeeds.
struct WholeReading {
    Bibliography bibliography;
    std::vector<biblatex::Entry> repeated;  // left out; only their keys and spans
    std::vector<biblatex::Span> kept;       // the spans of the entries kept, in order
};

std::optional<WholeReading> read_whole(std::string_view text) {
    auto raw = biblatex::parse_raw_bibliography(text, load_syntax_options());
    if (!raw) return std::nullopt;
    WholeReading reading;
    std::vector<bool> repeated(raw->entries.size());
    {
        std::unordered_set<std::string_view, SeededHash, std::equal_to<>> keys;
        keys.reserve(raw->entries.size());
        for (std::size_t i = 0; i < raw->entries.size(); ++i) repeated[i] = !keys.insert(raw->entries[i].key).second;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < raw->entries.size(); ++i) {
        biblatex::Entry& entry = raw->entries[i];
        if (repeated[i]) {
            reading.repeated.push_back(biblatex::Entry{std::move(entry.key), {}, {}, entry.span, entry.key_span});
        } else if (kept++ != i) {
            raw->entries[kept - 1] = std::move(entry);
        }
    }
    raw->entries.resize(kept);
    reading.kept.reserve(kept);
    for (const biblatex::Entry& entry : raw->entries) reading.kept.push_back(entry.span);
    auto resolved = biblatex::resolve_bibliography(std::move(*raw));
    if (!resolved) return std::nullopt;
    reading.bibliography = std::move(*resolved);
    return reading;
}

// The whole reading of a text in which no entry can name another (see
// may_reference_entries): resolution would change nothing, so stages 6 to
// 8 run on each kept entry as soon as it is read, and the parsed entries are
// never all held. Their notes are kept apart by stage, to follow the whole
// reading's notes in the order of the steps above.
struct StreamedReading {
    WholeReading reading;  // no bibliography: its entries went into the library
    types::Library library;
    Notes dates;           // stage 6
    Notes conversions;     // stages 7 and 8
    std::optional<std::string> failure;  // stage 8 ran out of removals
};

// With keep_repeated, a repeated key leaves its later entries out (as
// read_whole does); without it, it is the error resolution would give.
Result<StreamedReading, biblatex::ParseError> read_streaming(std::string_view text, bool collect_diagnostics,
                                                             bool keep_repeated) {
    StreamedReading out{{}, {}, Notes(collect_diagnostics), Notes(collect_diagnostics), std::nullopt};
    out.library.reserve(entry_bound(text));
    // Keys of the entries read that the library lacks: entries left out by
    // type recovery, and all after a failure.
    std::unordered_set<std::string, SeededHash, std::equal_to<>> left_out;
    std::optional<biblatex::ParseError> repeated;
    biblatex::SyntaxOptions options = load_syntax_options();
    options.on_entry = [&](biblatex::Entry&& entry) {
        if (repeated) return;
        if (out.library.contains(entry.key) || left_out.contains(entry.key)) {
            if (!keep_repeated) {
                repeated.emplace();
                repeated->kind = biblatex::ParseErrorKind::DuplicateKey;
                repeated->span = entry.key_span;
                repeated->detail = entry.key;
                return;
            }
            out.reading.repeated.push_back(biblatex::Entry{std::move(entry.key), {}, {}, entry.span, entry.key_span});
            return;
        }
        out.reading.kept.push_back(entry.span);
        if (out.failure) {
            left_out.insert(std::move(entry.key));
            return;
        }
        std::string key = entry.key;
        validate_entry_date_fields(entry, out.dates);
        auto done = convert_entry_with_type_recovery(std::move(entry), out.library, out.conversions);
        if (!done) out.failure = std::move(done.error());
        if (!out.library.contains(key)) left_out.insert(std::move(key));
    };
    auto parsed = biblatex::parse_raw_bibliography(text, options);
    if (!parsed) return Err{std::move(parsed.error())};
    if (repeated) return Err{std::move(*repeated)};
    return out;
}

// The load's notes and library after a streamed reading.
Result<LibraryLoad, std::string> finish_streamed(StreamedReading&& streamed, Notes& notes) {
    if (streamed.failure) return Err{"non-strict recovery failed:\n" + *streamed.failure};
    notes.append(std::move(streamed.dates).take());
    notes.append(std::move(streamed.conversions).take());
    return LibraryLoad{std::move(streamed.library), std::move(notes).take()};
}

// The notes of the whole reading: the filter's notes of the blocks with more
// than white space outside every entry kept, and a note for each repeated
// entry that no such block holds, in source order.
void note_whole_reading(const WholeReading& reading, raw::PrefilterResult& filtered, Notes& notes) {
    if (!notes.collecting()) return;
    const std::string_view text = filtered.source;
    const std::vector<biblatex::Span>& entries = reading.kept;
    std::size_t next = 0;      // the first entry that does not end before the block
    std::size_t repeated = 0;  // the first repeated entry not yet noted
    auto note_repeated_before = [&](std::size_t offset) {
        for (; repeated < reading.repeated.size() && reading.repeated[repeated].span.start < offset; ++repeated) {
            const biblatex::Entry& entry = reading.repeated[repeated];
            notes.add("ignored duplicate BibTeX entry key " + quoted(entry.key) + " at " +
                      offsets(entry.span.start, entry.span.end));
        }
    };
    for (std::size_t n = 0; n < filtered.notes.size(); ++n) {
        const raw::Span block = filtered.note_spans[n];
        note_repeated_before(block.start);
        while (repeated < reading.repeated.size() && reading.repeated[repeated].span.start < block.end) ++repeated;
        while (next < entries.size() && entries[next].end <= block.start) ++next;
        bool dropped = false;
        std::size_t at = block.start;
        for (std::size_t e = next; at < block.end && !dropped; ++e) {
            const std::size_t until =
                e < entries.size() ? std::min<std::size_t>(entries[e].start, block.end) : block.end;
            if (at < until) dropped = !unicode::trim(text.substr(at, until - at)).empty();
            if (e >= entries.size()) break;
            at = std::max<std::size_t>(at, entries[e].end);
        }
        if (dropped) notes.add(std::move(filtered.notes[n]));
    }
    note_repeated_before(text.size() + 1);
}

}  // namespace

bool normalize_bibtex_month(std::string_view text) {
    const std::string lower = ascii_lower(unicode::trim(text));
    if (lower.empty()) return false;
    for (std::string_view name : month_names)
        if (lower == name || lower == name.substr(0, 3)) return true;
    const auto number = read_u8(lower);
    return number && *number >= 1 && *number <= 12;
}

Result<LibraryLoad, std::string> library_from_bibtex(std::string_view text, bool collect_diagnostics,
                                                     std::string* spent) {
    Notes notes(collect_diagnostics);
    // An owned text is handed over whole: the filter parses it in place of a
    // copy. A text that loses a block comes back for the reading of the
    // whole text; the filtered text is written only when that fails.
    raw::PrefilterResult filtered = raw::prefilter_bibtex_for_recovery(
        spent != nullptr ? std::move(*spent) : std::string(text), false, collect_diagnostics, entry_validator(), true);
    if (spent != nullptr) std::string().swap(*spent);

    if (!filtered.source.empty() && !whole_reading_fails(filtered.source, filtered.left_out)) {
        if (!may_reference_entries(filtered.source)) {
            if (auto streamed = read_streaming(filtered.source, collect_diagnostics, true)) {
                note_whole_reading(streamed->reading, filtered, notes);
                {
                    const raw::PrefilterResult done = std::move(filtered);
                }
                return finish_streamed(std::move(*streamed), notes);
            }
        } else if (auto whole = read_whole(filtered.source)) {
            note_whole_reading(*whole, filtered, notes);
            {
                // Moved out and freed: assigning an empty string would keep
                // the buffer.
                const raw::PrefilterResult done = std::move(filtered);
            }
            std::vector<biblatex::Entry>().swap(whole->repeated);
            return finish(std::move(whole->bibliography), notes);
        }
    }
    if (!filtered.source.empty()) {
        filtered.text = raw::write_kept(filtered.source, filtered.kept);
        std::string().swap(filtered.source);
        std::vector<raw::Span>().swap(filtered.kept);
    }
    notes.append(std::move(filtered.notes));

    std::optional<biblatex::ParseError> first_error;
    if (!may_reference_entries(filtered.text)) {
        auto streamed = read_streaming(filtered.text, collect_diagnostics, false);
        if (streamed) {
            std::string().swap(filtered.text);
            return finish_streamed(std::move(*streamed), notes);
        }
        first_error = std::move(streamed.error());
    }
    auto parsed = first_error ? Result<Bibliography, biblatex::ParseError>(Err{std::move(*first_error)})
                              : biblatex::parse_bibliography(filtered.text, load_syntax_options());
    std::optional<Bibliography> bibliography;
    if (parsed) {
        bibliography = std::move(*parsed);
        // The entries own their texts; the filtered text is no longer needed.
        std::string().swap(filtered.text);
    } else {
        auto recovered = recover_syntax(std::move(filtered.text), parsed.error(), notes);
        if (!recovered) return Err{"non-strict recovery failed:\n" + recovered.error()};
        bibliography = std::move(*recovered);
    }

    return finish(std::move(*bibliography), notes);
}

}  // namespace tessel::library
