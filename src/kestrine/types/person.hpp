// Persons (authors, editors, affiliated persons) and their roles.
//
// A Person is built from one to three comma-separated parts of a name text
// (family part, [suffix,] given name), or from its parts, and never changes
// afterwards; it is four words with its texts in one block, so lists of
// persons stay small and a pointer to one is as good as a copy. Name
// comparison for sorting lower-cases the parts (full Unicode mapping) and
// compares bytes; it uses no collation. Word lists (particles, leading
// articles) are matched byte for byte.
#pragma once

#include <array>
#include <compare>
#include <cstring>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace tessel::types {

// The parts of a person as a builder gives them; the texts are copied.
struct PersonParts {
    std::string_view name;                    // the family name (may be empty)
    std::optional<std::string_view> given_name;
    std::optional<std::string_view> prefix;   // lower-case words before the family name ('van der')
    std::optional<std::string_view> suffix;   // 'Jr.'
    bool comma_suffix = false;                // for the name renderer; false from person_from_parts
    std::optional<std::string_view> alias;    // never set by person_from_parts
    bool particles_apart = false;             // every particle is in the prefix (BibTeX's rule): none
                                              // is looked for in the family name; false from person_from_parts
};

// A person of four words: the texts of all its parts back to back in one
// heap block (none when every part is empty), and where each part ends.
// An absent part differs from a present empty one. Persons never change, so
// a pointer to one in a library stays valid as long as the library.
class Person {
public:
    Person() noexcept = default;
    explicit Person(const PersonParts& parts);
    Person(const Person& other);
    Person(Person&& other) noexcept
        : text_(std::exchange(other.text_, nullptr)), end_(other.end_), present_(other.present_) {
        other.end_ = {};
        other.present_ = 0;
    }
    Person& operator=(const Person& other);
    Person& operator=(Person&& other) noexcept;
    ~Person() { delete[] text_; }

    std::string_view name() const noexcept { return part(name_part); }
    std::optional<std::string_view> given_name() const noexcept { return optional_part(given_part); }
    std::optional<std::string_view> prefix() const noexcept { return optional_part(prefix_part); }
    std::optional<std::string_view> suffix() const noexcept { return optional_part(suffix_part); }
    bool comma_suffix() const noexcept { return (present_ & comma_suffix_bit) != 0; }
    std::optional<std::string_view> alias() const noexcept { return optional_part(alias_part); }
    bool particles_apart() const noexcept { return (present_ & particles_apart_bit) != 0; }
    // Every part, as views into this person.
    PersonParts parts() const noexcept;

    // Every part equal, absent ones alike, and the flags.
    friend bool operator==(const Person& a, const Person& b) noexcept {
        return a.end_ == b.end_ && a.present_ == b.present_ &&
               (a.end_[alias_part] == 0 || std::memcmp(a.text_, b.text_, a.end_[alias_part]) == 0);
    }

private:
    static constexpr std::size_t name_part = 0, given_part = 1, prefix_part = 2, suffix_part = 3, alias_part = 4;
    static constexpr std::uint8_t comma_suffix_bit = 1U << 7;
    static constexpr std::uint8_t particles_apart_bit = 1U << 6;

    std::string_view part(std::size_t i) const noexcept {
        const std::uint32_t start = i == 0 ? 0 : end_[i - 1];
        return {text_ + start, end_[i] - start};
    }
    std::optional<std::string_view> optional_part(std::size_t i) const noexcept {
        if ((present_ >> i & 1U) == 0) return std::nullopt;
        return part(i);
    }

    char* text_ = nullptr;                   // the parts' bytes in part order; nullptr when all are empty
    std::array<std::uint32_t, 5> end_{};      // offset just past each part
    std::uint8_t present_ = 0;               // bit i: optional part i is present; the two flag bits
};

enum class PersonErrorKind : std::uint8_t {
    TooManyParts,   // "too many parts"
    EmptyPartList,  // "part list is empty"
    UnknownRole,    // "unknown role"
};

std::string_view person_error_message(PersonErrorKind kind) noexcept;

// Parts are trimmed of white space. One part: the family part; two: family
// part, given name; three: family part, suffix, given name. The family part
// is split into prefix and family name by its lower-case words.
[[nodiscard]] Result<Person, PersonErrorKind> person_from_parts(std::span<const std::string_view> parts);

// Prefix and " " (when a prefix), the family name, ", " and the given name,
// ", " and the suffix, for those present. Alias and flag are not written.
void person_write_display(const Person& person, std::string& out);
std::string person_to_display(const Person& person);

// The name particle that begins the family name ('van der' of 'van der
// Doe'), as written; the longest one followed by a space wins. None when
// the person's particles are apart.
std::optional<std::string_view> person_name_particle(const Person& person);
// Whether text, lower-cased, is one of the 108 name particles.
bool is_name_particle(std::string_view lower_text) noexcept;

// The text after the first space when the text before it is a leading
// article ("The", "a", ...) and something follows; else the text.
std::string_view strip_leading_function_word(std::string_view text) noexcept;
// The same for a person's family name.
std::string_view strip_leading_function_word(const Person& person) noexcept;

// Whether the code point is a CJK ideograph (the unified blocks, their
// extensions A to E and the compatibility blocks).
bool is_cjk_ideograph(char32_t cp) noexcept;
// Whether the family or given name holds a CJK ideograph.
bool person_has_cjk_chars(const Person& person) noexcept;

// Bibliography order: persons without CJK characters first; then the
// lower-cased parts (family name, prefix, given name, suffix), absent before
// present. With demote_particle the family name is compared without its
// particle, and the particle joins the prefix as a second key.
std::strong_ordering person_sort_cmp(const Person& a, const Person& b, bool demote_particle);

// Appends the initials of the given name: the first grapheme of a
// capitalised word; " " and a lower word up to its first capital; " " for a
// separator after a lower grapheme. No periods. Nothing without a given name.
void person_initials(const Person& person, std::string& out);
std::string person_initials_string(const Person& person);

bool person_eq(const Person& a, const Person& b) noexcept;
Person person_clone(const Person& person);

// The 20 named roles, in the order of their values, and the free-text role.
enum class PersonRoleKind : std::uint8_t {
    Translator = 0,
    Afterword,
    Foreword,
    Introduction,
    Annotator,
    Commentator,
    Holder,
    Compiler,
    Founder,
    Collaborator,
    Organizer,
    CastMember,
    Composer,
    Producer,
    ExecutiveProducer,
    Writer,
    Cinematography,
    Director,
    Illustrator,
    Narrator,
    Unknown,  // a free-text role; its text is in PersonRole::text
};

struct PersonRole {
    PersonRoleKind kind = PersonRoleKind::Translator;
    std::string text;  // the free text of an Unknown role; empty otherwise

    static PersonRole named(PersonRoleKind kind) { return {kind, {}}; }
    static PersonRole unknown(std::string text) { return {PersonRoleKind::Unknown, std::move(text)}; }

    // Two Unknown roles compare their texts.
    friend bool operator==(const PersonRole&, const PersonRole&) = default;
};

// The kebab-case name ("translator", "cast-member", ...); nothing for Unknown.
std::optional<std::string_view> person_role_name(const PersonRole& role) noexcept;
std::string_view person_role_kind_name(PersonRoleKind kind) noexcept;  // "" for Unknown
// The role named exactly by text, else UnknownRole.
[[nodiscard]] Result<PersonRole, PersonErrorKind> person_role_from_name(std::string_view text);

struct PersonsWithRoles {
    std::vector<Person> names;
    PersonRole role;

    friend bool operator==(const PersonsWithRoles&, const PersonsWithRoles&) = default;
};

}  // namespace tessel::types
