// The top of the YAML read: the document, the mapping from cite key to
// entry, and the conversion of entry records into entries with their
// parents' default types.
#include <string>

#include "kestrine/io/read.hpp"
#include "kestrine/io/yaml.hpp"

namespace tessel::io {
namespace detail {
namespace {

bool is_empty_plain(const Event& e) noexcept {
    return e.kind == EventKind::Scalar && e.style == yaml::ScalarStyle::Plain && e.text().empty() &&
           e.tag_kind != TagKind::Local;
}

Read<types::Library> library_visit_mapping_yaml(Reader& r, Mark start) {
    auto depth = r.enter(start);
    if (!depth) return Err{std::move(depth.error())};
    (void)r.next();  // the mapping's start
    const Path root = Path::root();
    types::Library library;
    for (;;) {
        auto peeked = r.peek();
        if (!peeked) return Err{std::move(peeked.error())};
        if ((*peeked)->kind == EventKind::MappingEnd) break;
        auto key = read_key(r, root, "a string");
        if (!key) return Err{std::move(key.error())};
        // The library's own index finds a repeated key; the repeated entry
        // is not read.
        if (library.contains(key->text)) return Err{yaml::custom_error("duplicate key " + std::string(key->text))};
        types::Entry entry;
        auto read = entry_deserialize_yaml(r, key->text, entry);
        if (!read) return Err{std::move(read.error())};
        library.insert(std::move(entry));
    }
    (void)r.next();  // the mapping's end
    return library;
}

Read<types::Library> library_deserialize_yaml(Reader& r) {
    const Path root = Path::root();
    return read_value(r, root, [&](const Event& e) -> Read<types::Library> {
        if (e.kind == EventKind::MappingStart) return library_visit_mapping_yaml(r, e.mark);
        if (e.kind == EventKind::Void) return types::Library{};
        if (is_empty_plain(e)) {
            (void)r.next();
            return types::Library{};
        }
        return Err{rejected(r, e, "a map between cite keys and entries")};
    });
}

}  // namespace

Read<Unit> entry_visit_mapping_yaml(Reader& r, std::string_view cite_key, const Path& path, Mark start,
                                    types::Entry& out);

Read<Unit> entry_deserialize_yaml(Reader& r, std::string_view cite_key, types::Entry& out) {
    const Path root = Path::root();
    const Path path = root.key(cite_key);
    return read_value(r, path, [&](const Event& e) -> Read<Unit> {
        if (e.kind == EventKind::MappingStart) return entry_visit_mapping_yaml(r, cite_key, path, e.mark, out);
        if (is_empty_plain(e)) {
            (void)r.next();
            // Every field absent: the conversion fails for want of a type.
            return naked_entry_into_entry(NakedEntry{}, cite_key, std::nullopt, out);
        }
        return Err{rejected(r, e, "a map representing a bibliography entry")};
    });
}

types::EntryType parent_default_type(types::EntryType child) noexcept {
    using types::EntryType;
    switch (child) {
    case EntryType::Article: return EntryType::Periodical;
    case EntryType::Chapter: return EntryType::Book;
    case EntryType::Entry: return EntryType::Reference;
    case EntryType::Anthos:
    case EntryType::Legislation: return EntryType::Anthology;
    case EntryType::Web:
    case EntryType::Post:
    case EntryType::Audio: return child;
    case EntryType::Scene:
    case EntryType::Video: return EntryType::Video;
    case EntryType::Artwork: return EntryType::Exhibition;
    default: return EntryType::Misc;
    }
}

Read<Unit> naked_entry_into_entry(NakedEntry&& naked, std::string_view cite_key,
                                  std::optional<types::EntryType> default_type, types::Entry& out) {
    types::EntryType type;
    if (naked.type) type = *naked.type;
    else if (default_type) type = parent_default_type(*default_type);
    else return Err{yaml::custom_error("no entry type for `" + std::string(cite_key) + "`")};

    // Parents always receive a default type, so converting them cannot fail.
    // Their nesting is bounded by the reader's nesting budget.
    std::vector<types::Entry> parents(naked.parents.size());
    for (std::size_t i = 0; i < naked.parents.size(); ++i)
        (void)naked_entry_into_entry(std::move(naked.parents[i]), cite_key, type, parents[i]);
    types::EntryFields& fields = *naked.fields;
    fields.key = std::string(cite_key);
    fields.entry_type = type;
    out = types::Entry(std::move(fields), std::move(parents));
    return Unit{};
}

}  // namespace detail

Result<types::Library, YamlError> library_from_yaml(std::string_view text) {
    yaml::Document document = yaml::Document::load(text);
    yaml::Reader reader(document);
    auto library = detail::library_deserialize_yaml(reader);
    if (!library) return Err{YamlError{library.error().to_string()}};
    // A syntax error after the last value read still fails the document.
    if (document.error()) return Err{YamlError{document.error()->to_string()}};
    if (document.has_more_documents())
        return Err{YamlError{"deserializing from YAML containing more than one document is not supported"}};
    return std::move(*library);
}

}  // namespace tessel::io
