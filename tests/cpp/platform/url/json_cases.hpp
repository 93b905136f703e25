// A small reader for the conformance data files: a JSON array whose items
// are comment strings or flat objects of strings, nulls, booleans and
// numbers. Enough for these files, not a general JSON parser.
//
// Strings are returned as UTF-8. A lone surrogate escape becomes U+FFFD, as
// it does when the web's test harness hands such a string to a URL parser.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::url::testing {

#ifndef TESSEL_URL_TEST_DATA
#error "TESSEL_URL_TEST_DATA must name the folder of the URL conformance data"
#endif

// One object of the array: its members in file order; a null is nullopt,
// true and false are the texts "true" and "false", numbers their text.
struct JsonCase {
    std::vector<std::pair<std::string, std::optional<std::string>>> members;
    std::size_t index = 0;  // position in the array, for failure reports

    bool has(std::string_view key) const {
        for (const auto& m : members)
            if (m.first == key) return true;
        return false;
    }
    // The member's value, or nullopt when it is null or missing.
    std::optional<std::string> get(std::string_view key) const {
        for (const auto& m : members)
            if (m.first == key) return m.second;
        return std::nullopt;
    }
};

class JsonCaseReader {
public:
    explicit JsonCaseReader(std::string text) : text_(std::move(text)) {}

    std::vector<JsonCase> read() {
        std::vector<JsonCase> cases;
        expect('[');
        std::size_t index = 0;
        if (peek() == ']') return cases;
        while (true) {
            if (peek() == '"') {
                (void)string();
            } else {
                JsonCase c = object();
                c.index = index;
                cases.push_back(std::move(c));
            }
            ++index;
            if (peek() == ']') break;
            expect(',');
        }
        return cases;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;

    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string("bad conformance JSON: ") + what + " at byte " + std::to_string(pos_));
    }

    char peek() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' ||
                                       text_[pos_] == '\t'))
            ++pos_;
        if (pos_ == text_.size()) fail("unexpected end");
        return text_[pos_];
    }

    void expect(char c) {
        if (peek() != c) fail("unexpected character");
        ++pos_;
    }

    JsonCase object() {
        JsonCase c;
        expect('{');
        if (peek() == '}') {
            ++pos_;
            return c;
        }
        while (true) {
            std::string key = string();
            expect(':');
            c.members.emplace_back(std::move(key), value());
            if (peek() == '}') break;
            expect(',');
        }
        ++pos_;
        return c;
    }

    std::optional<std::string> value() {
        if (peek() == '"') return string();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ' ' &&
               text_[pos_] != '\n')
            ++pos_;
        std::string word = text_.substr(start, pos_ - start);
        if (word == "null") return std::nullopt;
        if (word.empty()) fail("expected a value");
        return word;
    }

    unsigned hex4() {
        if (pos_ + 4 > text_.size()) fail("short \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
            else fail("bad \\u escape");
        }
        return value;
    }

    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (pos_ >= text_.size()) fail("unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("unterminated escape");
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.compare(pos_, 2, "\\u") == 0) {
                        const std::size_t save = pos_;
                        pos_ += 2;
                        const unsigned low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            pos_ = save;
                        }
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    append_utf8(out, cp);
                    break;
                }
                default: fail("bad escape");
            }
        }
    }
};

// Reads one file of the conformance folder. On a missing file the result is
// nullopt and *problem says where the data was looked for.
inline std::optional<std::vector<JsonCase>> read_conformance_file(std::string_view name, std::string* problem) {
    const std::string path = std::string(TESSEL_URL_TEST_DATA) + "/" + std::string(name);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *problem = "URL conformance data not found: cannot open " + path +
                   " (configure with -DTESSEL_URL_TEST_DATA=<folder holding urltestdata.json, toascii.json and "
                   "IdnaTestV2.json>)";
        return std::nullopt;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    try {
        return JsonCaseReader(buffer.str()).read();
    } catch (const std::runtime_error& e) {
        *problem = path + ": " + e.what();
        return std::nullopt;
    }
}

}  // namespace tessel::url::testing
