// The style compiler on its own: node numbering, macro indices, the
// variables and dependencies of subtrees, branch predicates and merged
// substitutes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrine/csl/program.hpp"
#include "platform/csl/read.hpp"

namespace tessel::engine::testing {
namespace {

std::shared_ptr<const csl::IndependentStyle> style_of(std::string_view layout, std::string_view macros = "") {
    std::string xml = R"(<style class="in-text" version="1.0"><info><title>T</title></info>)";
    xml += macros;
    xml += "<citation><layout>";
    xml += layout;
    xml += "</layout></citation></style>";
    auto read = csl::read_style_xml(xml);
    if (!read) {
        ADD_FAILURE() << read.error().message();
        return std::make_shared<const csl::IndependentStyle>();
    }
    return std::make_shared<const csl::IndependentStyle>(std::get<csl::IndependentStyle>(std::move(*read)));
}

const ProgramNode& first_node(const StyleProgram& program) {
    return program.node(*program.begin(program.citation_layout));
}

csl::Variable var(std::string_view name) { return *csl::parse_variable(name); }

TEST(StyleProgram, MacrosAreIndicesCompiledOnce) {
    const auto style = style_of(R"(<text macro="b"/><group><text macro="b"/><text macro="missing"/></group>)",
                                R"(<macro name="a"><text variable="note"/></macro>)"
                                R"(<macro name="b"><text variable="title"/><text macro="a"/></macro>)");
    const StyleProgram& program = style_program(*style);
    ASSERT_EQ(program.citation_layout.count, 2u);
    const ProgramNode& call = first_node(program);
    EXPECT_EQ(call.macro, 1);
    const ProgramNode& group = program.node(program.begin(program.citation_layout)[1]);
    const NodeId* children = program.begin(group.children);
    EXPECT_EQ(program.node(children[0]).macro, 1);
    EXPECT_EQ(program.node(children[1]).macro, -1);
    // Macro b: its own text and the call of a; a: one text. Layout: three
    // texts and a group. Every node once.
    EXPECT_EQ(program.nodes.size(), 4u + 2u + 1u);
    EXPECT_EQ(program.macros[1].children.count, 2u);
    EXPECT_TRUE(call.reads.contains(var("title")));
    EXPECT_TRUE(call.reads.contains(var("note")));
    EXPECT_FALSE(call.reads.contains(var("author")));
}

TEST(StyleProgram, SubtreeReadsAndDependencies) {
    struct Case {
        const char* layout;
        std::vector<const char*> reads;
        std::uint8_t depends;
    };
    const Case cases[] = {
        {R"(<group><text term="in"/><text variable="container-title"/><number variable="volume"/></group>)",
         {"container-title", "volume"}, 0},
        {R"(<names variable="author"><substitute><names variable="editor"/><text variable="title"/></substitute></names>)",
         {"author", "editor", "title"}, 0},
        {R"(<choose><if type="book" variable="publisher"><text variable="edition"/></if><else><date variable="issued"/></else></choose>)",
         {"publisher", "edition", "issued"}, depends_first_date},
        {R"(<group><text variable="year-suffix"/><text variable="locator"/></group>)", {"year-suffix", "locator"},
         depends_disambiguation | depends_cite},
        {R"(<choose><if disambiguate="true"><text variable="title"/></if></choose>)", {"title"},
         depends_disambiguation},
        {R"(<choose><if position="ibid" is-numeric="volume"><text term="ibid"/></if></choose>)", {"volume"},
         depends_cite | depends_values},
        {R"(<group><text variable="citation-number"/><label variable="page"/></group>)", {"citation-number", "page"},
         depends_marks | depends_values | depends_terms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto style = style_of(c.layout);
        const ProgramNode& node = first_node(style_program(*style));
        VariableSet expected;
        for (const char* name : c.reads) expected.add(var(name));
        EXPECT_EQ(node.reads, expected);
        EXPECT_EQ(node.depends, c.depends);
    }
}

TEST(StyleProgram, BranchPredicates) {
    struct Case {
        const char* if_attributes;
        bool presence_only;
    };
    const Case cases[] = {
        {R"(type="book chapter")", true},
        {R"(variable="title page author issued" match="any")", true},
        {R"(type="book" variable="publisher" match="none")", true},
        {R"(variable="locator")", false},
        {R"(variable="citation-number")", false},
        {R"(variable="year-suffix")", false},
        {R"(position="first")", false},
        {R"(is-numeric="volume")", false},
        {R"(disambiguate="true")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.if_attributes);
        const auto style = style_of(std::string("<choose><if ") + c.if_attributes +
                                    R"(><text value="x"/></if><else-if type="thesis"/><else><text value="y"/></else></choose>)");
        const StyleProgram& program = style_program(*style);
        const ProgramNode& choose = first_node(program);
        ASSERT_EQ(choose.kind, NodeKind::Choose);
        ASSERT_EQ(choose.branch_count, 3u);
        EXPECT_TRUE(choose.has_else);
        const ProgramBranch* branches = program.branches_of(choose);
        EXPECT_EQ(branches[0].presence_only, c.presence_only);
        EXPECT_EQ(choose.presence_only, c.presence_only);
        EXPECT_EQ(branches[0].children.count, 1u);
        EXPECT_TRUE(branches[1].presence_only);
        EXPECT_TRUE(branches[1].types.contains(csl::ItemType::Thesis));
        EXPECT_EQ(branches[2].conditions, nullptr);
    }
}

TEST(StyleProgram, SubstituteNamesMergedOnce) {
    // Shorthand names are merged directly in the substitute and inside its
    // groups; one with a name of its own stays as it is, and one in a macro
    // (shared by every caller) is left to the renderer.
    const auto style = style_of(
        R"(<names variable="author" delimiter="; "><name form="short"/><substitute>)"
        R"(<names variable="editor"/><group><names variable="translator"/></group>)"
        R"(<names variable="director"><name/></names><text macro="m"/></substitute></names>)",
        R"(<macro name="m"><names variable="composer"/></macro>)");
    const StyleProgram& program = style_program(*style);
    const ProgramNode& names = first_node(program);
    const csl::Names& outer = names.as<csl::Names>();
    ASSERT_EQ(names.children.count, 4u);
    const NodeId* children = program.begin(names.children);
    const ProgramNode& direct = program.node(children[0]);
    const ProgramNode& grouped = program.node(*program.begin(program.node(children[1]).children));
    for (const ProgramNode* node : {&direct, &grouped}) {
        ASSERT_EQ(node->kind, NodeKind::Names);
        EXPECT_EQ(node->substituted, &outer);
        ASSERT_NE(node->merged, nullptr);
        ASSERT_NE(node->merged->name(), nullptr);
        EXPECT_EQ(node->merged->name()->options.form, csl::NameForm::Short);
        EXPECT_EQ(node->merged->delimiter, std::optional<std::string>("; "));
        EXPECT_EQ(node->merged->variables, node->as<csl::Names>().variables);
    }
    const ProgramNode& own = program.node(children[2]);
    EXPECT_EQ(own.substituted, &outer);
    EXPECT_EQ(own.merged, nullptr);
    const ProgramNode& in_macro = program.node(*program.begin(program.macros[0].children));
    EXPECT_EQ(in_macro.substituted, nullptr);
    EXPECT_EQ(in_macro.merged, nullptr);
    EXPECT_EQ(program.merged_names.size(), 2u);
    // The substitute's variables are read by the substituted element.
    for (const char* v : {"editor", "translator", "director", "composer"}) EXPECT_TRUE(names.reads.contains(var(v)));
}

TEST(StyleProgram, KeptWithTheStyleAndNotCopied) {
    const auto style = style_of(R"(<text variable="title"/>)");
    const StyleProgram& first = style_program(*style);
    EXPECT_EQ(&style_program(*style), &first);
    EXPECT_EQ(first.style, style.get());
    const csl::IndependentStyle copy = *style;
    EXPECT_EQ(copy.compiled.get(), nullptr);
    const StyleProgram& own = style_program(copy);
    EXPECT_NE(&own, &first);
    EXPECT_EQ(own.style, &copy);
    EXPECT_EQ(own.node(*own.begin(own.citation_layout)).element, &copy.citation.layout.children[0]);
    // Elements are found by address, each in its own style's program only.
    EXPECT_EQ(first.node_of(style->citation.layout.children[0]), &first_node(first));
    EXPECT_EQ(first.node_of(copy.citation.layout.children[0]), nullptr);
}

}  // namespace
}  // namespace tessel::engine::testing
