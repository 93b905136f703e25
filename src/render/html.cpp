// HTML output. One pass over the tree with a stack of open elements, so the
// depth of a tree never reaches the call stack; escapes are written run by
// run without an escaped copy.
#include "render/html.hpp"

#include <algorithm>
#include <utility>

#include "platform/base/ascii.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::render {

using engine::Elem;
using engine::ElemChild;
using engine::ElemDisplay;
using engine::Formatted;
using engine::Formatting;

namespace {

std::string_view display_class(ElemDisplay display) {
    switch (display) {
        case ElemDisplay::Block: return "csl-block";
        case ElemDisplay::LeftMargin: return "csl-left-margin";
        case ElemDisplay::RightInline: return "csl-right-inline";
        case ElemDisplay::Indent: return "csl-indent";
    }
    return "csl-block";
}

bool is_default(const Formatting& f) { return f == Formatting{}; }

bool has_non_white_space(std::string_view text) { return unicode::skip_white_space(text, 0) < text.size(); }

// Texts, markup and links; elements are the caller's.
void write_leaf_html(const ElemChild& child, std::string& out) {
    if (const Formatted* text = child.text()) {
        write_formatted_html(*text, out);
    } else if (const engine::Markup* markup = child.markup()) {
        escape_html(markup->text, out);
    } else if (const engine::Link* link = child.link()) {
        if (const auto url = safe_link_url(link->url)) {
            out += "<a href=\"";
            escape_html(*url, out);
            out += "\">";
            write_formatted_html(link->text, out);
            out += "</a>";
        } else {
            write_formatted_html(link->text, out);
        }
    }
}

}  // namespace

std::optional<std::string_view> safe_link_url(std::string_view url) {
    const std::string_view trimmed = unicode::trim(url);
    if (trimmed.empty()) return std::nullopt;
    const std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::size_t path = trimmed.find_first_of("/?#");
    if (path != std::string_view::npos && path < colon) return std::nullopt;
    const std::string_view scheme = trimmed.substr(0, colon);
    if (scheme.empty()) return std::nullopt;
    if (!ascii_iequals(scheme, "http") && !ascii_iequals(scheme, "https") && !ascii_iequals(scheme, "mailto"))
        return std::nullopt;
    return trimmed;
}

void escape_html(std::string_view text, std::string& out) {
    std::size_t start = 0;
    while (true) {
        const std::size_t special = text.find_first_of("&<>\"'", start);
        if (special == std::string_view::npos) {
            out.append(text.substr(start));
            return;
        }
        out.append(text.substr(start, special - start));
        switch (text[special]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += "&#39;"; break;
        }
        start = special + 1;
    }
}

void write_formatted_html(const Formatted& formatted, std::string& out) {
    const Formatting& f = formatted.formatting;
    if (is_default(f)) {
        escape_html(formatted.text, out);
        return;
    }
    std::string declarations;
    std::string closing;
    switch (f.vertical_align) {
        case engine::VerticalAlign::Baseline: declarations += "vertical-align: baseline;"; break;
        case engine::VerticalAlign::Sup:
            out += "<sup>";
            closing = "</sup>";
            break;
        case engine::VerticalAlign::Sub:
            out += "<sub>";
            closing = "</sub>";
            break;
        case engine::VerticalAlign::None: break;
    }
    if (f.font_weight == engine::FontWeight::Bold) {
        // Bold over white space alone would only make an empty tag pair.
        if (has_non_white_space(formatted.text)) {
            out += "<b>";
            closing.insert(0, "</b>");
        }
    } else if (f.font_weight == engine::FontWeight::Light) {
        declarations += "font-weight: lighter;";
    }
    if (f.font_style == engine::FontStyle::Italic) {
        out += "<i>";
        closing.insert(0, "</i>");
    }
    if (f.font_variant == engine::FontVariant::SmallCaps) declarations += "font-variant: small-caps;";
    if (f.text_decoration == engine::TextDecoration::Underline) {
        out += "<u>";
        closing.insert(0, "</u>");
    }
    if (!declarations.empty()) {
        out += "<span style=\"";
        out += declarations;
        out += "\">";
        closing.insert(0, "</span>");
    }
    escape_html(formatted.text, out);
    out += closing;
}

void write_elem_child_html(const ElemChild& root, std::string& out) {
    const Elem* root_elem = root.elem();
    if (!root_elem) {
        write_leaf_html(root, out);
        return;
    }
    struct Frame {
        const Elem* elem;
        std::size_t next;
    };
    auto open = [&out](const Elem& elem) {
        if (!elem.display) return;
        out += "<div class=\"";
        out += display_class(*elem.display);
        out += "\">";
    };
    open(*root_elem);
    // Reused: writes do not nest.
    thread_local std::vector<Frame> stack;
    stack.assign(1, Frame{root_elem, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.elem->children.size()) {
            if (frame.elem->display) out += "</div>";
            stack.pop_back();
            continue;
        }
        const ElemChild& child = frame.elem->children[frame.next++];
        if (const Elem* elem = child.elem()) {
            open(*elem);
            stack.push_back({elem, 0});
        } else {
            write_leaf_html(child, out);
        }
    }
}

void write_elem_children_html(const engine::ElemChildren& children, std::string& out) {
    for (const ElemChild& child : children) write_elem_child_html(child, out);
}

namespace {

// The items whose sizes stand for the rest: the outputs are sized from
// them once, and again each time as many more are written.
constexpr std::size_t sample_items = 64;

}  // namespace

void BibliographyWriter::reserve(std::size_t items) {
    expected_ = items;
    const std::size_t first = std::min(items, sample_items);
    output_.text.reserve(224 * first);
    output_.html.reserve(384 * first);
    tree_.items.reserve(items);
}

void BibliographyWriter::reserve_projected() {
    // Items vary: a sixteenth more, so that most outputs fit without a
    // copy, and the slack stays below what finish would drop.
    const auto projected = [&](std::size_t bytes) {
        const std::size_t whole = bytes / written_ * expected_;
        return whole + whole / 16;
    };
    output_.text.reserve(projected(output_.text.size()));
    output_.html.reserve(projected(output_.html.size()));
    tree_.tree.reserve(projected(tree_.tree.size()), projected(tree_.tree.text_size()));
}

void BibliographyWriter::add(engine::BibliographyItem item) {
    std::string& text = output_.text;
    std::string& html = output_.html;
    const bool first_item = text.empty();
    if (!first_item) text += '\n';
    const std::size_t before_first_field = text.size();
    if (item.first_field) engine::elem_child_to_plain_text(*item.first_field, text);
    content_text_.clear();
    engine::elem_children_append_plain_text(item.content, content_text_);
    // The two columns are apart by one space: a first field that already
    // ends in white space ("1. ", a block's line feed) needs none of its
    // own, and spaces the second column opens with give way to it.
    std::string_view content = content_text_;
    if (text.size() > before_first_field) {
        while (content.starts_with(' ')) content.remove_prefix(1);
        if (!content.empty() && unicode::white_space_before(text, text.size()) == 0) text += ' ';
    }
    text += content;
    // The text starts with the first entry, not with the line feed of a
    // block the entry opens with.
    if (first_item) text.erase(0, std::min(text.find_first_not_of('\n'), text.size()));

    html += "<div class=\"csl-entry\" data-key=\"";
    escape_html(item.key, html);
    html += "\">";
    if (item.first_field) {
        html += "<div class=\"csl-left-margin\">";
        write_elem_child_html(*item.first_field, html);
        html += "</div><div class=\"csl-right-inline\">";
        write_elem_children_html(item.content, html);
        html += "</div>";
    } else {
        write_elem_children_html(item.content, html);
    }
    html += "</div>";
    tree_.add(item);
    ++written_;
    if (written_ < expected_ && written_ % sample_items == 0 && (written_ & (written_ - 1)) == 0) reserve_projected();
}

RenderedOutput BibliographyWriter::finish(bool has_bibliography) && {
    if (!has_bibliography) return RenderedOutput{};
    // Results are kept, often many at once: no room for growth (what was
    // reserved nearly to fit stays, rather than be copied).
    shrink_if_loose(output_.text);
    shrink_if_loose(output_.html);
    shrink_if_loose(tree_.items);
    tree_.tree.shrink_loose();
    output_.tree.value = std::move(tree_);
    return std::move(output_);
}

RenderedOutput render_items_html(std::optional<std::vector<engine::BibliographyItem>> bibliography) {
    if (!bibliography) return RenderedOutput{};
    BibliographyWriter writer;
    writer.reserve(bibliography->size());
    for (engine::BibliographyItem& item : *bibliography) writer.add(std::move(item));
    bibliography.reset();
    return std::move(writer).finish(true);
}

}  // namespace tessel::render
