// Compact text forms of selectors and bindings for test tables. The dump
// recurses, which is fine for the small selectors of the tables only.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "kestrine/selectors/selector.hpp"

namespace tessel::selectors {

inline std::string dump_node(Selector::Node node) {
    std::string out;
    const auto children = [&](std::string_view head) {
        out += head;
        out += '(';
        for (std::size_t i = 0; i < node.child_count(); ++i) {
            if (i > 0) out += ", ";
            out += dump_node(node.child(i));
        }
        out += ')';
    };
    switch (node.kind()) {
        case SelectorKind::Wildcard: return "*";
        case SelectorKind::EntryType: return std::string(types::entry_type_lower_name(node.entry_type()));
        case SelectorKind::Neg: children("neg"); break;
        case SelectorKind::Any: children("any"); break;
        case SelectorKind::All: children("all"); break;
        case SelectorKind::Ancestors: children("anc"); break;
        case SelectorKind::Binding:
            out = "bind(" + std::string(node.name()) + ", " + dump_node(node.child(0)) + ")";
            break;
        case SelectorKind::Attributes:
            out = "attrs(" + dump_node(node.child(0)) + ";";
            for (const std::string& field : node.fields()) out += " " + field;
            out += ")";
            break;
    }
    return out;
}

inline std::string dump(const Selector& selector) { return dump_node(selector.root()); }

// "p=key q=key" sorted by name; "{}" when empty.
inline std::string dump(const Bindings& bindings) {
    std::vector<std::string> items;
    for (const auto& [name, entry] : bindings) items.push_back(name + "=" + entry->key);
    std::sort(items.begin(), items.end());
    if (items.empty()) return "{}";
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : " ") + item;
    return out;
}

}  // namespace tessel::selectors
