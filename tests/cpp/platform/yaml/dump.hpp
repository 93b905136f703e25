// Compact text dumps of events and buffered content, so that a test row shows
// a whole document or value at a glance.
#pragma once

#include <string>

#include "platform/numbers/numbers.hpp"
#include "platform/yaml/content.hpp"
#include "platform/yaml/document.hpp"
#include "platform/yaml/scalar.hpp"

namespace tessel::yaml::testing {

// Events separated by spaces: "{" "}" "[" "]" for collections, *N for an
// alias of event N, scalars as written by style (a 'b' "c" |d >e), a tag
// before its node in angle brackets, and "=" after a scalar that is not the
// source text unchanged; an empty plain scalar is "_".
inline std::string dump_events(const Document& doc) {
    std::string out;
    for (const Event& e : doc.events()) {
        if (!out.empty()) out += ' ';
        if (e.tag != 0) {
            out += '<';
            out += doc.tag(e);
            out += '>';
        }
        switch (e.kind) {
        case EventKind::Void: out += "void"; break;
        case EventKind::Alias: out += '*' + std::to_string(e.link); break;
        case EventKind::SequenceStart: out += '['; break;
        case EventKind::SequenceEnd: out += ']'; break;
        case EventKind::MappingStart: out += '{'; break;
        case EventKind::MappingEnd: out += '}'; break;
        case EventKind::Scalar:
            switch (e.style) {
            case ScalarStyle::Plain: out += e.text().empty() ? "_" : e.text(); break;
            case ScalarStyle::SingleQuoted: out += '\'' + std::string(e.text()) + '\''; break;
            case ScalarStyle::DoubleQuoted: out += '"' + std::string(e.text()) + '"'; break;
            case ScalarStyle::Literal: out += '|' + std::string(e.text()); break;
            case ScalarStyle::Folded: out += '>' + std::string(e.text()); break;
            }
            if (!e.source_unchanged) out += '=';
            break;
        }
    }
    return out;
}

// Buffered content as a flow-style value: ~, true, u5, i-5, f1.5, 'text'
// ('text'= when not the source text unchanged), [..] and {k: v, ..}.
inline std::string dump_content(Content c) {
    switch (c.kind()) {
    case ContentKind::Null: return "~";
    case ContentKind::Bool: return c.boolean() ? "true" : "false";
    case ContentKind::Unsigned: return std::string("u").append(std::to_string(c.unsigned_value()));
    case ContentKind::Signed: return std::string("i").append(std::to_string(c.signed_value()));
    case ContentKind::Float: return std::string("f").append(numbers::float_to_string(c.float_value()));
    case ContentKind::Text: return '\'' + std::string(c.text()) + (c.is_source_unchanged() ? "'" : "'=");
    case ContentKind::Sequence: {
        std::string out = "[";
        for (Content e : c.children()) {
            if (out.size() > 1) out += ", ";
            out += dump_content(e);
        }
        return out + "]";
    }
    case ContentKind::Mapping: {
        std::string out = "{";
        for (auto [k, v] : c.pairs()) {
            if (out.size() > 1) out += ", ";
            out += dump_content(k) + ": " + dump_content(v);
        }
        return out + "}";
    }
    }
    return "?";
}

}  // namespace tessel::yaml::testing
