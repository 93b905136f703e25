// Field value rendering.
//
// render_tidy_value runs the value options as a pipeline over one working
// text; each step that applies writes into a scratch buffer which is then
// swapped in, so a value costs at most two buffers however many options are
// on. Steps that do not apply cost a name comparison.
//
// Brace removal walks nested groups with an explicit stack: nesting depth
// comes from the input, and a group's result is always appended to its
// parent's in place, so one output buffer serves every level.
#include "tidy/render/value.hpp"

#include <array>
#include <vector>

#include "platform/unicode/unicode.hpp"
#include "tidy/document.hpp"
#include "tidy/latex.hpp"

namespace tessel::tidy {

namespace {

using raw::RawValueKind;

constexpr std::string_view month_abbreviations = "janfebmaraprmayjunjulaugsepoctnovdec";
constexpr std::array<std::string_view, 12> month_full_names = {
    "january", "february", "march", "april", "may", "june",
    "july", "august", "september", "october", "november", "december"};

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr auto bare_value_char = [] {
    std::array<bool, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (unsigned char c : std::string_view{"-./:_"}) table[c] = true;
    return table;
}();

bool is_in_name_list(std::string_view name, const std::vector<std::string>& list) noexcept {
    for (const std::string& entry : list)
        if (unicode::ascii_iequals(name, entry)) return true;
    return false;
}

bool has_lowercase(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z') return true;
            ++i;
            continue;
        }
        if (unicode::is_lowercase(unicode::decode_utf8(text, i))) return true;
    }
    return false;
}

bool is_word_char(char32_t cp) noexcept {
    if (cp < 0x80) return is_ascii_letter(static_cast<char>(cp)) || is_ascii_digit(static_cast<char>(cp)) || cp == '_';
    return unicode::is_alphabetic(cp) || unicode::is_numeric(cp);
}

// Up to four M, then CM | CD | D?C{0,3}, then XC | XL | L?X{0,3}, then
// IX | IV | V?I{0,3}; greedy, no backtracking (none is ever needed here).
bool is_roman_numeral(std::string_view word) noexcept {
    std::size_t i = 0;
    auto take_run = [&](char c, int most) {
        for (int k = 0; k < most && i < word.size() && word[i] == c; ++k) ++i;
    };
    auto take_group = [&](char one, char five, char ten) {
        if (i + 1 < word.size() && word[i] == one && (word[i + 1] == ten || word[i + 1] == five)) {
            i += 2;
            return;
        }
        if (i < word.size() && word[i] == five) ++i;
        take_run(one, 3);
    };
    take_run('M', 4);
    take_group('C', 'D', 'M');
    take_group('X', 'L', 'C');
    take_group('I', 'V', 'X');
    return i == word.size();
}

void drop_all_caps(std::string& out, std::string_view text) {
    std::size_t word_start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i;
        char32_t cp = unicode::decode_utf8(text, next);
        if (is_word_char(cp)) {
            if (word_start == std::string_view::npos) word_start = i;
        } else {
            if (word_start != std::string_view::npos) {
                capitalize_unless_roman(out, text.substr(word_start, i - word_start));
                word_start = std::string_view::npos;
            }
            out.append(text.data() + i, next - i);
        }
        i = next;
    }
    if (word_start != std::string_view::npos) capitalize_unless_roman(out, text.substr(word_start));
}

void encode_url_underscores(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '_') {
            out += text[i];
            continue;
        }
        if (i > 0 && text[i - 1] == '\\') out.pop_back();
        out += "\\%5F";
    }
}

// "10-20" -> "10--20": a hyphen between two ASCII digits is doubled.
void widen_page_dashes(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '-' && i > 0 && i + 1 < text.size() && is_ascii_digit(text[i - 1]) &&
            is_ascii_digit(text[i + 1]))
            out += '-';
    }
}

// Keeps the first n names of " and "-separated authors, then "others";
// false when there are no more than n names.
bool limit_authors(std::string& out, std::string_view text, std::uint64_t n) {
    constexpr std::string_view separator = " and ";
    if (n == 0) {
        out += "others";
        return true;
    }
    std::size_t pos = 0;
    for (std::uint64_t names = 1;; ++names) {
        std::size_t found = text.find(separator, pos);
        if (found == std::string_view::npos) return false;
        if (names == n) {
            out.append(text.substr(0, found));
            out += " and others";
            return true;
        }
        pos = found + separator.size();
    }
}

bool is_white_space_at(std::string_view text, std::size_t i, std::size_t& next) noexcept {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        next = i + 1;
        return (c >= 0x09 && c <= 0x0D) || c == ' ';
    }
    next = i;
    return unicode::is_white_space(unicode::decode_utf8(text, next));
}

// Runs of white space between other characters become " ", or "\n\n" when
// they hold two line feeds or more; runs at either end go.
void collapse_white_space(std::string& out, std::string_view text) {
    std::size_t line_feeds = 0;
    bool in_run = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next;
        if (is_white_space_at(text, i, next)) {
            if (!in_run) line_feeds = 0;
            in_run = true;
            if (text[i] == '\n') ++line_feeds;
        } else {
            if (in_run && any) out += line_feeds >= 2 ? "\n\n" : " ";
            in_run = false;
            any = true;
            out.append(text.data() + i, next - i);
        }
        i = next;
    }
}

bool needs_white_space_collapse(std::string_view text) noexcept {
    // Single spaces between non-blank characters are already canonical.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            if (i == 0 || i + 1 == text.size() || text[i + 1] == ' ') return true;
        } else if ((c >= 0x09 && c <= 0x0D) || c >= 0x80) {
            if (c < 0x80) return true;
            std::size_t next;
            if (is_white_space_at(text, i, next)) return true;
            i = next - 1;
        }
    }
    return false;
}

bool has_quote_at_depth_zero(std::string_view text) noexcept {
    std::size_t depth = 0;
    for (char c : text) {
        if (c == '{') ++depth;
        else if (c == '}') depth -= depth > 0;
        else if (c == '"' && depth == 0) return true;
    }
    return false;
}

// Whether text can stand between braces: no "}" closes more than was
// opened and nothing is left open; an unescaped backslash makes the next
// character inert.
bool braces_balance(std::string_view text) noexcept {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0) return false;
            --depth;
        }
    }
    return depth == 0;
}

// An odd run of backslashes at the end would escape the closing quote.
bool ends_with_escaping_backslash(std::string_view text) noexcept {
    std::size_t run = 0;
    while (run < text.size() && text[text.size() - 1 - run] == '\\') ++run;
    return run % 2 == 1;
}

bool is_bare_token(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (char c : text)
        if (!bare_value_char[static_cast<unsigned char>(c)]) return false;
    return true;
}

bool is_whole_number(std::string_view text) noexcept {
    if (text.empty() || text[0] == '0') return false;
    for (char c : text)
        if (!is_ascii_digit(c)) return false;
    return true;
}

bool is_month_abbreviation(std::string_view text) noexcept {
    if (text.size() != 3) return false;
    std::string lower = unicode::ascii_lower(text);
    for (std::size_t m = 0; m < 12; ++m)
        if (month_abbreviations.substr(3 * m, 3) == lower) return true;
    return false;
}

ValueDelimiter delimiter_by_kind(RenderedValue& value) {
    switch (value.kind) {
        case RawValueKind::Bare:
            return is_bare_token(value.text) ? ValueDelimiter::Bare : ValueDelimiter::Braced;
        case RawValueKind::Quoted:
            if (!has_quote_at_depth_zero(value.text) && !ends_with_escaping_backslash(value.text))
                return ValueDelimiter::Quoted;
            // Now braced, it takes the braced white-space form, so that a
            // second tidy finds nothing left to change.
            if (needs_white_space_collapse(value.text)) {
                std::string collapsed;
                collapse_white_space(collapsed, value.text);
                value.text.swap(collapsed);
            }
            return ValueDelimiter::Braced;
        default:
            return ValueDelimiter::Braced;
    }
}

}  // namespace

int month_number(std::string_view value) noexcept {
    for (int m = 1; m <= 12; ++m) {
        const auto i = static_cast<std::size_t>(m - 1);
        if (value == month_abbreviations.substr(3 * i, 3) || value == month_full_names[i]) return m;
    }
    if (value.size() == 1 && value[0] >= '1' && value[0] <= '9') return value[0] - '0';
    if (value == "10" || value == "11" || value == "12") return 10 + (value[1] - '0');
    return 0;
}

bool is_brace_enclosed(std::string_view text) noexcept {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (depth == 0) return false;
            if (--depth == 0) return i + 1 == text.size();
        }
    }
    return false;
}

void capitalize_unless_roman(std::string& out, std::string_view word) {
    if (word.empty()) return;
    if (is_roman_numeral(word)) {
        out += word;
        return;
    }
    std::size_t i = 0;
    unicode::append_upper(out, unicode::decode_utf8(word, i));
    while (i < word.size()) unicode::append_lower(out, unicode::decode_utf8(word, i));
}

std::string remove_value_braces(std::string_view text) {
    struct Frame {
        char closer;    // '}' or ']'; 0 at the top level
        bool keep;      // braces of groups directly inside are kept
        bool argument;  // a command's argument group: its delimiters are written
        bool wrapped;   // a plain group inside a keeping frame: its braces are written
    };
    std::string out;
    out.reserve(text.size());
    std::vector<Frame> stack;
    Frame frame{0, false, false, false};
    const std::size_t n = text.size();
    std::size_t i = 0;

    auto open_argument_if_any = [&] {
        if (i < n && (text[i] == '{' || text[i] == '[')) {
            out += text[i];
            stack.push_back(frame);
            frame = Frame{text[i] == '{' ? '}' : ']', true, true, false};
            ++i;
        }
    };
    // Ends the current frame; returns whether it was an argument group, whose
    // command may take a further argument.
    auto close_frame = [&] {
        const Frame done = frame;
        if (done.argument) out += done.closer;
        else if (done.wrapped) out += '}';
        frame = stack.back();
        stack.pop_back();
        return done.argument;
    };

    while (i < n) {
        const char c = text[i];
        if (frame.closer != 0 && c == frame.closer) {
            ++i;
            if (close_frame()) open_argument_if_any();
            continue;
        }
        if (c == '\\') {
            out += c;
            ++i;
            if (i < n && !is_ascii_letter(text[i])) {
                // A control symbol takes exactly one character, so "\{" and
                // "\}" never open or close a group.
                std::size_t next = i;
                unicode::decode_utf8(text, next);
                out.append(text.data() + i, next - i);
                i = next;
            } else {
                while (i < n) {
                    const char d = text[i];
                    if (d == '[' || d == ']' || d == '{' || d == '}' || d == '\\') break;
                    std::size_t next;
                    if (is_white_space_at(text, i, next)) break;
                    out.append(text.data() + i, next - i);
                    i = next;
                }
            }
            open_argument_if_any();
            continue;
        }
        if (c == '{') {
            ++i;
            const bool wrapped = frame.keep;
            if (wrapped) out += '{';
            stack.push_back(frame);
            frame = Frame{'}', false, false, wrapped};
            continue;
        }
        out += c;
        ++i;
    }
    // Groups still open at the end: argument groups get their closer.
    while (!stack.empty()) close_frame();
    return out;
}

void render_tidy_value_into(RenderedValue& out, std::string& scratch, std::string_view name,
                            std::string_view value, RawValueKind kind, const TidyOptions& options) {
    std::string& v = out.text;
    if (options.months && unicode::ascii_iequals(name, "month")) {
        int m = month_number(unicode::ascii_lower(unicode::trim(value)));
        if (m != 0) {
            v.assign(month_abbreviations.substr(3 * static_cast<std::size_t>(m - 1), 3));
            out.kind = RawValueKind::Bare;
            return;
        }
    }
    out.kind = kind;
    v.assign(value);
    auto replace_with_scratch = [&] {
        v.swap(scratch);
        scratch.clear();
    };
    scratch.clear();

    if (options.drop_all_caps && !has_lowercase(v)) {
        drop_all_caps(scratch, v);
        replace_with_scratch();
    }
    if (options.encode_urls && unicode::ascii_iequals(name, "url") &&
        v.find('_') != std::string::npos) {
        encode_url_underscores(scratch, v);
        replace_with_scratch();
    }
    if (options.escape && may_need_latex_escape(v) && !is_escape_exempt_field(name)) {
        append_escaped_latex(scratch, v);
        replace_with_scratch();
    }
    if (unicode::ascii_iequals(name, "pages") && v.find('-') != std::string::npos) {
        widen_page_dashes(scratch, v);
        replace_with_scratch();
    }
    if (options.max_authors && unicode::ascii_iequals(name, "author")) {
        if (limit_authors(scratch, v, *options.max_authors)) replace_with_scratch();
    }
    if (options.strip_enclosing_braces && is_brace_enclosed(v) &&
        v.find_first_of("{}", 1) == v.size() - 1) {
        v.pop_back();
        v.erase(v.begin());
    }
    if (options.remove_braces && is_in_name_list(name, *options.remove_braces)) {
        v = remove_value_braces(v);
    }
    if (options.enclosing_braces && is_in_name_list(name, *options.enclosing_braces) &&
        !is_brace_enclosed(v)) {
        v.insert(v.begin(), '{');
        v += '}';
    }
    if (kind == RawValueKind::Braced && needs_white_space_collapse(v)) {
        collapse_white_space(scratch, v);
        replace_with_scratch();
    }
}

RenderedValue render_tidy_value(std::string_view name, std::string_view value, RawValueKind kind,
                                const TidyOptions& options) {
    RenderedValue out;
    std::string scratch;
    render_tidy_value_into(out, scratch, name, value, kind, options);
    return out;
}

RenderedValue render_tidy_value(const TidyField& field, const TidyOptions& options) {
    return render_tidy_value(field.name, field.value, field.value_kind, options);
}

ValueDelimiter choose_value_delimiter(std::string_view name, RenderedValue& value,
                                      RawValueKind field_kind, const TidyOptions& options) {
    const bool is_month_field = unicode::ascii_iequals(name, "month");
    if (options.months && is_month_field) return delimiter_by_kind(value);
    if (options.numeric && is_whole_number(value.text)) return ValueDelimiter::Bare;
    if (options.curly) {
        if (is_month_field && field_kind == RawValueKind::Bare && is_month_abbreviation(value.text))
            return ValueDelimiter::Bare;
        // A quoted value whose braces do not balance would end early in braces.
        if (value.kind == RawValueKind::Quoted && !braces_balance(value.text)) return delimiter_by_kind(value);
        return ValueDelimiter::Braced;
    }
    return delimiter_by_kind(value);
}

void append_concatenated_value(std::string& out, std::span<const raw::RawValuePart> parts) {
    bool first = true;
    for (const raw::RawValuePart& part : parts) {
        std::string_view text = part.text;
        if (part.kind == RawValueKind::Bare) {
            text = unicode::trim(text);
            if (text.empty()) continue;
        }
        if (!first) out += " # ";
        first = false;
        if (part.kind == RawValueKind::Braced) {
            out += '{';
            out += text;
            out += '}';
        } else if (part.kind == RawValueKind::Quoted) {
            out += '"';
            out += text;
            out += '"';
        } else {
            out += text;
        }
    }
}

}  // namespace tessel::tidy
