// Renders a fixed small library through arbitrary styles: every text that
// the XML reader accepts as an independent style renders every entry as a
// citation item (under the render modes the engine sets and with the states
// disambiguation gives), as a bibliography entry and through every macro as
// a sort key, and the results are written as plain text, HTML and the
// plain tree. What must hold: no crash, no hang, no sanitizer finding, and
// every writing state finishes cleanly (a stack left open would throw).
//
// Run: render_fuzzer -max_len=65536 -timeout=10 -dict=fuzz/rendering/rendering.dict fuzz/rendering/corpus
// (add ../shared/csl/styles as a second, read-only seed folder for real styles)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "platform/csl/read.hpp"
#include "render/html.hpp"
#include "render/plain_tree.hpp"
#include "style/archive.hpp"
#include "library.hpp"

namespace {

using namespace tessel;
using engine::ElemChildren;
using engine::RenderContext;
using fuzzing::library;

void write_outputs(const ElemChildren& children) {
    std::string text = engine::elem_children_to_plain_text(children);
    std::string html;
    render::write_elem_children_html(children, html);
    const render::RenderedTree tree{render::RenderedTree::Citation{children}};
    (void)render::rendered_tree_to_plain(tree);
}

engine::LocaleData locale_data(const csl::IndependentStyle& style, std::optional<std::string_view> code) {
    engine::LocaleData data;
    data.locale = code;
    data.style = &style;
    data.locale_files = style::bundled_locales();
    return data;
}

void render_all(const csl::IndependentStyle& style, std::optional<std::string_view> code) {
    const engine::ElementRenderer& renderer = engine::element_renderer();
    const engine::LocaleData data = locale_data(style, code);
    std::vector<engine::BibliographyItem> items;
    std::uint32_t index = 0;
    for (const types::Entry& entry : library()) {
        engine::CiteInfo cite;
        cite.first_cite = index % 2 == 0;
        cite.citation_number = index;
        cite.index = index;
        if (index % 2 == 1) cite.locator = engine::CiteLocator{csl::Locator::Page, index == 1 ? "12-14" : "iv"};
        if (index == 2) cite.disambiguation = engine::YearSuffix{27};
        if (index == 3) cite.disambiguation = engine::Choose{};

        for (engine::CollapseMode mode :
             {engine::CollapseMode::Full, engine::CollapseMode::SuppressNames, engine::CollapseMode::YearSuffixOnly}) {
            RenderContext context = engine::render_cite_item(renderer, data, entry, cite, std::nullopt, code, mode);
            std::optional<engine::NameDisambiguation> names = context.writing.names_record;
            write_outputs(engine::writing_finish(std::move(context.writing)));
            if (mode != engine::CollapseMode::Full || !names) continue;
            // Disambiguation shows every name in full, then a state that no
            // longer fits the lists.
            for (auto& forms : names->name_forms)
                for (auto& form : forms) form = engine::PersonNameForm::Long;
            engine::CiteInfo expanded = cite;
            expanded.disambiguation = engine::ExpandNames{*names};
            RenderContext again = engine::render_cite_item(renderer, data, entry, expanded, std::nullopt, code, mode);
            write_outputs(engine::writing_finish(std::move(again.writing)));
            if (!names->name_forms.empty()) names->name_forms[0].push_back(engine::PersonNameForm::Omitted);
            expanded.disambiguation = engine::ExpandNames{*names};
            RenderContext odd = engine::render_cite_item(renderer, data, entry, expanded, std::nullopt, code, mode);
            write_outputs(engine::writing_finish(std::move(odd.writing)));
        }

        for (engine::RenderMode mode : {engine::RenderMode::VariableOnly, engine::RenderMode::Composite}) {
            RenderContext context(data, entry, cite, std::nullopt, code);
            context.render_mode = mode;
            context.render_mode_variable = csl::Variable::name(csl::NameVariable::Author);
            engine::writing_push_name_options(context.writing, style.citation.name_options);
            renderer.render_layout_children(style.citation.layout, context);
            engine::writing_pop_saved_state(context.writing);
            write_outputs(engine::writing_finish(std::move(context.writing)));
        }

        if (style.bibliography) {
            RenderContext context(data, entry, cite, std::nullopt, code);
            context.in_bibliography = true;
            engine::writing_push_name_options(context.writing, style.bibliography->name_options);
            renderer.render_layout_children(style.bibliography->layout, context);
            engine::writing_pop_saved_state(context.writing);
            ElemChildren content = engine::writing_finish(std::move(context.writing));
            std::optional<engine::ElemChild> first_field;
            if (!content.empty() && index % 2 == 0) {
                first_field = std::move(content.front());
                content.erase(content.begin());
            }
            items.push_back(engine::BibliographyItem{entry.key, std::move(content), std::move(first_field)});
        }

        for (const csl::Macro& macro : style.macros) {
            for (engine::RenderPurpose purpose : {engine::RenderPurpose::SortMacro, engine::RenderPurpose::SortNumbers}) {
                RenderContext context(data, entry, cite, std::nullopt, code);
                context.purpose = purpose;
                for (const csl::Element& element : macro.children) renderer.render_layout_element(element, context);
                write_outputs(engine::writing_finish(std::move(context.writing)));
            }
        }
        ++index;
    }
    const render::RenderedOutput output = render::render_items_html(std::move(items));
    (void)render::rendered_tree_to_plain(output.tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    auto style = csl::read_style_xml(xml);
    if (!style) return 0;
    const auto* independent = std::get_if<csl::IndependentStyle>(&*style);
    if (!independent) return 0;
    // The locale follows the input's length, so every locale path is taken.
    static constexpr std::optional<std::string_view> codes[] = {std::nullopt, "de-DE", "fr-FR", "en-GB"};
    render_all(*independent, codes[size % 4]);
    return 0;
}
