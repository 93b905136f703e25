// Persons (authors, editors, affiliated persons) and their roles.
//
// A Person is built from one to three comma-separated parts of a name text
// (family part, [suffix,] given name) and never changes afterwards. Name
// comparison for sorting lower-cases the parts (full Unicode mapping) and
// compares bytes; it uses no collation. Word lists (particles, leading
// articles) are matched byte for byte.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace tessel::types {

struct Person {
    std::string name;                       // the family name (may be empty)
    std::optional<std::string> given_name;
    std::optional<std::string> prefix;      // lower-case words before the family name ('van der')
    std::optional<std::string> suffix;      // 'Jr.'
    bool comma_suffix = false;              // for the name renderer; false from person_from_parts
    std::optional<std::string> alias;       // never set by person_from_parts

    friend bool operator==(const Person&, const Person&) = default;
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
// Doe'), as written; the longest one followed by a space wins.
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
