// The selector language: small patterns over entries.
//
// A selector tests an entry's type, the presence of its fields and the types
// of its parents, and can bind names to the entries it matched:
//
//   article                    an entry of type Article ("Article", "ARTICLE" too)
//   *                          any entry
//   !book                      not a Book
//   article[url, doi]          an Article with both fields
//   article | book             the first alternative that matches
//   book & proceedings         among parents: two different entries, one each
//   chapter > p:book           a Chapter with a Book parent, bound to "p"
//   a > b > c                  both b and c are matched against a's direct parents
//
// Precedence, loosest first: ">" (chains to the left), then "|" and "&" (a
// change of operator wraps the list so far: 'a | b & c' is (a | b) & c),
// then "name:", then "[fields]", then "!" and parentheses. White space
// (Unicode White_Space) may stand between any two tokens.
//
// Ownership. A Selector is an immutable value that owns its parts; it keeps
// its nodes in one flat array, so no operation (copy, destruction, matching,
// parsing) recurses on its nesting depth. Bindings borrow the matched entries
// and live no longer than they do; binding names are owned copies.
//
// Failure. Parsing returns the first SelectorError; matching cannot fail (an
// unknown field name counts as absent).
//
// Threads: selectors and entries are only read; any number of threads may
// match one selector against the same entries at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrine/types/entry.hpp"
#include "platform/base/result.hpp"

namespace tessel::selectors {

using types::Entry;
using types::EntryType;

enum class SelectorKind : std::uint8_t {
    Wildcard = 0,    // any entry
    EntryType = 1,   // an entry of one type
    Neg = 2,         // the inner selector does not match
    Binding = 3,     // the inner selector matches; the entry is bound to a name
    Attributes = 4,  // the inner selector matches and the listed fields are present
    Any = 5,         // the first alternative that matches
    All = 6,         // every operand matches, each a different entry (parents only)
    Ancestors = 7,   // the entry matches the entry side and its parents the parent side
};

class Selector {
public:
    // One node of a selector, a view valid while the selector lives.
    class Node {
    public:
        SelectorKind kind() const noexcept;
        EntryType entry_type() const noexcept;             // EntryType
        std::string_view name() const noexcept;            // Binding
        std::span<const std::string> fields() const noexcept;  // Attributes, as written
        // Neg, Binding, Attributes: the inner selector; Any, All: the
        // alternatives or operands; Ancestors: entry side, then parent side.
        std::size_t child_count() const noexcept;
        Node child(std::size_t i) const noexcept;

    private:
        friend class Selector;
        Node(const Selector* selector, std::size_t index) : selector_(selector), index_(index) {}
        const Selector* selector_;
        std::size_t index_;
    };

    // Builders. Parts are taken by value and become part of the new selector.
    Selector();  // Wildcard
    static Selector wildcard();
    static Selector entry_type(EntryType type);
    static Selector neg(Selector inner);
    static Selector binding(Selector inner, std::string name);
    static Selector attributes(Selector inner, std::vector<std::string> fields);
    static Selector any(std::vector<Selector> alternatives);
    static Selector all(std::vector<Selector> operands);
    static Selector ancestors(Selector entry_side, Selector parent_side);

    Node root() const noexcept { return Node(this, root_); }

    // Structural equality (kinds, types, names, fields and parts alike).
    friend bool operator==(const Selector& a, const Selector& b);

private:
    friend class SelectorArena;

    struct NodeData {
        SelectorKind kind = SelectorKind::Wildcard;
        EntryType type = EntryType::Article;
        std::size_t child_begin = 0;  // into links_
        std::size_t child_count = 0;
        std::size_t text_begin = 0;   // into texts_: the binding name, or the fields
        std::size_t text_count = 0;
    };

    std::vector<NodeData> nodes_;
    std::vector<std::size_t> links_;  // child node indices
    std::vector<std::string> texts_;
    std::size_t root_ = 0;
};

enum class SelectorErrorKind : std::uint8_t {
    MissingValue,           // "missing value": no selector where one must stand
    MalformedAttribute,     // "malformed attribute": neither a field name nor "]" in a field list
    MissingComma,           // "missing comma": neither "," nor "]" after a field name
    UnbalancedParentheses,  // "unbalanced parentheses": no ")" after a group
    UnknownEntryType,       // "unknown entry type: `{name}`", the name in lower case
    TrailingToken,          // "unexpected token after selector: `{token}`"
};

struct SelectorError {
    SelectorErrorKind kind = SelectorErrorKind::MissingValue;
    std::string detail;  // UnknownEntryType: the lower-cased name; TrailingToken: the token

    std::string message() const;
    friend bool operator==(const SelectorError&, const SelectorError&) = default;
};

// The message of an error (the kind's text above).
std::string selector_error_display(const SelectorError& error);

// Parses a whole selector text. Text after a complete selector is an error.
[[nodiscard]] Result<Selector, SelectorError> parse_selector_expr(std::string_view text);

// Names bound by a match. Each name once; binding a name again replaces it.
class Bindings {
public:
    using Item = std::pair<std::string, const Entry*>;

    const Entry* get(std::string_view name) const noexcept;
    void bind(std::string_view name, const Entry& entry);
    // The names of other replace the same names here.
    void merge(Bindings&& other);

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    std::vector<Item>::const_iterator begin() const noexcept { return items_.begin(); }
    std::vector<Item>::const_iterator end() const noexcept { return items_.end(); }

private:
    std::vector<Item> items_;
};

// The result of matching a list of entries: the bindings and the entries the
// selector matched, in list order (what a binding or field list around it
// works on).
struct ListMatch {
    Bindings bindings;
    std::vector<const Entry*> matched;
};

// Matches one entry; nothing when it does not match.
std::optional<Bindings> selector_match_bindings(const Selector& selector, const Entry& entry);
// Matches a list of entries (the parents of an entry); nothing when it does
// not match.
std::optional<ListMatch> selector_match_list(const Selector& selector, std::span<const Entry> entries);
// Whether the selector matches the entry.
bool selector_apply(const Selector& selector, const Entry& entry);

// Whether the field of that YAML key ("title", "page-range", ...) holds a
// value, also an empty one. Other names ("type", "parent", "Title") are absent.
bool entry_has_field(const Entry& entry, std::string_view field);
// The type whose lower-case name is exactly the text ("article", ...).
std::optional<EntryType> entry_type_from_selector_name(std::string_view name) noexcept;

}  // namespace tessel::selectors
