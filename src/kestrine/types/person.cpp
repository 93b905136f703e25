// Persons: splitting a name into its parts, the display form, particles,
// leading articles, the CJK test, the sort comparison and initials.
#include "kestrine/types/person.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/unicode/unicode.hpp"

namespace tessel::types {

namespace {

// Lower-case particles, sorted by bytes for the binary search below.
constexpr std::array<std::string_view, 108> name_particles = {
    "'t", "a", "ab", "af", "al", "am", "and", "ap", "auf", "auf der", "bar", "ben", "bin", "d'", "da", "dai",
    "dal", "dall'", "dalla", "dalle", "de", "de la", "de las", "de los", "de'", "degli", "dei", "del", "dela",
    "dell'", "della", "delle", "dello", "den", "der", "des", "di", "do", "dos", "du", "e", "el", "en", "et",
    "fan", "filho", "fitz", "grosse", "große", "i", "ibn", "in", "l'", "la", "las", "le", "li", "lo", "los",
    "m'", "mac", "mc", "n'", "no", "ní", "o", "och", "of", "op de", "saint", "sainte", "san", "sant", "santa",
    "santo", "st", "ste", "t'", "te", "ten", "ter", "thoe", "tot", "und", "und der", "van", "van de",
    "van den", "van der", "van het", "vande", "vanden", "vander", "ver", "vom", "von", "von den", "von der",
    "von und zu", "y", "z", "ze", "zu", "zum", "zur", "à", "é", "ó",
};
// The binary search in is_name_particle relies on this byte order. Multi-byte UTF-8 entries such
// as "große" and "à" therefore sit after every ASCII entry, and a particle added out of place
// stops the build here.
static_assert(std::is_sorted(name_particles.begin(), name_particles.end()));

// Computed at compile time from the list. It is 10 bytes ("von und zu") at present, which makes
// particle_candidate_limit 30.
constexpr std::size_t longest_particle = [] {
    std::size_t n = 0;
    for (std::string_view p : name_particles) n = std::max(n, p.size());
    return n;
}();
// Lower-casing shrinks a character to no less than a third of its bytes
// (KELVIN SIGN to "k"), so a longer text can never lower-case to a particle.
constexpr std::size_t particle_candidate_limit = 3 * longest_particle;

// Matched byte for byte with no lower-casing, so each accepted capitalisation is listed; "tHe" is
// not an article.
constexpr std::array<std::string_view, 8> leading_articles = {"A", "AN", "An", "THE", "The", "a", "an", "the"};

// Indexed by the value of PersonRoleKind, so the order must follow the enum. Unknown (20) falls
// past the end and has no name.
constexpr std::array<std::string_view, 20> role_names = {
    "translator", "afterword", "foreword", "introduction", "annotator", "commentator", "holder",
    "compiler", "founder", "collaborator", "organizer", "cast-member", "composer", "producer",
    "executive-producer", "writer", "cinematography", "director", "illustrator", "narrator",
};

// ASCII letters take the fast range test; only code points from 0x80 up go to the Unicode
// property. A word starting with a digit or punctuation counts as not lower-case.
bool is_lowercase_letter(char32_t cp) noexcept {
    return (cp >= U'a' && cp <= U'z') || (cp >= 0x80 && unicode::is_lowercase(cp));
}

// Keeps absence through the lower-casing so compare_optional can still put absent parts first.
std::optional<std::string> lowered(const std::optional<std::string_view>& text) {
    if (!text) return std::nullopt;
    return unicode::to_lower(*text);
}

// Absent before present; present texts by bytes.
std::strong_ordering compare_optional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // With either side absent, this compares the presence flags (false < true): absent sorts
    // before present, and two absent parts are equal.
    if (!a || !b) return a.has_value() <=> b.has_value();
    return a->compare(*b) <=> 0;
}

// The sign of compare() becomes a strong_ordering.
std::strong_ordering compare_text(std::string_view a, std::string_view b) { return a.compare(b) <=> 0; }

}  // namespace

std::string_view person_error_message(PersonErrorKind kind) noexcept {
    switch (kind) {
        case PersonErrorKind::TooManyParts: return "too many parts";
        case PersonErrorKind::EmptyPartList: return "part list is empty";
        case PersonErrorKind::UnknownRole: return "unknown role";
    }
    // Reached only for a value outside the three enumerators, e.g. one made by a cast.
    return "unknown role";
}

Person::Person(const PersonParts& parts) {
    // The order must match the part indices (name 0 … alias 4), because end_[i] and the presence
    // bit i are filled by position.
    const std::array<std::optional<std::string_view>, 5> texts = {parts.name, parts.given_name, parts.prefix,
                                                                  parts.suffix, parts.alias};
    std::size_t total = 0;
    // end_ holds running totals: name "Doe", given "Jane", others absent gives end_ = {3, 7, 7, 7,
    // 7}, and part i spans end_[i-1] to end_[i].
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i]) total += texts[i]->size();
        // Offsets are 32 bits wide: no name of a real library comes near.
        if (total > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("person text too long");
        end_[i] = static_cast<std::uint32_t>(total);
        // Bit 0 is never set because the name is always present. A present empty part still sets
        // its bit, which keeps it distinct from an absent one.
        if (i > 0 && texts[i]) present_ |= static_cast<std::uint8_t>(1U << i);
    }
    if (parts.comma_suffix) present_ |= comma_suffix_bit;
    if (parts.particles_apart) present_ |= particles_apart_bit;
    // With no bytes at all, text_ stays nullptr; part() then yields empty views of length 0.
    if (total == 0) return;
    text_ = new char[total];
    char* out = text_;
    for (const auto& text : texts)
        if (text && !text->empty()) out = std::copy(text->begin(), text->end(), out);
}

Person::Person(const Person& other) : end_(other.end_), present_(other.present_) {
    if (other.text_ == nullptr) return;
    // The alias is the last part, so its end offset is the total byte count of the block.
    text_ = new char[end_[alias_part]];
    std::memcpy(text_, other.text_, end_[alias_part]);
}

Person& Person::operator=(const Person& other) {
    // Builds a full copy first and then move-assigns it, so if the allocation throws, *this keeps
    // its old contents.
    if (this != &other) *this = Person(other);
    return *this;
}

// The moved-from person is left like a default one: no block, an empty name and every optional
// part absent.
Person& Person::operator=(Person&& other) noexcept {
    if (this == &other) return *this;
    delete[] text_;
    text_ = std::exchange(other.text_, nullptr);
    end_ = std::exchange(other.end_, {});
    present_ = std::exchange(other.present_, 0);
    return *this;
}

PersonParts Person::parts() const noexcept {
    // The views point into this person's block and are valid only while it lives unchanged.
    return {name(), given_name(), prefix(), suffix(), comma_suffix(), alias(), particles_apart()};
}

Result<Person, PersonErrorKind> person_from_parts(std::span<const std::string_view> parts) {
    if (parts.empty()) return Err{PersonErrorKind::EmptyPartList};
    if (parts.size() > 3) return Err{PersonErrorKind::TooManyParts};

    PersonParts person;
    // The given name is the last part whether two or three are given; with three, the middle one
    // is the suffix.
    if (parts.size() >= 2) person.given_name = unicode::trim(parts.back());
    if (parts.size() == 3) person.suffix = unicode::trim(parts[1]);

    // Split the family part after the last lower-case word when some word
    // is capitalised, else before the last word.
    const std::string_view family = unicode::trim(parts[0]);
    // Start of the most recent word, used as the split point when no word is capitalised.
    std::size_t last_word_start = 0;       // byte offset
    std::size_t after_lower_word = 0;      // byte offset just past the last lower-case word's last character
    bool has_upper_word = false;
    bool in_lower_word = false;
    bool after_white_space = true;
    // decode_utf8 advances pos past one code point, so each step reads a whole character.
    for (std::size_t pos = 0; pos < family.size();) {
        std::size_t start = pos;
        char32_t cp = unicode::decode_utf8(family, pos);
        if (unicode::is_white_space(cp)) {
            after_white_space = true;
            in_lower_word = false;
            continue;
        }
        // Only a word's first character decides its case: "vAN" counts as a lower-case word, and
        // "Berg" makes has_upper_word true.
        if (after_white_space) {
            last_word_start = start;
            in_lower_word = is_lowercase_letter(cp);
            if (!in_lower_word) has_upper_word = true;
        }
        after_white_space = false;
        // Updated after every character of a lower-case word, so it ends just past that word and
        // before the following space.
        if (in_lower_word) after_lower_word = pos;
    }
    // "Ludwig van Beethoven": the last lower word "van" ends at byte 10, giving prefix "Ludwig
    // van" and name "Beethoven". A single word ("Berg" or "berg") gives split 0, so the whole part
    // becomes the name.
    const std::size_t split = has_upper_word ? after_lower_word : last_word_start;
    if (split == 0) {
        person.name = family;
    } else {
        person.prefix = family.substr(0, split);
        // trim_start drops the space that separated the prefix from the name.
        person.name = unicode::trim_start(family.substr(split));
    }
    return Person(person);
}

// Appends without clearing out. A person built from three parts prints as "van der Berg, Jane,
// Jr.": the given name comes before the suffix.
void person_write_display(const Person& person, std::string& out) {
    if (const auto prefix = person.prefix()) {
        out.append(*prefix);
        out.push_back(' ');
    }
    out.append(person.name());
    if (const auto given_name = person.given_name()) {
        out.append(", ");
        out.append(*given_name);
    }
    if (const auto suffix = person.suffix()) {
        out.append(", ");
        out.append(*suffix);
    }
}

std::string person_to_display(const Person& person) {
    std::string out;
    person_write_display(person, out);
    return out;
}

bool is_name_particle(std::string_view lower_text) noexcept {
    // The caller must already have lower-cased the text; the comparison is by bytes.
    return std::binary_search(name_particles.begin(), name_particles.end(), lower_text);
}

std::optional<std::string_view> person_name_particle(const Person& person) {
    // "Van Gogh" read by BibTeX's rule is a family name of two words.
    if (person.particles_apart()) return std::nullopt;
    std::string_view name = person.name();
    // Scans spaces from the right, so the first match is the longest candidate: for "van der
    // Berg", "van der" is tried before "van".
    for (std::size_t space = name.rfind(' '); space != std::string_view::npos;
         space = space == 0 ? std::string_view::npos : name.rfind(' ', space - 1)) {
        std::string_view before = name.substr(0, space);
        // A text longer than the limit cannot lower-case to any particle, so to_lower is not
        // called on it.
        if (before.size() > particle_candidate_limit) continue;
        // Returns the text as written in the name, not the lower-cased copy, so its size can be
        // used to cut the name.
        if (is_name_particle(unicode::to_lower(before))) return before;
    }
    return std::nullopt;
}

std::string_view strip_leading_function_word(std::string_view text) noexcept {
    std::size_t space = text.find(' ');
    // Only the first space counts, and something must follow it: "The" and "The " come back
    // unchanged.
    if (space == std::string_view::npos || space + 1 >= text.size()) return text;
    std::string_view word = text.substr(0, space);
    for (std::string_view article : leading_articles)
        if (word == article) return text.substr(space + 1);
    return text;
}

std::string_view strip_leading_function_word(const Person& person) noexcept {
    return strip_leading_function_word(person.name());
}

bool is_cjk_ideograph(char32_t cp) noexcept { return unicode::is_cjk_ideograph(cp); }

namespace {

bool has_cjk(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII bytes are skipped without decoding, since no ASCII character is a CJK ideograph.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (is_cjk_ideograph(unicode::decode_utf8(text, pos))) return true;
    }
    return false;
}

}  // namespace

bool person_has_cjk_chars(const Person& person) noexcept {
    const std::optional<std::string_view> given_name = person.given_name();
    // Only the family and given names are tested; prefix, suffix and alias are ignored.
    return has_cjk(person.name()) || (given_name && has_cjk(*given_name));
}

std::strong_ordering person_sort_cmp(const Person& a, const Person& b, bool demote_particle) {
    const bool a_cjk = person_has_cjk_chars(a);
    const bool b_cjk = person_has_cjk_chars(b);
    // Persons with CJK characters sort after all others.
    if (a_cjk != b_cjk) return a_cjk ? std::strong_ordering::greater : std::strong_ordering::less;
    // Between two CJK persons only the family and given names count, so persons differing only in
    // prefix or suffix compare equal.
    if (a_cjk) {
        if (auto c = compare_text(unicode::to_lower(a.name()), unicode::to_lower(b.name())); c != 0) return c;
        return compare_optional(lowered(a.given_name()), lowered(b.given_name()));
    }
    if (!demote_particle) {
        if (auto c = compare_text(unicode::to_lower(a.name()), unicode::to_lower(b.name())); c != 0) return c;
        if (auto c = compare_optional(lowered(a.prefix()), lowered(b.prefix())); c != 0) return c;
        if (auto c = compare_optional(lowered(a.given_name()), lowered(b.given_name())); c != 0) return c;
        return compare_optional(lowered(a.suffix()), lowered(b.suffix()));
    }

    struct Keys {
        std::string family;
        std::optional<std::string> particle;
    };
    auto keys_of = [](const Person& p) {
        Keys keys;
        std::optional<std::string_view> particle = person_name_particle(p);
        std::string_view family = p.name();
        // The particle is a leading view of the name, so its byte size cuts it off. "van der Berg"
        // gives family key "berg".
        if (particle) family = unicode::trim_start(family.substr(particle->size()));
        keys.family = unicode::to_lower(family);
        const std::optional<std::string_view> prefix = p.prefix();
        // A prefix and a particle form one key joined by a space, e.g. "ludwig van" + "de" gives
        // "ludwig van de". Either one alone is used as it is.
        if (prefix && particle) keys.particle = unicode::to_lower(std::string(*prefix) + " " + std::string(*particle));
        else if (prefix) keys.particle = unicode::to_lower(*prefix);
        else if (particle) keys.particle = unicode::to_lower(*particle);
        return keys;
    };
    Keys ka = keys_of(a);
    Keys kb = keys_of(b);
    if (auto c = compare_text(ka.family, kb.family); c != 0) return c;
    if (auto c = compare_optional(ka.particle, kb.particle); c != 0) return c;
    if (auto c = compare_optional(lowered(a.given_name()), lowered(b.given_name())); c != 0) return c;
    return compare_optional(lowered(a.suffix()), lowered(b.suffix()));
}

void person_initials(const Person& person, std::string& out) {
    const std::optional<std::string_view> given_name = person.given_name();
    if (!given_name) return;
    std::string_view given = *given_name;
    enum class Mode { Separator, WriteUpToCapital, Skip };
    Mode mode = Mode::Separator;
    bool last_written_lower = false;
    for (std::size_t pos = 0; pos < given.size();) {
        // Works by whole graphemes, so a letter with combining marks is copied as one initial.
        std::size_t end = unicode::next_grapheme_end(given, pos);
        std::string_view grapheme = given.substr(pos, end - pos);
        std::size_t first_end = pos;
        char32_t first = unicode::decode_utf8(given, first_end);
        pos = end;

        // Only the grapheme's first code point is tested for being a separator.
        if (unicode::is_white_space(first) || first == U'-') {
            // "Jean-Paul" gives "JP" with no space, while "de Jean" gives " de J": the space after
            // the lower word "de" is written here.
            if (last_written_lower) out.push_back(' ');
            mode = Mode::Separator;
            continue;
        }
        // A grapheme is capital when lower-casing changes it; digits and punctuation count as
        // lower.
        const bool capital = unicode::to_lower(grapheme) != grapheme;
        switch (mode) {
            case Mode::Separator:  // the first grapheme of a word
                if (capital) {
                    out.append(grapheme);
                    last_written_lower = false;
                    mode = Mode::Skip;
                } else {
                    out.push_back(' ');
                    out.append(grapheme);
                    last_written_lower = true;
                    mode = Mode::WriteUpToCapital;
                }
                break;
            case Mode::WriteUpToCapital:
                out.append(grapheme);
                last_written_lower = !capital;
                if (capital) mode = Mode::Skip;
                break;
            // The rest of a word is dropped after its capital has been written, until the next
            // separator.
            case Mode::Skip: break;
        }
    }
}

std::string person_initials_string(const Person& person) {
    std::string out;
    person_initials(person, out);
    return out;
}

bool person_eq(const Person& a, const Person& b) noexcept { return a == b; }

Person person_clone(const Person& person) { return person; }

std::string_view person_role_kind_name(PersonRoleKind kind) noexcept {
    auto index = static_cast<std::size_t>(kind);
    // Any index past the table, including Unknown (20), gives an empty view.
    return index < role_names.size() ? role_names[index] : std::string_view{};
}

std::optional<std::string_view> person_role_name(const PersonRole& role) noexcept {
    if (role.kind == PersonRoleKind::Unknown) return std::nullopt;
    return person_role_kind_name(role.kind);
}

Result<PersonRole, PersonErrorKind> person_role_from_name(std::string_view text) {
    // An exact, case-sensitive byte match in table order, so "Translator" is rejected.
    for (std::size_t i = 0; i < role_names.size(); ++i)
        if (role_names[i] == text) return PersonRole::named(static_cast<PersonRoleKind>(i));
    return Err{PersonErrorKind::UnknownRole};
}

}  // namespace tessel::types
