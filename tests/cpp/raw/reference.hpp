// A slow, literal reading of the scanner and entry parser, written for
// comparison only: every delimiter match walks the text from its start and
// "%" comments look up extents by recursion, so it is quadratic and only fit
// for small texts. The real parser must describe every text exactly as this
// does (see dump_reference and testing::dump_blocks / dump_fields).
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/ascii.hpp"
#include "platform/unicode/utf8.hpp"
#include "raw/document.hpp"
#include "raw/quote.hpp"

namespace tessel::raw::reference {

// A failed delimiter match: dump emits the text from the '@' up to offset as one block and resumes
// scanning at offset; message names the cause.
struct Failure {
    std::size_t offset;
    std::string message;
};

// Outcome of matching an entry's delimiters: without a failure, end is one past the closing
// delimiter; with one, end stays 0 and only the failure counts.
struct Extent {
    std::size_t end = 0;
    std::optional<Failure> failure;
};

// Every position taken or returned is an absolute byte offset into s_, the text given to the
// constructor.
class Reference {
public:
    explicit Reference(std::string_view s) : s_(s) {}

    // Byte length of the white space character at pos, or 0 when there is none or pos is at or
    // past the end; callers advance by this length.
    std::size_t ws(std::size_t pos) const { return pos < s_.size() ? unicode::white_space_at(s_, pos) : 0; }

    std::size_t skip_ws(std::size_t pos, std::size_t end) const {
        while (pos < end && ws(pos)) pos += ws(pos);
        return pos;
    }

    std::string_view trim(std::size_t a, std::size_t b) const { return unicode::trim(s_.substr(a, b - a)); }

    // Offset just past the next line feed at or after at, or the text size when none follows; for
    // "ab\ncd" and at 0 it is 3.
    std::size_t line_end_after(std::size_t at) const {
        const std::size_t feed = s_.find('\n', at);
        return feed == std::string_view::npos ? s_.size() : feed + 1;
    }

    // Offset of the '@' on the first later line whose first non-space character is '@', starting
    // with the line after the one holding offset; white space is skipped only within each line.
    std::optional<std::size_t> next_line_start_at_sign(std::size_t offset) const {
        std::size_t line = line_end_after(offset);
        while (line < s_.size()) {
            std::size_t p = line;
            while (p < s_.size() && s_[p] != '\n' && ws(p)) p += ws(p);
            if (p < s_.size() && s_[p] == '@') return p;
            line = line_end_after(line);
            if (line >= s_.size() || line == 0) break;
        }
        return std::nullopt;
    }

    // A line-style @comment: the '@' must lead its line, "comment" in any case must follow, then
    // white space, an opener or the end, and the rest of the line must not start with an opener.
    // "@comment note" qualifies; "@comment{x}" and "@commentary" do not.
    bool is_comment_command_line(std::size_t at) const {
        std::size_t line_start = at;
        while (line_start > 0 && s_[line_start - 1] != '\n') --line_start;
        if (!unicode::trim(s_.substr(line_start, at - line_start)).empty()) return false;
        const std::string_view line = s_.substr(at, line_end_after(at) - at);
        if (line.size() < 8 || !tessel::ascii_iequals(line.substr(0, 8), "@comment")) return false;
        if (at + 8 < s_.size()) {
            const char next = s_[at + 8];
            if (!ws(at + 8) && next != '(' && next != '{') return false;
        }
        const std::string_view rest = unicode::trim(line.substr(8));
        return rest.empty() || (rest[0] != '(' && rest[0] != '{');
    }

    // An '@' starts an entry when the first opener on its line follows a BibTeX identifier, as in
    // "@misc{"; with no opener on the line only a line-style @comment counts.
    bool is_entry_start(std::size_t at) const {
        const std::size_t end = line_end_after(at);
        for (std::size_t p = at; p < end; ++p)
            if (s_[p] == '(' || s_[p] == '{') return is_bibtex_identifier(trim(at + 1, p));
        return is_comment_command_line(at);
    }

    // Scans one entry from its '@'. With honour false a backslash outside quotes is an ordinary
    // character; inside quotes it always hides the next one.
    Extent match_entry_delimiters(std::size_t at, bool honour) {
        const auto next_line = next_line_start_at_sign(at);
        const std::string missing = "entry opener is missing";
        // A line-style @comment never gets a body; a failure ending at its line end lets dump turn
        // it into a comment block.
        if (is_comment_command_line(at)) return {0, Failure{line_end_after(at), missing}};
        std::size_t opener = at + 1;
        while (opener < s_.size() && s_[opener] != '{' && s_[opener] != '(') ++opener;
        if (opener >= s_.size()) return {0, Failure{next_line ? *next_line : line_end_after(at), missing}};
        // An opener lying beyond a later line that starts with '@' belongs to that line, so this
        // block ends at that line's '@'.
        if (next_line && *next_line < opener) return {0, Failure{*next_line, missing}};
        const char closer = s_[opener] == '{' ? '}' : ')';
        // The type is trimmed and lower-cased; @comment bodies skip the '%' and quote handling
        // below and only match brackets.
        const std::string type = tessel::ascii_lower(trim(at + 1, opener));
        const bool comment = type == "comment";
        // Regular entries first skim their key without matching brackets until ',' or the closer,
        // so "@x{\n@y{}" closes at the '}' of the second line; a '=' ends the skim at once,
        // because a body without a key starts with a field.
        bool key_mode = is_bibtex_identifier(type) && type != "string" && type != "comment" && type != "preamble";
        // Stack of expected closers, seeded with the entry's own; its size is the nesting depth, 1
        // at the top level.
        std::vector<char> stack{closer};
        bool quote = false, escape = false;
        // Braces inside a quoted value are counted so that a '"' nested in them does not end the
        // quote.
        std::size_t quote_depth = 0;
        std::size_t p = opener + 1;
        while (true) {
            // Running out of text fails, ending the block at the next '@' line when there is one
            // so the entries after it can still be read.
            if (p >= s_.size())
                return {0, Failure{next_line ? *next_line : s_.size(), "entry ended before closing delimiter"}};
            const char c = s_[p];
            if (key_mode && c != '=') {
                if (c == ',') key_mode = false;
                else if (c == closer) return {p + 1, {}};
                ++p;
                continue;
            }
            key_mode = false;
            if (quote) {
                if (escape) escape = false;
                else if (c == '"' && quote_depth == 0) quote = false;
                else if (c == '\\') escape = true;
                else if (c == '{') ++quote_depth;
                else if (c == '}' && quote_depth > 0) --quote_depth;
                ++p;
                continue;
            }
            if (escape) {
                escape = false;
                ++p;
                continue;
            }
            // A '%' at the top level of a non-comment body skips a comment whose end may depend on
            // a nested entry extent, which makes these methods mutually recursive.
            if (c == '%' && stack.size() == 1 && !comment) {
                p = find_percent_comment_end(p);
                continue;
            }
            if (c == '\\' && honour) {
                escape = true;
            } else if (c == '"' && stack.size() == 1 && !comment) {
                quote = true;
                quote_depth = 0;
            } else if (c == '(' && stack.back() == ')') {
                stack.push_back(')');
            } else if (c == '{') {
                stack.push_back('}');
            } else if (c == stack.back()) {
                stack.pop_back();
                if (stack.empty()) return {p + 1, {}};
            }
            ++p;
        }
    }

    // Reconciles the escape-honouring and literal readings. When the honouring one only ran off
    // the end and the literal one succeeds, the literal one wins: in "@misc{k, t = {a\}}" the
    // backslash hides a brace, so only the literal reading closes, at 18. When both succeed and
    // the literal one is shorter, it wins only if the end of text, a '%' or an entry start follows
    // it.
    Extent find_entry_extent(std::size_t at) {
        const Extent e = match_entry_delimiters(at, true);
        const Extent p = match_entry_delimiters(at, false);
        if (e.failure) {
            if (!p.failure && e.failure->message == "entry ended before closing delimiter") return {p.end, {}};
            return e;
        }
        if (p.failure || p.end >= e.end) return e;
        const std::size_t after = skip_ws(p.end, s_.size());
        if (after >= s_.size() || s_[after] == '%' || (s_[after] == '@' && is_entry_start(after))) return {p.end, {}};
        return e;
    }

    // A '%' comment runs through its line feed, unless an '@' later on the line starts an entry
    // that matches and ends before the next '@' line; then the comment stops before that '@', so
    // "% x @misc{k}\n" ends at 4.
    std::size_t find_percent_comment_end(std::size_t at) {
        const std::size_t end = line_end_after(at);
        for (std::size_t p = at + 1; p < end; ++p) {
            if (s_[p] != '@' || !is_entry_start(p)) continue;
            const Extent extent = find_entry_extent(p);
            if (extent.failure) continue;
            const auto next_line = next_line_start_at_sign(p);
            if (!next_line || *next_line >= extent.end) return p;
        }
        return end;
    }

    // ---- values (body positions are absolute; the body ends at limit)

    struct Value {
        RawValueKind kind;
        std::size_t start, end;
        std::vector<RawValuePart> parts;
    };

    // One past the brace closing the '{' at pos, or nothing when limit comes first; with honour a
    // backslash hides the next character.
    std::optional<std::size_t> braced_end(std::size_t pos, std::size_t limit, bool honour) const {
        std::size_t depth = 0;
        for (std::size_t p = pos; p < limit; ++p) {
            if (honour && s_[p] == '\\') {
                ++p;
                continue;
            }
            if (s_[p] == '{') ++depth;
            else if (s_[p] == '}') {
                if (depth <= 1) return p + 1;
                --depth;
            }
        }
        return std::nullopt;
    }

    std::variant<Value, std::string> value_part(std::size_t pos, std::size_t limit) const {
        if (pos >= limit) return std::string("field value is missing");
        // In quotes a backslash always hides the next character, braces nest, a stray '}' is
        // ignored, and only a '"' at brace depth 0 closes.
        if (s_[pos] == '"') {
            std::size_t depth = 0;
            for (std::size_t p = pos + 1; p < limit; ++p) {
                const char c = s_[p];
                if (c == '\\') ++p;
                else if (c == '{') ++depth;
                else if (c == '}') depth = depth ? depth - 1 : 0;
                else if (c == '"' && depth == 0)
                    return Value{RawValueKind::Quoted, pos, p + 1, {{std::string(s_.substr(pos + 1, p - pos - 1)), RawValueKind::Quoted}}};
            }
            return std::string("field value ended before closing quote");
        }
        if (s_[pos] == '{') {
            const auto h = braced_end(pos, limit, true);
            const auto q = braced_end(pos, limit, false);
            if (!h && !q) return std::string("field value ended before closing brace");
            std::size_t end = h ? *h : *q;
            // The honouring end is preferred, but a shorter literal end wins when '#' or ','
            // follows it: in "{a\}, b}" the literal reading stops after "{a\}".
            if (h && q && *q < *h) {
                const std::size_t after = skip_ws(*q, limit);
                if (after < limit && (s_[after] == '#' || s_[after] == ',')) end = *q;
            }
            return Value{RawValueKind::Braced, pos, end, {{std::string(s_.substr(pos + 1, end - pos - 2)), RawValueKind::Braced}}};
        }
        // Bare tokens stop at white space, '#', '%', ',' or limit and may hold only ASCII letters,
        // digits and "-./:_".
        std::size_t end = pos;
        while (end < limit && !ws(end) && s_[end] != '#' && s_[end] != '%' && s_[end] != ',') ++end;
        if (end == pos) return std::string("field value is missing");
        const std::string_view token = s_.substr(pos, end - pos);
        for (char c : token)
            if (!(std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) && c != '-' &&
                c != '.' && c != '/' && c != ':' && c != '_')
                return "bare field value " + quote_debug(token) + " is invalid";
        return Value{RawValueKind::Bare, pos, end, {{std::string(token), RawValueKind::Bare}}};
    }

    // Joins pieces separated by '#' into one Concatenated value spanning the first piece to the
    // last, with their parts flattened in order; a single piece keeps its own kind, and any
    // failing piece fails the whole value.
    std::variant<Value, std::string> field_value(std::size_t pos, std::size_t limit) const {
        auto first = value_part(pos, limit);
        if (first.index() == 1) return first;
        Value value = std::get<0>(first);
        std::size_t after = skip_ws(value.end, limit);
        if (after >= limit || s_[after] != '#') return value;
        Value cat{RawValueKind::Concatenated, pos, value.end, value.parts};
        while (after < limit && s_[after] == '#') {
            auto next = value_part(skip_ws(after + 1, limit), limit);
            if (next.index() == 1) return next;
            const Value& part = std::get<0>(next);
            cat.parts.insert(cat.parts.end(), part.parts.begin(), part.parts.end());
            cat.end = part.end;
            after = skip_ws(part.end, limit);
        }
        return cat;
    }

    // Skips white space and '%' comments; a comment with no line feed before limit consumes
    // everything up to limit.
    std::size_t skip_comments(std::size_t pos, std::size_t limit) const {
        while (pos < limit) {
            if (ws(pos)) pos += ws(pos);
            else if (s_[pos] == '%') {
                const std::size_t feed = s_.find('\n', pos);
                pos = feed == std::string_view::npos || feed >= limit ? limit : feed + 1;
            } else break;
        }
        return pos;
    }

    // ---- blocks, dumped like testing::dump_blocks and testing::dump_fields

    std::string dump() {
        // Builds "kind start..end" items joined by " | ", then, after a line feed, one "index:
        // fields" line per regular entry that parsed.
        std::string blocks, entries;
        std::size_t pos = 0, index = 0;
        auto add = [&](std::string item, std::size_t start, std::size_t end) {
            if (!blocks.empty()) blocks += " | ";
            blocks += item + " " + std::to_string(start) + ".." + std::to_string(end);
        };
        while (pos < s_.size()) {
            if (ws(pos)) {
                const std::size_t end = skip_ws(pos, s_.size());
                add("ws", pos, end);
                pos = end;
            } else if (s_[pos] == '@') {
                const Extent extent = find_entry_extent(pos);
                if (!extent.failure) {
                    pos = entry_block(pos, extent.end, add, entries, index);
                    continue;
                }
                const Failure& f = *extent.failure;
                const std::string_view block = s_.substr(pos, f.offset - pos);
                // A missing opener yields a comment block for a line-style @comment, raw text when
                // the failure stops at a later entry start, and a failed block otherwise; scanning
                // then resumes at the failure offset.
                if (f.message == "entry opener is missing" && is_comment_command_line(pos))
                    add("comment " + quote_debug(block), pos, f.offset);
                else if (f.message == "entry opener is missing" && f.offset < s_.size() && is_entry_start(f.offset))
                    add("raw " + quote_debug(block), pos, f.offset);
                else
                    add("failed (" + f.message + ")", pos, f.offset);
                pos = f.offset;
            } else if (s_[pos] == '%') {
                const std::size_t end = find_percent_comment_end(pos);
                add("comment " + quote_debug(s_.substr(pos, end - pos)), pos, end);
                pos = end;
            } else {
                std::size_t end = pos + 1;
                while (end < s_.size() && s_[end] != '%' && !(s_[end] == '@' && is_entry_start(end))) ++end;
                add("raw " + quote_debug(s_.substr(pos, end - pos)), pos, end);
                pos = end;
            }
        }
        return blocks + "\n" + entries;
    }

    template <class Add>
    std::size_t entry_block(std::size_t start, std::size_t end, Add& add, std::string& entries, std::size_t& index) {
        std::size_t opener = start + 1;
        while (s_[opener] != '{' && s_[opener] != '(') ++opener;
        const std::string_view type = trim(start + 1, opener);
        if (!is_bibtex_identifier(type)) {
            // With an invalid type, a second '@' before the opener turns only the text before it
            // into raw, so scanning restarts at that '@'; otherwise the whole extent fails.
            const std::size_t second = s_.substr(start + 1, opener - start - 1).find('@');
            if (second != std::string_view::npos) {
                add("raw " + quote_debug(s_.substr(start, second + 1)), start, start + 1 + second);
                return start + 1 + second;
            }
            add("failed (entry type " + quote_debug(type) + " is invalid)", start, end);
            return end;
        }
        const std::size_t body = opener + 1, limit = end - 1;
        const std::string lower = tessel::ascii_lower(type);
        if (lower == "comment") {
            add("comment " + quote_debug(s_.substr(start, end - start)), start, end);
        } else if (lower == "string") {
            std::string name, value;
            // Only the first '=' counts; name and value are kept only if the name is an identifier
            // and the value parses and leaves nothing but white space and comments, else both stay
            // empty.
            const std::size_t eq = s_.substr(body, limit - body).find('=');
            if (eq != std::string_view::npos) {
                const std::string_view n = trim(body, body + eq);
                if (is_bibtex_identifier(n)) {
                    auto v = field_value(skip_ws(body + eq + 1, limit), limit);
                    if (v.index() == 0 && skip_comments(std::get<0>(v).end, limit) >= limit) {
                        name = tessel::ascii_lower(n);
                        value = value_text(std::get<0>(v));
                    }
                }
            }
            add("string " + quote_debug(name) + "=" + quote_debug(value), start, end);
        } else if (lower == "preamble") {
            // The trimmed body is the fallback; a single quoted or braced value filling the body
            // replaces it with its inner text.
            std::string value(trim(body, limit));
            auto v = field_value(skip_comments(body, limit), limit);
            if (v.index() == 0) {
                const Value& read = std::get<0>(v);
                if ((read.kind == RawValueKind::Quoted || read.kind == RawValueKind::Braced) &&
                    skip_comments(read.end, limit) >= limit)
                    value = value_text(read);
            }
            add("preamble " + quote_debug(value), start, end);
        } else {
            std::string fields, failure, key;
            regular_entry(body, limit, key, fields, failure);
            if (!failure.empty()) {
                add("failed (" + failure + ")", start, end);
            } else {
                add("entry " + std::string(type) + " " + quote_debug(key), start, end);
                // index counts only the regular entries that parse, not failed ones or other
                // blocks.
                entries += std::to_string(index++) + ": " + fields + "\n";
            }
        }
        return end;
    }

    // Delimited values give their trimmed inner text, bare ones their token, and others the
    // trimmed whole span, '#' and delimiters included.
    std::string value_text(const Value& v) const {
        switch (v.kind) {
            case RawValueKind::Quoted:
            case RawValueKind::Braced: return std::string(trim(v.start + 1, v.end - 1));
            case RawValueKind::Bare: return std::string(s_.substr(v.start, v.end - v.start));
            default: return std::string(trim(v.start, v.end));
        }
    }

    // The key is the trimmed text before the first '=', ',', '}' or ')'; when that stop is '=',
    // there is no key and the body starts with a field. A key holding any of "#$%,{}~", an ASCII
    // control, space or DEL, a 0xC2 byte followed by 0x80 to 0x9F, or Unicode white space fails
    // the entry; an empty key passes.
    void regular_entry(std::size_t body, std::size_t limit, std::string& key, std::string& fields, std::string& failure) {
        std::size_t pos = skip_ws(body, limit);
        std::size_t fields_start = limit;
        if (pos < limit) {
            std::size_t stop = pos;
            while (stop < limit && s_[stop] != '=' && s_[stop] != ',' && s_[stop] != '}' && s_[stop] != ')') ++stop;
            if (stop < limit && s_[stop] == '=') {
                fields_start = pos;
            } else {
                key = trim(body, stop);
                fields_start = stop < limit && s_[stop] == ',' ? stop + 1 : stop;
            }
            for (std::size_t k = 0; k < key.size(); ++k) {
                const auto c = static_cast<unsigned char>(key[k]);
                if (std::string_view("#$%,{}~").find(static_cast<char>(c)) != std::string_view::npos || c <= 0x20 ||
                    c == 0x7F ||
                    (c == 0xC2 && k + 1 < key.size() && static_cast<unsigned char>(key[k + 1]) >= 0x80 &&
                     static_cast<unsigned char>(key[k + 1]) <= 0x9F) ||
                    unicode::white_space_at(key, k)) {
                    failure = "entry key " + quote_debug(key) + " is invalid";
                    return;
                }
            }
        }
        pos = fields_start;
        while (true) {
            // Before each field, white space, any number of commas and '%' comments are skipped,
            // so repeated and trailing commas are accepted.
            while (pos < limit && (ws(pos) || s_[pos] == ',' || s_[pos] == '%')) {
                if (s_[pos] == '%') {
                    const std::size_t feed = s_.find('\n', pos);
                    pos = feed == std::string_view::npos || feed >= limit ? limit : feed + 1;
                } else {
                    pos += ws(pos) ? ws(pos) : 1;
                }
            }
            if (pos >= limit) return;
            std::size_t name_end = pos;
            // A name runs to ')', ',', '=' or '}' and may not contain "([]{", controls other than
            // tab, DEL or the 0xC2 pairs checked for keys; inner spaces pass, and only the ends
            // are trimmed.
            while (name_end < limit && std::string_view("),=}").find(s_[name_end]) == std::string_view::npos) {
                const auto c = static_cast<unsigned char>(s_[name_end]);
                if (std::string_view("([]{").find(static_cast<char>(c)) != std::string_view::npos ||
                    (c < 0x20 && c != '\t') || c == 0x7F) {
                    failure = "field name contains invalid character " + quote_debug(s_.substr(name_end, 1));
                    return;
                }
                if (c == 0xC2 && name_end + 1 < limit && static_cast<unsigned char>(s_[name_end + 1]) >= 0x80 &&
                    static_cast<unsigned char>(s_[name_end + 1]) <= 0x9F) {
                    failure = "field name contains invalid character " + quote_debug(s_.substr(name_end, 2));
                    return;
                }
                ++name_end;
            }
            const std::string name(trim(pos, name_end));
            if (name.empty()) {
                failure = "field name is empty";
                return;
            }
            std::string item;
            std::size_t after = name_end;
            // A name without '=' is recorded with kind none, an empty value and zero-width spans
            // at the end of the name.
            if (name_end >= limit || s_[name_end] != '=') {
                const std::string at = std::to_string(name_end);
                item = name + " none \"\" " + at + ".." + at + " " + at + ".." + at;
            } else {
                auto v = field_value(skip_ws(name_end + 1, limit), limit);
                if (v.index() == 1) {
                    failure = std::get<1>(v);
                    return;
                }
                const Value& value = std::get<0>(v);
                const bool delimited = value.kind == RawValueKind::Quoted || value.kind == RawValueKind::Braced;
                // The content span drops the delimiters of quoted and braced values; the second
                // span keeps them.
                const std::size_t cs = delimited ? value.start + 1 : value.start;
                const std::size_t ce = delimited ? value.end - 1 : value.end;
                // Indexed by the numeric value of RawValueKind, so this list has to follow that
                // enum's order.
                static const char* kinds[] = {"bare", "braced", "cat", "none", "quoted"};
                item = name + " " + kinds[static_cast<int>(value.kind)] + " " + quote_debug(value_text(value)) + " " +
                       std::to_string(cs) + ".." + std::to_string(ce) + " " + std::to_string(value.start) + ".." +
                       std::to_string(value.end);
                for (const RawValuePart& part : value.parts)
                    item += std::string(" ") + kinds[static_cast<int>(part.kind)] + ":" + quote_debug(part.text);
                after = value.end;
            }
            if (!fields.empty()) fields += " | ";
            fields += item;
            pos = after;
            // After a value only white space and '%' comments may come before ',' or the end of
            // the body; anything else fails the entry.
            while (true) {
                pos = skip_ws(pos, limit);
                if (pos >= limit || s_[pos] != '%') break;
                const std::size_t feed = s_.find('\n', pos);
                pos = feed == std::string_view::npos || feed >= limit ? limit : feed + 1;
            }
            if (pos >= limit) return;
            if (s_[pos] != ',') {
                failure = "field " + name + " is missing a separator";
                return;
            }
            ++pos;
        }
    }

private:
    // Only viewed, so the text must outlive this object.
    std::string_view s_;
};

// The reference description of a text: the block dump, a line feed, and one
// line per entry with its fields.
inline std::string dump_reference(std::string_view text) { return Reference(text).dump(); }

}  // namespace tessel::raw::reference
