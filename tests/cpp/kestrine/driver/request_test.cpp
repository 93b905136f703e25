// Document render requests: key and label checks, the requests built, and
// the outputs, through the real element renderer.
#include <string>
#include <vector>

#include "render/request.hpp"
#include "support.hpp"

namespace tessel::render {
namespace {

using engine::testing::make_entry;
using engine::testing::style_text;
using engine::testing::style_xml;

struct RequestFixture {
    types::Library library;
    DocumentData document;

    explicit RequestFixture(std::string_view style_xml_text, std::optional<std::string> locale = std::nullopt) {
        library.insert(make_entry("a", {"Doe"}, 2001, "Alpha"));
        library.insert(make_entry("b", {"Roe"}, 2002, "Beta"));
        library.insert(make_entry("c", {"Poe"}, 2003, "Gamma"));
        document.library = &library;
        document.style = style_xml(style_xml_text);
        document.locale = std::move(locale);
    }
};

const std::string locator_style = style_text(
    "", R"~(<layout delimiter="; "><text variable="title"/><group prefix=" (" suffix=")" delimiter=" "><label variable="locator" form="short"/><text variable="locator"/></group></layout>)~",
    R"(<bibliography><layout><text variable="title"/></layout></bibliography>)");

CiteInput cite(std::string key, std::optional<std::string> locator = std::nullopt,
               std::optional<std::string> label = std::nullopt) {
    return CiteInput{std::move(key), std::move(locator), std::move(label)};
}

struct LabelCase {
    CiteInput input;
    const char* text;
};

TEST(Request, LocatorLabels) {
    RequestFixture f(locator_style);
    const LabelCase cases[] = {
        {cite("a", "12"), "Alpha (p. 12)"},                          // no label: page
        {cite("a", std::nullopt, "no such label"), "Alpha"},         // label without locator: not read
        {cite("a", "3", "chapter"), "Alpha (chap. 3)"},
        {cite("a", "4", "sub verbo"), "Alpha (s.v. 4)"},
        {cite("a", "4", "sub-verbo"), "Alpha (s.v. 4)"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = run_citation_driver(f.document, std::vector<CitationCites>{{c.input}}, false);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->citations.size(), 1u);
        EXPECT_EQ(engine::testing::plain(result->citations[0].citation), c.text);
    }
}

TEST(Request, LabelTexts) {
    // The 29 kind names, each its own, and "sub verbo" beside "sub-verbo".
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < csl::locator_count; ++i) {
        const auto kind = static_cast<csl::Locator>(i);
        EXPECT_EQ(locator_kind_from_label(csl::name_of(kind)), kind) << csl::name_of(kind);
        ++accepted;
    }
    EXPECT_EQ(accepted, 29u);
    EXPECT_EQ(locator_kind_from_label("sub verbo"), csl::Locator::SubVerbo);
    for (const char* refused : {"Page", "page ", "p.", "pages", "", "sub  verbo"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(locator_kind_from_label(refused), std::nullopt);
    }
}

struct FailureCase {
    const char* name;
    std::vector<CitationCites> citations;
    RenderError error;
};

TEST(Request, FirstFailureDecides) {
    RequestFixture f(locator_style);
    const FailureCase cases[] = {
        {"missing key", {{cite("a")}, {cite("zz")}}, {RenderErrorKind::MissingReference, "zz"}},
        {"capitalised label", {{cite("a", "1", "Page")}}, {RenderErrorKind::UnknownLocatorLabel, "Page"}},
        {"label before a later missing key", {{cite("a", "1", "Page"), cite("zz")}},
         {RenderErrorKind::UnknownLocatorLabel, "Page"}},
        {"key before its own label", {{cite("zz", "1", "Page")}}, {RenderErrorKind::MissingReference, "zz"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run_citation_driver(f.document, c.citations, false);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(Request, FullLibraryAppendsOneRequestPerEntry) {
    RequestFixture f(locator_style);
    auto result = run_citation_driver(f.document, std::vector<CitationCites>{{cite("b")}}, true);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->citations.size(), 4u);
    EXPECT_EQ(engine::testing::citations_text(*result), "Beta | Alpha | Beta | Gamma");
    EXPECT_EQ(engine::testing::bibliography_text(*result), "Beta | Alpha | Gamma");

    // Without the citations wanted the same bibliography comes back alone.
    auto alone = run_citation_driver(f.document, std::vector<CitationCites>{{cite("b")}}, true, false);
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->citations.empty());
    EXPECT_EQ(engine::testing::bibliography_text(*alone), "Beta | Alpha | Gamma");
}

TEST(Request, RenderDocumentWritesTextHtmlAndTree) {
    RequestFixture f(style_text("", R"(<layout prefix="[" suffix="]" delimiter=", "><text variable="title" font-style="italic"/></layout>)",
                                R"(<bibliography><layout><text variable="title"/></layout></bibliography>)"));
    auto out = render_document(f.document, {{cite("a"), cite("b")}, {cite("c")}});
    ASSERT_TRUE(out);
    ASSERT_EQ(out->citations.size(), 2u);
    EXPECT_EQ(out->citations[0].text, "[Alpha, Beta]");
    EXPECT_EQ(out->citations[0].html, "[<i>Alpha</i>, <i>Beta</i>]");
    EXPECT_TRUE(std::holds_alternative<RenderedTree::Citation>(out->citations[0].tree.value));
    EXPECT_EQ(out->bibliography.text, "Alpha\nBeta\nGamma");
    ASSERT_TRUE(std::holds_alternative<RenderedTree::Bibliography>(out->bibliography.tree.value));
    EXPECT_EQ(std::get<RenderedTree::Bibliography>(out->bibliography.tree.value).items.size(), 3u);

    auto cited = render_cited_bibliography(f.document, {{cite("c")}});
    ASSERT_TRUE(cited);
    EXPECT_EQ(cited->text, "Gamma");
}

TEST(Request, NoCitationsAndNoBibliography) {
    RequestFixture with(locator_style);
    auto out = render_document(with.document, {});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->citations.empty());
    EXPECT_EQ(out->bibliography.text, "");
    EXPECT_EQ(out->bibliography.html, "");

    RequestFixture without(style_text("", R"(<layout><text variable="title"/></layout>)"));
    out = render_document(without.document, {});
    ASSERT_TRUE(out);
    EXPECT_TRUE(std::holds_alternative<RenderedTree::Empty>(out->bibliography.tree.value));
}

TEST(Request, LocaleReachesEveryRequest) {
    RequestFixture f(locator_style, "de-DE");
    auto result = run_citation_driver(f.document, std::vector<CitationCites>{{cite("a", "12")}}, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(engine::testing::plain(result->citations[0].citation), "Alpha (S. 12)");
}

}  // namespace
}  // namespace tessel::render
