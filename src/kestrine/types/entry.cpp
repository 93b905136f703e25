// Entries: type names, iterative copy and destruction, equality, the
// canonical hash stream, the search for an Original and the library.
//
// Every walk over parents keeps an explicit stack, so the depth of a parent
// chain never reaches the call stack.
#include "kestrine/types/entry.hpp"

#include <array>
#include <cstring>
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

std::string_view entry_type_name(EntryType type) noexcept {
    return type_names[static_cast<std::size_t>(type) % entry_type_count];
}

std::string_view entry_type_lower_name(EntryType type) noexcept {
    return type_lower_names[static_cast<std::size_t>(type) % entry_type_count];
}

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

Result<EntryType, std::string> entry_type_from_name(std::string_view text) {
    for (std::size_t i = 0; i < entry_type_count; ++i)
        if (text == type_names[i] || text == type_lower_names[i]) return static_cast<EntryType>(i);
    return Err{entry_type_unknown_variant(text)};
}

// ---------------------------------------------------------------------------
// Copy and destruction

Entry::Entry(const Entry& other) : EntryFields(other) {
    // Copy level by level: each destination's parents are reserved before
    // their addresses go on the stack, so the pointers stay valid.
    std::vector<std::pair<Entry*, const Entry*>> pending{{this, &other}};
    while (!pending.empty()) {
        auto [target, source] = pending.back();
        pending.pop_back();
        target->parents.reserve(source->parents.size());
        for (const Entry& parent : source->parents) {
            Entry copy;
            static_cast<EntryFields&>(copy) = static_cast<const EntryFields&>(parent);
            target->parents.push_back(std::move(copy));
        }
        for (std::size_t i = 0; i < source->parents.size(); ++i)
            pending.emplace_back(&target->parents[i], &source->parents[i]);
    }
}

Entry& Entry::operator=(const Entry& other) {
    if (this != &other) {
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
        Entry last = std::move(pending.back());
        pending.pop_back();
        for (Entry& parent : last.parents) pending.push_back(std::move(parent));
        last.parents.clear();
    }
}

// ---------------------------------------------------------------------------
// Equality

bool entry_fields_eq(const EntryFields& a, const EntryFields& b) {
    return a.key == b.key && a.entry_type == b.entry_type && a.title == b.title && a.author == b.author &&
           a.date == b.date && a.editor == b.editor && a.affiliated == b.affiliated && a.publisher == b.publisher &&
           a.location == b.location && a.organization == b.organization && a.issue == b.issue &&
           a.chapter == b.chapter && a.volume == b.volume && a.volume_total == b.volume_total &&
           a.edition == b.edition && a.page_range == b.page_range && a.page_total == b.page_total &&
           a.time_range == b.time_range && a.runtime == b.runtime && a.url == b.url &&
           a.serial_number == b.serial_number && a.language == b.language && a.archive == b.archive &&
           a.archive_location == b.archive_location && a.call_number == b.call_number && a.note == b.note &&
           a.abstract == b.abstract && a.genre == b.genre;
}

bool entry_eq(const Entry& a, const Entry& b) {
    // Most entries have no parents: no stack needed.
    if (a.parents.empty() || b.parents.empty())
        return a.parents.size() == b.parents.size() && entry_fields_eq(a, b);
    std::vector<std::pair<const Entry*, const Entry*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (!entry_fields_eq(*x, *y) || x->parents.size() != y->parents.size()) return false;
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
    void u64(std::uint64_t v) {
        char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        out_.append(bytes, 8);
    }
    void i32(std::int32_t v) { u64(static_cast<std::uint32_t>(v)); }
    void text(std::string_view t) {
        out_.append(t);
        byte(0xFF);
    }
    void opt_text(const std::optional<std::string>& t) {
        byte(t.has_value());
        if (t) text(*t);
    }

    template <class T, class F>
    void opt(const std::optional<T>& value, F&& feed) {
        byte(value.has_value());
        if (value) feed(*value);
    }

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
    void date(const Date& d) {
        i32(d.year);
        opt(d.month, [&](std::uint8_t m) { byte(m); });
        opt(d.day, [&](std::uint8_t m) { byte(m); });
        byte(d.approximate);
        opt(d.season, [&](Season s) { byte(static_cast<std::uint8_t>(s)); });
    }
    void person(const Person& p) {
        text(p.name);
        opt_text(p.given_name);
        opt_text(p.prefix);
        opt_text(p.suffix);
        byte(p.comma_suffix);
        opt_text(p.alias);
    }
    void persons(const std::vector<Person>& list) {
        u64(list.size());
        for (const Person& p : list) person(p);
    }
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
    void duration(const Duration& d) {
        u64(d.days);
        u64(d.hours);
        u64(d.minutes);
        byte(d.seconds);
        u64(d.milliseconds);
    }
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

    void fields(const EntryFields& e) {
        text(e.key);
        byte(static_cast<std::uint8_t>(e.entry_type));
        auto fmt = [&](const FormatString& s) { format(s); };
        auto num = [&](const Numeric& n) { numeric(n); };
        auto maybe_num = [&](const MaybeTyped<Numeric>& m) { maybe_typed(m, num); };
        opt(e.title, fmt);
        opt(e.author, [&](const std::vector<Person>& l) { persons(l); });
        opt(e.date, [&](const Date& d) { date(d); });
        opt(e.editor, [&](const std::vector<Person>& l) { persons(l); });
        opt(e.affiliated, [&](const std::vector<PersonsWithRoles>& groups) {
            u64(groups.size());
            for (const PersonsWithRoles& g : groups) {
                persons(g.names);
                byte(static_cast<std::uint8_t>(g.role.kind));
                if (g.role.kind == PersonRoleKind::Unknown) text(g.role.text);
            }
        });
        opt(e.publisher, [&](const Publisher& p) {
            opt(p.name, fmt);
            opt(p.location, fmt);
        });
        opt(e.location, fmt);
        opt(e.organization, fmt);
        opt(e.issue, maybe_num);
        opt(e.chapter, maybe_num);
        opt(e.volume, maybe_num);
        opt(e.volume_total, num);
        opt(e.edition, maybe_num);
        opt(e.page_range, [&](const MaybeTyped<PageRanges>& m) {
            maybe_typed(m, [&](const PageRanges& r) { page_ranges(r); });
        });
        opt(e.page_total, num);
        opt(e.time_range, [&](const MaybeTyped<DurationRange>& m) {
            maybe_typed(m, [&](const DurationRange& r) {
                duration(r.start);
                duration(r.end);
            });
        });
        opt(e.runtime, [&](const MaybeTyped<Duration>& m) { maybe_typed(m, [&](const Duration& d) { duration(d); }); });
        opt(e.url, [&](const QualifiedUrl& u) {
            text(u.value.href());
            opt(u.visit_date, [&](const Date& d) { date(d); });
        });
        opt(e.serial_number, [&](const SerialNumber& numbers) {
            u64(numbers.size());
            for (const auto& [name, value] : numbers) {
                text(name);
                text(value);
            }
        });
        opt(e.language, [&](const LanguageId& id) {
            opt_text(id.language);
            opt_text(id.script);
            opt_text(id.region);
            u64(id.variants.size());
            for (const std::string& v : id.variants) text(v);
        });
        opt(e.archive, fmt);
        opt(e.archive_location, fmt);
        opt(e.call_number, fmt);
        opt(e.note, fmt);
        opt(e.abstract, fmt);
        opt(e.genre, fmt);
    }

private:
    std::string& out_;
};

}  // namespace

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
        for (std::size_t i = current->parents.size(); i-- > 0;) pending.push_back(&current->parents[i]);
    }
}

std::uint64_t entry_hash(const Entry& entry, HashSeed seed) {
    thread_local std::string stream;
    stream.clear();
    hash_entry(entry, stream);
    return siphash13(seed, stream.data(), stream.size());
}

const Entry* entry_find_original(const Entry& entry) {
    std::vector<const Entry*> pending{&entry};
    while (!pending.empty()) {
        const Entry* current = pending.back();
        pending.pop_back();
        if (current->entry_type == EntryType::Original) return current;
        for (std::size_t i = current->parents.size(); i-- > 0;) pending.push_back(&current->parents[i]);
    }
    return nullptr;
}

bool Library::insert(Entry entry) {
    auto [it, inserted] = entries_.try_emplace(entry.key);
    if (inserted) it->second = std::move(entry);
    return inserted;
}

}  // namespace tessel::types
