// Name lists: each item is cut into words and commas, then into BibTeX's
// parts by the rules of its three forms (see fields.hpp). Words carry their
// letter case, which is what tells a particle ("von", "de la") from a name:
// as in BibTeX, the first letter outside braces decides it, a special
// character ({\v c}, already turned into its letter) by that letter, and a
// word without such a letter ("{Van}") is no particle.
#include <string>
#include <vector>

#include "platform/biblatex/fields.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::biblatex {
namespace {

struct Word {
    std::string text;
    bool lower = false;       // its first letter outside braces is lower-case
    bool case_known = false;  // such a letter has decided it
};

using Words = std::vector<Word>;

// The item's words, grouped into the parts between top-level commas.
std::vector<Words> split_parts(const Chunks& item) {
    std::vector<Words> parts(1);
    Word word;
    auto end_word = [&] {
        if (!word.text.empty()) parts.back().push_back(std::move(word));
        word = Word{};
    };
    for (const Chunk& chunk : item) {
        if (chunk.kind != ChunkKind::Normal) {
            // A braced or math chunk is one piece of a word; its letters are
            // not at brace depth 0, so they leave the word's case open.
            word.text += chunk.text;
            continue;
        }
        const std::string_view text = chunk.text;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t start = pos;
            const char32_t c = unicode::decode_utf8(text, pos);
            if (unicode::is_white_space(c)) {
                end_word();
            } else if (c == ',') {
                end_word();
                parts.emplace_back();
            } else {
                if (!word.case_known && unicode::is_alphabetic(c)) {
                    word.case_known = true;
                    word.lower = unicode::is_lowercase(c);
                }
                word.text.append(text, start, pos - start);
            }
        }
    }
    end_word();
    return parts;
}

std::string join(const Words& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += ' ';
        out += words[i].text;
    }
    return out;
}

// "von Family" of the comma forms: the prefix runs from the first word to
// the last lower-case word before the final one.
void read_von_family(const Words& words, Name& name) {
    std::size_t von_end = 0;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].lower) von_end = i + 1;
    name.prefix = join(words, 0, von_end);
    name.family = join(words, von_end, words.size());
}

}  // namespace

Name parse_name(const Chunks& item) {
    const std::vector<Words> parts = split_parts(item);
    Name name;
    if (parts.size() == 1) {
        // Given von Family.
        const Words& words = parts[0];
        const std::size_t n = words.size();
        if (n == 0) return name;
        std::size_t von_start = n - 1;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (words[i].lower) {
                von_start = i;
                break;
            }
        }
        std::size_t von_end = von_start;
        for (std::size_t i = von_start; i + 1 < n; ++i)
            if (words[i].lower) von_end = i + 1;
        name.given = join(words, 0, von_start);
        name.prefix = join(words, von_start, von_end);
        name.family = join(words, von_end, n);
        return name;
    }
    read_von_family(parts[0], name);
    if (parts.size() == 2) {
        name.given = join(parts[1], 0, parts[1].size());
        return name;
    }
    name.suffix = join(parts[1], 0, parts[1].size());
    for (std::size_t p = 2; p < parts.size(); ++p) {
        if (p > 2) name.given += ", ";
        name.given += join(parts[p], 0, parts[p].size());
    }
    return name;
}

std::vector<Name> parse_names(const Chunks& chunks) {
    std::vector<Name> names;
    for (const Chunks& item : split_list(chunks)) names.push_back(parse_name(item));
    return names;
}

}  // namespace tessel::biblatex
