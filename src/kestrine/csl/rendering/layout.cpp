// The layout walk and the renderer of text, number, label, group and choose;
// dates and names go to their own files.
//
// Every element opens an element level (with its formatting) and, inside
// it, an affix level that starts with the prefix. The affix level is
// dropped when nothing followed the prefix; the element level is committed
// as an element of its own when the element has a display or a meta, and
// spliced into its parent otherwise. A group decides before rendering
// whether it will show, from the checks of its children, and discards its
// level when it will not.
#include <string>

#include "kestrine/csl/rendering/common.hpp"
#include "kestrine/csl/conditions.hpp"
#include "kestrine/csl/sort_plan.hpp"
#include "kestrine/csl/rendering/date.hpp"
#include "kestrine/csl/rendering/names.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "kestrine/csl/label_plural.hpp"
#include "kestrine/csl/rendering/values.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

// ---------------------------------------------------------------------------
// Quotes

void open_quote(RenderContext& context) {
    WritingState& ws = context.writing;
    const csl::Term term = ws.inner_quote ? csl::Term::OpenInnerQuote : csl::Term::OpenQuote;
    if (auto quote = lookup_locale_term(context, term, csl::TermForm::Long, false)) context_push_str(context, *quote);
    ws.inner_quote = !ws.inner_quote;
    ++ws.open_quotes;
}

void close_quote(RenderContext& context) {
    WritingState& ws = context.writing;
    ws.inner_quote = !ws.inner_quote;
    --ws.open_quotes;
    const csl::Term term = ws.inner_quote ? csl::Term::CloseInnerQuote : csl::Term::CloseQuote;
    if (auto quote = lookup_locale_term(context, term, csl::TermForm::Long, false)) context_push_str(context, *quote);
    if (lookup_punctuation_in_quote(context)) ws.punctuation_in_quote = true;
}

// ---------------------------------------------------------------------------
// cs:text

std::optional<ElemMeta> text_meta(const csl::Text& text) {
    const auto* variable = std::get_if<csl::TextVariable>(&text.source);
    if (!variable) return std::nullopt;
    if (variable->variable == csl::Variable::number(csl::NumberVariable::CitationNumber))
        return ElemMeta::of(ElemMetaKind::CitationNumber);
    if (variable->variable == csl::Variable::standard(csl::StandardVariable::CitationLabel))
        return ElemMeta::of(ElemMetaKind::CitationLabel);
    return ElemMeta::of(ElemMetaKind::Text);
}

// Whether the prefix is the identifier's own resolver address, which then
// becomes part of the link instead of text before it.
bool prefix_is_link_prefix(const csl::Text& text, const TextTarget& target) {
    const TextTarget::Standard* standard = target.standard();
    if (!standard || !text.affixes.prefix) return false;
    const auto link_prefix = identifier_link_prefix(standard->variable);
    return link_prefix && *text.affixes.prefix == *link_prefix;
}

void write_standard_value(const TextTarget::Standard& target, bool prefix_in_link, RenderContext& context) {
    const types::ChunkedString& value = *target.value;
    if (auto link_prefix = identifier_link_prefix(target.variable)) {
        const std::string written = chunked_string_to_plain(value);
        const std::string url = identifier_link_url(*link_prefix, written);
        const std::string shown = prefix_in_link ? std::string(*link_prefix) + written : written;
        context_push_link(context, chunked_string_from_string(shown), url);
        return;
    }
    if (target.variable == csl::StandardVariable::Url) {
        const std::string written = chunked_string_to_plain(value);
        context_push_link(context, chunked_string_from_string(written), written);
        return;
    }
    context_push_data_chunked(context, value);
}

void write_page_value(const PageValue& value, RenderContext& context) {
    if (const types::PageRanges* ranges = value.ranges()) {
        render_page_ranges(*ranges, context);
    } else if (const std::string* text = value.text()) {
        context_push_str(context, page_text_with_en_dashes(*text));
    }
}

// Whether a cs:text calling the macro is dropped: the macro calls
// variables, none is present, and nothing in it renders regardless.
bool macro_is_suppressed(const csl::Text& text, const ProgramNode* node, RenderContext& context) {
    const ElementInfo info = node ? text_node_will_have_info(static_cast<NodeId>(node - context.program->nodes.data()),
                                                             context)
                                  : text_will_have_info(text, context);
    return info.has_variables && !info.has_non_empty_variables && !info.macro_renders && !info.nested_group_renders;
}

// The node numbers of a list of children, parallel to its elements; null
// where the compiled style does not know them (each child is looked up).
const NodeId* node_ids(const RenderContext& context, NodeList nodes) {
    return context.program->begin(nodes);
}

void render_text(const csl::Text& text, const ProgramNode* node, RenderContext& context) {
    WritingState& ws = context.writing;
    std::optional<TextTarget> target = resolve_text_target(text, context, node);
    if (!target) return;

    const auto [element, format] = writing_push_elem_formatted(ws, text.formatting);
    (void)format;
    const bool prefix_in_link = prefix_is_link_prefix(text, *target);
    const bool without_affixes =
        (render_scope(context) == RenderScope::OneVariable && target->macro()) || prefix_in_link;
    std::optional<ElemLocation> affixes;
    if (!without_affixes) affixes = open_affixes(context, text.affixes);
    // Quote marks are no part of a sort key.
    const bool quotes = text.quotes && !renders_sort_key(context);
    if (quotes) open_quote(context);
    // strip-periods on a macro call reaches every text the macro writes.
    const bool outer_strip_periods = ws.strip_periods;
    ws.strip_periods = outer_strip_periods || text.strip_periods;
    const std::size_t text_case = push_item_case(context, text.text_case);

    bool suppressed = false;
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, TextTarget::Standard>) {
                write_standard_value(value, prefix_in_link, context);
            } else if constexpr (std::is_same_v<T, TextTarget::Number>) {
                render_number_variable_value(value.value, csl::NumberForm::Numeric, std::nullopt, context);
            } else if constexpr (std::is_same_v<T, TextTarget::Page>) {
                write_page_value(value.value, context);
            } else if constexpr (std::is_same_v<T, const csl::Macro*>) {
                if (macro_is_suppressed(text, node, context)) {
                    suppressed = true;
                    return;
                }
                const std::size_t delimiter = writing_push_delimiter(ws, std::nullopt);
                const bool names_end_substitute = context.names_end_substitute;
                context.names_end_substitute = false;
                const NodeId* ids = node && node->macro >= 0
                                        ? node_ids(context, context.program->macros[std::size_t(node->macro)].children)
                                        : nullptr;
                for (std::size_t i = 0; i < value->children.size(); ++i) {
                    if (ids)
                        render_element(value->children[i], &context.program->node(ids[i]), context);
                    else
                        render_layout_element(value->children[i], context);
                }
                context.names_end_substitute = names_end_substitute;
                writing_pop_delimiter(ws, delimiter);
            } else {
                context_push_str(context, value.text);
            }
        },
        target->value);

    writing_pop_case(ws, text_case);
    ws.strip_periods = outer_strip_periods;
    if (quotes) close_quote(context);
    if (affixes) close_affixes(context, text.affixes, *affixes);
    if (suppressed) {
        writing_discard_elem(ws, element);
    } else {
        writing_commit_elem(ws, element, display_of(text.display), text_meta(text));
    }
}

// ---------------------------------------------------------------------------
// cs:number

bool number_passes_mode(const csl::Number& number, const RenderContext& context) {
    const RenderScope scope = render_scope(context);
    if (scope_is_open(scope)) return true;
    return scope == RenderScope::DateOnly && number.variable == csl::Variable::number(csl::NumberVariable::Locator);
}

// Sort keys: the numbers in decimal with one character per delimiter; typed
// page ranges in their display form. False when the value is of another
// kind and renders as usual.
bool write_number_sort_key(const NumberOrPageValue& value, RenderContext& context) {
    if (const auto* page = std::get_if<PageValue>(&value)) {
        const types::PageRanges* ranges = page->ranges();
        if (!ranges) return false;
        std::string out;
        types::page_ranges_write_display(*ranges, out);
        context_push_str(context, out);
        return true;
    }
    const NumberValue& number = std::get<NumberValue>(value);
    if (const std::uint64_t* n = number.unsigned_number()) {
        context_push_str(context, std::to_string(*n));
        return true;
    }
    const types::Numeric* numeric = number.numeric();
    if (!numeric) return false;
    if (numeric->is_single()) {
        context_push_str(context, std::to_string(numeric->single()));
        return true;
    }
    std::string out;
    for (const types::NumericSetItem& item : numeric->set()) {
        out += std::to_string(item.number);
        if (item.delimiter) {
            switch (*item.delimiter) {
                case types::NumericDelimiter::Comma: out += ','; break;
                case types::NumericDelimiter::Ampersand: out += '&'; break;
                case types::NumericDelimiter::Hyphen: out += '-'; break;
            }
        }
    }
    context_push_str(context, out);
    return true;
}

void render_number(const csl::Number& number, RenderContext& context) {
    WritingState& ws = context.writing;
    if (!number_passes_mode(number, context)) return;
    if (!number.variable.is_page() && !number.variable.as_number()) return;
    const std::optional<NumberOrPageValue> value = resolve_number_or_page_variable_checked(context, number.variable);
    if (value && renders_sort_key(context) && write_number_sort_key(*value, context)) return;

    const auto [element, format] = writing_push_elem_formatted(ws, number.formatting);
    (void)format;
    const ElemLocation affixes = open_affixes(context, number.affixes);
    const std::size_t text_case = push_item_case(context, number.text_case);
    if (value) {
        const csl::Term term =
            number.variable.is_page() ? csl::page_term() : csl::term_of(*number.variable.as_number());
        const csl::LocaleTerm* record = context.locale_table().term(term, csl::TermForm::Long);
        const std::optional<csl::Gender> gender = record ? record->gender : std::nullopt;
        if (const auto* page = std::get_if<PageValue>(&*value)) {
            if (const types::PageRanges* ranges = page->ranges()) {
                render_page_ranges(*ranges, context);
            } else if (const std::string* text = page->text()) {
                context_push_str(context, without_hyphen_escapes(*text));
            }
        } else {
            render_number_variable_value(std::get<NumberValue>(*value), number.form, gender, context);
        }
    }
    writing_pop_case(ws, text_case);
    close_affixes(context, number.affixes, affixes);
    const bool citation_number = number.variable == csl::Variable::number(csl::NumberVariable::CitationNumber);
    writing_commit_elem(ws, element, display_of(number.display),
                        ElemMeta::of(citation_number ? ElemMetaKind::CitationNumber : ElemMetaKind::Number));
}

// ---------------------------------------------------------------------------
// cs:label

void render_label(const csl::Label& label, RenderContext& context) {
    // A label names its variable but does not render it: inside a
    // substitute it leaves the variable to the text beside it.
    const LookOnly look_only(context);
    if (!label.variable || !label_will_render(label, context)) return;
    std::optional<std::string_view> term;
    if (auto number = label.variable->as_number()) {
        const std::optional<NumberValue> value = resolve_number_variable_checked(context, *number);
        if (!value) return;
        term = lookup_locale_term(context, csl::term_of(*number), label.form,
                                  label_plural(label, *number, *value, context));
    } else if (label.variable->is_page()) {
        const std::optional<PageValue> page = resolve_page_variable_checked(context);
        if (!page) return;
        term = lookup_locale_term(context, csl::page_term(), label.form, page_label_plural(label, *page, context));
    } else {
        return;
    }
    WritingState& ws = context.writing;
    const auto [element, format] = writing_push_elem_formatted(ws, csl::Formatting{});
    (void)format;
    render_label_term(label, context, term);
    writing_commit_elem(ws, element, std::nullopt, ElemMeta::of(ElemMetaKind::Label));
}

// ---------------------------------------------------------------------------
// cs:group

// The rule shared with the group check: shown when some child has a present
// variable, no child calls a variable, a called macro renders or a nested
// group renders.
bool group_shows(const csl::Elements& children, const NodeId* ids, RenderContext& context) {
    if (children.empty()) return true;
    bool has_variables = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const csl::Element& child = children[i];
        const ElementInfo info = ids ? node_will_have_info(ids[i], context) : elem_will_have_info(child, context);
        if (info.has_non_empty_variables || info.macro_renders || info.nested_group_renders) return true;
        if (std::holds_alternative<csl::Group>(child.value) && info.renders) return true;
        has_variables = has_variables || info.has_variables;
    }
    return !has_variables;
}

void render_group(const csl::Group& group, const ProgramNode* node, RenderContext& context) {
    WritingState& ws = context.writing;
    const auto [element, format] = writing_push_elem_formatted(ws, group.formatting);
    (void)format;
    const ElemLocation affixes = open_affixes(context, group.affixes);
    const NodeId* ids = node ? node_ids(context, node->children) : nullptr;
    const bool shows = group_shows(group.children, ids, context);
    const std::size_t delimiter = writing_push_delimiter(ws, group.delimiter);
    render_children_delimited(group.children, ids, context);
    writing_pop_delimiter(ws, delimiter);
    close_affixes(context, group.affixes, affixes);
    if (shows) {
        writing_commit_elem(ws, element, display_of(group.display), std::nullopt);
    } else {
        writing_discard_elem(ws, element);
    }
}

// ---------------------------------------------------------------------------
// cs:choose

// Reads the branch's tests one at a time until the match mode decides: all
// holds unless a test is false, any once a test is true, none unless a test
// is true. Later tests are never evaluated.
bool conditions_hold(const csl::Conditions& conditions, RenderContext& context) {
    ConditionIterator tests(conditions, context);
    switch (conditions.match) {
        case csl::Match::All:
            while (const auto result = condition_test_next(tests))
                if (!*result) return false;
            return true;
        case csl::Match::Any:
            while (const auto result = condition_test_next(tests))
                if (*result) return true;
            return false;
        case csl::Match::None:
            while (const auto result = condition_test_next(tests))
                if (*result) return false;
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The renderer the engine is given

class CslElementRenderer final : public ElementRenderer {
public:
    void render_layout_children(const csl::Layout& layout, RenderContext& context) const override {
        engine::render_layout_children(layout, context);
    }
    void render_layout_element(const csl::Element& element, RenderContext& context) const override {
        engine::render_layout_element(element, context);
    }
    bool elem_will_render_variable(const csl::Element& element, RenderContext& context,
                                   csl::Variable variable) const override {
        return engine::elem_will_render_variable(element, context, variable);
    }
    std::optional<std::string> sort_macro_text(const csl::IndependentStyle& style, std::size_t macro,
                                               const types::Entry& entry) const override {
        return engine::sort_macro_text(style_program(style), macro, entry);
    }
};

const CslElementRenderer the_renderer;

}  // namespace

const ElementRenderer& element_renderer() noexcept { return the_renderer; }

void render_layout_children(const csl::Layout& layout, RenderContext& context) {
    WritingState& ws = context.writing;
    const std::size_t format = writing_push_format(ws, layout.formatting);
    // The layout delimiter goes between cites, which the driver joins; inside
    // one cite nothing is written between the layout's children, also where
    // a choose branch at the top level renders several.
    const std::size_t delimiter = writing_push_delimiter(ws, std::nullopt);
    const NodeId* ids = nullptr;
    if (const StyleProgram* program = context.program) {
        const csl::IndependentStyle& style = *program->style;
        if (&layout == &style.citation.layout || (style.bibliography && &layout == &style.bibliography->layout))
            ids = node_ids(context, program->layout_nodes(layout));
    }
    for (std::size_t i = 0; i < layout.children.size(); ++i) {
        if (ids)
            render_element(layout.children[i], &context.program->node(ids[i]), context);
        else
            render_layout_element(layout.children[i], context);
    }
    // A suffix such as ". " that nothing follows would leave the item
    // ending in white space.
    if (Formatted* last = writing_last_text_leaf(ws))
        last->text.resize(last->text.size() - unicode::trailing_white_space(last->text));
    writing_pop_delimiter(ws, delimiter);
    writing_pop_format(ws, format);
}

void render_children_delimited(const csl::Elements& children, RenderContext& context) {
    render_children_delimited(children, nullptr, context);
}

void render_children_delimited(const csl::Elements& children, const NodeId* ids, RenderContext& context) {
    WritingState& ws = context.writing;
    const std::optional<std::string_view> delimiter = ws.delimiter_stack.last();
    bool first = true;
    std::optional<ElemLocation> delimiter_level;
    // The delimiter may cut doubled punctuation off the text before it; a
    // dropped delimiter gives that text back.
    std::optional<std::string> before_delimiter;
    bool quote_pending = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
        // A names element of a substitute wrote: the substitute is done.
        if (context.substitute_ended) break;
        const csl::Element& child = children[i];
        if (!(ids ? node_will_have_info(ids[i], context) : elem_will_have_info(child, context)).renders) continue;
        const bool delimited = !first && delimiter;
        if (delimited) {
            if (delimiter_level) writing_commit_elem(ws, *delimiter_level, std::nullopt, std::nullopt);
            delimiter_level = writing_push_elem(ws, std::nullopt);
            before_delimiter.reset();
            if (const Formatted* last = writing_last_text_leaf(ws)) before_delimiter = last->text;
            quote_pending = ws.punctuation_in_quote;
            const std::size_t notes = ws.mark_notes.size();
            context_push_affix(context, *delimiter);
            // A mark the delimiter moved into a quote comes back with the
            // text below when the delimiter is dropped: it needs no note.
            if (ws.mark_notes.size() > notes && ws.mark_notes.back().quote_len != 0) ws.mark_notes.pop_back();
        }
        const ElemLocation level = writing_push_elem(ws, std::nullopt);
        if (ids)
            render_element(child, &context.program->node(ids[i]), context);
        else
            render_layout_element(child, context);
        // A child can pass the check and still write nothing (a date with
        // none of the parts asked for): it takes no delimiter.
        if (writing_has_content_since(ws, level)) {
            first = false;
            writing_commit_elem(ws, level, std::nullopt, std::nullopt);
        } else if (delimited) {
            writing_discard_elem(ws, level);
            writing_discard_elem(ws, *delimiter_level);
            delimiter_level.reset();
            if (Formatted* last = writing_last_text_leaf(ws); last && before_delimiter) last->text = *before_delimiter;
            ws.punctuation_in_quote = quote_pending;
        } else {
            writing_commit_elem(ws, level, std::nullopt, std::nullopt);
        }
    }
    if (delimiter_level) writing_commit_elem(ws, *delimiter_level, std::nullopt, std::nullopt);
}

namespace {

const csl::Elements* branch_children(const csl::Choose& choose, std::size_t branch) {
    if (branch == 0) return &choose.if_branch.children;
    if (branch <= choose.else_if.size()) return &choose.else_if[branch - 1].children;
    return choose.else_children ? &*choose.else_children : nullptr;
}

}  // namespace

std::size_t choose_branch_taken(const csl::Choose& choose, const ProgramNode& node, RenderContext& context) {
    const LookOnly look_only(context);
    // What the presence-only branches test, read once: looking never
    // suppresses, and the entry's presence does not change (the tests see
    // the variables a substitute used).
    const EntryFeatures& presence = entry_presence_fill(context, node.branch_features).present;
    const VariableSet present = presence.holds_text_set() | presence.renders_set().without(standard_variables);
    const ProgramBranch* branches = context.program->branches_of(node);
    const std::size_t conditional = 1 + choose.else_if.size();
    for (std::size_t i = 0; i < conditional; ++i) {
        const ProgramBranch& branch = branches[i];
        if (branch.presence_only ? branch.presence_holds(present, presence.type_set())
                                 : conditions_hold(*branch.conditions, context))
            return i;
    }
    return node.has_else ? conditional : node.branch_count;
}

const csl::Elements* choose_branch(const csl::Choose& choose, RenderContext& context) {
    if (const ProgramNode* node = context.program ? context.program->node_of_value(&choose) : nullptr)
        return branch_children(choose, choose_branch_taken(choose, *node, context));
    const LookOnly look_only(context);
    const std::size_t conditional = 1 + choose.else_if.size();
    for (std::size_t i = 0; i < conditional; ++i)
        if (conditions_hold(i == 0 ? choose.if_branch.conditions : choose.else_if[i - 1].conditions, context))
            return branch_children(choose, i);
    return branch_children(choose, conditional);
}

void render_layout_element(const csl::Element& element, RenderContext& context) {
    render_element(element, context.program ? context.program->node_of(element) : nullptr, context);
}

void render_element(const csl::Element& element, const ProgramNode* node, RenderContext& context) {
    if (!take_element_step(context)) return;
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, csl::Text>) {
                render_text(e, node, context);
            } else if constexpr (std::is_same_v<T, csl::Number>) {
                render_number(e, context);
            } else if constexpr (std::is_same_v<T, csl::Label>) {
                render_label(e, context);
            } else if constexpr (std::is_same_v<T, csl::Date>) {
                render_date_element(e, context);
            } else if constexpr (std::is_same_v<T, csl::Names>) {
                render_names_element(e, context);
            } else if constexpr (std::is_same_v<T, csl::Group>) {
                render_group(e, node, context);
            } else if (node) {
                const std::size_t taken = choose_branch_taken(e, *node, context);
                if (const csl::Elements* branch = branch_children(e, taken))
                    render_children_delimited(
                        *branch, node_ids(context, context.program->branches_of(*node)[taken].children), context);
            } else {
                if (const csl::Elements* branch = choose_branch(e, context))
                    render_children_delimited(*branch, context);
            }
        },
        element.value);
}

}  // namespace tessel::engine
