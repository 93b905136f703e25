// The entry record of the reference model, its types and the library.
//
// An Entry is one bibliography entry: a cite key, an EntryType, 26 optional
// typed fields in a fixed order (the order of equality, hashing and the
// dictionary form) and a list of parent entries that it owns outright.
// Parents nest to any depth, so everything that walks them (copy,
// destruction, equality, hashing, the search for an Original, the export)
// keeps its own stack and never recurses on the depth.
//
// Builders fill an entry field by field; nothing changes it afterwards, so
// entries and libraries may be read from several threads at once. An absent
// field differs from a present empty one everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/types/date.hpp"
#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"
#include "kestrine/types/person.hpp"
#include "platform/base/hash.hpp"
#include "platform/base/ordered_map.hpp"
#include "platform/base/result.hpp"
#include "platform/langid/langid.hpp"
#include "platform/url/url.hpp"

namespace tessel::types {

// The 30 entry types, numbered 0 to 29.
enum class EntryType : std::uint8_t {
    Article = 0,
    Chapter,
    Entry,
    Anthos,
    Report,
    Thesis,
    Web,
    Scene,
    Artwork,
    Patent,
    Case,
    Newspaper,
    Legislation,
    Manuscript,
    Post,
    Misc,
    Performance,
    Periodical,
    Proceedings,
    Book,
    Blog,
    Reference,
    Conference,
    Anthology,
    Repository,
    Thread,
    Video,
    Audio,
    Exhibition,
    Original,
};

inline constexpr std::size_t entry_type_count = 30;

// "Article", ... (the name handed to Python).
std::string_view entry_type_name(EntryType type) noexcept;
// "article", ... (the "type" of the dictionary form and the selectors).
std::string_view entry_type_lower_name(EntryType type) noexcept;
// Exactly the capitalised or the lower-case name; otherwise the message
// "unknown variant `{text}`, expected one of `Article`, `article`, ...".
[[nodiscard]] Result<EntryType, std::string> entry_type_from_name(std::string_view text);
std::string entry_type_unknown_variant(std::string_view text);

// A URL with the date it was visited. Only the URL's serialised text takes
// part in equality, hashing and export.
struct QualifiedUrl {
    url::Url value;
    std::optional<Date> visit_date;

    friend bool operator==(const QualifiedUrl& a, const QualifiedUrl& b) {
        return a.value.href() == b.value.href() && a.visit_date == b.visit_date;
    }
};

// Both parts may be absent; such a publisher is still a present field.
struct Publisher {
    std::optional<FormatString> name;
    std::optional<FormatString> location;

    friend bool operator==(const Publisher&, const Publisher&) = default;
};

// Identifier name ("doi", "isbn", ...) to text, sorted by name in byte order.
using SerialNumber = std::map<std::string, std::string, std::less<>>;

// Language, script, region and variants; text form via to_string() ("und"
// for an absent language).
using LanguageId = langid::LanguageIdentifier;

// Every field of an entry but its parents, in declaration order.
struct EntryFields {
    std::string key;
    EntryType entry_type = EntryType::Article;
    std::optional<FormatString> title;
    std::optional<std::vector<Person>> author;
    std::optional<Date> date;
    std::optional<std::vector<Person>> editor;
    std::optional<std::vector<PersonsWithRoles>> affiliated;
    std::optional<Publisher> publisher;
    std::optional<FormatString> location;
    std::optional<FormatString> organization;
    std::optional<MaybeTyped<Numeric>> issue;
    std::optional<MaybeTyped<Numeric>> chapter;
    std::optional<MaybeTyped<Numeric>> volume;
    std::optional<Numeric> volume_total;
    std::optional<MaybeTyped<Numeric>> edition;
    std::optional<MaybeTyped<PageRanges>> page_range;
    std::optional<Numeric> page_total;
    std::optional<MaybeTyped<DurationRange>> time_range;
    std::optional<MaybeTyped<Duration>> runtime;
    std::optional<QualifiedUrl> url;
    std::optional<SerialNumber> serial_number;
    std::optional<LanguageId> language;
    std::optional<FormatString> archive;
    std::optional<FormatString> archive_location;
    std::optional<FormatString> call_number;
    std::optional<FormatString> note;
    std::optional<FormatString> abstract;
    std::optional<FormatString> genre;
};

// Compares the fields of two entries, not their parents.
bool entry_fields_eq(const EntryFields& a, const EntryFields& b);

struct Entry : EntryFields {
    std::vector<Entry> parents;  // owned; possibly empty

    Entry() = default;
    Entry(std::string key, EntryType type) {
        this->key = std::move(key);
        entry_type = type;
    }
    // Copy and destruction walk the parents with a stack of their own.
    Entry(const Entry& other);
    Entry(Entry&&) noexcept = default;
    Entry& operator=(const Entry& other);
    Entry& operator=(Entry&&) noexcept = default;
    ~Entry();

    friend bool operator==(const Entry& a, const Entry& b);
};

// All 29 fields equal, parents pairwise to any depth.
bool entry_eq(const Entry& a, const Entry& b);

// Appends the canonical byte stream of an entry (fields in declaration
// order, parents last, each optional with a presence byte, each list with
// its length, each text with a 0xFF terminator). Equal entries give equal
// streams.
void hash_entry(const Entry& entry, std::string& stream);
// SipHash of that stream under the given key.
std::uint64_t entry_hash(const Entry& entry, HashSeed seed);

// Hash and equality functors for tables keyed by entries; each hash object
// takes the thread's next seed.
struct EntryHash {
    HashSeed seed = next_hash_seed();
    std::size_t operator()(const Entry& entry) const { return static_cast<std::size_t>(entry_hash(entry, seed)); }
};
struct EntryEq {
    bool operator()(const Entry& a, const Entry& b) const { return entry_eq(a, b); }
};

// The entry itself when its type is Original, else the first Original found
// depth-first among its parents (a parent's parents before the next
// sibling), else nullptr.
const Entry* entry_find_original(const Entry& entry);

// Cite key to entry, in the order of insertion; keys are unique.
class Library {
public:
    using const_iterator = OrderedMap<Entry>::const_iterator;  // pairs of key and entry

    // Adds the entry under its key. A key already present leaves the library
    // unchanged and returns false.
    bool insert(Entry entry);
    // Exact, case-sensitive lookup of the whole key.
    const Entry* find(std::string_view key) const noexcept { return entries_.find(key); }
    bool contains(std::string_view key) const noexcept { return entries_.contains(key); }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    const Entry& at_position(std::size_t i) const { return entries_.at_position(i).second; }

    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

private:
    OrderedMap<Entry> entries_;
};

}  // namespace tessel::types
