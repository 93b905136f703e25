// What a Document hands back: RenderedDocument and Rendered objects over
// shared, immutable rendering results.
//
// A result is held through std::shared_ptr (atomic counts) by its
// RenderedDocument and by every Rendered taken from it, so it outlives the
// Document, Library and Style it came from. Building the values below is
// plain C++ and may run without the interpreter lock; only make_* touch
// Python.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/hash.hpp"
#include "platform/python/ref.hpp"
#include "render/output.hpp"

namespace tessel::bindings {

using SharedOutput = std::shared_ptr<const render::RenderedOutput>;

// The results of one Document.render call.
struct RenderedDocumentValue {
    std::vector<std::string> citation_order;  // ids as given; unique
    std::vector<SharedOutput> citations;      // at the positions of the ids
    SharedOutput bibliography;
    // Id to position, so that subscripting stays constant-time.
    std::unordered_map<std::string_view, std::size_t, SeededHash, std::equal_to<>> positions;

    RenderedDocumentValue(std::vector<std::string> order, std::vector<SharedOutput> outputs, SharedOutput bib);
    RenderedDocumentValue(const RenderedDocumentValue&) = delete;
    RenderedDocumentValue& operator=(const RenderedDocumentValue&) = delete;
    // Moving keeps the index valid: the strings it views stay in place.
    RenderedDocumentValue(RenderedDocumentValue&&) = default;
};

// A new Rendered with an empty tree cache.
py::Ref make_rendered(SharedOutput output);
py::Ref make_rendered_document(RenderedDocumentValue value);

}  // namespace tessel::bindings
