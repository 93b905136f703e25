// The text sink and the structural text of elements.
//
// The structural text writes every variable-length text with its byte
// length in front, so no content can imitate the markers around it and
// equal texts mean equal elements. The walk keeps its own stack.
#include "kestrine/csl/elem/text.hpp"

#include <utility>
#include <vector>

#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

// Writes the decimal byte length, a colon, then the bytes, so "ab" becomes "2:ab". A reader takes
// exactly that many bytes after the colon, so a text holding ']' or 'T' is never read as a marker.
void write_counted(std::string_view text, std::string& out) {
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// '+' marks a present text, even an empty one ("+0:"), and '-' an absent one, so an empty given
// name and no given name write different texts.
void write_optional(const std::optional<std::string_view>& text, std::string& out) {
    if (text) {
        out += '+';
        write_counted(*text, out);
    } else {
        out += '-';
    }
}

// Writes one character per formatting field in a fixed order, the enum value offset from '0'.
void write_formatting(const Formatting& f, std::string& out) {
    out += static_cast<char>('0' + static_cast<int>(f.font_style));
    out += static_cast<char>('0' + static_cast<int>(f.font_variant));
    out += static_cast<char>('0' + static_cast<int>(f.font_weight));
    out += static_cast<char>('0' + static_cast<int>(f.text_decoration));
    out += static_cast<char>('0' + static_cast<int>(f.vertical_align));
}

// Writes the name, each optional part and the two flags in a fixed order. Parts that can be absent
// go through write_optional, so whether they are present is part of the text.
void write_person(const types::Person& person, std::string& out) {
    write_counted(person.name(), out);
    write_optional(person.given_name(), out);
    write_optional(person.prefix(), out);
    write_optional(person.suffix(), out);
    out += person.comma_suffix() ? '1' : '0';
    write_optional(person.alias(), out);
    out += person.particles_apart() ? '1' : '0';
}

// No meta writes '-'. Otherwise it writes 'M', the kind number and ';', then the data the kind
// carries. Only Names, Name and Entry add data here; other kinds write the kind alone.
void write_meta(const std::optional<ElemMeta>& meta, std::string& out) {
    if (!meta) {
        out += '-';
        return;
    }
    out += 'M';
    out += std::to_string(static_cast<int>(meta->kind));
    out += ';';
    switch (meta->kind) {
        case ElemMetaKind::Names:
            // The list count, and each list's person count, come before their contents, so
            // consecutive lists cannot run into each other.
            out += std::to_string(meta->names.size());
            out += ';';
            for (const NamesMetaList& list : meta->names) {
                out += std::to_string(static_cast<int>(list.variable));
                out += ';';
                out += std::to_string(list.persons.size());
                out += ';';
                for (const types::Person& person : list.persons) write_person(person, out);
            }
            break;
        case ElemMetaKind::Name:
            out += std::to_string(static_cast<int>(meta->variable));
            out += ';';
            out += std::to_string(meta->place);
            out += ';';
            break;
        case ElemMetaKind::Entry:
            out += std::to_string(meta->place);
            out += ';';
            break;
        default:
            break;
    }
}

// Opens an element with 'E', its display (or '-') and its meta, then '['. The walk writes the
// matching ']' once the element's children are done.
void write_elem_head(const Elem& elem, std::string& out) {
    out += 'E';
    out += elem.display ? static_cast<char>('0' + static_cast<int>(*elem.display)) : '-';
    write_meta(elem.meta, out);
    out += '[';
}

}  // namespace

void text_sink_write_str(RenderContext& context, std::string_view text) { context_push_str(context, text); }

// Encodes the code point as UTF-8 into a temporary, so U+00E9 becomes two bytes, then pushes it
// like any other string.
void text_sink_write_char(RenderContext& context, char32_t character) {
    std::string bytes;
    unicode::append_utf8(bytes, character);
    context_push_str(context, bytes);
}

// Walks depth-first with an explicit stack of (children, next index) frames instead of recursion,
// so a deep tree does not deepen the call stack.
void elem_write_structural_text(const Elem& root, std::string& out) {
    struct Frame {
        const ElemChildren* children;
        std::size_t next;
    };
    write_elem_head(root, out);
    std::vector<Frame> stack{{&root.children, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // Once all children are written, closes this element and resumes the parent's frame.
        if (frame.next == frame.children->size()) {
            out += ']';
            stack.pop_back();
            continue;
        }
        // The index advances before any nested frame is pushed, so the parent later resumes at the
        // following sibling.
        const ElemChild& child = (*frame.children)[frame.next++];
        if (const Formatted* text = child.text()) {
            out += 'T';
            write_formatting(text->formatting, out);
            write_counted(text->text, out);
        } else if (const Elem* elem = child.elem()) {
            write_elem_head(*elem, out);
            // The new frame is taken up on the next turn, so the nested element's children are
            // written before the parent's remaining siblings.
            stack.push_back({&elem->children, 0});
        } else if (const Markup* markup = child.markup()) {
            out += 'K';
            write_counted(markup->text, out);
        } else if (const Link* link = child.link()) {
            out += 'L';
            write_formatting(link->text.formatting, out);
            write_counted(link->text.text, out);
            write_counted(link->url, out);
        } else if (const Transparent* placeholder = child.transparent()) {
            out += 'P';
            // Writes the cite index in decimal, ended by ';', then the placeholder's formatting.
            out += std::to_string(placeholder->cite_idx);
            out += ';';
            write_formatting(placeholder->format, out);
        }
    }
}

std::string elem_structural_text(const Elem& elem) {
    std::string out;
    elem_write_structural_text(elem, out);
    return out;
}

}  // namespace tessel::engine
