// Entries: type names, iterative copy and destruction, equality, the
// canonical hash stream, the search for an Original and the library.
//
// Every walk over parents keeps an explicit stack, so the depth of a parent
// chain never reaches the call stack.
#include "kestrine/types/entry.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace tessel::types {

namespace {

constexpr std::array<std::string_view, entry_type_count> type_names = {
    "Article", "Chapter", "Entry", "Anthos", "Report", "Thesis", "Web", "Scene", "Artwork", "Patent",
    "Case", "Newspaper", "Legislation", "Manuscript", "Post", "Misc", "Performance", "Periodical",
    "Proceedings", "Book", "Blog", "Reference", "Conference", "Anthology", "Repository", "Thread",
    "Video", "Audio", "Exhibition", "Original",
};

constexpr std::array<std::string_view, entry_type_count> type_lower_names = {
    "article", "chapter", "entry", "anthos", "report", "thesis", "web", "scene", "artwork", "patent",
    "case", "newspaper", "legislation", "manuscript", "post", "misc", "performance", "periodical",
    "proceedings", "book", "blog", "reference", "conference", "anthology", "repository", "thread",
    "video", "audio", "exhibition", "original",
};

}  // namespace

// The modulo maps any value outside 0..29 back into the table instead of reading past it: a raw
// value of 31 gives 31 % 30 = 1, "Chapter".
std::string_view entry_type_name(EntryType type) noexcept {
    return type_names[static_cast<std::size_t>(type) % entry_type_count];
}

// The same lookup as entry_type_name, over the lower-case table, so a type's two names always
// share one index.
std::string_view entry_type_lower_name(EntryType type) noexcept {
    return type_lower_names[static_cast<std::size_t>(type) % entry_type_count];
}

// Lists every type as a capitalised and lower-case pair in enum order, comma-separated, with each
// name in backticks. For "Foo" the message begins "unknown variant `Foo`, expected one of
// `Article`, `article`, `Chapter`, ...".
std::string entry_type_unknown_variant(std::string_view text) {
    std::string message = "unknown variant `";
    message.append(text);
    message.append("`, expected one of ");
    for (std::size_t i = 0; i < entry_type_count; ++i) {
        if (i > 0) message.append(", ");
        message.push_back('`');
        message.append(type_names[i]);
        message.append("`, `");
        message.append(type_lower_names[i]);
        message.push_back('`');
    }
    return message;
}

// Linear search of both tables with exact byte comparison, so only the two spellings of each name
// match; "ARTICLE" or " article" fail with the message above.
Result<EntryType, std::string> entry_type_from_name(std::string_view text) {
    for (std::size_t i = 0; i < entry_type_count; ++i)
        if (text == type_names[i] || text == type_lower_names[i]) return static_cast<EntryType>(i);
    return Err{entry_type_unknown_variant(text)};
}

// ---------------------------------------------------------------------------
// The packed extra fields

namespace {

template <std::size_t I>
using ExtraType = EntryExtras::Type<I>;

// Calls f once per extra field, in field order 0..23, passing the index as an integral_constant so
// the callee can use it as a template argument (std::get<i>, slot<i>).
template <class F>
void for_each_extra(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<extra_field_count>{});
}

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16.
constexpr std::size_t round_up8(std::size_t n) noexcept { return (n + 7) & ~std::size_t{7}; }

// Each field's slot is its size rounded up to 8. With the header also a multiple of 8, every slot
// offset is a multiple of 8, which the assertion below shows is enough for every field's
// alignment.
constexpr auto slot_sizes = [] {
    std::array<std::size_t, extra_field_count> sizes{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((sizes[I] = round_up8(sizeof(ExtraType<I>))), ...);
    }(std::make_index_sequence<extra_field_count>{});
    return sizes;
}();

// The presence mask is a uint32_t with one bit per extra field, so at most 32 fields fit.
static_assert(extra_field_count <= 32, "the presence mask holds one bit per field");
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
    return ((alignof(ExtraType<I>) <= 8) && ...);
}(std::make_index_sequence<extra_field_count>{}));

// 4 bytes of mask plus one 16-bit offset per set bit, padded to 8. Three fields give 4 + 6 = 10,
// rounded to 16; two fields give exactly 8.
constexpr std::size_t header_bytes(std::uint32_t mask) noexcept {
    return round_up8(sizeof(std::uint32_t) + sizeof(std::uint16_t) * static_cast<std::size_t>(std::popcount(mask)));
}

// Header plus the slot of each set bit. m &= m - 1 clears the lowest set bit each turn, and
// countr_zero names the field that bit stands for.
constexpr std::size_t block_size(std::uint32_t mask) noexcept {
    std::size_t size = header_bytes(mask);
    for (std::uint32_t m = mask; m != 0; m &= m - 1) size += slot_sizes[static_cast<std::size_t>(std::countr_zero(m))];
    return size;
}
// The mask with all 24 bits set (0x00FFFFFF) gives the largest block, and every offset must fit in
// the uint16_t stored in the header.
static_assert(block_size(~std::uint32_t{0} >> (32 - extra_field_count)) <= 0xFFFF, "offsets are 16 bits");

// A block for the fields of mask with its header written; the values are
// left for the caller to construct at slot(block, i).
std::byte* allocate_block(std::uint32_t mask) {
    auto* block = static_cast<std::byte*>(::operator new(block_size(mask)));
    // Layout: the mask at byte 0, the offsets at 4 + rank * 2, then the slots in field order. Rank
    // is a field's position among the set bits.
    std::memcpy(block, &mask, sizeof mask);
    std::size_t offset = header_bytes(mask);
    std::size_t rank = 0;
    // For a mask with bits 0 and 3, the header is 8 bytes, field 0 gets offset 8 and field 3 gets
    // offset 8 + slot_sizes[0].
    for (std::uint32_t m = mask; m != 0; m &= m - 1, ++rank) {
        const auto value = static_cast<std::uint16_t>(offset);
        std::memcpy(block + sizeof mask + rank * sizeof value, &value, sizeof value);
        offset += slot_sizes[static_cast<std::size_t>(std::countr_zero(m))];
    }
    return block;
}

// A null block reads as mask 0, so an entry with no block has no fields with a slot.
std::uint32_t block_mask(const std::byte* block) noexcept {
    std::uint32_t mask = 0;
    if (block != nullptr) std::memcpy(&mask, block, sizeof mask);
    return mask;
}

// The rank is the count of set bits below I. For mask 0b1011 and I = 3, bits 0b011 give rank 2, so
// the third offset is read. Callers use it only for a field whose bit is set. launder yields a
// usable pointer to the object that was placement-constructed at that byte address.
template <std::size_t I>
ExtraType<I>* slot(std::byte* block) noexcept {
    const std::uint32_t mask = block_mask(block);
    const auto rank = static_cast<std::size_t>(std::popcount(mask & ((std::uint32_t{1} << I) - 1)));
    std::uint16_t offset;
    std::memcpy(&offset, block + sizeof mask + rank * sizeof offset, sizeof offset);
    return std::launder(reinterpret_cast<ExtraType<I>*>(block + offset));
}

}  // namespace

EntryExtras::EntryExtras(EntryFields&& fields) {
    std::uint32_t mask = 0;
    // The first pass only builds the mask from has_value, so absent fields get no slot; with none
    // present, block_ stays null and nothing is allocated.
    for_each_extra([&](auto i) {
        if ((fields.*std::get<i>(extra_field_members)).has_value()) mask |= std::uint32_t{1} << i;
    });
    if (mask == 0) return;
    block_ = allocate_block(mask);
    // The second pass move-constructs each present field into its slot in the new block.
    for_each_extra([&](auto i) {
        if (mask >> i & 1U) new (slot<i>(block_)) ExtraType<i>(std::move(fields.*std::get<i>(extra_field_members)));
    });
}

// Keeps the source's mask bit for bit, including slots that hold an empty optional, and
// copy-constructs each slot.
EntryExtras::EntryExtras(const EntryExtras& other) {
    const std::uint32_t mask = block_mask(other.block_);
    if (mask == 0) return;
    block_ = allocate_block(mask);
    for_each_extra([&](auto i) {
        if (mask >> i & 1U) new (slot<i>(block_)) ExtraType<i>(*slot<i>(other.block_));
    });
}

EntryExtras& EntryExtras::operator=(const EntryExtras& other) {
    // Copy first, then move-assign, so *this is left as it was if building the copy throws.
    if (this != &other) *this = EntryExtras(other);
    return *this;
}

// The current block is destroyed before the other's is taken over; the other is left with no
// block, which reads as no fields.
EntryExtras& EntryExtras::operator=(EntryExtras&& other) noexcept {
    if (this != &other) {
        release();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

EntryExtras::~EntryExtras() { release(); }

// Destroys each constructed slot, then frees the raw memory with the operator delete matching the
// operator new in allocate_block. Nulling block_ makes a second release do nothing, which the
// destructor relies on after unpack_into.
void EntryExtras::release() noexcept {
    if (block_ == nullptr) return;
    const std::uint32_t mask = block_mask(block_);
    for_each_extra([&](auto i) {
        if (mask >> i & 1U) std::destroy_at(slot<i>(block_));
    });
    ::operator delete(block_);
    block_ = nullptr;
}

// When the bit is already set, the existing slot is returned, possibly holding an empty optional.
// Otherwise a block with one more bit is built: mask 0b101 and I = 1 give 0b111. The new field
// starts as an empty optional, and the old slots are moved over before the old block is released.
// References to any extra field taken before a repack then dangle.
template <std::size_t I>
EntryExtras::Type<I>& EntryExtras::mutable_get() {
    const std::uint32_t old_mask = block_mask(block_);
    const std::uint32_t mask = old_mask | std::uint32_t{1} << I;
    if (mask != old_mask) {
        std::byte* block = allocate_block(mask);
        for_each_extra([&](auto i) {
            if constexpr (i == I) {
                new (slot<i>(block)) ExtraType<i>();
            } else {
                if (mask >> i & 1U) new (slot<i>(block)) ExtraType<i>(std::move(*slot<i>(block_)));
            }
        });
        release();
        block_ = block;
    }
    return *slot<I>(block_);
}

// One instance per field, for the accessors of Entry.
template EntryExtras::Type<0>& EntryExtras::mutable_get<0>();
template EntryExtras::Type<1>& EntryExtras::mutable_get<1>();
template EntryExtras::Type<2>& EntryExtras::mutable_get<2>();
template EntryExtras::Type<3>& EntryExtras::mutable_get<3>();
template EntryExtras::Type<4>& EntryExtras::mutable_get<4>();
template EntryExtras::Type<5>& EntryExtras::mutable_get<5>();
template EntryExtras::Type<6>& EntryExtras::mutable_get<6>();
template EntryExtras::Type<7>& EntryExtras::mutable_get<7>();
template EntryExtras::Type<8>& EntryExtras::mutable_get<8>();
template EntryExtras::Type<9>& EntryExtras::mutable_get<9>();
template EntryExtras::Type<10>& EntryExtras::mutable_get<10>();
template EntryExtras::Type<11>& EntryExtras::mutable_get<11>();
template EntryExtras::Type<12>& EntryExtras::mutable_get<12>();
template EntryExtras::Type<13>& EntryExtras::mutable_get<13>();
template EntryExtras::Type<14>& EntryExtras::mutable_get<14>();
template EntryExtras::Type<15>& EntryExtras::mutable_get<15>();
template EntryExtras::Type<16>& EntryExtras::mutable_get<16>();
template EntryExtras::Type<17>& EntryExtras::mutable_get<17>();
template EntryExtras::Type<18>& EntryExtras::mutable_get<18>();
template EntryExtras::Type<19>& EntryExtras::mutable_get<19>();
template EntryExtras::Type<20>& EntryExtras::mutable_get<20>();
template EntryExtras::Type<21>& EntryExtras::mutable_get<21>();
template EntryExtras::Type<22>& EntryExtras::mutable_get<22>();
template EntryExtras::Type<23>& EntryExtras::mutable_get<23>();
// Ties the instance list to the field count: adding a field stops compilation until an instance
// line is added for it.
static_assert(extra_field_count == 24);

// Overwrites only the record's members whose bit is set; the other members keep what the record
// already held. The block is released afterwards, so the object ends empty.
void EntryExtras::unpack_into(EntryFields& fields) && {
    const std::uint32_t mask = block_mask(block_);
    for_each_extra([&](auto i) {
        if (mask >> i & 1U) fields.*std::get<i>(extra_field_members) = std::move(*slot<i>(block_));
    });
    release();
}

// Recomputed from the mask, so it counts padding and slots holding empty optionals.
std::size_t EntryExtras::block_bytes() const noexcept { return block_ == nullptr ? 0 : block_size(block_mask(block_)); }

// ---------------------------------------------------------------------------
// Construction, copy and destruction

// The core part is moved first; the extras are other members of fields.
Entry::Entry(EntryFields&& fields, std::vector<Entry> parents)
    : EntryCore(static_cast<EntryCore&&>(fields)), parents(std::move(parents)), extras_(std::move(fields)) {}

// The core is copied through the base-class slice. The extras are copied into a temporary and
// unpacked from it, so this entry's own block is untouched. Parents are not included.
EntryFields Entry::fields() const {
    EntryFields out;
    static_cast<EntryCore&>(out) = *this;
    EntryExtras(extras_).unpack_into(out);
    return out;
}

// The member initialisers copy only the core and extras; parents start empty and are filled by the
// loop below, one entry at a time.
Entry::Entry(const Entry& other) : EntryCore(other), extras_(other.extras_) {
    // Copy level by level: each destination's parents are reserved before
    // their addresses go on the stack, so the pointers stay valid.
    std::vector<std::pair<Entry*, const Entry*>> pending{{this, &other}};
    while (!pending.empty()) {
        auto [target, source] = pending.back();
        pending.pop_back();
        target->parents.reserve(source->parents.size());
        for (const Entry& parent : source->parents) {
            // Each parent copy is built empty and given its core and extras directly, so Entry's
            // copy constructor, which would recurse, is never called for a parent. Its own parents
            // are copied when its pair is popped.
            Entry copy;
            static_cast<EntryCore&>(copy) = parent;
            copy.extras_ = parent.extras_;
            target->parents.push_back(std::move(copy));
        }
        // Pairs are pushed only after the whole level is in place, so the addresses taken are
        // those of the final elements.
        for (std::size_t i = 0; i < source->parents.size(); ++i)
            pending.emplace_back(&target->parents[i], &source->parents[i]);
    }
}

Entry& Entry::operator=(const Entry& other) {
    if (this != &other) {
        // Copying through the iterative constructor and then moving keeps deep chains off the call
        // stack, and leaves *this unchanged if the copy throws.
        Entry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Entry::~Entry() {
    if (parents.empty()) return;
    // Move every descendant into one flat list before it dies, so each
    // destructor below finds no parents left to recurse into.
    std::vector<Entry> pending = std::move(parents);
    while (!pending.empty()) {
        // For a chain A, B, C: ~A moves [B] into pending; popping B pushes C and B dies with no
        // parents; then C is popped and dies the same way.
        Entry last = std::move(pending.back());
        pending.pop_back();
        for (Entry& parent : last.parents) pending.push_back(std::move(parent));
        // The moved-from shells have empty parents, since each was moved out, so destroying them
        // here starts no further walk.
        last.parents.clear();
    }
}

// ---------------------------------------------------------------------------
// Equality

namespace {

// The fields of two entries, not their parents.
bool entry_fields_eq(const Entry& a, const Entry& b) {
    // The core is compared with its defaulted ==. The extras are compared through get, which gives
    // the shared empty value for a field without a slot, so a slot holding an empty optional
    // equals an absent field.
    if (!(static_cast<const EntryCore&>(a) == static_cast<const EntryCore&>(b))) return false;
    const EntryExtras& x = a.extras();
    const EntryExtras& y = b.extras();
    bool equal = true;
    // Once a pair differs, the && skips the remaining comparisons.
    for_each_extra([&](auto i) { equal = equal && x.get<i>() == y.get<i>(); });
    return equal;
}

}  // namespace

bool entry_eq(const Entry& a, const Entry& b) {
    // Most entries have no parents: no stack needed.
    if (a.parents.empty() || b.parents.empty())
        return a.parents.size() == b.parents.size() && entry_fields_eq(a, b);
    std::vector<std::pair<const Entry*, const Entry*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (!entry_fields_eq(*x, *y) || x->parents.size() != y->parents.size()) return false;
        // Pushed in reverse so pairs are popped in parent order; a mismatch in fields or parent
        // count returns false before the subtree below it is pushed.
        for (std::size_t i = x->parents.size(); i-- > 0;) pending.emplace_back(&x->parents[i], &y->parents[i]);
    }
    return true;
}

bool operator==(const Entry& a, const Entry& b) { return entry_eq(a, b); }

// ---------------------------------------------------------------------------
// Hashing

namespace {

// Writes the canonical stream: fixed-width little-endian integers, texts
// with a 0xFF terminator (no UTF-8 text contains that byte), a presence byte
// before every optional and a length before every list.
class Feeder {
public:
    explicit Feeder(std::string& out) : out_(out) {}

    void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
    // Little-endian: 0x0102 becomes the bytes 02 01 00 00 00 00 00 00.
    void u64(std::uint64_t v) {
        char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        out_.append(bytes, 8);
    }
    // The value goes through uint32_t, so a negative year is zero-extended, not sign-extended: -1
    // gives FF FF FF FF 00 00 00 00.
    void i32(std::int32_t v) { u64(static_cast<std::uint32_t>(v)); }
    // Texts carry no length; the terminator alone separates one text from the next field.
    void text(std::string_view t) {
        out_.append(t);
        byte(0xFF);
    }
    // The bool becomes byte 1 or 0 ahead of the optional value.
    void opt_text(const std::optional<std::string>& t) {
        byte(t.has_value());
        if (t) text(*t);
    }
    void opt_text(const std::optional<std::string_view>& t) {
        byte(t.has_value());
        if (t) text(*t);
    }

    template <class T, class F>
    void opt(const std::optional<T>& value, F&& feed) {
        byte(value.has_value());
        if (value) feed(*value);
    }

    // The chunk count comes first, then each chunk's kind byte and its text.
    void chunked(const ChunkedString& s) {
        u64(s.chunks.size());
        for (const StringChunk& chunk : s.chunks) {
            byte(static_cast<std::uint8_t>(chunk.kind));
            text(chunk.value);
        }
    }
    void format(const FormatString& s) {
        chunked(s.value);
        opt(s.short_form, [&](const ChunkedString& c) { chunked(c); });
    }
    // Every Date member goes in, the season included, matching the defaulted == of Date even
    // though no text form writes the season.
    void date(const Date& d) {
        i32(d.year);
        opt(d.month, [&](std::uint8_t m) { byte(m); });
        opt(d.day, [&](std::uint8_t m) { byte(m); });
        byte(d.approximate);
        opt(d.season, [&](Season s) { byte(static_cast<std::uint8_t>(s)); });
    }
    void person(const Person& p) {
        text(p.name());
        opt_text(p.given_name());
        opt_text(p.prefix());
        opt_text(p.suffix());
        byte(p.comma_suffix());
        opt_text(p.alias());
        byte(p.particles_apart());
    }
    void persons(const std::vector<Person>& list) {
        u64(list.size());
        for (const Person& p : list) person(p);
    }
    // Tag 0 and an i32 for a single number; tag 1, a count, and each item with its optional
    // delimiter for a set. The prefix and suffix follow either way.
    void numeric(const Numeric& n) {
        if (const auto* single = std::get_if<0>(&n.value)) {
            byte(0);
            i32(*single);
        } else {
            const auto& set = std::get<1>(n.value);
            byte(1);
            u64(set.size());
            for (const NumericSetItem& item : set) {
                i32(item.number);
                opt(item.delimiter, [&](NumericDelimiter d) { byte(static_cast<std::uint8_t>(d)); });
            }
        }
        opt_text(n.prefix);
        opt_text(n.suffix);
    }
    // Widths follow this stream, not the members: hours, minutes and milliseconds take 8 bytes
    // each, seconds one.
    void duration(const Duration& d) {
        u64(d.days);
        u64(d.hours);
        u64(d.minutes);
        byte(d.seconds);
        u64(d.milliseconds);
    }
    // Tag 0 and the typed value, or tag 1 and the raw text.
    template <class T, class F>
    void maybe_typed(const MaybeTyped<T>& value, F&& feed) {
        if (const T* typed = value.typed()) {
            byte(0);
            feed(*typed);
        } else {
            byte(1);
            text(*value.text());
        }
    }
    // A single page writes its start once, a range writes start and end, and a kind that is
    // neither adds only its kind byte.
    void page_ranges(const PageRanges& ranges) {
        u64(ranges.parts.size());
        for (const PageRangesPart& part : ranges.parts) {
            byte(static_cast<std::uint8_t>(part.kind));
            if (part.kind == PageRangesPartKind::SinglePage) numeric(part.start);
            if (part.is_range()) {
                numeric(part.start);
                numeric(part.end);
            }
        }
    }

    // The key, type and parent role come first, then all 27 fields in declaration order; each
    // absent field adds one zero byte.
    void fields(const Entry& e) {
        text(e.key);
        byte(static_cast<std::uint8_t>(e.entry_type));
        byte(static_cast<std::uint8_t>(e.parent_role));
        auto fmt = [&](const FormatString& s) { format(s); };
        auto num = [&](const Numeric& n) { numeric(n); };
        auto maybe_num = [&](const MaybeTyped<Numeric>& m) { maybe_typed(m, num); };
        opt(e.title, fmt);
        opt(e.author, [&](const std::vector<Person>& l) { persons(l); });
        opt(e.date, [&](const Date& d) { date(d); });
        opt(e.editor(), [&](const std::vector<Person>& l) { persons(l); });
        opt(e.affiliated(), [&](const std::vector<PersonsWithRoles>& groups) {
            u64(groups.size());
            for (const PersonsWithRoles& g : groups) {
                persons(g.names);
                byte(static_cast<std::uint8_t>(g.role.kind));
                // The free-text role is written only for the Unknown kind, so other kinds hash by
                // kind alone.
                if (g.role.kind == PersonRoleKind::Unknown) text(g.role.text);
            }
        });
        opt(e.publisher(), [&](const Publisher& p) {
            opt(p.name, fmt);
            opt(p.location, fmt);
        });
        opt(e.location(), fmt);
        opt(e.organization(), fmt);
        opt(e.issue(), maybe_num);
        opt(e.chapter(), maybe_num);
        opt(e.volume(), maybe_num);
        opt(e.volume_total(), num);
        opt(e.edition(), maybe_num);
        opt(e.page_range(), [&](const MaybeTyped<PageRanges>& m) {
            maybe_typed(m, [&](const PageRanges& r) { page_ranges(r); });
        });
        opt(e.page_total(), num);
        opt(e.time_range(), [&](const MaybeTyped<DurationRange>& m) {
            maybe_typed(m, [&](const DurationRange& r) {
                duration(r.start);
                duration(r.end);
            });
        });
        opt(e.runtime(), [&](const MaybeTyped<Duration>& m) { maybe_typed(m, [&](const Duration& d) { duration(d); }); });
        opt(e.url(), [&](const QualifiedUrl& u) {
            // Only the serialised href stands for the URL, as in QualifiedUrl's ==.
            text(u.value.href());
            opt(u.visit_date, [&](const Date& d) { date(d); });
        });
        opt(e.serial_number(), [&](const SerialNumber& numbers) {
            u64(numbers.size());
            // std::map iterates in key order, so equal maps give the same bytes.
            for (const auto& [name, value] : numbers) {
                text(name);
                text(value);
            }
        });
        opt(e.language(), [&](const LanguageId& id) {
            opt_text(id.language);
            opt_text(id.script);
            opt_text(id.region);
            u64(id.variants.size());
            for (const std::string& v : id.variants) text(v);
        });
        opt(e.archive(), fmt);
        opt(e.archive_location(), fmt);
        opt(e.call_number(), fmt);
        opt(e.note(), fmt);
        opt(e.abstract(), fmt);
        opt(e.genre(), fmt);
        opt(e.full_title(), [&](const ChunkedString& c) { chunked(c); });
    }

private:
    std::string& out_;
};

}  // namespace

// Appends to stream without clearing it. The no-parents path writes exactly what the loop would
// write: the fields, then a count of 0.
void hash_entry(const Entry& entry, std::string& stream) {
    Feeder feed(stream);
    if (entry.parents.empty()) {
        feed.fields(entry);
        feed.u64(0);
        return;
    }
    // Preorder: an entry's fields and parent count, then its parents in order.
    std::vector<const Entry*> pending{&entry};
    while (!pending.empty()) {
        const Entry* current = pending.back();
        pending.pop_back();
        feed.fields(*current);
        feed.u64(current->parents.size());
        // Reversed pushes give preorder in parent order. For A with parents B and C, where B has
        // parent D, the stream is A,2 then B,1 then D,0 then C,0; the counts fix the shape, so
        // trees of different shape give different streams.
        for (std::size_t i = current->parents.size(); i-- > 0;) pending.push_back(&current->parents[i]);
    }
}

std::uint64_t entry_hash(const Entry& entry, HashSeed seed) {
    // One buffer per thread is reused across calls and cleared first, so its capacity carries over
    // without sharing between threads.
    thread_local std::string stream;
    stream.clear();
    hash_entry(entry, stream);
    return siphash13(seed, stream.data(), stream.size());
}

// Depth-first from the entry itself; reversed pushes visit the first parent and its whole subtree
// before the next sibling.
const Entry* entry_find_original(const Entry& entry) {
    EntryStack pending(&entry);
    while (!pending.empty()) {
        const Entry* current = pending.pop();
        if (current->entry_type == EntryType::Original) return current;
        for (std::size_t i = current->parents.size(); i-- > 0;) pending.push(&current->parents[i]);
    }
    return nullptr;
}

bool Library::insert(Entry entry) {
    // The key is copied from entry.key before the entry is moved. An existing key leaves its entry
    // in place, and the passed entry is simply destroyed.
    auto [it, inserted] = entries_.try_emplace(entry.key);
    if (inserted) it->second = std::move(entry);
    return inserted;
}

}  // namespace tessel::types
