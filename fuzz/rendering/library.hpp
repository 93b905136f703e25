// The small library the rendering fuzzers render every style over: entries
// with every kind of value the renderer reads, some of them odd.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrine/types/entry.hpp"
#include "../../tests/cpp/kestrine/types/builders.hpp"

namespace tessel::fuzzing {

using types::builders::date;
using types::builders::person;

inline std::vector<types::Entry> make_library() {
    std::vector<types::Entry> entries;

    types::Entry article("doe2020", types::EntryType::Article);
    article.title = types::format_string_from_normal("A study of {RNA} in $x^2$ rivers");
    article.author = {person("Doe", "Jean-Paul"), person("van Gogh", "Vincent"), person("Roe", "Ann", "de", "Jr."),
                      person("Poe", "E. A."), person("\u6bdb", "\u6cfd\u4e1c"), person("The Royal Society")};
    article.date = date(2020, 4, 6);
    article.mutable_page_range() = types::maybe_typed_page_ranges("321-28, 5 & 7");
    article.mutable_serial_number() = types::SerialNumber{{"doi", "10.1000/a#b?c"}, {"pmid", "123"}};
    types::Entry journal("j", types::EntryType::Periodical);
    journal.title = types::format_string_from_normal("Journal of Things");
    journal.mutable_volume() = types::maybe_typed_numeric("4");
    journal.mutable_issue() = types::maybe_typed_numeric("2-3");
    article.parents.push_back(std::move(journal));
    entries.push_back(std::move(article));

    types::Entry book("roe-43", types::EntryType::Book);
    book.title = types::format_string_from_normal("the fall of the republic");
    book.mutable_editor() = {person("Roe", "Ann"), person("Smith", "John Ronald Reuel")};
    book.mutable_affiliated().emplace();
    book.mutable_affiliated()->push_back(types::PersonsWithRoles{{person("Roe", "Ann"), person("Smith", "John Ronald Reuel")},
                                                       types::PersonRole::named(types::PersonRoleKind::Translator)});
    book.date = date(-43);
    book.date->season = types::Season::Winter;
    book.mutable_edition() = types::maybe_typed_numeric("3");
    book.mutable_volume() = types::maybe_typed_numeric("vol. 12");
    book.mutable_page_total() = types::Numeric{std::int32_t{1}, std::nullopt, std::nullopt};
    book.mutable_url() = std::nullopt;
    types::LanguageId language;
    language.language = std::string("de");
    book.mutable_language() = language;
    entries.push_back(std::move(book));

    types::Entry web("web", types::EntryType::Web);
    web.title = types::format_string_from_normal("");
    web.date = date(999, 200, 200);
    web.mutable_page_range() = types::maybe_typed_page_ranges("A-3");
    web.mutable_organization() = types::format_string_from_normal("Org & <Co>");
    entries.push_back(std::move(web));

    types::Entry empty("empty", types::EntryType::Misc);
    entries.push_back(std::move(empty));
    return entries;
}

inline const std::vector<types::Entry>& library() {
    static const std::vector<types::Entry> entries = make_library();
    return entries;
}

}  // namespace tessel::fuzzing
