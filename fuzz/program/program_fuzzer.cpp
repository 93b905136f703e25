// The compiled style form over arbitrary styles. Every text that the XML
// reader accepts as an independent style is loaded as Style.from_xml loads
// it (compiled once, at load), and then:
//   - the compiled form must agree with the style: every node is found again
//     by its element, every list and branch lies inside the tables, a node
//     reads at least what its children read, a macro call names the macro
//     the style finds by that name, the layouts' nodes are the layouts'
//     elements;
//   - a small library is rendered item by item (citation items under the
//     three collapse modes and bibliography entries), first in library order
//     and then in reverse: element checks remembered across items must not
//     make an item's output depend on the items rendered before it;
//   - the library is rendered through the whole driver (citations with and
//     without locators, disambiguation, sorting, the bibliography), which
//     must succeed or fail with an error value (the element budget), never
//     crash.
// What must hold besides: no hang and no sanitizer finding.
//
// Run: program_fuzzer -max_len=65536 -timeout=10 -dict=fuzz/rendering/rendering.dict fuzz/rendering/corpus
// (add ../shared/csl/styles as a second, read-only seed folder for real styles)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/program.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "library.hpp"
#include "render/request.hpp"
#include "style/archive.hpp"
#include "style/cache.hpp"

namespace {

using namespace tessel;
using engine::NodeId;
using engine::ProgramNode;
using engine::StyleProgram;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "compiled form: %s\n", what);
    std::abort();
}

void check_list(const StyleProgram& program, engine::NodeList list) {
    if (list.offset > program.lists.size() || list.count > program.lists.size() - list.offset) fail("list out of range");
    for (const NodeId* id = program.begin(list); id != program.end(list); ++id)
        if (*id >= program.nodes.size()) fail("node number out of range");
}

void check_children_read_within(const StyleProgram& program, const ProgramNode& node, engine::NodeList list) {
    for (const NodeId* id = program.begin(list); id != program.end(list); ++id) {
        const ProgramNode& child = program.node(*id);
        if (!node.reads.covers(child.reads)) fail("a child reads what its parent does not");
        if ((child.depends & ~node.depends) != 0) fail("a child depends on what its parent does not");
    }
}

void check_program(const StyleProgram& program, const csl::IndependentStyle& style) {
    if (program.style != &style || !program.compiled_from(style)) fail("not the style's program");
    if (program.macros.size() != style.macros.size()) fail("macro table");
    check_list(program, program.citation_layout);
    check_list(program, program.bibliography_layout);
    if (program.citation_layout.count != style.citation.layout.children.size()) fail("citation layout");
    for (std::size_t i = 0; i < program.citation_layout.count; ++i)
        if (program.node(program.begin(program.citation_layout)[i]).element != &style.citation.layout.children[i])
            fail("citation layout element");
    if (style.bibliography && program.bibliography_layout.count != style.bibliography->layout.children.size())
        fail("bibliography layout");
    for (const engine::ProgramMacro& macro : program.macros) check_list(program, macro.children);
    for (NodeId id = 0; id < program.nodes.size(); ++id) {
        const ProgramNode& node = program.node(id);
        if (!node.element) fail("node without element");
        if (program.id_of(*node.element) != id) fail("node not found by its element");
        check_list(program, node.children);
        check_children_read_within(program, node, node.children);
        if (node.first_branch > program.branches.size() || node.branch_count > program.branches.size() - node.first_branch)
            fail("branches out of range");
        for (std::uint32_t b = 0; b < node.branch_count; ++b) {
            const engine::ProgramBranch& branch = program.branches[node.first_branch + b];
            check_list(program, branch.children);
            check_children_read_within(program, node, branch.children);
            if (branch.conditions && branch.presence_only &&
                (branch.conditions->disambiguate || !branch.conditions->position.empty() ||
                 !branch.conditions->locator.empty() || !branch.conditions->is_numeric.empty()))
                fail("presence-only branch with other tests");
            // A choose reads its presence-only branches' tests from the
            // node's summary of them.
            if (branch.presence_only) {
                engine::EntryFeatures tested;
                tested.add_holds_text_all(branch.variables & engine::standard_variables);
                tested.add_renders_all(branch.variables.without(engine::standard_variables));
                tested.add_types(branch.types);
                if (!node.branch_features.covers(tested))
                    fail("a presence-only branch tests what its choose does not list");
            }
        }
        if (const auto* text = std::get_if<csl::Text>(&node.element->value)) {
            if (const auto* call = std::get_if<csl::TextMacro>(&text->source)) {
                const csl::Macro* found = style.macro(call->name);
                const std::int32_t expected = found ? static_cast<std::int32_t>(found - style.macros.data()) : -1;
                if (node.macro != expected) fail("macro index");
            }
        }
    }
}

// The plain text of every item, rendered one after another in the order given.
std::vector<std::string> render_items(const csl::IndependentStyle& style, const std::vector<std::size_t>& order) {
    const std::vector<types::Entry>& entries = fuzzing::library();
    engine::LocaleData data;
    data.style = &style;
    data.locale_files = style::bundled_locales();
    const engine::ElementRenderer& renderer = engine::element_renderer();
    std::vector<std::string> texts(entries.size() * 4);
    for (std::size_t i : order) {
        engine::CiteInfo cite;
        cite.first_cite = i % 2 == 0;
        cite.citation_number = static_cast<std::uint32_t>(i);
        cite.index = i;
        if (i % 2 == 1) cite.locator = engine::CiteLocator{csl::Locator::Page, "12-14"};
        if (i == 2) cite.disambiguation = engine::YearSuffix{3};
        std::size_t slot = i * 4;
        for (engine::CollapseMode mode :
             {engine::CollapseMode::Full, engine::CollapseMode::SuppressNames, engine::CollapseMode::YearSuffixOnly}) {
            engine::RenderContext context =
                engine::render_cite_item(renderer, data, entries[i], cite, std::nullopt, std::nullopt, mode);
            texts[slot++] = engine::elem_children_to_plain_text(engine::writing_finish(std::move(context.writing)));
        }
        if (style.bibliography) {
            engine::RenderContext context(data, entries[i], cite, std::nullopt, std::nullopt);
            context.in_bibliography = true;
            engine::writing_push_name_options(context.writing, style.bibliography->name_options);
            renderer.render_layout_children(style.bibliography->layout, context);
            engine::writing_pop_saved_state(context.writing);
            texts[slot] = engine::elem_children_to_plain_text(engine::writing_finish(std::move(context.writing)));
        }
    }
    return texts;
}

void render_document(const engine::SharedStyle& style) {
    types::Library library;
    for (const types::Entry& entry : fuzzing::library()) library.insert(entry);
    std::vector<render::CitationCites> citations;
    std::size_t i = 0;
    for (const types::Entry& entry : fuzzing::library()) {
        render::CiteInput cite{entry.key, std::nullopt, std::nullopt};
        if (i++ % 2 == 1) cite.locator = "3";
        citations.push_back({cite});
    }
    citations.push_back({render::CiteInput{"doe2020", std::nullopt, std::nullopt},
                         render::CiteInput{"web", "iv", std::string("chapter")}});
    (void)render::render_document(render::DocumentData{&library, style, std::nullopt}, citations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    auto loaded = style::parse_style_xml(xml);
    if (!loaded) return 0;
    const engine::SharedStyle& style = *loaded;
    const csl::IndependentStyle& independent = *style;
    check_program(engine::style_program(independent), independent);

    std::vector<std::size_t> forward(fuzzing::library().size());
    for (std::size_t i = 0; i < forward.size(); ++i) forward[i] = i;
    const std::vector<std::size_t> backward(forward.rbegin(), forward.rend());
    if (render_items(independent, forward) != render_items(independent, backward))
        fail("an item's output depends on the items rendered before it");
    render_document(style);
    return 0;
}
