// A single pass over the subtags. Subtags are split at "-" and "_"; after the
// language each subtag is tried as script, region, then variant, and may only
// move forward through those positions. The first subtag that fits nowhere
// ends the identifier: for a language identifier anything left is an error,
// for a locale identifier it must start an extension.
#include "platform/langid/langid.hpp"

#include <algorithm>

#include "platform/base/ascii.hpp"

namespace tessel::langid {
namespace {

bool all_of(std::string_view s, bool (*pred)(char) noexcept) noexcept {
    return std::all_of(s.begin(), s.end(), pred);
}

bool is_language(std::string_view s) noexcept {
    return (s.size() >= 2 && s.size() <= 3) || (s.size() >= 5 && s.size() <= 8) ? all_of(s, ascii_is_alpha) : false;
}
bool is_script(std::string_view s) noexcept { return s.size() == 4 && all_of(s, ascii_is_alpha); }
bool is_region(std::string_view s) noexcept {
    return (s.size() == 2 && all_of(s, ascii_is_alpha)) || (s.size() == 3 && all_of(s, ascii_is_digit));
}
bool is_variant(std::string_view s) noexcept {
    if (s.size() >= 5 && s.size() <= 8) return all_of(s, ascii_is_alnum);
    return s.size() == 4 && ascii_is_digit(s[0]) && all_of(s, ascii_is_alnum);
}
bool is_alphanum_run(std::string_view s, std::size_t min, std::size_t max) noexcept {
    return s.size() >= min && s.size() <= max && all_of(s, ascii_is_alnum);
}

std::string title(std::string_view s) {
    std::string out = ascii_lower(s);
    if (!out.empty()) out[0] = ascii_upper(out[0]);
    return out;
}

// The subtags of a text, one at a time; an empty text is one empty subtag.
class Subtags {
public:
    explicit Subtags(std::string_view text) noexcept : text_(text) {}

    bool done() const noexcept { return pos_ > text_.size(); }
    std::string_view peek() const noexcept {
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != '-' && text_[end] != '_') ++end;
        return text_.substr(pos_, end - pos_);
    }
    void advance() noexcept { pos_ += peek().size() + 1; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads language, script, region and variants; stops at the first subtag
// that fits none of them, leaving it unread.
Result<LanguageIdentifier, LangIdError> read_language_identifier(Subtags& subtags) {
    LanguageIdentifier id;
    const std::string_view first = subtags.peek();
    subtags.advance();
    if (ascii_iequals(first, "root")) {
        // "root" stands alone for the undetermined language.
        return id;
    }
    if (!is_language(first)) return Err{LangIdError{LangIdErrorKind::InvalidLanguage}};
    if (!ascii_iequals(first, "und")) id.language = ascii_lower(first);

    enum { AfterLanguage, AfterScript, InVariants } position = AfterLanguage;
    while (!subtags.done()) {
        const std::string_view s = subtags.peek();
        if (position == AfterLanguage && is_script(s)) {
            id.script = title(s);
            position = AfterScript;
        } else if (position != InVariants && is_region(s)) {
            id.region = ascii_upper(s);
            position = InVariants;
        } else if (is_variant(s)) {
            id.variants.push_back(ascii_lower(s));
            position = InVariants;
        } else {
            break;
        }
        subtags.advance();
    }
    // Canonical form: variants in alphabetical order, each once.
    std::sort(id.variants.begin(), id.variants.end());
    id.variants.erase(std::unique(id.variants.begin(), id.variants.end()), id.variants.end());
    return id;
}

constexpr LangIdError invalid_subtag{LangIdErrorKind::InvalidSubtag};

// -u-: attributes, then keywords (a two-letter key and its type subtags).
bool read_unicode_extension(Subtags& subtags, std::vector<Keyword>& keywords) {
    bool any = false;
    while (!subtags.done() && is_alphanum_run(subtags.peek(), 3, 8)) {
        subtags.advance();  // attributes do not affect anything we offer
        any = true;
    }
    while (!subtags.done()) {
        const std::string_view key = subtags.peek();
        if (key.size() != 2 || !ascii_is_alnum(key[0]) || !ascii_is_alpha(key[1])) break;
        subtags.advance();
        std::string value;
        while (!subtags.done() && is_alphanum_run(subtags.peek(), 3, 8)) {
            if (!value.empty()) value += '-';
            value += ascii_lower(subtags.peek());
            subtags.advance();
        }
        std::string name = ascii_lower(key);
        // A repeated key is ignored: the first occurrence wins.
        const bool seen = std::any_of(keywords.begin(), keywords.end(),
                                      [&](const Keyword& k) { return k.key == name; });
        if (!seen) keywords.push_back(Keyword{std::move(name), std::move(value)});
        any = true;
    }
    return any;
}

// -t-: an optional source language, then fields (letter, digit, values).
bool read_transformed_extension(Subtags& subtags) {
    bool any = false;
    if (!subtags.done() && is_language(subtags.peek())) {
        auto lang = read_language_identifier(subtags);
        if (!lang) return false;
        any = true;
    }
    while (!subtags.done()) {
        const std::string_view key = subtags.peek();
        if (key.size() != 2 || !ascii_is_alpha(key[0]) || !ascii_is_digit(key[1])) break;
        subtags.advance();
        bool has_value = false;
        while (!subtags.done() && is_alphanum_run(subtags.peek(), 3, 8)) {
            subtags.advance();
            has_value = true;
        }
        if (!has_value) return false;
        any = true;
    }
    return any;
}

bool read_run(Subtags& subtags, std::size_t min, std::size_t max) {
    bool any = false;
    while (!subtags.done() && is_alphanum_run(subtags.peek(), min, max)) {
        subtags.advance();
        any = true;
    }
    return any;
}

}  // namespace

std::string LanguageIdentifier::to_string() const {
    std::string out = language ? *language : "und";
    for (const std::optional<std::string>* part : {&script, &region}) {
        if (!*part) continue;
        out += '-';
        out += **part;
    }
    for (const std::string& variant : variants) {
        out += '-';
        out += variant;
    }
    return out;
}

std::string_view LangIdError::message() const noexcept {
    switch (kind) {
        case LangIdErrorKind::InvalidLanguage: return "Parser error: The given language subtag is invalid";
        case LangIdErrorKind::InvalidSubtag: return "Parser error: Invalid subtag";
        case LangIdErrorKind::Unknown: break;
    }
    return "Unknown error";
}

Result<LanguageIdentifier, LangIdError> parse_language_identifier(std::string_view text) {
    Subtags subtags(text);
    auto id = read_language_identifier(subtags);
    if (!id) return id;
    if (!subtags.done()) return Err{invalid_subtag};
    return id;
}

const std::string* LocaleIdentifier::keyword(std::string_view key) const noexcept {
    for (const auto& k : keywords)
        if (k.key == key) return &k.value;
    return nullptr;
}

Result<LocaleIdentifier, LangIdError> parse_locale_identifier(std::string_view text) {
    Subtags subtags(text);
    auto id = read_language_identifier(subtags);
    if (!id) return Err{id.error()};
    LocaleIdentifier locale{std::move(*id), {}};
    std::string seen;  // extension singletons met so far
    while (!subtags.done()) {
        const std::string_view s = subtags.peek();
        if (s.size() != 1 || !ascii_is_alnum(s[0])) return Err{invalid_subtag};
        const char singleton = ascii_lower(s[0]);
        if (seen.find(singleton) != std::string::npos) return Err{invalid_subtag};
        seen += singleton;
        subtags.advance();
        bool ok;
        switch (singleton) {
            case 'u': ok = read_unicode_extension(subtags, locale.keywords); break;
            case 't': ok = read_transformed_extension(subtags); break;
            case 'x':
                // A private-use sequence takes everything that follows.
                ok = read_run(subtags, 1, 8) && subtags.done();
                break;
            default: ok = read_run(subtags, 2, 8); break;
        }
        if (!ok) return Err{invalid_subtag};
    }
    return locale;
}

}  // namespace tessel::langid
