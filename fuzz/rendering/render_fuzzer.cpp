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

namespace {

using namespace tessel;
using engine::ElemChildren;
using engine::RenderContext;

types::Person person(std::string family, std::optional<std::string> given = std::nullopt,
                     std::optional<std::string> prefix = std::nullopt, std::optional<std::string> suffix = std::nullopt) {
    types::Person p;
    p.name = std::move(family);
    p.given_name = std::move(given);
    p.prefix = std::move(prefix);
    p.suffix = std::move(suffix);
    return p;
}

types::Date date(std::int32_t year, std::optional<std::uint8_t> month = std::nullopt,
                 std::optional<std::uint8_t> day = std::nullopt) {
    types::Date d;
    d.year = year;
    d.month = month;
    d.day = day;
    return d;
}

// Entries with every kind of value the renderer reads, some of them odd.
std::vector<types::Entry> make_library() {
    std::vector<types::Entry> entries;

    types::Entry article("doe2020", types::EntryType::Article);
    article.title = types::format_string_from_normal("A study of {RNA} in $x^2$ rivers");
    article.author = {person("Doe", "Jean-Paul"), person("van Gogh", "Vincent"), person("Roe", "Ann", "de", "Jr."),
                      person("Poe", "E. A."), person("\u6bdb", "\u6cfd\u4e1c"), person("The Royal Society")};
    article.date = date(2020, 4, 6);
    article.mutable_page_range() = types::maybe_typed_page_ranges("321-28, 5 & 7");
    article.mutable_serial_number() = types::SerialNumber{{"doi", "10.1000/a#b?c"}, {"pmid", "123"}};
    types::Entry journal("j", types::EntryType::Periodical);
    journal.title = types::format_string_from_normal("Journal of Things");
    journal.mutable_volume() = types::maybe_typed_numeric("4");
    journal.mutable_issue() = types::maybe_typed_numeric("2-3");
    article.parents.push_back(std::move(journal));
    entries.push_back(std::move(article));

    types::Entry book("roe-43", types::EntryType::Book);
    book.title = types::format_string_from_normal("the fall of the republic");
    book.mutable_editor() = {person("Roe", "Ann"), person("Smith", "John Ronald Reuel")};
    book.mutable_affiliated().emplace();
    book.mutable_affiliated()->push_back(types::PersonsWithRoles{{person("Roe", "Ann"), person("Smith", "John Ronald Reuel")},
                                                       types::PersonRole::named(types::PersonRoleKind::Translator)});
    book.date = date(-43);
    book.date->season = types::Season::Winter;
    book.mutable_edition() = types::maybe_typed_numeric("3");
    book.mutable_volume() = types::maybe_typed_numeric("vol. 12");
    book.mutable_page_total() = types::Numeric{std::int32_t{1}, std::nullopt, std::nullopt};
    book.mutable_url() = std::nullopt;
    types::LanguageId language;
    language.language = std::string("de");
    book.mutable_language() = language;
    entries.push_back(std::move(book));

    types::Entry web("web", types::EntryType::Web);
    web.title = types::format_string_from_normal("");
    web.date = date(999, 200, 200);
    web.mutable_page_range() = types::maybe_typed_page_ranges("A-3");
    web.mutable_organization() = types::format_string_from_normal("Org & <Co>");
    entries.push_back(std::move(web));

    types::Entry empty("empty", types::EntryType::Misc);
    entries.push_back(std::move(empty));
    return entries;
}

const std::vector<types::Entry>& library() {
    static const std::vector<types::Entry> entries = make_library();
    return entries;
}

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
