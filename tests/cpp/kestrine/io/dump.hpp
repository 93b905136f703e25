// Reading YAML texts into one-line dumps, so that a table row shows the
// text and the whole result: every present field of every entry, or the
// message.
//
//   Book{title=Foo {Bar}; author=[Doe/John]; parent=[Misc{}]}
//
// Formattable strings are written in their lossless text form (braces for
// verbatim chunks, $ for math, "|" and the short form); persons as
// family/given with +prefix, +suffix, +comma and +alias parts; dates as the
// model holds them (0-based month and day); MaybeTyped values as #typed or
// 'text'.
#pragma once

#include <string>
#include <string_view>

#include "kestrine/io/yaml.hpp"
#include "kestrine/types/types.hpp"

namespace tessel::io::testing {

inline std::string dump_chunks(const types::ChunkedString& s) { return types::chunked_string_to_formattable(s); }

inline std::string dump_format(const types::FormatString& s) {
    std::string out = dump_chunks(s.value);
    if (s.short_form) out += std::string("|") + dump_chunks(*s.short_form);
    return out;
}

inline std::string dump_person(const types::Person& p) {
    std::string out(p.name());
    if (p.given_name()) out += std::string("/") + std::string(*p.given_name());
    if (p.prefix()) out += std::string(" +prefix ") + std::string(*p.prefix());
    if (p.suffix()) out += std::string(" +suffix ") + std::string(*p.suffix());
    if (p.comma_suffix()) out += " +comma";
    if (p.alias()) out += std::string(" +alias ") + std::string(*p.alias());
    return out;
}

inline std::string dump_persons(const std::vector<types::Person>& persons) {
    std::string out = "[";
    for (std::size_t i = 0; i < persons.size(); ++i) out += (i ? ", " : "") + dump_person(persons[i]);
    return out + "]";
}

inline std::string dump_date(const types::Date& d) {
    std::string out = std::to_string(d.year);
    if (d.month) out += std::string(" m") + std::to_string(*d.month);
    if (d.day) out += std::string(" d") + std::to_string(*d.day);
    if (d.season) out += std::string(" s") + std::to_string(static_cast<int>(*d.season));
    if (d.approximate) out += " ~";
    return out;
}

template <class T, class F>
std::string dump_maybe(const types::MaybeTyped<T>& v, F&& typed) {
    if (const T* t = v.typed()) return std::string("#") + typed(*t);
    return std::string("'") + *v.text() + "'";
}

inline std::string dump_entry(const types::Entry& e);

inline std::string dump_fields(const types::Entry& e) {
    std::string out;
    auto add = [&](std::string_view name, const std::string& value) {
        if (!out.empty()) out += "; ";
        out += name;
        out += "=";
        out += value;
    };
    if (e.title) add("title", dump_format(*e.title));
    if (e.author) add("author", dump_persons(*e.author));
    if (e.date) add("date", dump_date(*e.date));
    if (e.editor()) add("editor", dump_persons(*e.editor()));
    if (e.affiliated()) {
        std::string groups = "[";
        for (std::size_t i = 0; i < e.affiliated()->size(); ++i) {
            const auto& g = (*e.affiliated())[i];
            groups += (i ? ", " : "") + std::string(types::person_role_kind_name(g.role.kind)) + dump_persons(g.names);
        }
        add("affiliated", groups + "]");
    }
    if (e.publisher()) {
        std::string publisher = e.publisher()->name ? dump_format(*e.publisher()->name) : "-";
        publisher += " @ ";
        publisher += e.publisher()->location ? dump_format(*e.publisher()->location) : "-";
        add("publisher", publisher);
    }
    if (e.location()) add("location", dump_format(*e.location()));
    if (e.organization()) add("organization", dump_format(*e.organization()));
    auto numeric = [](const types::Numeric& n) { return types::numeric_to_string(n); };
    auto pages = [](const types::PageRanges& p) { return types::page_ranges_to_string(p); };
    auto duration = [](const types::Duration& d) { return types::duration_to_string(d); };
    auto range = [](const types::DurationRange& d) { return types::duration_range_to_string(d); };
    if (e.issue()) add("issue", dump_maybe(*e.issue(), numeric));
    if (e.chapter()) add("chapter", dump_maybe(*e.chapter(), numeric));
    if (e.volume()) add("volume", dump_maybe(*e.volume(), numeric));
    if (e.volume_total()) add("volume-total", numeric(*e.volume_total()));
    if (e.edition()) add("edition", dump_maybe(*e.edition(), numeric));
    if (e.page_range()) add("page-range", dump_maybe(*e.page_range(), pages));
    if (e.page_total()) add("page-total", numeric(*e.page_total()));
    if (e.time_range()) add("time-range", dump_maybe(*e.time_range(), range));
    if (e.runtime()) add("runtime", dump_maybe(*e.runtime(), duration));
    if (e.url()) add("url", e.url()->value.href() + (e.url()->visit_date ? std::string(" @") + dump_date(*e.url()->visit_date) : ""));
    if (e.serial_number()) {
        std::string serial;
        for (const auto& [k, v] : *e.serial_number()) serial.append(serial.empty() ? "" : ",").append(k).append(":").append(v);
        add("serial-number", serial);
    }
    if (e.language()) add("language", e.language()->to_string());
    if (e.archive()) add("archive", dump_format(*e.archive()));
    if (e.archive_location()) add("archive-location", dump_format(*e.archive_location()));
    if (e.call_number()) add("call-number", dump_format(*e.call_number()));
    if (e.note()) add("note", dump_format(*e.note()));
    if (e.abstract()) add("abstract", dump_format(*e.abstract()));
    if (e.genre()) add("genre", dump_format(*e.genre()));
    if (!e.parents.empty()) {
        std::string parents = "[";
        for (std::size_t i = 0; i < e.parents.size(); ++i) parents += (i ? ", " : "") + dump_entry(e.parents[i]);
        add("parent", parents + "]");
    }
    return out;
}

inline std::string dump_entry(const types::Entry& e) {
    return std::string(types::entry_type_name(e.entry_type)) + std::string("{") + dump_fields(e) + "}";
}

// "key: Type{...}" for each entry, separated by " | "; or "error: message".
inline std::string read_library(std::string_view text) {
    auto library = library_from_yaml(text);
    if (!library) return std::string("error: ") + library.error().message;
    std::string out;
    for (const auto& [key, entry] : *library) out.append(out.empty() ? "" : " | ").append(key).append(": ").append(dump_entry(entry));
    return out;
}

// The fields of the one entry "k" of type Misc whose field `field` is
// written as `value` on the entry's third line:
//
//   k:
//     type: misc
//     <field>: <value>
//
// so that positions in messages read "line 3 column <len(field) + 5>".
inline std::string read_field(std::string_view field, std::string_view value) {
    std::string text = "k:\n  type: misc\n  ";
    text += field;
    text += ": ";
    text += value;
    auto library = library_from_yaml(text);
    if (!library) return std::string("error: ") + library.error().message;
    return dump_fields(*library->find("k"));
}

// The same inside a parent: the fields of the one parent of "k".
inline std::string read_parent_field(std::string_view field, std::string_view value) {
    std::string text = "k:\n  type: misc\n  parent:\n    ";
    text += field;
    text += ": ";
    text += value;
    auto library = library_from_yaml(text);
    if (!library) return std::string("error: ") + library.error().message;
    const types::Entry& k = *library->find("k");
    if (k.parents.size() != 1) return std::string("parents: ") + std::to_string(k.parents.size());
    return dump_fields(k.parents[0]);
}

}  // namespace tessel::io::testing
