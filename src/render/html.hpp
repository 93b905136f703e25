// HTML of rendered citations and bibliographies: a fragment of elements,
// class names and inline styles, written in one pass straight into the
// output string.
//
// Every text that reaches the HTML (texts, markup, keys, URLs) is written
// with the five escapes & < > " '. A link appears as an anchor only when
// safe_link_url accepts its URL (http, https and mailto); otherwise its
// text is written as plain formatted text. Elements with a display become
// a div with the display's class; inline elements only contribute their
// children. Writing into a string cannot fail, so nothing here returns an
// error. The functions keep no state and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/csl/records.hpp"
#include "kestrine/csl/tree.hpp"
#include "render/output.hpp"

namespace tessel::render {

// The URL trimmed of White_Space, when it has a scheme (text before the
// first ":", not empty, with no "/", "?" or "#" before it) that is http,
// https or mailto in any ASCII case; none otherwise. The result is a view
// into url.
std::optional<std::string_view> safe_link_url(std::string_view url);

// Appends text with "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;".
void escape_html(std::string_view text, std::string& out);

// A text with its formatting: sup or sub, b (only over text that is not all
// White_Space), i, u, and one span for the declarations of baseline, light
// weight and small caps, opened in that order and closed in reverse.
void write_formatted_html(const engine::Formatted& formatted, std::string& out);

void write_elem_child_html(const engine::ElemChild& child, std::string& out);

// The HTML of a citation: its children in order, with nothing around them.
void write_elem_children_html(const engine::ElemChildren& children, std::string& out);

// The bibliography as one output. None: an Empty tree and empty texts.
// Otherwise the items' tree, their plain texts one per line (the first
// without the line feeds of a block it opens with), and their HTML: a "csl-entry" div per item with its key, holding, with a first
// field, a "csl-left-margin" and a "csl-right-inline" column.
RenderedOutput render_items_html(std::optional<std::vector<engine::BibliographyItem>> bibliography);

// The same output built one item at a time, as the driver hands them on;
// each item's tree is dropped once written.
class BibliographyWriter final : public engine::BibliographySink {
public:
    void reserve(std::size_t items) override;
    void add(engine::BibliographyItem item) override;
    // The bibliography written; an Empty tree and empty texts when the
    // style has none (`has_bibliography` false).
    RenderedOutput finish(bool has_bibliography) &&;

private:
    // Room for every item, from the sizes of those written so far.
    void reserve_projected();

    RenderedOutput output_;
    RenderedTree::Bibliography tree_;
    std::string content_text_;  // reused
    std::size_t expected_ = 0;  // items told
    std::size_t written_ = 0;
};

}  // namespace tessel::render
