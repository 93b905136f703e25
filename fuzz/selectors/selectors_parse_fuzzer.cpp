// Parses arbitrary bytes as a selector. A parse either fails with one of the
// error texts or gives a selector that prints back to a text parsing to the
// same selector; copies compare equal; matching against a few entries with
// parents runs without faults, and a match of one entry agrees with
// selector_apply.
//
// Run: selectors_parse_fuzzer -max_len=4096 -dict=fuzz/selectors/selectors.dict fuzz/selectors/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/selectors/selector.hpp"

namespace {

using namespace tessel;
using namespace tessel::selectors;

#define FUZZ_CHECK(cond)                                                           \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

// Fully parenthesised text of a selector, written with an explicit stack:
// an item is either a node to print or a literal to append.
std::string print(const Selector& selector) {
    struct Item {
        bool literal;
        Selector::Node node;
        std::string text;
    };
    std::string out;
    std::vector<Item> pending;
    pending.push_back({false, selector.root(), {}});
    while (!pending.empty()) {
        Item item = std::move(pending.back());
        pending.pop_back();
        if (item.literal) {
            out += item.text;
            continue;
        }
        const Selector::Node node = item.node;
        // Pushed in reverse, so they print in order.
        std::vector<Item> parts;
        const auto lit = [&](std::string text) { parts.push_back({true, node, std::move(text)}); };
        const auto sub = [&](std::size_t i) {
            lit("(");
            parts.push_back({false, node.child(i), {}});
            lit(")");
        };
        switch (node.kind()) {
            case SelectorKind::Wildcard: lit("*"); break;
            case SelectorKind::EntryType: lit(std::string(types::entry_type_lower_name(node.entry_type()))); break;
            case SelectorKind::Neg: lit("!"); sub(0); break;
            case SelectorKind::Binding: lit(std::string(node.name()) + ":"); sub(0); break;
            case SelectorKind::Attributes: {
                sub(0);
                std::string fields = "[";
                for (const std::string& field : node.fields()) fields += field + ",";
                lit(fields + "]");
                break;
            }
            case SelectorKind::Any:
            case SelectorKind::All:
            case SelectorKind::Ancestors: {
                const char* op = node.kind() == SelectorKind::Any ? "|" : node.kind() == SelectorKind::All ? "&" : ">";
                for (std::size_t i = 0; i < node.child_count(); ++i) {
                    if (i > 0) lit(op);
                    sub(i);
                }
                break;
            }
        }
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(std::move(*it));
    }
    return out;
}

std::vector<Entry> make_entries() {
    std::vector<Entry> entries;
    Entry book("b", EntryType::Book);
    book.mutable_note().emplace();
    book.parents.emplace_back("p", EntryType::Proceedings);
    Entry article("a", EntryType::Article);
    article.parents.push_back(book);
    article.parents.emplace_back("m", EntryType::Misc);
    entries.push_back(article);
    Entry chapter("c", EntryType::Chapter);
    chapter.parents.push_back(book);
    chapter.parents.push_back(book);
    entries.push_back(chapter);
    entries.emplace_back("o", EntryType::Original);
    entries.push_back(book);
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<Entry> entries = make_entries();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_selector_expr(text);
    if (!parsed) {
        const std::string message = selector_error_display(parsed.error());
        FUZZ_CHECK(!message.empty());
        return 0;
    }
    const Selector& selector = *parsed;
    const Selector copy = selector;
    FUZZ_CHECK(copy == selector);

    const std::string printed = print(selector);
    auto reparsed = parse_selector_expr(printed);
    FUZZ_CHECK(reparsed.ok());
    FUZZ_CHECK(*reparsed == selector);

    for (const Entry& entry : entries) {
        const auto bindings = selector_match_bindings(selector, entry);
        FUZZ_CHECK(bindings.has_value() == selector_apply(copy, entry));
        if (bindings)
            for (const auto& [name, bound] : *bindings) FUZZ_CHECK(bound != nullptr && !name.empty());
    }
    if (auto list = selector_match_list(selector, entries)) {
        for (const Entry* matched : list->matched)
            FUZZ_CHECK(matched >= entries.data() && matched < entries.data() + entries.size());
    }
    return 0;
}
