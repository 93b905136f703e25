// Reads arbitrary bytes as a CSL style and as a CSL locale and checks what
// must hold for every text: reading ends with a value or an error, never a
// crash or a hang; an error has its message; a style read twice gives equal
// values; and no walk through a style, following macro calls, nests deeper
// than max_nesting, which is what keeps the engine's recursion bounded.
//
// Run: csl_read_fuzzer -max_len=65536 -timeout=5 -dict=fuzz/csl/csl.dict fuzz/csl/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/csl/read.hpp"

namespace {

using namespace tessel::csl;

#define FUZZ_CHECK(cond)                                                     \
    do {                                                                     \
        if (!(cond)) {                                                       \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                    \
        }                                                                    \
    } while (false)

// The deepest level below a list of elements, calls included. Recursive on
// purpose: the reader's limits are what this checks, so a fault shows as a
// stack overflow or a depth above the limit.
std::size_t height(const IndependentStyle& style, const Elements& elements, std::size_t level) {
    std::size_t deepest = 0;
    for (const Element& element : elements) {
        deepest = std::max(deepest, level);
        if (const Text* text = std::get_if<Text>(&element.value)) {
            if (const TextMacro* call = std::get_if<TextMacro>(&text->source))
                if (const Macro* macro = style.macro(call->name))
                    deepest = std::max(deepest, level + height(style, macro->children, 1));
        } else if (const Group* group = std::get_if<Group>(&element.value)) {
            deepest = std::max(deepest, height(style, group->children, level + 1));
        } else if (const Names* names = std::get_if<Names>(&element.value)) {
            if (const Substitute* substitute = names->substitute())
                deepest = std::max(deepest, height(style, substitute->children, level + 1));
        } else if (const Choose* choose = std::get_if<Choose>(&element.value)) {
            deepest = std::max(deepest, height(style, choose->if_branch.children, level + 2));
            for (const Branch& branch : choose->else_if)
                deepest = std::max(deepest, height(style, branch.children, level + 2));
            if (choose->else_children) deepest = std::max(deepest, height(style, *choose->else_children, level + 2));
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);

    auto style = read_style_xml(xml);
    if (!style) {
        FUZZ_CHECK(!style.error().message().empty());
    } else {
        auto again = read_style_xml(xml);
        FUZZ_CHECK(again.ok() && again.value() == style.value());
        if (const auto* independent = std::get_if<IndependentStyle>(&style.value())) {
            FUZZ_CHECK(3 + height(*independent, independent->citation.layout.children, 1) <= max_nesting);
            if (independent->bibliography)
                FUZZ_CHECK(3 + height(*independent, independent->bibliography->layout.children, 1) <= max_nesting);
            for (const Macro& macro : independent->macros)
                FUZZ_CHECK(2 + height(*independent, macro.children, 1) <= max_nesting);
        }
    }

    auto locale = read_locale_xml(xml);
    if (!locale) {
        FUZZ_CHECK(!locale.error().message().empty());
    } else {
        for (const LocaleTerm& term : locale.value().terms) (void)term.text_for(true);
        OrdinalTerms ordinals = locale.value().ordinal_terms();
        for (long long n : {0LL, 1LL, 11LL, 21LL, 102LL, -3LL}) (void)ordinals.ordinal_suffix(n, Gender::Feminine);
    }
    return 0;
}
