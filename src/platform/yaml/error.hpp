// Errors of the YAML mapping layer: a message, a position and a key path.
//
// A reader builds an error from the message alone; the value reader that is
// reading from the event stream when the error passes through it gives the
// error its position and key path (fix), unless the error already has one.
// The text shown to users is composed only at the end (to_string):
//
//   <path>: <message> at line <L> column <C>
//
// with no path prefix at the root and no position at line 1, column 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel::yaml {

// A place in the YAML text, 0-based, counted in characters as libyaml counts
// them (a CRLF is two characters).
struct Mark {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    friend bool operator==(Mark, Mark) = default;
};

// The key path of the value being read. Paths live on the C++ stack of the
// readers: a child refers to its parent, so building one allocates nothing and
// it becomes text only when an error is reported.
class Path {
public:
    static constexpr Path root() noexcept { return Path(nullptr, Kind::Root, {}, 0); }

    Path key(std::string_view key) const noexcept { return Path(this, Kind::Key, key, 0); }
    Path index(std::size_t index) const noexcept { return Path(this, Kind::Index, {}, index); }
    // The value of a key that is no scalar (an alias, a sequence or a mapping).
    Path unknown() const noexcept { return Path(this, Kind::Unknown, {}, 0); }

    bool is_root() const noexcept { return kind_ == Kind::Root; }
    // "k.title", "k.author[0]", "k.?"; the root is empty.
    std::string to_string() const;

private:
    enum class Kind : std::uint8_t { Root, Key, Index, Unknown };
    constexpr Path(const Path* parent, Kind kind, std::string_view key, std::size_t index) noexcept
        : parent_(parent), key_(key), index_(index), kind_(kind) {}

    const Path* parent_;
    std::string_view key_;
    std::size_t index_;
    Kind kind_;
};

struct Error {
    std::string message;
    std::optional<Mark> mark;         // where; none until a value reader fixes it
    std::optional<std::string> path;  // rendered key path; none at the root
    bool complete = false;            // a parser error: its text already says where

    // The composed text that reaches the user.
    std::string to_string() const;
};

// Gives the error a position and a key path unless it already has a position.
void fix(Error& error, Mark mark, const Path& path);

// Message builders; the wording is the one users see.
[[gnu::cold]] Error custom_error(std::string message);
// "invalid type: {found}, expected {expected}"
[[gnu::cold]] Error invalid_type(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
[[gnu::cold]] Error invalid_value(std::string_view found, std::string_view expected);
// "invalid length {length}, expected {expected}"
[[gnu::cold]] Error invalid_length(std::size_t length, std::string_view expected);
// "missing field `{field}`"
[[gnu::cold]] Error missing_field(std::string_view field);
// "duplicate field `{field}`"
[[gnu::cold]] Error duplicate_field(std::string_view field);
// "unknown variant `{name}`, expected one of `A`, `B`, ..."
[[gnu::cold]] Error unknown_variant(std::string_view name, std::span<const std::string_view> variants);
// "recursion limit exceeded", positioned at the collection that went too deep,
// without a key path.
[[gnu::cold]] Error recursion_limit_exceeded(Mark mark);
// "repetition limit exceeded"
[[gnu::cold]] Error repetition_limit_exceeded();

}  // namespace tessel::yaml
