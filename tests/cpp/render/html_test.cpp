// HTML output: the link filter, escapes, formatting tags and the
// bibliography's items.
#include <gtest/gtest.h>

#include "render/html.hpp"

namespace tessel::render {
namespace {

using engine::Elem;
using engine::ElemChild;
using engine::ElemChildren;
using engine::ElemDisplay;
using engine::Formatted;
using engine::Formatting;

Formatted plain(std::string text) { return Formatted{std::move(text), {}}; }

std::string html_of(const ElemChild& child) {
    std::string out;
    write_elem_child_html(child, out);
    return out;
}

TEST(SafeLinkUrl, AcceptsHttpHttpsAndMailtoOnly) {
    struct Case {
        const char* url;
        std::optional<std::string_view> accepted;
    };
    const Case cases[] = {
        {"https://doi.org/10.1/x", "https://doi.org/10.1/x"},
        {"HTTP://EXAMPLE.ORG", "HTTP://EXAMPLE.ORG"},
        {"mailto:a@b.org", "mailto:a@b.org"},
        {" \u00A0https://x.org/ \n", "https://x.org/"},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://x.org", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"x.org/path", std::nullopt},
        {":http", std::nullopt},
        {"/a:b", std::nullopt},
        {"a?b:c", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(safe_link_url(c.url), c.accepted);
    }
}

TEST(EscapeHtml, FiveEscapesAndNothingElse) {
    std::string out;
    escape_html("a&b<c>d\"e'f \u00E9", out);
    EXPECT_EQ(out, "a&amp;b&lt;c&gt;d&quot;e&#39;f \u00E9");
}

TEST(FormattedHtml, TagsSpansAndOrder) {
    struct Case {
        const char* name;
        Formatting formatting;
        const char* text;
        const char* html;
    };
    Formatting all;
    all.font_weight = engine::FontWeight::Bold;
    all.font_style = engine::FontStyle::Italic;
    all.font_variant = engine::FontVariant::SmallCaps;
    all.vertical_align = engine::VerticalAlign::Sup;
    Formatting light_caps;
    light_caps.font_weight = engine::FontWeight::Light;
    light_caps.font_variant = engine::FontVariant::SmallCaps;
    Formatting bold_italic_underline;
    bold_italic_underline.font_weight = engine::FontWeight::Bold;
    bold_italic_underline.font_style = engine::FontStyle::Italic;
    bold_italic_underline.text_decoration = engine::TextDecoration::Underline;
    Formatting baseline_sub;
    baseline_sub.vertical_align = engine::VerticalAlign::Baseline;
    Formatting sub;
    sub.vertical_align = engine::VerticalAlign::Sub;
    const Case cases[] = {
        {"default", {}, "a<b", "a&lt;b"},
        {"sup, b, i, small caps", all, "x",
         "<sup><b><i><span style=\"font-variant: small-caps;\">x</span></i></b></sup>"},
        {"light with small caps", light_caps, "x",
         "<span style=\"font-weight: lighter;font-variant: small-caps;\">x</span>"},
        {"bold over spaces only", bold_italic_underline, "  ", "<i><u>  </u></i>"},
        {"bold over text", bold_italic_underline, " x ", "<b><i><u> x </u></i></b>"},
        {"baseline", baseline_sub, "x", "<span style=\"vertical-align: baseline;\">x</span>"},
        {"sub", sub, "&", "<sub>&amp;</sub>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        write_formatted_html(Formatted{c.text, c.formatting}, out);
        EXPECT_EQ(out, c.html);
    }
}

TEST(ElemChildHtml, ElementsLinksMarkupAndPlaceholders) {
    Formatting italic;
    italic.font_style = engine::FontStyle::Italic;
    struct Case {
        const char* name;
        ElemChild child;
        const char* html;
    };
    const Case cases[] = {
        {"inline element", ElemChild(Elem{{plain("a"), plain("b")}, std::nullopt, std::nullopt}), "ab"},
        {"display element", ElemChild(Elem{{plain("a")}, ElemDisplay::Indent, std::nullopt}),
         "<div class=\"csl-indent\">a</div>"},
        {"nested displays", ElemChild(Elem{{ElemChild(Elem{{plain("a")}, ElemDisplay::Block, std::nullopt})},
                                           ElemDisplay::RightInline, std::nullopt}),
         "<div class=\"csl-right-inline\"><div class=\"csl-block\">a</div></div>"},
        {"accepted link", ElemChild(engine::Link{Formatted{"t&", italic}, "https://x.org/?a=1&b=2"}),
         "<a href=\"https://x.org/?a=1&amp;b=2\"><i>t&amp;</i></a>"},
        {"refused link", ElemChild(engine::Link{plain("t"), "javascript:x"}), "t"},
        {"markup", ElemChild(engine::Markup{"a<b"}), "a&lt;b"},
        {"placeholder", ElemChild(engine::Transparent{2, {}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html_of(c.child), c.html);
    }
}

TEST(ElemChildHtml, DeepTreesDoNotReachTheCallStack) {
    ElemChild child(plain("x"));
    for (int i = 0; i < 20000; ++i) {
        Elem elem;
        elem.children.push_back(std::move(child));
        child = ElemChild(std::move(elem));
    }
    EXPECT_EQ(html_of(child), "x");
    // Unwind the chain by hand so the destructor does not recurse either.
    while (Elem* elem = child.elem()) {
        if (elem->children.empty()) break;
        ElemChild inner = std::move(elem->children.front());
        child = std::move(inner);
    }
}

engine::BibliographyItem item(std::string key, ElemChildren content,
                              std::optional<ElemChild> first_field = std::nullopt) {
    return engine::BibliographyItem{std::move(key), std::move(content), std::move(first_field)};
}

TEST(RenderItemsHtml, NoBibliographyAndNoItems) {
    const RenderedOutput none = render_items_html(std::nullopt);
    EXPECT_TRUE(std::holds_alternative<RenderedTree::Empty>(none.tree.value));
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.html, "");
    const RenderedOutput empty = render_items_html(std::vector<engine::BibliographyItem>{});
    ASSERT_TRUE(std::holds_alternative<RenderedTree::Bibliography>(empty.tree.value));
    EXPECT_TRUE(std::get<RenderedTree::Bibliography>(empty.tree.value).items.empty());
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.html, "");
}

TEST(RenderItemsHtml, TextLinesKeysAndColumns) {
    std::vector<engine::BibliographyItem> items;
    items.push_back(item("", {}));
    items.push_back(item("a\"'&<>", {plain("x")}));
    items.push_back(item("b", {}));
    items.push_back(item("c", {plain("y")}, ElemChild(Elem{{plain("[1]")}, ElemDisplay::Block, std::nullopt})));
    items.push_back(item("d", {plain("z")}, ElemChild(Elem{{}, std::nullopt, std::nullopt})));
    items.push_back(item("e", {plain("Smith")}, plain("1. ")));
    const RenderedOutput out = render_items_html(std::move(items));
    // A first field ending in white space gets no second space.
    EXPECT_EQ(out.text, "x\n\n\n[1]\ny\nz\n1. Smith");
    EXPECT_EQ(out.html,
              "<div class=\"csl-entry\" data-key=\"\"></div>"
              "<div class=\"csl-entry\" data-key=\"a&quot;&#39;&amp;&lt;&gt;\">x</div>"
              "<div class=\"csl-entry\" data-key=\"b\"></div>"
              "<div class=\"csl-entry\" data-key=\"c\"><div class=\"csl-left-margin\"><div class=\"csl-block\">"
              "[1]</div></div><div class=\"csl-right-inline\">y</div></div>"
              "<div class=\"csl-entry\" data-key=\"d\"><div class=\"csl-left-margin\"></div>"
              "<div class=\"csl-right-inline\">z</div></div>"
              "<div class=\"csl-entry\" data-key=\"e\"><div class=\"csl-left-margin\">1. </div>"
              "<div class=\"csl-right-inline\">Smith</div></div>");
    ASSERT_TRUE(std::holds_alternative<RenderedTree::Bibliography>(out.tree.value));
    EXPECT_EQ(std::get<RenderedTree::Bibliography>(out.tree.value).items.size(), 6u);
}

}  // namespace
}  // namespace tessel::render
