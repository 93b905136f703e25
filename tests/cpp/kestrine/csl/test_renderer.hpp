// A small element renderer for the engine's tests: enough of text, group,
// choose (variable tests only), names (with substitute), number and date to
// drive the context the way a real renderer does. Names are written as their
// family names joined by ", "; dates as their year.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "kestrine/csl/context.hpp"
#include "kestrine/types/numeric.hpp"

namespace tessel::engine::testing {

// Renders style elements into the context's writing state so the engine's tests can drive it the
// way a real renderer does. Every element goes through render_layout_element, which dispatches on
// the element's variant to one render overload; most overloads resolve their variable first and
// return without writing anything when it is absent, then wrap their output in with_affixes, which
// opens an outer formatted level and an inner prefixed level and commits both afterwards. Layouts
// and groups push a delimiter that render_delimited reads from the top of the stack. The names
// overload records a disambiguation entry in the shared writing state, and tries substitute
// children under suppress_queried until one writes text; labels render nothing and
// elem_will_render_variable always answers false.
class TestRenderer final : public ElementRenderer {
public:
    // Each push returns an index that is handed back to the matching pop, in reverse order, so
    // both stacks unwind to the depth they had before this layout.
    void render_layout_children(const csl::Layout& layout, RenderContext& context) const override {
        WritingState& ws = context.writing;
        const std::size_t format = writing_push_format(ws, layout.formatting);
        const std::size_t delimiter = writing_push_delimiter(ws, layout.delimiter);
        render_delimited(layout.children, context);
        writing_pop_delimiter(ws, delimiter);
        writing_pop_format(ws, format);
    }

    void render_layout_element(const csl::Element& element, RenderContext& context) const override {
        // std::visit picks the render overload for the element's alternative, so every alternative
        // needs an overload or this does not compile.
        std::visit([&](const auto& e) { render(e, context); }, element.value);
    }

    bool elem_will_render_variable(const csl::Element&, RenderContext&, csl::Variable) const override { return false; }

private:
    // Children separated by the delimiter at the top of the stack: each child
    // after the first opens a level whose prefix is the delimiter, dropped
    // when the child writes nothing.
    void render_delimited(const csl::Elements& children, RenderContext& context) const {
        WritingState& ws = context.writing;
        // Read once before the loop, so delimiters pushed by nested groups while rendering
        // children do not change the one used between these children.
        const std::optional<std::string> delimiter = ws.delimiter_stack.last();
        bool written = false;
        for (const csl::Element& child : children) {
            // Children writing "a", nothing, then "b" under ", " give "a, b": written turns true
            // only after "a", the middle child's level drops its prefix, and "b" gets it.
            const std::size_t before = writing_text_len(ws);
            // The first child, and any child before some text has been written, gets no delimiter
            // level, so leading empty children never leave a stray delimiter.
            if (written && delimiter) {
                const ElemLocation location = writing_push_elem(ws, *delimiter);
                render_layout_element(child, context);
                context_commit_with_suffix(context, std::nullopt, location);
            } else {
                render_layout_element(child, context);
            }
            if (writing_text_len(ws) != before) written = true;
        }
    }

    template <class Body>
    void with_affixes(RenderContext& context, const csl::Formatting& formatting, const csl::Affixes& affixes,
                      std::optional<csl::Display> display, std::optional<ElemMeta> meta, Body body) const {
        WritingState& ws = context.writing;
        // The outer level carries formatting, display and meta, and the inner level carries prefix
        // and suffix, so the affixes end up inside the formatting.
        auto [outer, format] = writing_push_elem_formatted(ws, formatting);
        (void)format;
        const ElemLocation inner =
            writing_push_elem(ws, affixes.prefix ? std::optional<std::string_view>(*affixes.prefix) : std::nullopt);
        body();
        // The inner level is committed before the outer one, the reverse of the push order,
        // because the outer commit closes everything opened inside it.
        context_commit_with_suffix(
            context, affixes.suffix ? std::optional<std::string_view>(*affixes.suffix) : std::nullopt, inner);
        std::optional<ElemDisplay> shown;
        if (display) shown = elem_display_from(*display);
        writing_commit_elem(ws, outer, shown, std::move(meta));
    }

    void render(const csl::Text& text, RenderContext& context) const {
        WritingState& ws = context.writing;
        std::optional<ElemMeta> meta;
        std::function<void()> content;
        // Each branch builds a content closure before any level is opened, so a missing variable,
        // macro or term returns without leaving an empty element behind.
        if (const auto* variable = std::get_if<csl::TextVariable>(&text.source)) {
            meta = ElemMeta::of(ElemMetaKind::Text);
            if (auto standard = variable->variable.as_standard()) {
                TextValue value = resolve_standard_variable_checked(context, variable->form, *standard);
                if (!value) return;
                // Capturing context by reference is sound because content runs inside
                // with_affixes, within this call.
                content = [&context, value = std::move(value)] { context_push_chunked(context, *value); };
            } else {
                auto value = resolve_number_or_page_variable_checked(context, variable->variable);
                if (!value) return;
                std::string out = number_or_page_text(*value);
                content = [&context, out] { context_push_str(context, out); };
            }
        } else if (const auto* macro = std::get_if<csl::TextMacro>(&text.source)) {
            // An unknown macro name renders nothing; a found macro's children are rendered one
            // after another with no delimiter.
            const csl::Macro* found = context.style().macro(macro->name);
            if (!found) return;
            content = [this, &context, found] {
                for (const csl::Element& child : found->children) render_layout_element(child, context);
            };
        } else if (const auto* term = std::get_if<csl::TextTerm>(&text.source)) {
            auto value = lookup_locale_term(context, term->term, term->form, term->plural);
            if (!value) return;
            std::string out(*value);
            content = [&context, out] { context_push_str(context, out); };
        } else {
            std::string out = std::get<csl::TextValue>(text.source).value;
            content = [&context, out] { context_push_str(context, out); };
        }
        // The opening quote is written before strip_periods and the case are set, and the closing
        // quote after both are reset, so the quote terms themselves are never case-changed or
        // stripped.
        with_affixes(context, text.formatting, text.affixes, text.display, meta, [&] {
            if (text.quotes) write_quote(context, true);
            // Reset to false afterwards rather than to a saved value.
            ws.strip_periods = text.strip_periods;
            const std::size_t text_case = writing_push_case(ws, text.text_case);
            content();
            writing_pop_case(ws, text_case);
            ws.strip_periods = false;
            if (text.quotes) write_quote(context, false);
        });
    }

    // Quotes alternate by nesting: starting with inner_quote false, an outer open writes OpenQuote
    // and flips to true, a nested open writes OpenInnerQuote and flips to false, the nested close
    // flips to true and writes CloseInnerQuote, and the outer close flips to false and writes
    // CloseQuote.
    static void write_quote(RenderContext& context, bool open) {
        WritingState& ws = context.writing;
        if (!open) ws.inner_quote = !ws.inner_quote;
        const csl::Term term = open ? (ws.inner_quote ? csl::Term::OpenInnerQuote : csl::Term::OpenQuote)
                                    : (ws.inner_quote ? csl::Term::CloseInnerQuote : csl::Term::CloseQuote);
        // When the locale has no such term nothing is written, but inner_quote still toggles, so
        // nesting stays balanced.
        if (auto quote = lookup_locale_term(context, term, csl::TermForm::Long, false))
            context_push_str(context, *quote);
        if (open) ws.inner_quote = !ws.inner_quote;
        // Only ever set to true here; nothing in this renderer clears it.
        if (!open && lookup_punctuation_in_quote(context)) ws.punctuation_in_quote = true;
    }

    // A number is written as its unsigned value if it has one, otherwise as its numeric form,
    // otherwise as its text; a page is written as its ranges if parsed, otherwise as its text.
    static std::string number_or_page_text(const NumberOrPageValue& value) {
        if (const auto* number = std::get_if<NumberValue>(&value)) {
            if (const std::uint64_t* n = number->unsigned_number()) return std::to_string(*n);
            if (const types::Numeric* numeric = number->numeric()) return types::numeric_to_string(*numeric);
            return *number->text();
        }
        const PageValue& page = std::get<PageValue>(value);
        if (const types::PageRanges* ranges = page.ranges()) return types::page_ranges_to_string(*ranges);
        return *page.text();
    }

    void render(const csl::Number& number, RenderContext& context) const {
        auto value = resolve_number_or_page_variable_checked(context, number.variable);
        if (!value) return;
        // The citation number gets its own meta kind so later passes can tell it apart from other
        // numbers.
        const bool citation_number = number.variable == csl::Variable::number(csl::NumberVariable::CitationNumber);
        with_affixes(context, number.formatting, number.affixes, number.display,
                     ElemMeta::of(citation_number ? ElemMetaKind::CitationNumber : ElemMetaKind::Number),
                     [&] { context_push_str(context, number_or_page_text(*value)); });
    }

    void render(const csl::Label&, RenderContext&) const {}

    void render(const csl::Date& date, RenderContext& context) const {
        // A date element with no variable, or whose variable is unset, writes nothing; a set date
        // is written as its year only.
        if (!date.variable) return;
        const types::Date* value = resolve_date_variable_checked(context, *date.variable);
        if (!value) return;
        with_affixes(context, date.formatting, date.affixes, date.display, ElemMeta::of(ElemMetaKind::Date),
                     [&] { context_push_str(context, std::to_string(value->year)); });
    }

    void render(const csl::Group& group, RenderContext& context) const {
        WritingState& ws = context.writing;
        with_affixes(context, group.formatting, group.affixes, group.display, std::nullopt, [&] {
            // The delimiter is pushed inside the affixes, so it separates the group's children but
            // never touches its prefix or suffix.
            const std::size_t delimiter = writing_push_delimiter(ws, group.delimiter);
            render_delimited(group.children, context);
            writing_pop_delimiter(ws, delimiter);
        });
    }

    // Only variable tests; conditions never suppress.
    static bool branch_holds(const csl::Conditions& conditions, RenderContext& context) {
        WritingState& ws = context.writing;
        // suppress_queried is cleared while probing and restored afterwards, so the checks never
        // run with the flag set by an enclosing substitute.
        const bool saved = ws.suppress_queried;
        ws.suppress_queried = false;
        bool any = false;
        bool all = true;
        for (const csl::Variable& variable : conditions.variable) {
            bool present = false;
            // Standard variables are probed in their long form; names count as present when the
            // list is non-empty.
            if (auto standard = variable.as_standard())
                present = resolve_standard_variable_checked(context, csl::TermForm::Long, *standard).has_value();
            else if (auto name = variable.as_name())
                present = !resolve_name_variable_checked(context, *name).empty();
            else if (auto date = variable.as_date())
                present = resolve_date_variable_checked(context, *date) != nullptr;
            else
                present = resolve_number_or_page_variable_checked(context, variable).has_value();
            any = any || present;
            all = all && present;
        }
        ws.suppress_queried = saved;
        switch (conditions.match) {
            case csl::Match::All: return all;
            case csl::Match::Any: return any;
            case csl::Match::None: return !any;
        }
        return false;
    }

    // The first branch whose conditions hold wins, else the else children if any; the chosen
    // children are rendered with no delimiter and no affixes of their own.
    void render(const csl::Choose& choose, RenderContext& context) const {
        const csl::Elements* chosen = nullptr;
        if (branch_holds(choose.if_branch.conditions, context)) {
            chosen = &choose.if_branch.children;
        } else {
            for (const csl::Branch& branch : choose.else_if)
                if (branch_holds(branch.conditions, context)) {
                    chosen = &branch.children;
                    break;
                }
            if (!chosen && choose.else_children) chosen = &*choose.else_children;
        }
        if (chosen)
            for (const csl::Element& child : *chosen) render_layout_element(child, context);
    }

    void render(const csl::Names& names, RenderContext& context) const {
        WritingState& ws = context.writing;
        std::vector<NamesMetaList> lists;
        for (csl::NameVariable variable : names.variables) {
            NamesMetaList list{variable, {}};
            // Each person is copied into the list, and variables that resolve to nobody are
            // dropped, so lists holds only non-empty variables.
            for (const types::Person* person : resolve_name_variable_checked(context, variable))
                list.persons.push_back(*person);
            if (!list.persons.empty()) lists.push_back(std::move(list));
        }
        if (lists.empty()) {
            const csl::Substitute* substitute = names.substitute();
            if (!substitute) return;
            const bool saved = ws.suppress_queried;
            ws.suppress_queried = true;
            // Substitute children are tried in order under suppress_queried, stopping at the first
            // one that changes the text length; the flag is then restored to its saved value.
            for (const csl::Element& child : substitute->children) {
                const std::size_t before = writing_text_len(ws);
                render_layout_element(child, context);
                if (writing_text_len(ws) != before) break;
            }
            ws.suppress_queried = saved;
            return;
        }
        // The record is only written when none exists yet, so the first names element rendered
        // sets it, with every person in the long form.
        if (!ws.names_record) {
            NameDisambiguation record;
            for (const NamesMetaList& list : lists) {
                record.variables.push_back(list.variable);
                record.name_forms.emplace_back(list.persons.size(), PersonNameForm::Long);
            }
            ws.names_record = std::move(record);
        }
        // A copy is kept for writing because lists is moved into the meta below.
        std::vector<NamesMetaList> shown = lists;
        with_affixes(context, names.formatting, names.affixes, names.display, ElemMeta::names_meta(std::move(lists)),
                     [&] {
                         bool first = true;
                         for (const NamesMetaList& list : shown)
                             for (std::size_t i = 0; i < list.persons.size(); ++i) {
                                 // The ", " separator is pushed outside each name's own element,
                                 // so it joins names across all variables but is never part of a
                                 // name's meta.
                                 if (!first) context_push_str(context, ", ");
                                 first = false;
                                 const ElemLocation location = writing_push_elem(ws, std::nullopt);
                                 context_push_str(context, list.persons[i].name);
                                 // Each name is its own element tagged with its variable and its
                                 // index within that variable's list.
                                 writing_commit_elem(ws, location, std::nullopt, ElemMeta::name(list.variable, i));
                             }
                     });
    }
};

}  // namespace tessel::engine::testing
