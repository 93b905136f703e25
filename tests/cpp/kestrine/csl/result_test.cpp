// A DriverResult owns its trees: it stays readable after the style, the
// locale files and the requests it came from are gone. The persons of its
// names metas are borrowed from the library, which stays. Run under
// AddressSanitizer to catch a dangling view.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dump.hpp"
#include "fixtures.hpp"
#include "kestrine/csl/context.hpp"
#include "kestrine/csl/records.hpp"
#include "kestrine/csl/rendering/render.hpp"

namespace tessel::engine {
namespace {

using namespace testing;

DriverResult render_and_release(std::unique_ptr<types::Library>& library) {
    library = std::make_unique<types::Library>();
    Entry book = titled(entry(EntryType::Book, "doe2000"), "A Title Long Enough To Need The Heap");
    book.author = persons({"Doe-With-A-Long-Family-Name", "Roe"});
    book.date = year(2000);
    library->insert(std::move(book));

    auto style = std::make_shared<csl::IndependentStyle>();
    csl::Names names;
    names.variables = {csl::NameVariable::Author};
    csl::Text title = std::get<csl::Text>(text_variable(csl::StandardVariable::Title).value);
    title.quotes = true;
    csl::Date issued;
    issued.variable = csl::DateVariable::Issued;
    csl::DatePart year;
    year.name = csl::DatePartName::Year;
    issued.parts = {year};
    csl::Group group;
    group.children = {csl::Element{names}, csl::Element{title}, csl::Element{issued}};
    group.delimiter = ", ";
    style->citation.layout.children = {csl::Element{group}};
    style->bibliography.emplace();
    style->bibliography->hanging_indent = true;
    auto files = std::make_shared<std::vector<csl::Locale>>();
    files->push_back(locale("en-US", {term(csl::Term::OpenQuote, "\u201C"), term(csl::Term::CloseQuote, "\u201D")}));

    auto driver = std::make_unique<CitationDriver>();
    CitationRequest request;
    request.locale = std::string("en-US");
    request.style = style;
    request.locale_files = files;
    request.items.push_back(CitationItem{CiteLocator{csl::Locator::Page, "12"}, library->find("doe2000"), 0, false});
    driver->requests.push_back(std::move(request));

    const ElementRenderer& renderer = element_renderer();
    DriverResult result;
    for (const CitationRequest& r : driver->requests) {
        RenderedCitation rendered;
        rendered.note_number = r.note_number;
        for (const CitationItem& item : r.items) {
            CiteInfo cite;
            cite.locator = item.locator;
            RenderContext ctx = render_cite_item(renderer, r.locale_data(), *item.entry, cite, std::nullopt,
                                                 r.locale, CollapseMode::Full);
            rendered.citation.emplace_back(
                Elem{writing_finish(std::move(ctx.writing)), std::nullopt, ElemMeta::entry(item.index)});
        }
        result.citations.push_back(std::move(rendered));
    }
    RenderedBibliography bibliography;
    bibliography.hanging_indent = style->bibliography->hanging_indent;
    bibliography.items.push_back(BibliographyItem{library->at_position(0).key, result.citations[0].citation, std::nullopt});
    result.bibliography = std::move(bibliography);

    driver.reset();
    style.reset();
    files.reset();
    return result;
}

TEST(DriverResult, OwnsItsData) {
    std::unique_ptr<types::Library> library;
    const DriverResult result = render_and_release(library);
    ASSERT_EQ(result.citations.size(), 1u);
    EXPECT_EQ(dump(result.citations[0].citation),
              "elem(entry)[elem(names)[elem(name)[\"Doe-With-A-Long-Family-Name\"] \", \" elem(name)[\"Roe\"]] "
              "\", \" elem(text)[\"\u201CA Title Long Enough To Need The Heap\u201D\"] \", \" elem(date)[\"2000\"]]");
    const Elem& cite = *result.citations[0].citation[0].elem();
    const Elem& names = *cite.children[0].elem();
    ASSERT_TRUE(names.meta);
    EXPECT_EQ(names.meta->names.at(0).persons.at(0).name(), "Doe-With-A-Long-Family-Name");
    ASSERT_TRUE(result.bibliography);
    EXPECT_EQ(result.bibliography->items.at(0).key, "doe2000");
    EXPECT_TRUE(result.bibliography->hanging_indent);
    EXPECT_EQ(result.bibliography->items[0].content, result.citations[0].citation);
}

}  // namespace
}  // namespace tessel::engine
