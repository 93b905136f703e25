// Working-document entries built straight from (name, value) pairs, for the
// passes that read entries rather than text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tidy/document.hpp"

namespace tessel::tidy::fixtures {

using FieldList = std::vector<std::pair<std::string, std::string>>;

// An "article" entry at position index whose fields are braced values.
inline TidyEntry make_entry(std::uint64_t index, const FieldList& fields, std::string key = "") {
    TidyEntry entry;
    entry.key = std::move(key);
    entry.kind = "article";
    entry.index = index;
    for (const auto& [name, value] : fields) {
        TidyField field;
        field.name = name;
        field.value = value;
        field.parts.push_back({value, raw::RawValueKind::Braced});
        field.index = entry.fields.size();
        field.value_kind = raw::RawValueKind::Braced;
        entry.fields.push_back(std::move(field));
    }
    return entry;
}

}  // namespace tessel::tidy::fixtures
