// Rendered citations and bibliographies as the outputs hand them on: the
// tree kept for the tree output, the plain text and the HTML fragment.
//
// A RenderedOutput owns everything it holds (it borrows nothing from the
// library or the style) and never changes once built, so one result may be
// read by many threads (the Python objects share it).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "kestrine/csl/records.hpp"
#include "kestrine/csl/tree.hpp"
#include "render/shown_tree.hpp"

namespace tessel::render {

using engine::BibliographyItem;
using engine::ElemChildren;

// What was rendered: no bibliography (the style has none), one citation's
// children, or the bibliography's items in bibliography order; each kept as
// the tree output shows it.
struct RenderedTree {
    struct Empty {};
    struct Citation {
        ShownTree children;  // one top-level node per child

        Citation() = default;
        Citation(const ElemChildren& rendered);  // NOLINT: the kept form of the children
    };
    struct Bibliography {
        std::vector<ShownItem> items;
        ShownTree tree;  // the items' keys, first fields and contents

        Bibliography() = default;
        Bibliography(const std::vector<BibliographyItem>& rendered);  // NOLINT: the kept form of the items
        // Appends one item.
        void add(const BibliographyItem& item);
        void shrink_to_fit();
    };
    std::variant<Empty, Citation, Bibliography> value;
};

struct RenderedOutput {
    RenderedTree tree;
    std::string text;  // plain text
    std::string html;  // an HTML fragment: elements, class names and inline styles only
};

}  // namespace tessel::render
