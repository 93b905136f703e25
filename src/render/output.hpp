// Rendered citations and bibliographies as the outputs hand them on: the
// element tree kept for the tree output, the plain text and the HTML
// fragment.
//
// A RenderedOutput owns everything it holds and never changes once built,
// so one result may be read by many threads (the Python objects share it).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "kestrine/csl/records.hpp"
#include "kestrine/csl/tree.hpp"

namespace tessel::render {

using engine::BibliographyItem;
using engine::ElemChildren;

// What was rendered: no bibliography (the style has none), one citation's
// element children, or the bibliography's items in bibliography order.
struct RenderedTree {
    struct Empty {};
    struct Citation {
        ElemChildren children;
    };
    struct Bibliography {
        std::vector<BibliographyItem> items;
    };
    std::variant<Empty, Citation, Bibliography> value;
};

struct RenderedOutput {
    RenderedTree tree;
    std::string text;  // plain text
    std::string html;  // an HTML fragment: elements, class names and inline styles only
};

}  // namespace tessel::render
