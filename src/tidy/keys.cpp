// Key templates are parsed once per tidy call; each entry then walks the
// pieces, turning every token into a word list, running its modifiers over
// that list and joining the words. Colliding base keys are found with one
// insertion-ordered map from base key to member indices, so the pass is
// linear in the number of entries.
#include "tidy/keys.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/unicode/unicode.hpp"

namespace tessel::tidy {
namespace {

namespace uc = tessel::unicode;

constexpr std::string_view letter_suffix_token = "[duplicateLetter]";
constexpr std::string_view number_suffix_token = "[duplicateNumber]";

// Sorted, so that a lookup is a binary search.
constexpr std::array<std::string_view, 50> function_words = [] {
    std::array<std::string_view, 50> words{
        "a",      "an",     "at",     "by",     "in",      "of",      "on",     "or",
        "so",     "to",     "up",     "and",    "but",     "for",     "nor",    "off",
        "the",    "yet",    "down",   "from",   "into",    "like",    "near",   "onto",
        "upon",   "with",   "about",  "above",  "along",   "among",   "below",  "since",
        "under",  "until",  "across", "around", "before",  "behind",  "beside", "beyond",
        "during", "except", "inside", "toward", "within",  "against", "beneath", "between",
        "through", "without"};
    std::sort(words.begin(), words.end());
    return words;
}();

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }

KeyToken make_token(std::string_view name, std::vector<std::string> modifiers) {
    KeyToken token;
    token.modifiers = std::move(modifiers);
    std::size_t i = 0;
    while (i < name.size()) {
        if (!is_ascii_digit(name[i])) {
            token.name.push_back(name[i++]);
            continue;
        }
        std::uint64_t value = 0;
        bool overflow = false;
        for (; i < name.size() && is_ascii_digit(name[i]); ++i) {
            auto digit = static_cast<std::uint64_t>(name[i] - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            if (!overflow) value = value * 10 + digit;
        }
        token.name.push_back('N');
        token.number = overflow ? std::nullopt : std::optional<std::uint64_t>(value);
    }
    return token;
}

std::vector<std::string> split_colons(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

// Pieces of text split at every occurrence of sep; empty pieces kept.
void split_exact(std::string_view text, std::string_view sep, std::vector<std::string_view>& out) {
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

std::string join(std::span<const std::string_view> words, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out.append(sep);
        out.append(words[i]);
    }
    return out;
}

std::string family_name(std::string_view name) {
    name = uc::trim(name);
    std::vector<std::string_view> tokens;
    std::size_t pos = 0, word_start = std::string_view::npos;
    while (pos < name.size()) {
        std::size_t next = pos;
        char32_t cp = uc::decode_utf8(name, next);
        bool separator = cp == ',' || uc::is_white_space(cp);
        if (separator && word_start != std::string_view::npos) {
            tokens.push_back(name.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
        }
        if (cp == ',') tokens.push_back(name.substr(pos, 1));
        if (!separator && word_start == std::string_view::npos) word_start = pos;
        pos = next;
    }
    if (word_start != std::string_view::npos) tokens.push_back(name.substr(word_start));

    if (tokens.empty()) return {};
    if (tokens.size() == 1 && tokens[0] == "others") return "others";
    auto comma = std::find(tokens.begin(), tokens.end(), std::string_view(","));
    if (comma != tokens.end())
        return join(std::span(tokens.begin(), comma), " ");
    auto starts_lower = [](std::string_view t) { return is_ascii_lower(t.front()); };
    auto particle = std::find_if(tokens.begin(), tokens.end(), starts_lower);
    if (particle != tokens.end()) {
        auto rest = std::find_if_not(particle, tokens.end(), starts_lower);
        return join(std::span(rest, tokens.end()), " ");
    }
    if (tokens.size() >= 2) return join(std::span(tokens.begin() + 1, tokens.end()), " ");
    return std::string(tokens[0]);
}

std::string capitalize(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    std::size_t pos = 0;
    bool first = true;
    while (pos < word.size()) {
        char32_t cp = uc::decode_utf8(word, pos);
        if (first) uc::append_upper(out, cp);
        else uc::append_lower(out, cp);
        first = false;
    }
    return out;
}

// ASCII characters removed from every generated key: punctuation that
// BibTeX tools treat specially, plus everything the parser refuses in a key
// ("$", the blank and the controls), so that a written key always reads back.
constexpr auto removed_ascii = [] {
    std::array<bool, 128> table{};
    for (unsigned char c : std::string_view{"\"#$%'(),.:;=[\\]_{}~"}) table[c] = true;
    for (unsigned c = 0; c <= 0x20; ++c) table[c] = true;
    table[0x7F] = true;
    return table;
}();

bool is_removed_from_key(char32_t cp) {
    if (cp < 0x80) return removed_ascii[cp];
    if (cp <= 0x9F) return true;  // C1 controls, U+0085 among them
    return uc::is_white_space(cp);
}

Result<std::vector<std::string>, std::string> token_words(const KeyToken& token,
                                                        const KeyFieldMap& fields,
                                                        KeyPass pass, std::uint64_t position) {
    const std::string& name = token.name;
    auto family_names = [&] {
        std::vector<std::string> names = author_name_words(field_value_by_name(fields, "author"));
        std::erase_if(names, [](const std::string& n) { return n.empty(); });
        return names;
    };
    auto first_names_et_al = [&](std::uint64_t n) {
        std::vector<std::string> names = family_names();
        if (names.size() > n) {
            names.resize(static_cast<std::size_t>(n));
            names.emplace_back("Et");
            names.emplace_back("Al");
        }
        return names;
    };

    if (name == "auth") {
        std::vector<std::string> names = family_names();
        if (names.size() > 1) names.resize(1);
        return names;
    }
    if (name == "authors") return family_names();
    if (name == "authEtAl") return first_names_et_al(2);
    if (name == "authorsN") return first_names_et_al(token.number.value_or(0));
    if (name == "year") {
        std::string digits;
        for (char c : field_value_by_name(fields, "year"))
            if (is_ascii_digit(c)) digits.push_back(c);
        if (digits.empty()) return std::vector<std::string>{};
        return std::vector<std::string>{std::move(digits)};
    }
    if (name == "title") return capitalize_words(title_words(title_or_booktitle(fields)));
    if (name == "fulltitle") return title_words(title_or_booktitle(fields));
    if (name == "shorttitle") {
        std::vector<std::string> words = title_words_without_stopwords(title_or_booktitle(fields));
        if (words.size() > 3) words.resize(3);
        return words;
    }
    if (name == "veryshorttitle") {
        std::vector<std::string> words = title_words_without_stopwords(title_or_booktitle(fields));
        if (words.size() > 1) words.resize(1);
        return words;
    }
    if (name == "duplicateLetter") {
        if (pass == KeyPass::First) return std::vector<std::string>{};
        return std::vector<std::string>{duplicate_letter(position)};
    }
    if (name == "duplicateNumber") {
        if (pass == KeyPass::First) return std::vector<std::string>{std::string()};
        return std::vector<std::string>{std::to_string(position)};
    }
    if (uc::to_upper(name) == name) {
        std::string field = uc::to_lower(name);
        return title_words(field_value_by_name(fields, field));
    }
    return Err(std::string("Invalid citation key token ") + name);
}

}  // namespace

std::string complete_key_template(std::string_view text) {
    std::string completed(text);
    if (text.find(letter_suffix_token) == std::string_view::npos &&
        text.find(number_suffix_token) == std::string_view::npos)
        completed.append(letter_suffix_token);
    return completed;
}

Result<KeyTemplate, std::string> parse_key_template(std::string_view text) {
    const std::string completed = complete_key_template(text);
    const std::string_view rest = completed;
    KeyTemplate parsed;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t open = rest.find('[', pos);
        if (open == std::string_view::npos) {
            parsed.pieces.emplace_back(KeyLiteral{std::string(rest.substr(pos))});
            break;
        }
        if (open > pos) parsed.pieces.emplace_back(KeyLiteral{std::string(rest.substr(pos, open - pos))});
        std::size_t close = rest.find(']', open + 1);
        if (close == std::string_view::npos) {
            parsed.pieces.emplace_back(KeyLiteral{std::string(rest.substr(open))});
            break;
        }
        std::vector<std::string> parts = split_colons(rest.substr(open + 1, close - open - 1));
        if (parts.front().empty()) return Err(std::string("Token parse error"));
        std::string name = std::move(parts.front());
        parts.erase(parts.begin());
        parsed.pieces.emplace_back(make_token(name, std::move(parts)));
        pos = close + 1;
    }
    return parsed;
}

KeyFieldMap lowercase_field_map(const TidyEntry& entry) {
    KeyFieldMap map;
    map.reserve(entry.fields.size());
    for (const TidyField& field : entry.fields) {
        std::string& slot = map[uc::to_lower(field.name)];
        if (field.value_kind != raw::RawValueKind::Concatenated) {
            slot = field.value;
            continue;
        }
        slot.clear();
        bool first = true;
        for (const raw::RawValuePart& part : field.parts) {
            if (part.text.empty()) continue;
            if (!first) slot.append(" # ");
            slot.append(part.text);
            first = false;
        }
    }
    return map;
}

std::string_view field_value_by_name(const KeyFieldMap& fields, std::string_view name) {
    const std::string* value = fields.find(name);
    return value ? std::string_view(*value) : std::string_view();
}

std::string_view title_or_booktitle(const KeyFieldMap& fields) {
    std::string_view title = field_value_by_name(fields, "title");
    return title.empty() ? field_value_by_name(fields, "booktitle") : title;
}

std::vector<std::string> author_name_words(std::string_view author) {
    std::vector<std::string_view> by_and, names;
    split_exact(author, " and ", by_and);
    for (std::string_view piece : by_and) split_exact(piece, " AND ", names);
    std::vector<std::string> families;
    families.reserve(names.size());
    for (std::string_view name : names) families.push_back(family_name(name));
    return families;
}

std::vector<std::string> title_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0, word_start = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        char32_t cp = uc::decode_utf8(text, next);
        if (cp == ',' || cp == '.' || cp == ':' || cp == ';' || uc::is_white_space(cp)) {
            if (pos > word_start) words.emplace_back(text.substr(word_start, pos - word_start));
            word_start = next;
        }
        pos = next;
    }
    if (text.size() > word_start) words.emplace_back(text.substr(word_start));
    return words;
}

bool is_function_word(std::string_view word) {
    // The longest function word has 7 letters; lower-casing never shrinks
    // a word below a third of its bytes, so longer words are never one.
    if (word.size() > 3 * 7) return false;
    std::string lower = uc::to_lower(word);
    return std::binary_search(function_words.begin(), function_words.end(), std::string_view(lower));
}

std::vector<std::string> title_words_without_stopwords(std::string_view text) {
    std::vector<std::string> words = title_words(text);
    std::erase_if(words, [](const std::string& w) { return is_function_word(w); });
    return words;
}

std::vector<std::string> capitalize_words(std::span<const std::string> words) {
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const std::string& word : words) out.push_back(capitalize(word));
    return out;
}

std::string duplicate_letter(std::uint64_t position) {
    // Bijective base 26: every position has its own non-empty suffix, where
    // single code points past "z" would run into braces, controls and
    // characters that the key filter removes.
    std::string letters;
    std::uint64_t n = position == 0 ? 1 : position;
    while (n > 0) {
        --n;
        letters.push_back(static_cast<char>('a' + n % 26));
        n /= 26;
    }
    std::reverse(letters.begin(), letters.end());
    return letters;
}

std::string filter_key_characters(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    std::size_t pos = 0;
    while (pos < key.size()) {
        char32_t cp = uc::decode_utf8(key, pos);
        if (!is_removed_from_key(cp)) uc::append_utf8(out, cp);
    }
    return out;
}

Result<std::optional<std::string>, std::string> generate_citation_key(
    const KeyFieldMap& fields, const KeyTemplate& key_template, KeyPass pass,
    std::uint64_t position) {
    std::string key;
    for (const KeyTemplatePiece& piece : key_template.pieces) {
        if (const auto* literal = std::get_if<KeyLiteral>(&piece)) {
            key.append(literal->text);
            continue;
        }
        const auto& token = std::get<KeyToken>(piece);
        auto listed = token_words(token, fields, pass, position);
        if (!listed) return Err(std::move(listed).error());
        std::vector<std::string> words = std::move(*listed);
        for (const std::string& modifier : token.modifiers) {
            if (modifier == "lower") {
                for (std::string& w : words) w = uc::to_lower(w);
            } else if (modifier == "upper") {
                for (std::string& w : words) w = uc::to_upper(w);
            } else if (modifier == "capitalize") {
                for (std::string& w : words) w = capitalize(w);
            } else if (modifier == "required") {
                if (words.empty()) return std::optional<std::string>();
            } else {
                return Err(std::string("Invalid modifier ") + modifier);
            }
        }
        for (const std::string& w : words) key.append(w);
    }
    std::string filtered = filter_key_characters(key);
    if (filtered.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(filtered));
}

Result<GeneratedKeyMap, std::string> assign_citation_keys(std::span<const TidyEntry> entries,
                                                         std::string_view template_text) {
    auto parsed = parse_key_template(template_text);
    if (!parsed) return Err(std::move(parsed).error());
    const KeyTemplate& key_template = *parsed;

    OrderedMap<std::vector<std::size_t>> groups;  // base key -> positions in entries
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto key = generate_citation_key(lowercase_field_map(entries[i]), key_template, KeyPass::First);
        if (!key) return Err(std::move(key).error());
        if (!*key) continue;
        groups[**key].push_back(i);
    }

    GeneratedKeyMap generated;
    generated.reserve(entries.size());
    for (auto& [base, members] : groups) {
        if (members.size() == 1) {
            generated.emplace(entries[members[0]].index, base);
            continue;
        }
        for (std::size_t p = 0; p < members.size(); ++p) {
            const TidyEntry& entry = entries[members[p]];
            auto key = generate_citation_key(lowercase_field_map(entry), key_template,
                                             KeyPass::Second, p + 1);
            if (!key) return Err(std::move(key).error());
            if (*key) generated.emplace(entry.index, std::move(**key));
        }
    }
    return generated;
}

}  // namespace tessel::tidy
