// The entry record of the reference model, its types and the library.
//
// An Entry is one bibliography entry: a cite key, an EntryType, 27 optional
// typed fields in a fixed order (the order of equality, hashing and the
// dictionary form), a list of parent entries that it owns outright and,
// for a parent, what it stands for when its type cannot say (ParentRole).
// Title, author and date, which nearly every entry has, are members; the
// other 24 fields live packed in one block holding only those present
// (EntryExtras) and are read through accessors of the same names, so a
// loaded entry costs a small fixed part and what it holds.
// Parents nest to any depth, so everything that walks them (copy,
// destruction, equality, hashing, the search for an Original, the export)
// keeps its own stack and never recurses on the depth.
//
// Builders fill an EntryFields record (or an EntryDraft with parents) field
// by field and pack it into an Entry; nothing changes it afterwards, so
// entries and libraries may be read from several threads at once. An absent
// field differs from a present empty one everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "kestrine/types/date.hpp"
#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"
#include "kestrine/types/person.hpp"
#include "platform/base/hash.hpp"
#include "platform/base/ordered_map.hpp"
#include "platform/base/result.hpp"
#include "platform/base/small_stack.hpp"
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

// What a parent stands for where its type cannot say: BibLaTeX gives a
// series and a multi-volume work the type of the entry they hold, yet
// neither contains that entry as a journal holds an article. Set by the
// BibLaTeX conversion only; never exported.
enum class ParentRole : std::uint8_t {
    Part,         // a container, an event, ... as its type says
    Series,       // the series the child belongs to
    MultiVolume,  // the multi-volume work the child is a volume of
};

// The key, the type and the fields that nearly every entry has: held
// inline both while an entry is built and once it is packed.
struct EntryCore {
    std::string key;
    EntryType entry_type = EntryType::Article;
    ParentRole parent_role = ParentRole::Part;
    std::optional<FormatString> title;
    std::optional<std::vector<Person>> author;
    std::optional<Date> date;

    friend bool operator==(const EntryCore&, const EntryCore&) = default;
};

// Every field of an entry but its parents, in declaration order, all
// inline: the form in which builders fill an entry, setting and reading
// fields in any order, before Entry packs it.
struct EntryFields : EntryCore {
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
    // The title as cited, when its source joins more to it (a BibLaTeX
    // subtitle or title addition); absent when the title alone is cited.
    // Only citations read it: the dictionary form and the short title keep
    // the title alone.
    std::optional<ChunkedString> full_title;
};

// The 24 fields after date, which most entries mostly lack, in declaration
// order.
using ExtraFieldTypes = std::tuple<std::optional<std::vector<Person>>,
                             std::optional<std::vector<PersonsWithRoles>>,
                             std::optional<Publisher>,
                             std::optional<FormatString>,
                             std::optional<FormatString>,
                             std::optional<MaybeTyped<Numeric>>,
                             std::optional<MaybeTyped<Numeric>>,
                             std::optional<MaybeTyped<Numeric>>,
                             std::optional<Numeric>,
                             std::optional<MaybeTyped<Numeric>>,
                             std::optional<MaybeTyped<PageRanges>>,
                             std::optional<Numeric>,
                             std::optional<MaybeTyped<DurationRange>>,
                             std::optional<MaybeTyped<Duration>>,
                             std::optional<QualifiedUrl>,
                             std::optional<SerialNumber>,
                             std::optional<LanguageId>,
                             std::optional<FormatString>,
                             std::optional<FormatString>,
                             std::optional<FormatString>,
                             std::optional<FormatString>,
                             std::optional<FormatString>,
                             std::optional<FormatString>,
                             std::optional<ChunkedString>>;
inline constexpr std::size_t extra_field_count = std::tuple_size_v<ExtraFieldTypes>;
inline constexpr auto extra_field_members = std::make_tuple(
    &EntryFields::editor,
    &EntryFields::affiliated,
    &EntryFields::publisher,
    &EntryFields::location,
    &EntryFields::organization,
    &EntryFields::issue,
    &EntryFields::chapter,
    &EntryFields::volume,
    &EntryFields::volume_total,
    &EntryFields::edition,
    &EntryFields::page_range,
    &EntryFields::page_total,
    &EntryFields::time_range,
    &EntryFields::runtime,
    &EntryFields::url,
    &EntryFields::serial_number,
    &EntryFields::language,
    &EntryFields::archive,
    &EntryFields::archive_location,
    &EntryFields::call_number,
    &EntryFields::note,
    &EntryFields::abstract,
    &EntryFields::genre,
    &EntryFields::full_title);

// The present ones of those fields, packed into one heap block sized to
// them: a mask of the fields that have a slot and one offset per slot, then
// the slots in field order. No block at all when no field is present.
// Reading a field is a mask test and one load. Giving an absent field a slot
// on a packed entry repacks, which is meant for tests and small edits, not
// for builders (they fill EntryFields); a slot may hold an empty optional,
// which reads as absent.
class EntryExtras {
public:
    template <std::size_t I>
    using Type = std::tuple_element_t<I, ExtraFieldTypes>;

    EntryExtras() noexcept = default;
    // Moves the extra fields out of a filled record; absent ones take no room.
    explicit EntryExtras(EntryFields&& fields);
    EntryExtras(const EntryExtras& other);
    EntryExtras(EntryExtras&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    EntryExtras& operator=(const EntryExtras& other);
    EntryExtras& operator=(EntryExtras&& other) noexcept;
    ~EntryExtras();

    bool has(std::size_t i) const noexcept { return block_ != nullptr && (present() >> i & 1U) != 0; }

    template <std::size_t I>
    const Type<I>& get() const noexcept {
        if (!has(I)) return absent<I>;
        return *std::launder(reinterpret_cast<const Type<I>*>(block_ + offset_of(I)));
    }
    // The field's slot, made (empty) when the block has none.
    template <std::size_t I>
    Type<I>& mutable_get();

    // Moves every present field back into a record.
    void unpack_into(EntryFields& fields) &&;
    // Fields with a slot (an upper bound of those present).
    std::size_t present_count() const noexcept {
        return block_ == nullptr ? 0 : static_cast<std::size_t>(std::popcount(present()));
    }
    // Heap bytes of the block (0 without one).
    std::size_t block_bytes() const noexcept;

private:
    template <std::size_t I>
    static inline const Type<I> absent{};

    std::uint32_t present() const noexcept {
        std::uint32_t mask;
        std::memcpy(&mask, block_, sizeof mask);
        return mask;
    }
    std::size_t offset_of(std::size_t i) const noexcept {
        const auto rank = static_cast<std::size_t>(std::popcount(present() & ((std::uint32_t{1} << i) - 1)));
        std::uint16_t offset;
        std::memcpy(&offset, block_ + sizeof(std::uint32_t) + rank * sizeof(std::uint16_t), sizeof offset);
        return offset;
    }
    void release() noexcept;

    std::byte* block_ = nullptr;
};

struct EntryDraft;

struct Entry : EntryCore {
    std::vector<Entry> parents;  // owned; possibly empty

    Entry() = default;
    Entry(std::string key, EntryType type) {
        this->key = std::move(key);
        entry_type = type;
    }
    // Packs a filled record; parents are given separately.
    explicit Entry(EntryFields&& fields, std::vector<Entry> parents = {});
    explicit Entry(EntryDraft&& draft);
    // Copy and destruction walk the parents with a stack of their own.
    Entry(const Entry& other);
    Entry(Entry&&) noexcept = default;
    Entry& operator=(const Entry& other);
    Entry& operator=(Entry&&) noexcept = default;
    ~Entry();

    // The fields after date; absent ones read as an empty optional.
    const std::optional<std::vector<Person>>& editor() const noexcept { return extras_.get<0>(); }
    const std::optional<std::vector<PersonsWithRoles>>& affiliated() const noexcept { return extras_.get<1>(); }
    const std::optional<Publisher>& publisher() const noexcept { return extras_.get<2>(); }
    const std::optional<FormatString>& location() const noexcept { return extras_.get<3>(); }
    const std::optional<FormatString>& organization() const noexcept { return extras_.get<4>(); }
    const std::optional<MaybeTyped<Numeric>>& issue() const noexcept { return extras_.get<5>(); }
    const std::optional<MaybeTyped<Numeric>>& chapter() const noexcept { return extras_.get<6>(); }
    const std::optional<MaybeTyped<Numeric>>& volume() const noexcept { return extras_.get<7>(); }
    const std::optional<Numeric>& volume_total() const noexcept { return extras_.get<8>(); }
    const std::optional<MaybeTyped<Numeric>>& edition() const noexcept { return extras_.get<9>(); }
    const std::optional<MaybeTyped<PageRanges>>& page_range() const noexcept { return extras_.get<10>(); }
    const std::optional<Numeric>& page_total() const noexcept { return extras_.get<11>(); }
    const std::optional<MaybeTyped<DurationRange>>& time_range() const noexcept { return extras_.get<12>(); }
    const std::optional<MaybeTyped<Duration>>& runtime() const noexcept { return extras_.get<13>(); }
    const std::optional<QualifiedUrl>& url() const noexcept { return extras_.get<14>(); }
    const std::optional<SerialNumber>& serial_number() const noexcept { return extras_.get<15>(); }
    const std::optional<LanguageId>& language() const noexcept { return extras_.get<16>(); }
    const std::optional<FormatString>& archive() const noexcept { return extras_.get<17>(); }
    const std::optional<FormatString>& archive_location() const noexcept { return extras_.get<18>(); }
    const std::optional<FormatString>& call_number() const noexcept { return extras_.get<19>(); }
    const std::optional<FormatString>& note() const noexcept { return extras_.get<20>(); }
    const std::optional<FormatString>& abstract() const noexcept { return extras_.get<21>(); }
    const std::optional<FormatString>& genre() const noexcept { return extras_.get<22>(); }
    const std::optional<ChunkedString>& full_title() const noexcept { return extras_.get<23>(); }

    // A field to change in place; an absent one is first given room, which
    // repacks the others (see EntryExtras).
    std::optional<std::vector<Person>>& mutable_editor() { return extras_.mutable_get<0>(); }
    std::optional<std::vector<PersonsWithRoles>>& mutable_affiliated() { return extras_.mutable_get<1>(); }
    std::optional<Publisher>& mutable_publisher() { return extras_.mutable_get<2>(); }
    std::optional<FormatString>& mutable_location() { return extras_.mutable_get<3>(); }
    std::optional<FormatString>& mutable_organization() { return extras_.mutable_get<4>(); }
    std::optional<MaybeTyped<Numeric>>& mutable_issue() { return extras_.mutable_get<5>(); }
    std::optional<MaybeTyped<Numeric>>& mutable_chapter() { return extras_.mutable_get<6>(); }
    std::optional<MaybeTyped<Numeric>>& mutable_volume() { return extras_.mutable_get<7>(); }
    std::optional<Numeric>& mutable_volume_total() { return extras_.mutable_get<8>(); }
    std::optional<MaybeTyped<Numeric>>& mutable_edition() { return extras_.mutable_get<9>(); }
    std::optional<MaybeTyped<PageRanges>>& mutable_page_range() { return extras_.mutable_get<10>(); }
    std::optional<Numeric>& mutable_page_total() { return extras_.mutable_get<11>(); }
    std::optional<MaybeTyped<DurationRange>>& mutable_time_range() { return extras_.mutable_get<12>(); }
    std::optional<MaybeTyped<Duration>>& mutable_runtime() { return extras_.mutable_get<13>(); }
    std::optional<QualifiedUrl>& mutable_url() { return extras_.mutable_get<14>(); }
    std::optional<SerialNumber>& mutable_serial_number() { return extras_.mutable_get<15>(); }
    std::optional<LanguageId>& mutable_language() { return extras_.mutable_get<16>(); }
    std::optional<FormatString>& mutable_archive() { return extras_.mutable_get<17>(); }
    std::optional<FormatString>& mutable_archive_location() { return extras_.mutable_get<18>(); }
    std::optional<FormatString>& mutable_call_number() { return extras_.mutable_get<19>(); }
    std::optional<FormatString>& mutable_note() { return extras_.mutable_get<20>(); }
    std::optional<FormatString>& mutable_abstract() { return extras_.mutable_get<21>(); }
    std::optional<FormatString>& mutable_genre() { return extras_.mutable_get<22>(); }
    std::optional<ChunkedString>& mutable_full_title() { return extras_.mutable_get<23>(); }

    // Every field but the parents, copied into a record.
    EntryFields fields() const;
    const EntryExtras& extras() const noexcept { return extras_; }

    friend bool operator==(const Entry& a, const Entry& b);

private:
    EntryExtras extras_;
};

// An entry under construction: a record to fill and the parents found so
// far; Entry(EntryDraft&&) packs it.
struct EntryDraft : EntryFields {
    std::vector<Entry> parents;

    EntryDraft() = default;
    EntryDraft(std::string key, EntryType type) {
        this->key = std::move(key);
        entry_type = type;
    }
};

inline Entry::Entry(EntryDraft&& draft) : Entry(static_cast<EntryFields&&>(draft), std::move(draft.parents)) {}

// All 30 fields equal, parents pairwise to any depth.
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

// The entries still to visit in a depth-first walk over parents. Entries
// are nested a few levels deep: the first ones stay on the walker's frame,
// the rest go to the heap.
class EntryStack : public SmallStack<const Entry*, 16> {
public:
    explicit EntryStack(const Entry* first) { push(first); }
};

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
