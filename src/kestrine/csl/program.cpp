// The style compiler: one walk over the layouts and the macros they call.
//
// Nodes are numbered as they are met; a node's children, branches and
// substitute are compiled before its summary (the variables it reads and
// what else it depends on) is written, as the "or" of theirs. A macro is
// compiled the first time a cs:text calls it and its summary is reused for
// every later call. The reader refuses macro calls nested deeper than
// csl::max_nesting, so a macro never calls itself; a call to a macro still
// being compiled is taken as depending on everything, so that no check
// over it is ever answered from the summary.
#include "kestrine/csl/program.hpp"

#include <algorithm>
#include <atomic>
#include <variant>

#include "kestrine/csl/taxonomy/variables.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

constexpr std::uint8_t depends_everything = 0xFF;

std::uint8_t variable_depends(csl::Variable v) {
    if (auto standard = v.as_standard()) {
        if (*standard == csl::StandardVariable::YearSuffix) return depends_disambiguation;
        if (*standard == csl::StandardVariable::CitationLabel) return depends_marks;
        return 0;
    }
    if (auto number = v.as_number()) {
        switch (*number) {
            case csl::NumberVariable::CitationNumber: return depends_marks;
            case csl::NumberVariable::Locator:
            case csl::NumberVariable::FirstReferenceNoteNumber: return depends_cite;
            default: return 0;
        }
    }
    return 0;
}

// The variables the driver supplies (or whose reading marks the item):
// they are no feature of the entry.
bool is_driver_variable(csl::Variable v) { return variable_depends(v) != 0; }

void add_renders(csl::Variable v, ProgramNode& node) {
    if (!is_driver_variable(v)) node.features.add_renders(v);
}

class Compiler {
public:
    Compiler(const csl::IndependentStyle& style, StyleProgram& program)
        : style_(style), program_(program), macro_state_(style.macros.size(), Unvisited) {
        program_.style = &style;
        program_.macros.resize(style.macros.size());
    }

    NodeList compile_list(const csl::Elements& elements, const csl::Names* substituted) {
        std::vector<NodeId> ids;
        ids.reserve(elements.size());
        for (const csl::Element& element : elements) ids.push_back(compile(element, substituted));
        return store(ids);
    }

private:
    enum MacroState : std::uint8_t { Unvisited, Compiling, Done };

    NodeList store(const std::vector<NodeId>& ids) {
        NodeList list{static_cast<std::uint32_t>(program_.lists.size()), static_cast<std::uint32_t>(ids.size())};
        program_.lists.insert(program_.lists.end(), ids.begin(), ids.end());
        return list;
    }

    // The "or" of the summaries of a list's nodes.
    template <class T>
    void add_summary(NodeList list, T& into) const {
        for (const NodeId* id = program_.begin(list); id != program_.end(list); ++id) add_node(program_.nodes[*id], into);
    }
    template <class From, class T>
    static void add_node(const From& from, T& into) {
        into.reads |= from.reads;
        into.tests |= from.tests;
        into.types |= from.types;
        into.features |= from.features;
        into.depends |= from.depends;
    }

    std::int32_t macro_index(const std::string& name) {
        const csl::Macro* macro = style_.macro(name);
        if (!macro) return -1;
        const auto index = static_cast<std::int32_t>(macro - style_.macros.data());
        compile_macro(static_cast<std::size_t>(index));
        return index;
    }

public:
    // Every macro, also those only sort keys call.
    void compile_macros() {
        for (std::size_t i = 0; i < style_.macros.size(); ++i) compile_macro(i);
    }

private:
    void compile_macro(std::size_t index) {
        const csl::Macro* macro = &style_.macros[index];
        if (macro_state_[index] == Unvisited) {
            macro_state_[index] = Compiling;
            ProgramMacro compiled;
            compiled.children = compile_list(macro->children, nullptr);
            add_summary(compiled.children, compiled);
            program_.macros[index] = compiled;
            macro_state_[index] = Done;
        }
    }

    NodeId compile(const csl::Element& element, const csl::Names* substituted) {
        const NodeId id = static_cast<NodeId>(program_.nodes.size());
        program_.nodes.emplace_back();
        program_.nodes[id].element = &element;
        // Children are compiled into locals first: compiling them grows
        // the node table, so no reference into it is held meanwhile.
        ProgramNode node;
        node.element = &element;
        std::visit([&](const auto& e) { compile_value(e, node, substituted); }, element.value);
        program_.nodes[id] = node;
        return id;
    }

    void compile_value(const csl::Text& text, ProgramNode& node, const csl::Names*) {
        node.kind = NodeKind::Text;
        if (const auto* variable = std::get_if<csl::TextVariable>(&text.source)) {
            node.reads.add(variable->variable);
            node.depends |= variable_depends(variable->variable);
            add_renders(variable->variable, node);
            if (variable->form != csl::TermForm::Long && variable->variable.kind == csl::VariableKind::Standard) {
                node.depends |= depends_values;
                if (!is_driver_variable(variable->variable)) node.features.add_short_form(variable->variable);
            }
        } else if (const auto* term = std::get_if<csl::TextTerm>(&text.source)) {
            // The locator term names the kind of the cite's locator.
            if (term->term == csl::term_of(csl::NumberVariable::Locator)) node.depends |= depends_cite;
        } else if (const auto* macro = std::get_if<csl::TextMacro>(&text.source)) {
            node.macro = macro_index(macro->name);
            if (node.macro >= 0) {
                if (macro_state_[node.macro] != Done) {
                    node.depends = depends_everything;
                } else {
                    add_node(program_.macros[node.macro], node);
                }
            }
        }
    }

    void compile_value(const csl::Number& number, ProgramNode& node, const csl::Names*) {
        node.kind = NodeKind::Number;
        node.reads.add(number.variable);
        add_renders(number.variable, node);
        node.depends |= variable_depends(number.variable);
    }

    void compile_value(const csl::Label& label, ProgramNode& node, const csl::Names*) {
        node.kind = NodeKind::Label;
        node.depends |= depends_values | depends_terms;
        if (label.variable) {
            node.reads.add(*label.variable);
            node.depends |= variable_depends(*label.variable);
            add_renders(*label.variable, node);
            if (label.plural == csl::LabelPlural::Contextual && !is_driver_variable(*label.variable) &&
                (label.variable->is_page() || label.variable->as_number()))
                node.features.add_plural(*label.variable);
        }
    }

    void compile_value(const csl::Date& date, ProgramNode& node, const csl::Names*) {
        node.kind = NodeKind::Date;
        node.depends |= depends_first_date;
        if (date.variable) {
            node.reads.add(csl::Variable::date(*date.variable));
            node.features.add_renders(csl::Variable::date(*date.variable));
        }
    }

    void compile_value(const csl::Names& names, ProgramNode& node, const csl::Names* substituted) {
        node.kind = NodeKind::Names;
        for (csl::NameVariable variable : names.variables) {
            node.reads.add(csl::Variable::name(variable));
            node.features.add_renders(csl::Variable::name(variable));
        }
        // Inside a substitute (not through a macro, which every caller
        // shares) the element takes what it leaves unset from the one it
        // substitutes; the merged element is kept by the program.
        if (substituted) {
            node.substituted = substituted;
            if (csl::is_shorthand_names(names)) {
                program_.merged_names.push_back(
                    std::make_unique<csl::Names>(csl::merge_substitute_names(names, *substituted)));
                node.merged = program_.merged_names.back().get();
            }
        }
        if (const csl::Substitute* substitute = names.substitute()) {
            node.children = compile_list(substitute->children, &names);
            add_summary(node.children, node);
        }
    }

    void compile_value(const csl::Group& group, ProgramNode& node, const csl::Names* substituted) {
        node.kind = NodeKind::Group;
        node.children = compile_list(group.children, substituted);
        add_summary(node.children, node);
    }

    void compile_value(const csl::Choose& choose, ProgramNode& node, const csl::Names* substituted) {
        node.kind = NodeKind::Choose;
        std::vector<ProgramBranch> branches;
        branches.push_back(compile_branch(&choose.if_branch.conditions, choose.if_branch.children, substituted));
        for (const csl::Branch& branch : choose.else_if)
            branches.push_back(compile_branch(&branch.conditions, branch.children, substituted));
        if (choose.else_children) {
            branches.push_back(compile_branch(nullptr, *choose.else_children, substituted));
            node.has_else = true;
        }
        node.presence_only = true;
        for (const ProgramBranch& branch : branches) {
            if (branch.conditions && !branch.presence_only) node.presence_only = false;
            if (branch.presence_only) {
                node.branch_features.add_holds_text_all(branch.variables & standard_variables);
                node.branch_features.add_renders_all(branch.variables.without(standard_variables));
                node.branch_features.add_types(branch.types);
            }
        }
        node.first_branch = static_cast<std::uint32_t>(program_.branches.size());
        node.branch_count = static_cast<std::uint32_t>(branches.size());
        for (const ProgramBranch& branch : branches) {
            add_summary(branch.children, node);
            if (branch.conditions) add_condition_summary(*branch.conditions, node);
        }
        program_.branches.insert(program_.branches.end(), branches.begin(), branches.end());
    }

    ProgramBranch compile_branch(const csl::Conditions* conditions, const csl::Elements& children,
                                 const csl::Names* substituted) {
        ProgramBranch branch;
        branch.conditions = conditions;
        branch.children = compile_list(children, substituted);
        if (!conditions) return branch;
        const csl::Conditions& c = *conditions;
        branch.presence_only = !c.disambiguate && c.is_numeric.empty() && c.is_uncertain_date.empty() &&
                               c.locator.empty() && c.position.empty();
        for (csl::ItemType type : c.type) branch.types.add(type);
        for (csl::Variable variable : c.variable) {
            if (variable_depends(variable) != 0) branch.presence_only = false;
            branch.variables.add(variable);
        }
        return branch;
    }

    static void add_condition_summary(const csl::Conditions& c, ProgramNode& node) {
        if (c.disambiguate) node.depends |= depends_disambiguation;
        if (!c.locator.empty() || !c.position.empty()) node.depends |= depends_cite;
        if (!c.is_numeric.empty() || !c.is_uncertain_date.empty()) node.depends |= depends_values;
        for (csl::Variable v : c.is_numeric) {
            node.reads.add(v);
            node.depends |= variable_depends(v);
            // Dates and names are never numeric.
            if (!is_driver_variable(v) && (v.as_standard() || v.is_page() || v.as_number()))
                node.features.add_numeric(v);
        }
        for (csl::DateVariable v : c.is_uncertain_date) {
            node.reads.add(csl::Variable::date(v));
            node.features.add_uncertain(v);
        }
        for (csl::Variable v : c.variable) {
            node.reads.add(v);
            if (v.kind == csl::VariableKind::Standard) node.tests.add(v);
            node.depends |= variable_depends(v);
            if (is_driver_variable(v)) continue;
            if (v.kind == csl::VariableKind::Standard)
                node.features.add_holds_text(v);
            else
                node.features.add_renders(v);
        }
        for (csl::ItemType type : c.type) {
            node.types.add(type);
            node.features.add_type(type);
        }
    }

    const csl::IndependentStyle& style_;
    StyleProgram& program_;
    std::vector<MacroState> macro_state_;
};

}  // namespace

void ElementIndex::build(const std::vector<ProgramNode>& nodes) {
    std::size_t capacity = 16;
    while (capacity < nodes.size() * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (NodeId id = 0; id < nodes.size(); ++id) {
        const void* element = element_key(*nodes[id].element);
        std::size_t i = slot_of(element);
        while (slots_[i].element && slots_[i].element != element) i = (i + 1) & mask_;
        slots_[i] = Slot{element, id};
    }
}

namespace {

StyleProgram::Shape shape_of(const csl::IndependentStyle& style) noexcept {
    StyleProgram::Shape shape;
    shape.citation = style.citation.layout.children.data();
    shape.citation_count = style.citation.layout.children.size();
    if (style.bibliography) {
        shape.bibliography = style.bibliography->layout.children.data();
        shape.bibliography_count = style.bibliography->layout.children.size();
    }
    shape.macros = style.macros.data();
    shape.macro_count = style.macros.size();
    return shape;
}

// Upper bounds on the element steps the element renderer takes to render a
// macro for a sort key, whatever the entry. Rendering an element renders
// each child at most once (a choose one branch, a substitute its children
// until one writes) and checks each at most twice (a group), once (a
// choose, a called macro) or not at all (a substitute); checking an element
// checks each child once (a choose one branch's). A date also looks over
// both layouts for a year suffix when the style marks items, counted twice
// for both ends of a range. A macro that calls itself has no bound.
class StepBound {
public:
    explicit StepBound(const StyleProgram& program)
        : program_(program), nodes_(program.nodes.size()), macros_(program.macros.size()) {
        if (program.style->macro_index.marks_items)
            year_suffix_look_ = mul(2, add(list(program.citation_layout, &Steps::look),
                                           list(program.bibliography_layout, &Steps::look)));
    }

    std::uint64_t of_macro(std::size_t index) { return macro(index).render; }
    // A layout's children are rendered without a check, as a macro's.
    std::uint64_t of_layout(NodeList nodes) { return children(nodes, 0).render; }

private:
    static constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
    static std::uint64_t add(std::uint64_t a, std::uint64_t b) { return std::min(a + b, saturated); }
    static std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
        return a != 0 && b > saturated / a ? saturated : std::min(a * b, saturated);
    }

    // The steps of one render, one check and one look for a year suffix.
    struct Steps {
        std::uint64_t render = 0;
        std::uint64_t check = 0;
        std::uint64_t look = 0;
    };
    enum State : std::uint8_t { Unvisited, Visiting, Done };
    template <class T>
    struct Memo {
        State state = Unvisited;
        T value{};
    };

    // The sum over a list of one kind of steps.
    std::uint64_t list(NodeList nodes, std::uint64_t Steps::*kind) {
        std::uint64_t sum = 0;
        for (const NodeId* id = program_.begin(nodes); id != program_.end(nodes); ++id)
            sum = add(sum, node(*id).*kind);
        return sum;
    }

    // A list of children: rendered with `checks` checks each, checked,
    // looked at.
    Steps children(NodeList nodes, std::uint64_t checks) {
        Steps steps;
        for (const NodeId* id = program_.begin(nodes); id != program_.end(nodes); ++id) {
            const Steps child = node(*id);
            steps.render = add(steps.render, add(child.render, mul(checks, child.check)));
            steps.check = add(steps.check, child.check);
            steps.look = add(steps.look, child.look);
        }
        return steps;
    }

    Steps node(NodeId id) {
        Memo<Steps>& memo = nodes_[id];
        if (memo.state == Done) return memo.value;
        if (memo.state == Visiting) return Steps{saturated, saturated, saturated};
        memo.state = Visiting;
        const ProgramNode& n = program_.node(id);
        Steps below;
        switch (n.kind) {
            case NodeKind::Group: below = children(n.children, 2); break;
            case NodeKind::Names: below = children(n.children, 0); break;
            case NodeKind::Choose: {
                const ProgramBranch* branches = program_.branches_of(n);
                for (std::uint32_t b = 0; b < n.branch_count; ++b) {
                    const Steps branch = children(branches[b].children, 1);
                    below.render = std::max(below.render, branch.render);
                    below.check = std::max(below.check, branch.check);
                    below.look = std::max(below.look, branch.look);
                }
                break;
            }
            case NodeKind::Date: below.render = year_suffix_look_; break;
            default:
                if (n.macro >= 0) {
                    const Steps called = macro(static_cast<std::size_t>(n.macro));
                    below = Steps{add(called.render, called.check), called.check, called.look};
                }
                break;
        }
        memo.value = Steps{add(1, below.render), add(1, below.check), add(1, below.look)};
        memo.state = Done;
        return memo.value;
    }

    // A macro's children: rendered without a check.
    Steps macro(std::size_t index) {
        Memo<Steps>& memo = macros_[index];
        if (memo.state == Done) return memo.value;
        if (memo.state == Visiting) return Steps{saturated, saturated, saturated};
        memo.state = Visiting;
        const Steps steps = children(program_.macros[index].children, 0);
        macros_[index] = Memo<Steps>{Done, steps};
        return steps;
    }

    const StyleProgram& program_;
    std::vector<Memo<Steps>> nodes_;
    std::vector<Memo<Steps>> macros_;
    std::uint64_t year_suffix_look_ = 0;
};

// A variable written as a link to its resolver.
bool is_identifier_link(csl::StandardVariable variable) { return identifier_link_prefix(variable).has_value(); }

// The sort plans (SortPlan) of the macros, over the compiled nodes.
class SortPlanner {
public:
    explicit SortPlanner(const StyleProgram& program) : program_(program) {}

    std::optional<SortPlan> of_list(NodeList nodes, std::size_t depth = 0) const {
        if (nodes.count == 0) return SortPlan{};
        if (nodes.count > 1 || depth > csl::max_nesting) return std::nullopt;
        return of_node(*program_.begin(nodes), depth + 1);
    }

private:
    static std::string lowered(std::string_view text) {
        if (unicode::is_valid_utf8(text)) return unicode::to_lower(text);
        std::string valid;
        unicode::append_valid_utf8(valid, text);
        return unicode::to_lower(valid);
    }

    // Quotes are not written in sort keys, and formatting is not plain text.
    static bool writes_source_alone(const csl::Text& text) {
        return !text.affixes.prefix && !text.affixes.suffix && !text.display && !text.strip_periods &&
               !text.text_case;
    }

    std::optional<SortPlan> of_node(NodeId id, std::size_t depth) const {
        const ProgramNode& node = program_.node(id);
        SortPlan plan;
        if (node.kind == NodeKind::Choose) {
            if (!node.presence_only) return std::nullopt;
            plan.kind = SortPlan::Kind::Choose;
            plan.choose = id;
            const ProgramBranch* branches = program_.branches_of(node);
            for (std::uint32_t b = 0; b < node.branch_count; ++b) {
                std::optional<SortPlan> branch = of_list(branches[b].children, depth);
                if (!branch) return std::nullopt;
                plan.branches.push_back(std::move(*branch));
            }
            return plan;
        }
        if (node.kind != NodeKind::Text) return std::nullopt;
        const csl::Text& text = node.as<csl::Text>();
        if (!writes_source_alone(text)) return std::nullopt;
        if (const auto* value = std::get_if<csl::TextValue>(&text.source)) {
            plan.kind = SortPlan::Kind::Constant;
            plan.constant = lowered(value->value);
            return plan;
        }
        if (const auto* variable = std::get_if<csl::TextVariable>(&text.source)) {
            const std::optional<csl::StandardVariable> standard = variable->variable.as_standard();
            // The driver's variables, and links, are written otherwise.
            if (!standard || variable->form != csl::TermForm::Long || node.depends != 0 ||
                *standard == csl::StandardVariable::Url || is_identifier_link(*standard))
                return std::nullopt;
            plan.kind = SortPlan::Kind::Variable;
            plan.variable = *standard;
            return plan;
        }
        if (std::holds_alternative<csl::TextMacro>(text.source) && node.macro >= 0)
            return of_list(program_.macros[static_cast<std::size_t>(node.macro)].children, depth);
        return std::nullopt;
    }

    const StyleProgram& program_;
};

}  // namespace

bool StyleProgram::compiled_from(const csl::IndependentStyle& s) const noexcept {
    return style == &s && shape == shape_of(s);
}

NodeList StyleProgram::layout_nodes(const csl::Layout& layout) const noexcept {
    if (style->bibliography && &layout == &style->bibliography->layout) return bibliography_layout;
    return citation_layout;
}

std::shared_ptr<const StyleProgram> compile_style_program(const csl::IndependentStyle& style) {
    static std::atomic<std::uint64_t> serials{0};
    auto program = std::make_shared<StyleProgram>();
    program->serial = ++serials;
    program->shape = shape_of(style);
    Compiler compiler(style, *program);
    program->citation_layout = compiler.compile_list(style.citation.layout.children, nullptr);
    if (style.bibliography)
        program->bibliography_layout = compiler.compile_list(style.bibliography->layout.children, nullptr);
    compiler.compile_macros();
    program->index.build(program->nodes);
    StepBound bound(*program);
    for (std::size_t i = 0; i < program->macros.size(); ++i) program->macros[i].sort_steps = bound.of_macro(i);
    program->citation_steps = bound.of_layout(program->citation_layout);
    const SortPlanner planner(*program);
    for (ProgramMacro& macro : program->macros) macro.sort_plan = planner.of_list(macro.children);
    return program;
}

const StyleProgram& style_program(const csl::IndependentStyle& style) {
    const StyleProgram* kept = style.compiled.get();
    if (kept && kept->compiled_from(style)) return *kept;
    return *style.compiled.set(compile_style_program(style), kept);
}

}  // namespace tessel::engine
