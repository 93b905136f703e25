// RenderedDocument and Rendered.
//
// Both are read-only views over shared outputs. The one mutable piece is a
// Rendered object's tree cache, the compact JSON text of its tree: it is
// tested and filled only while the interpreter lock is held, and computed
// with the lock released, so two threads may both compute it and the first
// to come back stores it. Every tree request decodes that text with the
// interpreter's json.loads, which gives new lists and dicts on every call.
#include "bindings/rendered.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bindings/classes.hpp"
#include "platform/json/json.hpp"
#include "platform/python/convert.hpp"
#include "platform/python/gil.hpp"
#include "platform/python/module.hpp"
#include "raw/quote.hpp"
#include "render/plain_tree.hpp"

namespace tessel::bindings {

RenderedDocumentValue::RenderedDocumentValue(std::vector<std::string> order, std::vector<SharedOutput> outputs,
                                             SharedOutput bib)
    : citation_order(std::move(order)), citations(std::move(outputs)), bibliography(std::move(bib)) {
    positions.reserve(citation_order.size());
    // The first of equal ids wins, as a search from the front would find.
    for (std::size_t i = 0; i < citation_order.size(); ++i) positions.emplace(citation_order[i], i);
}

namespace {

struct RenderedValue {
    SharedOutput output;
    std::optional<std::string> tree_json;  // guarded by the interpreter lock
};

using RenderedClass = py::PyClass<RenderedValue, rendered_cell>;
using RenderedDocumentClass = py::PyClass<RenderedDocumentValue, rendered_document_cell>;

// --- tree as JSON ------------------------------------------------------------------------------

json::Value formatting_to_json(const render::PlainFormatting& f) {
    json::Object object;
    object.emplace("font_style", f.font_style);
    object.emplace("font_variant", f.font_variant);
    object.emplace("font_weight", f.font_weight);
    object.emplace("text_decoration", f.text_decoration);
    object.emplace("vertical_align", f.vertical_align);
    return object;
}

json::Value optional_name(const std::optional<std::string_view>& name) {
    return name ? json::Value(*name) : json::Value(nullptr);
}

// One node still to write, and the value it becomes. Targets are elements of
// arrays sized before any of their elements is filled (an array's elements
// stay put when the array itself moves), or the last member placed in an
// object, so they never move while the stack holds them.
struct PendingNode {
    const render::PlainTreeNode* node;
    json::Value* target;
};

// Writes the node's own members and queues its children.
void fill_node(const render::PlainTreeNode& node, json::Value& target, std::vector<PendingNode>& pending) {
    target = json::Object{};
    json::Object& object = target.as_object();
    auto queue_children = [&](const std::vector<render::PlainTreeNode>& children) {
        json::Value& array = object.emplace("children", json::Array(children.size())).first->second;
        json::Array& slots = array.as_array();
        for (std::size_t i = children.size(); i-- > 0;) pending.push_back({&children[i], &slots[i]});
    };
    std::visit(
        [&](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, render::PlainText>) {
                object.emplace("formatting", formatting_to_json(n.formatting));
                object.emplace("kind", "Text");
                object.emplace("text", n.text);
            } else if constexpr (std::is_same_v<N, render::PlainElement>) {
                queue_children(n.children);
                object.emplace("display", optional_name(n.display));
                object.emplace("kind", "Element");
                object.emplace("meta", optional_name(n.meta));
            } else if constexpr (std::is_same_v<N, render::PlainMarkup>) {
                object.emplace("kind", "Markup");
                object.emplace("value", n.value);
            } else if constexpr (std::is_same_v<N, render::PlainLink>) {
                object.emplace("formatting", formatting_to_json(n.formatting));
                object.emplace("kind", "Link");
                object.emplace("text", n.text);
                object.emplace("url", n.url);
            } else if constexpr (std::is_same_v<N, render::PlainTransparent>) {
                object.emplace("cite_idx", static_cast<std::uint64_t>(n.cite_idx));
                object.emplace("format", n.format);
                object.emplace("kind", "Transparent");
            } else {
                static_assert(std::is_same_v<N, render::PlainBibliographyEntry>);
                queue_children(n.children);
                object.emplace("key", n.key);
                object.emplace("kind", "bibliography-entry");
                // Last, since members move when others are placed.
                json::Value& first = object.emplace("first_field", nullptr).first->second;
                if (n.first_field) pending.push_back({n.first_field.get(), &first});
            }
        },
        node.value);
}

// The compact JSON array of the plain tree. Element depth comes from the
// style, so the walk keeps its own stack.
std::string tree_json_text(const render::RenderedOutput& output) {
    std::vector<render::PlainTreeNode> nodes = render::rendered_tree_to_plain(output.tree);
    json::Value root = json::Array(nodes.size());
    std::vector<PendingNode> pending;
    json::Array& slots = root.as_array();
    for (std::size_t i = nodes.size(); i-- > 0;) pending.push_back({&nodes[i], &slots[i]});
    while (!pending.empty()) {
        PendingNode next = pending.back();
        pending.pop_back();
        fill_node(*next.node, *next.target, pending);
    }
    std::string text;
    text.reserve(128);
    json::write_compact(root, text);
    return text;
}

// The interpreter's json.loads applied to text; the module is looked up on
// every call, as an import that is already done costs one dict lookup.
py::Ref json_loads(std::string_view text) {
    py::Ref module = py::check(PyImport_ImportModule("json"));
    py::Ref loads = py::check(PyObject_GetAttrString(module.get(), "loads"));
    py::Ref argument = py::make_text(text);
    return py::check(PyObject_CallFunctionObjArgs(loads.get(), argument.get(), nullptr));
}

// --- Rendered --------------------------------------------------------------------------------

PyObject* rendered_text(py::Object<RenderedClass>& self) { return py::make_text(self.value.output->text).release(); }
PyObject* rendered_html(py::Object<RenderedClass>& self) { return py::make_text(self.value.output->html).release(); }

PyObject* rendered_tree(py::Object<RenderedClass>& self) {
    RenderedValue& value = self.value;
    if (!value.tree_json) {
        SharedOutput output = value.output;
        std::string text = py::without_gil([&] { return tree_json_text(*output); });
        if (!value.tree_json) value.tree_json = std::move(text);
    }
    return json_loads(*value.tree_json).release();
}

// The three methods take no arguments; the matcher words any that are
// passed as the interpreter does.
constexpr py::Signature to_text_signature{"Rendered.to_text", {}};
constexpr py::Signature to_html_signature{"Rendered.to_html", {}};
constexpr py::Signature to_tree_signature{"Rendered.to_tree", {}};

template <const py::Signature& Sig, PyObject* (*Fn)(py::Object<RenderedClass>&)>
PyObject* without_arguments(py::Object<RenderedClass>& self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    py::ArgSlots<0> slots;
    py::match_arguments(Sig, args, nargs, kwnames, slots);
    return Fn(self);
}

// At most 60 characters of the text (scalar values, not bytes), with "..."
// when cut.
std::string repr_text(std::string_view text) {
    constexpr std::size_t limit = 60;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == limit) return std::string(text.substr(0, i)) + "...";
        ++characters;
    }
    return std::string(text);
}

PyObject* rendered_repr(py::Object<RenderedClass>& self) {
    return py::make_text("Rendered(text=" + raw::quote_debug(repr_text(self.value.output->text)) + ")").release();
}

PyMethodDef rendered_methods[] = {
    {"to_text", py::method_fn(&py::method<RenderedClass, without_arguments<to_text_signature, rendered_text>>),
     METH_FASTCALL | METH_KEYWORDS, "to_text($self)\n--\n\n"},
    {"to_html", py::method_fn(&py::method<RenderedClass, without_arguments<to_html_signature, rendered_html>>),
     METH_FASTCALL | METH_KEYWORDS, "to_html($self)\n--\n\n"},
    {"to_tree", py::method_fn(&py::method<RenderedClass, without_arguments<to_tree_signature, rendered_tree>>),
     METH_FASTCALL | METH_KEYWORDS, "to_tree($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef rendered_getset[] = {
    {"text", py::getter<RenderedClass, rendered_text>, nullptr, nullptr, nullptr},
    {"html", py::getter<RenderedClass, rendered_html>, nullptr, nullptr, nullptr},
    {"tree", py::getter<RenderedClass, rendered_tree>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- RenderedDocument ------------------------------------------------------------------------

PyObject* document_citations(py::Object<RenderedDocumentClass>& self) {
    const RenderedDocumentValue& value = self.value;
    py::Ref dict = py::check(PyDict_New());
    std::size_t count = std::min(value.citation_order.size(), value.citations.size());
    for (std::size_t i = 0; i < count; ++i) {
        py::Ref key = py::make_text(value.citation_order[i]);
        py::Ref rendered = make_rendered(value.citations[i]);
        py::check_status(PyDict_SetItem(dict.get(), key.get(), rendered.get()));
    }
    return dict.release();
}

PyObject* document_bibliography(py::Object<RenderedDocumentClass>& self) {
    return make_rendered(self.value.bibliography).release();
}

PyObject* document_citation_order(py::Object<RenderedDocumentClass>& self) {
    const std::vector<std::string>& ids = self.value.citation_order;
    py::Ref list = py::check(PyList_New(static_cast<Py_ssize_t>(ids.size())));
    for (std::size_t i = 0; i < ids.size(); ++i)
        py::check_status(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), py::make_text(ids[i]).release()));
    return list.release();
}

PyObject* document_getitem(py::Object<RenderedDocumentClass>& self, PyObject* key) {
    std::string id = py::to_text(key, "id");
    const RenderedDocumentValue& value = self.value;
    auto found = value.positions.find(std::string_view(id));
    if (found == value.positions.end() || found->second >= value.citations.size()) {
        py::Ref argument = py::make_text(id);
        PyErr_SetObject(PyExc_KeyError, argument.get());
        py::throw_error_already_set();
    }
    return make_rendered(value.citations[found->second]).release();
}

PyObject* document_repr(py::Object<RenderedDocumentClass>& self) {
    return py::make_text("RenderedDocument(" + std::to_string(self.value.citation_order.size()) + " citations)")
        .release();
}

PyGetSetDef document_getset[] = {
    {"citations", py::getter<RenderedDocumentClass, document_citations>, nullptr, nullptr, nullptr},
    {"bibliography", py::getter<RenderedDocumentClass, document_bibliography>, nullptr, nullptr, nullptr},
    {"citation_order", py::getter<RenderedDocumentClass, document_citation_order>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

py::ClassDef rendered_document_definition() {
    return {"tessel_core.RenderedDocument", nullptr,
            {{Py_tp_getset, document_getset},
             {Py_mp_subscript, py::slot_fn(&py::binary<RenderedDocumentClass, document_getitem>)},
             {Py_tp_repr, py::slot_fn(&py::unary<RenderedDocumentClass, document_repr>)}}};
}

py::ClassDef rendered_definition() {
    return {"tessel_core.Rendered", nullptr,
            {{Py_tp_methods, rendered_methods},
             {Py_tp_getset, rendered_getset},
             {Py_tp_repr, py::slot_fn(&py::unary<RenderedClass, rendered_repr>)}}};
}

}  // namespace

py::Ref make_rendered(SharedOutput output) {
    return py::make_object<RenderedClass>(RenderedValue{std::move(output), std::nullopt});
}

py::Ref make_rendered_document(RenderedDocumentValue value) {
    return py::make_object<RenderedDocumentClass>(std::move(value));
}

py::TypeCell& rendered_document_cell() {
    return py::static_cell<RenderedDocumentClass>("RenderedDocument", &rendered_document_definition);
}
py::TypeCell& rendered_cell() { return py::static_cell<RenderedClass>("Rendered", &rendered_definition); }

}  // namespace tessel::bindings
