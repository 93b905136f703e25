// Builders for the engine's tests: entries, persons, locales and styles made
// in a line each.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrine/csl/context.hpp"
#include "kestrine/types/entry.hpp"
#include "platform/csl/style.hpp"

namespace tessel::engine::testing {

using types::Entry;
using types::EntryType;

inline types::FormatString fs(std::string_view text) { return types::format_string_from_normal(text); }

inline types::FormatString fs_short(std::string_view text, std::string_view short_text) {
    types::FormatString out = fs(text);
    out.short_form = types::chunked_string_from_normal(short_text);
    return out;
}

inline types::Person person(std::string family, std::optional<std::string> given = std::nullopt) {
    types::PersonParts p;
    p.name = family;
    p.given_name = given;
    return types::Person(p);
}

inline std::vector<types::Person> persons(std::initializer_list<std::string_view> families) {
    std::vector<types::Person> out;
    for (std::string_view family : families) out.push_back(person(std::string(family)));
    return out;
}

inline types::Date year(std::int32_t y) {
    types::Date d;
    d.year = y;
    return d;
}

inline Entry entry(EntryType type, std::string key = "k") { return Entry(std::move(key), type); }

inline Entry with_parents(Entry e, std::vector<Entry> parents) {
    e.parents = std::move(parents);
    return e;
}

inline Entry titled(Entry e, std::string_view title) {
    e.title = fs(title);
    return e;
}

inline void add_role(Entry& e, types::PersonRoleKind role, std::initializer_list<std::string_view> families) {
    if (!e.mutable_affiliated()) e.mutable_affiliated().emplace();
    e.mutable_affiliated()->push_back(types::PersonsWithRoles{persons(families), types::PersonRole::named(role)});
}

inline std::string plain(const TextValue& value) { return value ? chunked_string_to_plain(*value) : "<absent>"; }

inline std::string family_names(const PersonRefs& refs) {
    std::string out;
    for (const types::Person* p : refs) {
        if (!out.empty()) out += ',';
        out += p->name();
    }
    return out;
}

inline csl::LocaleTerm term(csl::Term t, std::string single, csl::TermForm form = csl::TermForm::Long) {
    csl::LocaleTerm out;
    out.term = t;
    out.form = form;
    out.single = std::move(single);
    return out;
}

inline csl::Locale locale(std::optional<std::string> lang, std::vector<csl::LocaleTerm> terms = {},
                          std::optional<bool> punctuation_in_quote = std::nullopt) {
    csl::Locale out;
    out.lang = std::move(lang);
    out.terms = std::move(terms);
    if (punctuation_in_quote) {
        out.options.emplace();
        out.options->punctuation_in_quote = punctuation_in_quote;
    }
    return out;
}

inline csl::Element text_value(std::string value) {
    csl::Text t;
    t.source = csl::TextValue{std::move(value)};
    return csl::Element{t};
}

inline csl::Element text_variable(csl::StandardVariable variable, csl::TermForm form = csl::TermForm::Long) {
    csl::Text t;
    t.source = csl::TextVariable{csl::Variable::standard(variable), form};
    return csl::Element{t};
}

// A context over an entry with a style that has the given inline locales;
// the locale files are the caller's and must outlive the context.
struct ContextFixture {
    csl::IndependentStyle style;
    std::vector<csl::Locale> files;
    Entry item = entry(EntryType::Book);

    LocaleData data() const {
        LocaleData d;
        d.style = &style;
        d.locale_files = files;
        return d;
    }
    RenderContext context(CiteInfo cite = {}) const {
        return RenderContext(data(), item, std::move(cite), std::nullopt, std::nullopt);
    }
};

}  // namespace tessel::engine::testing
