// The syntax step: one forward walk over the text with a cursor.
//
// Outside entries everything but "@" is skipped, and a "%" hides the rest of
// its line. An "@" block is read by a small recursive-descent grammar whose
// depth is fixed (block, field, value, part): nesting inside values is
// counted, never recursed into. A value is collected as pieces (the inside
// of each braced or quoted part, bare numbers, abbreviations expanded to the
// pieces of their definition) and then turned into chunks (value.cpp). The
// first error ends the walk; it is recorded once and the callers unwind by
// returning false.
//
// Abbreviations are expanded by copying their pieces, so a definition built
// from definitions could grow exponentially; every copied piece is charged
// against a budget proportional to the text, and ExpansionTooLarge ends the
// parse beyond it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/ascii.hpp"
#include "platform/base/hash.hpp"
#include "platform/biblatex/biblatex.hpp"
#include "platform/biblatex/value.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::biblatex {
namespace {

constexpr std::size_t no_offset = static_cast<std::size_t>(-1);

constexpr std::array<std::string_view, 12> month_macros = {"jan", "feb", "mar", "apr", "may", "jun",
                                                           "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 12> month_names = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};

// ASCII bytes that may appear in an identifier (entry types, field names,
// abbreviations); every byte >= 0x80 is decided by its code point.
constexpr auto identifier_ascii = [] {
    std::array<bool, 128> table{};
    for (int c = 0x21; c < 0x7F; ++c) table[c] = true;
    for (unsigned char c : std::string_view{"\"#%'(),={}@\\~"}) table[c] = false;
    return table;
}();

// ASCII bytes that may appear in a key.
constexpr auto key_ascii = [] {
    std::array<bool, 128> table{};
    for (int c = 0x21; c < 0x7F; ++c) table[c] = true;
    for (unsigned char c : std::string_view{",{}=#%~$)"}) table[c] = false;
    return table;
}();

// The next "{" or "}" at or after from, or no_offset; sixteen bytes at a
// time where SSE2 is there, since braced values (abstracts above all) are
// most of a file's bytes.
std::size_t next_brace(std::string_view text, std::size_t from) noexcept {
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, close))));
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    for (; i < n; ++i)
        if (data[i] == '{' || data[i] == '}') return i;
    return no_offset;
}

bool is_other_char_excluded(char32_t c) noexcept { return (c >= 0x7F && c <= 0x9F) || unicode::is_white_space(c); }

struct Piece {
    // Reference: an abbreviation left as written, only in the literal
    // reading (read_literally).
    enum class Kind : std::uint8_t { Text, Number, Month, Reference };
    Span content;  // Text: inside the delimiters; Number, Month, Reference: the bare word
    Kind kind = Kind::Text;
    std::uint8_t month = 0;
};

std::string_view canonical_kind(std::string_view kind) noexcept {
    if (kind == "conference") return "inproceedings";
    if (kind == "electronic" || kind == "www") return "online";
    return kind;
}

class SyntaxParser {
public:
    // literal: when set, abbreviations are not expanded but kept as parts,
    // and every @string definition and entry is also recorded there.
    // names: when set, abbreviations are not expanded but their names are
    // listed there.
    SyntaxParser(std::string_view text, SyntaxOptions options, LiteralBlocks* literal = nullptr,
                 std::vector<std::string>* names = nullptr)
        : text_(text), options_(options), literal_(literal), names_used_(names),
          budget_(16 * text.size() + (std::size_t{1} << 20)) {
        if (literal_ || names_used_) options_.resolve_abbreviations = false;
        for (std::size_t m = 0; m < month_macros.size(); ++m)
            abbreviations_[std::string(month_macros[m])] = {
                Piece{Span{no_offset, no_offset}, Piece::Kind::Month, static_cast<std::uint8_t>(m)}};
    }

    Result<RawBibliography, ParseError> run() {
        RawBibliography result;
        result.source_size = text_.size();
        entries_ = &result.entries;
        // Every entry starts with "@": a bound that spares the regrowth.
        std::size_t at_signs = 0;
        for (const char* p = text_.data(); (p = static_cast<const char*>(
                 std::memchr(p, '@', text_.data() + text_.size() - p)));
             ++p)
            ++at_signs;
        if (!options_.on_entry) result.entries.reserve(at_signs);
        while (true) {
            skip_to_block();
            if (pos_ >= text_.size()) break;
            if (!block()) return Err{std::move(*error_)};
        }
        return result;
    }

    // The one block at the "@" at offset at.
    bool read_block_at(std::size_t at) {
        std::vector<Entry> entries;
        entries_ = &entries;
        pos_ = at;
        return pos_ < text_.size() && text_[pos_] == '@' && block();
    }

private:
    // ------------------------------------------------------------ errors

    bool fail(ParseErrorKind kind, Span span) {
        ParseError error;
        error.kind = kind;
        error.span = span;
        error_ = std::move(error);
        return false;
    }

    bool fail_token(ParseErrorKind kind, Token token) {
        if (pos_ >= text_.size()) return fail(ParseErrorKind::UnexpectedEndOfFile, {text_.size(), text_.size()});
        fail(kind, char_span(pos_));
        error_->token = token;
        return false;
    }

    bool fail_expected(Token token) { return fail_token(ParseErrorKind::Expected, token); }

    // Where a name or a value should start: a delimiter there is unexpected,
    // any other character is no identifier.
    bool fail_unexpected_here() {
        if (pos_ >= text_.size()) return fail_expected(Token::Identifier);
        switch (text_[pos_]) {
            case '{': return fail_token(ParseErrorKind::Unexpected, Token::OpeningBrace);
            case '}':
            case ')': return fail_token(ParseErrorKind::Unexpected, Token::ClosingBrace);
            case ',': return fail_token(ParseErrorKind::Unexpected, Token::Comma);
            case '"': return fail_token(ParseErrorKind::Unexpected, Token::DoubleQuote);
            case '=': return fail_token(ParseErrorKind::Unexpected, Token::Equals);
            default: return fail_expected(Token::Identifier);
        }
    }

    Span char_span(std::size_t at) const {
        std::size_t end = at;
        unicode::decode_utf8(text_, end);
        return {at, end};
    }

    // ------------------------------------------------------------ scanning

    void skip_to_block() {
        const std::size_t n = text_.size();
        while (pos_ < n) {
            const char c = text_[pos_];
            if (c == '@') return;
            if (c == '%') {
                skip_line();
            } else {
                ++pos_;
            }
        }
    }

    void skip_line() {
        const void* feed = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
        pos_ = feed ? static_cast<const char*>(feed) - text_.data() + 1 : text_.size();
    }

    bool at_space() const {
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
        std::size_t next = pos_;
        return unicode::is_white_space(unicode::decode_utf8(text_, next));
    }

    void skip_space() {
        while (pos_ < text_.size() && at_space()) {
            if (static_cast<unsigned char>(text_[pos_]) < 0x80) {
                ++pos_;
            } else {
                unicode::decode_utf8(text_, pos_);
            }
        }
    }

    // White space and "%" comments, between the tokens of a block.
    void skip_filler() {
        while (true) {
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == '%') {
                skip_line();
                continue;
            }
            return;
        }
    }

    template <class Table>
    std::size_t scan_run(const Table& ascii) {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c < 0x80) {
                if (!ascii[c]) break;
                ++pos_;
                continue;
            }
            std::size_t next = pos_;
            if (is_other_char_excluded(unicode::decode_utf8(text_, next))) break;
            pos_ = next;
        }
        return start;
    }

    std::string_view identifier() {
        const std::size_t start = scan_run(identifier_ascii);
        return text_.substr(start, pos_ - start);
    }

    bool expect(char c, Token token) {
        if (pos_ >= text_.size() || text_[pos_] != c) return fail_expected(token);
        ++pos_;
        return true;
    }

    // ------------------------------------------------------------ blocks

    bool block() {
        const std::size_t at = pos_++;
        skip_space();
        const std::string_view type_name = identifier();
        if (type_name.empty()) return fail_expected(Token::Identifier);
        const std::string type = ascii_lower(type_name);
        if (type == "comment") return comment();
        skip_space();
        if (pos_ >= text_.size() || (text_[pos_] != '{' && text_[pos_] != '(')) return fail_expected(Token::OpeningBrace);
        const char close = text_[pos_++] == '{' ? '}' : ')';
        if (type == "preamble") return preamble(close);
        if (type == "string") return string_definition(close);
        return entry(at, canonical_kind(type), close);
    }

    // "@comment{...}" and "@comment(...)" up to the matching delimiter; an
    // "@comment" without one on its line hides the rest of the line.
    bool comment() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        if (pos_ >= text_.size() || (text_[pos_] != '{' && text_[pos_] != '(')) {
            if (pos_ < text_.size()) skip_line();
            return true;
        }
        const bool parens = text_[pos_++] == '(';
        std::size_t braces = parens ? 0 : 1;
        std::size_t round = parens ? 1 : 0;
        for (; pos_ < text_.size(); ++pos_) {
            const char c = text_[pos_];
            if (c == '{') {
                ++braces;
            } else if (c == '}') {
                if (braces > 0 && --braces == 0 && !parens) {
                    ++pos_;
                    return true;
                }
            } else if (parens && braces == 0) {
                if (c == '(') ++round;
                if (c == ')' && --round == 0) {
                    ++pos_;
                    return true;
                }
            }
        }
        return fail(ParseErrorKind::UnexpectedEndOfFile, {text_.size(), text_.size()});
    }

    bool preamble(char close) {
        skip_filler();
        pieces_.clear();
        if (!value(pieces_)) return false;
        skip_filler();
        return expect(close, Token::ClosingBrace);
    }

    bool string_definition(char close) {
        skip_filler();
        const std::string_view name = identifier();
        if (name.empty()) return fail_unexpected_here();
        skip_filler();
        if (!expect('=', Token::Equals)) return false;
        skip_filler();
        std::vector<Piece> pieces;
        if (!value(pieces)) return false;
        skip_filler();
        if (pos_ < text_.size() && text_[pos_] == ',') {
            ++pos_;
            skip_filler();
        }
        if (!expect(close, Token::ClosingBrace)) return false;
        if (literal_) literal_->definitions.push_back(StringDefinition{ascii_lower(name), literal_parts(pieces)});
        abbreviations_[ascii_lower(name)] = std::move(pieces);
        return true;
    }

    bool entry(std::size_t at, std::string_view kind, char close) {
        Entry entry;
        entry.kind = kind;
        skip_filler();
        const std::size_t key_start = pos_;
        while (pos_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c < 0x80) {
                if (!key_ascii[c]) break;
                ++pos_;
                continue;
            }
            std::size_t next = pos_;
            if (is_other_char_excluded(unicode::decode_utf8(text_, next))) break;
            pos_ = next;
        }
        entry.key.assign(text_, key_start, pos_ - key_start);
        entry.key_span = {key_start, pos_};
        skip_filler();
        if (pos_ < text_.size() && text_[pos_] == close) {
            ++pos_;
        } else {
            if (!expect(',', Token::Comma)) return false;
            if (!fields(entry, close)) return false;
        }
        entry.span = {at, pos_};
        if (literal_) literal_->entries.push_back(LiteralEntry{entry.kind, entry.key, std::move(literal_fields_)});
        literal_fields_.clear();
        if (options_.on_entry && !literal_) {
            options_.on_entry(std::move(entry));
        } else {
            entries_->push_back(std::move(entry));
        }
        return true;
    }

    // Fields gather in a scratch list so that each entry allocates its list
    // once, at its size.
    bool fields(Entry& entry, char close) {
        if (!names_.empty()) names_.clear();
        fields_.clear();
        dropped_names_.clear();
        if (!field_list(close)) return false;
        entry.fields.reserve(fields_.size());
        for (Field& field : fields_) entry.fields.push_back(std::move(field));
        return true;
    }

    // A field that keep_field refuses. Its texts go; what stays are the
    // chunks read from an abbreviation, whose spans lie outside the field
    // and are shared with every other use of it: the recovering loader
    // finds a conversion error's field by its span among all the fields of
    // the entry. Without such chunks the field goes, but its name still
    // counts for the repeated-name rule.
    void shed(Field&& field) {
        const auto inside = [&](const Chunk& chunk) {
            return field.span.start <= chunk.span.start && chunk.span.end <= field.span.end;
        };
        if (std::all_of(field.value.begin(), field.value.end(), inside)) {
            dropped_names_.push_back(std::move(field.name));
            return;
        }
        std::erase_if(field.value, inside);
        for (Chunk& chunk : field.value) std::string().swap(chunk.text);
        field.value.shrink_to_fit();
        fields_.push_back(std::move(field));
    }

    bool field_list(char close) {
        while (true) {
            skip_filler();
            while (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                skip_filler();
            }
            if (pos_ < text_.size() && text_[pos_] == close) {
                ++pos_;
                return true;
            }
            const std::string_view name = identifier();
            if (name.empty()) return fail_unexpected_here();
            skip_filler();
            if (!expect('=', Token::Equals)) return false;
            skip_filler();
            Field field;
            field.name = ascii_lower(name);
            const std::size_t value_start = pos_;
            pieces_.clear();
            if (!value(pieces_)) return false;
            field.span = {value_start, value_end_};
            if (literal_) literal_fields_.push_back(LiteralField{field.name, literal_parts(pieces_)});
            if (!chunks(field)) return false;
            if (is_new_name(field.name)) {
                if (!options_.keep_field || options_.keep_field(field.name)) {
                    fields_.push_back(std::move(field));
                } else {
                    shed(std::move(field));
                }
            }
            skip_filler();
            if (pos_ >= text_.size()) return fail(ParseErrorKind::UnexpectedEndOfFile, {text_.size(), text_.size()});
            if (text_[pos_] == close) {
                ++pos_;
                return true;
            }
            if (!expect(',', Token::Comma)) return false;
        }
    }

    // A repeated field name keeps its first value, as BibTeX does. Large
    // entries switch to a set so that a hostile one stays linear.
    bool is_new_name(const std::string& name) {
        constexpr std::size_t linear_limit = 16;
        if (fields_.size() + dropped_names_.size() < linear_limit) {
            for (const Field& field : fields_)
                if (field.name == name) return false;
            for (const std::string& dropped : dropped_names_)
                if (dropped == name) return false;
            return true;
        }
        if (names_.empty()) {
            for (const Field& field : fields_) names_.insert(field.name);
            for (const std::string& dropped : dropped_names_) names_.insert(dropped);
        }
        return names_.insert(name).second;
    }

    bool chunks(Field& field) {
        const bool verbatim = detail::is_verbatim_field(field.name);
        for (const Piece& piece : pieces_) {
            const std::string_view source = text_.substr(piece.content.start, piece.content.end - piece.content.start);
            switch (piece.kind) {
                case Piece::Kind::Text: {
                    auto done = detail::append_piece_chunks(text_, piece.content, verbatim, field.value, scratch_);
                    if (!done) {
                        error_ = std::move(done.error());
                        return false;
                    }
                    break;
                }
                case Piece::Kind::Number: detail::append_plain_chunk(source, piece.content, verbatim, field.value); break;
                case Piece::Kind::Month:
                    detail::append_plain_chunk(month_names[piece.month], piece.content, verbatim, field.value);
                    break;
                case Piece::Kind::Reference: break;
            }
        }
        detail::normalize_value(text_, verbatim, field.value);
        // Held entries live until the whole text is read: no room to spare.
        if (!options_.on_entry && field.value.capacity() != field.value.size()) field.value.shrink_to_fit();
        return true;
    }

    // The parts of a value as written, for the literal record.
    std::vector<ValuePart> literal_parts(const std::vector<Piece>& pieces) const {
        std::vector<ValuePart> parts;
        parts.reserve(pieces.size());
        for (const Piece& piece : pieces) {
            std::string text(text_.substr(piece.content.start, piece.content.end - piece.content.start));
            switch (piece.kind) {
                case Piece::Kind::Text: parts.push_back({ValuePart::Kind::Text, std::move(text)}); break;
                case Piece::Kind::Number: parts.push_back({ValuePart::Kind::Number, std::move(text)}); break;
                case Piece::Kind::Month:
                case Piece::Kind::Reference: parts.push_back({ValuePart::Kind::Abbreviation, std::move(text)}); break;
            }
        }
        return parts;
    }

    // ------------------------------------------------------------ values

    // Parts joined by "#"; sets value_end_ after the last part.
    bool value(std::vector<Piece>& out) {
        while (true) {
            if (!part(out)) return false;
            value_end_ = pos_;
            skip_filler();
            if (pos_ < text_.size() && text_[pos_] == '#') {
                ++pos_;
                skip_filler();
                continue;
            }
            return true;
        }
    }

    bool part(std::vector<Piece>& out) {
        if (pos_ >= text_.size()) return fail(ParseErrorKind::UnexpectedEndOfFile, {text_.size(), text_.size()});
        const char c = text_[pos_];
        if (c == '{') return braced(out);
        if (c == '"') return quoted(out);
        const std::size_t start = pos_;
        const std::string_view word = identifier();
        if (word.empty()) return fail_unexpected_here();
        const Span span{start, pos_};
        // A number, signed or not, stands for itself.
        const std::size_t sign = word[0] == '-' || word[0] == '+' ? 1 : 0;
        bool digits = word.size() > sign;
        for (char d : word.substr(sign)) digits = digits && d >= '0' && d <= '9';
        if (digits) {
            out.push_back(Piece{span, Piece::Kind::Number, 0});
            return true;
        }
        return abbreviation(word, span, out);
    }

    // Braces counted plainly, escaped or not, as BibTeX counts them.
    bool braced(std::vector<Piece>& out) {
        const std::size_t open = pos_;
        std::size_t depth = 0;
        for (std::size_t i = open;; ++i) {
            i = next_brace(text_, i);
            if (i == no_offset) return fail(ParseErrorKind::UnexpectedEndOfFile, {text_.size(), text_.size()});
            if (text_[i] == '{') {
                ++depth;
            } else if (--depth == 0) {
                out.push_back(Piece{Span{open + 1, i}, Piece::Kind::Text, 0});
                pos_ = i + 1;
                return true;
            }
        }
    }

    // Ends at a double quote outside braces; a backslash protects the byte
    // after it, so \" inside quotes is an accent.
    bool quoted(std::vector<Piece>& out) {
        const std::size_t open = pos_;
        std::size_t depth = 0;
        for (std::size_t i = open + 1; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '\\') {
                ++i;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (depth > 0) --depth;
            } else if (c == '"' && depth == 0) {
                out.push_back(Piece{Span{open + 1, i}, Piece::Kind::Text, 0});
                pos_ = i + 1;
                return true;
            }
        }
        return fail(ParseErrorKind::UnexpectedEndOfFile, {text_.size(), text_.size()});
    }

    bool abbreviation(std::string_view word, Span span, std::vector<Piece>& out) {
        if (!options_.resolve_abbreviations) {
            if (literal_) out.push_back(Piece{span, Piece::Kind::Reference, 0});
            if (names_used_) names_used_->emplace_back(word);
            return true;
        }
        const auto found = abbreviations_.find(ascii_lower(word));
        if (found == abbreviations_.end()) {
            fail(ParseErrorKind::UnknownAbbreviation, span);
            error_->detail = word;
            return false;
        }
        std::size_t cost = 0;
        for (const Piece& piece : found->second)
            cost += 1 + (piece.content.start == no_offset ? 0 : piece.content.end - piece.content.start);
        if (cost > budget_) return fail(ParseErrorKind::ExpansionTooLarge, span);
        budget_ -= cost;
        for (Piece piece : found->second) {
            if (piece.content.start == no_offset) piece.content = span;  // a predefined month
            out.push_back(piece);
        }
        return true;
    }

    std::string_view text_;
    SyntaxOptions options_;
    LiteralBlocks* literal_;
    std::vector<std::string>* names_used_;
    std::size_t pos_ = 0;
    std::size_t value_end_ = 0;
    std::size_t budget_;
    std::optional<ParseError> error_;
    std::vector<Entry>* entries_ = nullptr;
    std::vector<Piece> pieces_;  // scratch: the value being read
    std::vector<Field> fields_;  // scratch: the fields of the entry being read
    std::vector<std::string> dropped_names_;  // scratch: the names of the fields it leaves out
    std::vector<LiteralField> literal_fields_;  // scratch: their parts, when recorded
    std::string scratch_;        // scratch: the chunk being converted
    std::unordered_set<std::string, SeededHash, std::equal_to<>> names_;  // field names of a large entry
    std::unordered_map<std::string, std::vector<Piece>, SeededHash, std::equal_to<>> abbreviations_;
};

}  // namespace

Result<RawBibliography, ParseError> parse_raw_bibliography(std::string_view text, SyntaxOptions options) {
    return SyntaxParser(text, options).run();
}

Result<Bibliography, ParseError> parse_bibliography(std::string_view text, SyntaxOptions options) {
    auto raw = parse_raw_bibliography(text, options);
    if (!raw) return Err{std::move(raw.error())};
    return resolve_bibliography(std::move(*raw));
}

Result<EntryReading, std::string> validate_entry_syntax(std::string_view source) {
    EntryReading reading;
    auto parsed = SyntaxParser(source, SyntaxOptions{}, nullptr, &reading.abbreviations).run();
    if (!parsed) return Err{parsed.error().display()};
    reading.keys.reserve(parsed->entries.size());
    for (Entry& entry : parsed->entries) reading.keys.push_back(std::move(entry.key));
    return reading;
}

bool reads_block_at(std::string_view text, std::size_t at) {
    return SyntaxParser(text, SyntaxOptions{.resolve_abbreviations = false}).read_block_at(at);
}

Result<LiteralBlocks, ParseError> read_literally(std::string_view text) {
    LiteralBlocks literal;
    auto parsed = SyntaxParser(text, SyntaxOptions{}, &literal).run();
    if (!parsed) return Err{std::move(parsed.error())};
    return literal;
}

}  // namespace tessel::biblatex
