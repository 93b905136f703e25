// Values are derived once per item before any comparison, so a comparison
// is two vector reads and a byte compare. One std::stable_sort per key, last
// key first, gives the lexicographic order over all keys.
#include "tidy/render/sort.hpp"

#include <algorithm>
#include <array>

#include "platform/unicode/unicode.hpp"

namespace tessel::tidy {
namespace {

namespace uc = tessel::unicode;

// Digit-only values are zero-filled to this width so that numbers compare by size: "9" gets 49
// zeros and "10" 48, so "9" sorts first.
constexpr std::size_t digit_width = 50;

constexpr std::array<std::string_view, 12> month_names = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// The first field with the name, ASCII case ignored; later repeats never count.
const TidyField* first_field(const TidyEntry& entry, std::string_view name) {
    for (const TidyField& field : entry.fields)
        if (uc::ascii_iequals(field.name, name)) return &field;
    return nullptr;
}

bool is_special_type(std::string_view kind) {
    std::string lower = uc::ascii_lower(kind);
    // Compared lower-cased, so "Set" and "SET" both count.
    return lower == "set" || lower == "xdata" || lower == "string" || lower == "preamble";
}

std::optional<std::string> entry_value(const TidyEntry& entry, std::string_view name) {
    // key and type come from the entry itself, lower-cased and without a "0:"/"1:" prefix, so a
    // field named key or type is never consulted.
    if (name == "key") return uc::ascii_lower(entry.key);
    if (name == "type") return uc::ascii_lower(entry.kind);
    // Special types get "0" and others "1", so ascending order puts sets, xdata, strings and
    // preambles first.
    if (name == "special") return std::string(is_special_type(entry.kind) ? "0" : "1");
    return sort_value_for_key(entry, name);
}

// Preambles and string definitions have values of their own only in special mode.
std::optional<std::string> header_value(std::string_view type_name, std::string_view name) {
    // In special mode a preamble sorts as type "preamble" and a string definition as "string",
    // both with special "0". Every other key gives them no value.
    if (name == "type") return std::string(type_name);
    if (name == "special") return std::string("0");
    return std::nullopt;
}

template <class Rule>
std::vector<std::optional<std::string>> values_for(std::span<const SortKey> keys, Rule rule) {
    std::vector<std::optional<std::string>> values;
    values.reserve(keys.size());
    for (const SortKey& key : keys) {
        std::optional<std::string> value = rule(key.name);
        // The marker counts as no value, whichever rule produced it.
        if (value && *value == missing_sort_value) value.reset();
        values.push_back(std::move(value));
    }
    return values;
}

}  // namespace

std::vector<SortKey> sort_keys_in_force(std::span<const std::string> sort) {
    std::vector<SortKey> keys;
    if (sort.empty()) {
        keys.push_back({"key", false});
        return keys;
    }
    keys.reserve(sort.size());
    for (const std::string& text : sort) {
        // A leading "-" makes a key descending, so "-year" is year descending; a lone "-" gives an
        // empty name.
        if (!text.empty() && text.front() == '-') keys.push_back({text.substr(1), true});
        else keys.push_back({text, false});
    }
    return keys;
}

bool is_special_mode(std::span<const SortKey> keys) {
    return std::any_of(keys.begin(), keys.end(), [](const SortKey& k) { return k.name == "special"; });
}

std::string value_sort_text(std::string_view value) {
    std::string t = uc::ascii_lower(uc::trim(value));
    // " 42 " becomes "0:", 48 zeros and "42", while "Smith" becomes "1:smith", so numbers sort
    // before text.
    bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return "1:" + t;
    std::string out = "0:";
    // Longer digit strings get no padding.
    if (t.size() < digit_width) out.append(digit_width - t.size(), '0');
    out += t;
    return out;
}

std::string sort_value_for_key(const TidyEntry& entry, std::string_view name) {
    const TidyField* field = first_field(entry, name);
    if (!field) return std::string(missing_sort_value);
    // Month names map to two-digit codes: "Mar" trims and lowers to "mar", index 2, giving "0:02".
    // Any other month text falls through to the general rule.
    if (name == "month") {
        std::string month = uc::ascii_lower(uc::trim(field->value));
        for (std::size_t i = 0; i < month_names.size(); ++i) {
            if (month == month_names[i]) {
                std::string out = "0:";
                out.push_back(static_cast<char>('0' + i / 10));
                out.push_back(static_cast<char>('0' + i % 10));
                return out;
            }
        }
    }
    return value_sort_text(field->value);
}

bool compare_sort_values(const std::optional<std::string>& a, const std::optional<std::string>& b,
                         bool descending) {
    // Two missing values compare false both ways, so stable sorting keeps their order.
    auto present = [](const std::optional<std::string>& v) { return v && *v != missing_sort_value; };
    if (!present(a)) return false;
    if (!present(b)) return true;
    // std::string compares char_traits<char>, which orders bytes as unsigned.
    return descending ? *b < *a : *a < *b;
}

std::vector<SortItem> build_sort_items(const TidyDocument& document, const DuplicateOutcome& duplicates,
                                       std::span<const SortKey> keys) {
    const bool special = is_special_mode(keys);
    std::vector<SortItem> items;
    std::vector<std::size_t> pending;  // items waiting for the next block with values

    // Gives every pending item a copy of this item's values, so comments and headers without
    // values move with the block after them.
    auto append_with_values = [&](SortItem item) {
        items.push_back(std::move(item));
        for (std::size_t p : pending) items[p].values = items.back().values;
        pending.clear();
    };
    auto append_pending = [&](std::size_t block) {
        pending.push_back(items.size());
        // Starts with no value for any key. Items still pending at the end keep that, so under
        // each key they come after every item that holds a value.
        items.push_back({block, nullptr, std::vector<std::optional<std::string>>(keys.size())});
    };

    for (std::size_t b = 0; b < document.blocks.size(); ++b) {
        const raw::RawBlock& block = document.blocks[b];
        switch (block.kind()) {
            case raw::BlockKind::Whitespace:
            case raw::BlockKind::Failed:
                break;
            case raw::BlockKind::Entry: {
                std::uint64_t index = block.index();
                if (duplicates.is_removed(index)) break;
                const TidyEntry* entry = duplicates.merged_entry(index);
                if (!entry) entry = find_tidy_entry(document, index);
                // Entries removed as duplicates, or found nowhere, take no part and leave pending
                // items waiting for the next block.
                if (!entry) break;
                append_with_values(
                    {b, entry, values_for(keys, [&](std::string_view name) { return entry_value(*entry, name); })});
                break;
            }
            case raw::BlockKind::Preamble:
            case raw::BlockKind::StringDefinition: {
                // Outside special mode, headers have no values of their own and travel with the
                // next block.
                if (!special) {
                    append_pending(b);
                    break;
                }
                std::string_view type_name =
                    block.kind() == raw::BlockKind::Preamble ? "preamble" : "string";
                append_with_values(
                    {b, nullptr, values_for(keys, [&](std::string_view name) { return header_value(type_name, name); })});
                break;
            }
            case raw::BlockKind::Comment:
            case raw::BlockKind::Raw:
                append_pending(b);
                break;
        }
    }
    return items;
}

void sort_items(std::vector<SortItem>& items, std::span<const SortKey> keys) {
    if (items.size() < 2) return;
    // k-- > 0 visits keys.size()-1 down to 0. The last pass, on the first key, decides first;
    // earlier passes only break its ties, because stable_sort keeps their order.
    for (std::size_t k = keys.size(); k-- > 0;) {
        const bool descending = keys[k].descending;
        std::stable_sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
            return compare_sort_values(a.values[k], b.values[k], descending);
        });
    }
}

std::vector<std::size_t> sorted_block_order(const TidyDocument& document,
                                            const DuplicateOutcome& duplicates,
                                            std::span<const std::string> sort) {
    const std::vector<SortKey> keys = sort_keys_in_force(sort);
    std::vector<SortItem> items = build_sort_items(document, duplicates, keys);
    sort_items(items, keys);
    std::vector<std::size_t> order;
    order.reserve(items.size());
    // Blocks with no item, which are white space, failed blocks and removed entries, do not appear
    // in the order.
    for (const SortItem& item : items) order.push_back(item.block);
    return order;
}

}  // namespace tessel::tidy
