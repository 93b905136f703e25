// Element checks: what an element will write, predicted from the same data
// rendering reads. Group suppression rests on them (a group with variables
// shows only when one of them is present), and so do delimiters (a child
// that will render nothing gets none).
//
// Every check runs under LookOnly: a check made while a substitute renders
// must not count the variables it looks at as rendered by the substitute,
// or the substitute would use up what it then fails to print.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kestrine/csl/rendering/common.hpp"
#include "kestrine/csl/rendering/names.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "kestrine/csl/label_plural.hpp"
#include "kestrine/csl/rendering/values.hpp"

namespace tessel::engine {

namespace {

bool number_passes_mode(const csl::Variable& variable, const RenderContext& context) {
    const RenderScope scope = render_scope(context);
    if (scope_is_open(scope)) return true;
    return scope == RenderScope::DateOnly && variable == csl::Variable::number(csl::NumberVariable::Locator);
}

ElementInfo only_variables() {
    ElementInfo info;
    info.has_variables = true;
    return info;
}

ElementInfo present_variable() {
    ElementInfo info;
    info.renders = true;
    info.has_variables = true;
    info.has_non_empty_variables = true;
    return info;
}

// The "or" of the children's flags; renders when some child renders.
struct Combined {
    ElementInfo info;
    bool some_child_renders = false;

    // Without branches: every flag is or-ed in.
    void add(bool child_is_group, const ElementInfo& child_info) {
        info.has_variables |= child_info.has_variables;
        info.has_non_empty_variables |= child_info.has_non_empty_variables;
        info.macro_renders |= child_info.macro_renders;
        info.nested_group_renders |= (child_is_group & child_info.renders) | child_info.nested_group_renders;
        some_child_renders |= child_info.renders;
    }
    // The group rule: something renders and the group would show.
    bool shows() const {
        return some_child_renders && (info.has_non_empty_variables || !info.has_variables || info.macro_renders ||
                                      info.nested_group_renders);
    }
};


// The children as the style model holds them, or as the program numbers
// them (no lookup of a node per child).
struct Children {
    const csl::Elements* elements = nullptr;
    NodeList nodes;
};

Combined combine(const Children& children, RenderContext& context) {
    Combined combined;
    if (!children.elements) {
        const StyleProgram& program = *context.program;
        for (const NodeId* id = program.begin(children.nodes); id != program.end(children.nodes); ++id)
            combined.add(program.node(*id).kind == NodeKind::Group, node_will_have_info(*id, context));
        return combined;
    }
    for (const csl::Element& child : *children.elements)
        combined.add(std::holds_alternative<csl::Group>(child.value), elem_will_have_info(child, context));
    return combined;
}

// A node's children (its group children or substitute), else the list.
Children children_of(const ProgramNode* node, const csl::Elements& elements) {
    return node ? Children{nullptr, node->children} : Children{&elements, {}};
}

ElementInfo date_info(const csl::Date& date, RenderContext& context) {
    const RenderScope scope = render_scope(context);
    if (scope == RenderScope::OneVariable || (scope == RenderScope::DateOnly && !context.writing.first_date_pending))
        return {};
    if (!date.variable) return only_variables();
    if (!variable_present_checked(context, csl::Variable::date(*date.variable))) return only_variables();
    return present_variable();
}

ElementInfo number_info(const csl::Number& number, RenderContext& context) {
    if (!number_passes_mode(number.variable, context)) return only_variables();
    if (!number.variable.is_page() && !number.variable.as_number()) return only_variables();
    if (!variable_present_checked(context, number.variable)) return only_variables();
    return present_variable();
}

ElementInfo names_info(const csl::Names& names, const ProgramNode* node, RenderContext& context) {
    for (csl::NameVariable variable : names.variables)
        if (variable_present_checked(context, csl::Variable::name(variable))) return present_variable();
    if (!names_element_allows_render(names, context, true)) return {};
    // Its variables are called and empty, unless the substitute writes in
    // their place: then the element counts as a present variable.
    if (const csl::Substitute* substitute = names.substitute()) {
        const Combined combined = combine(children_of(node, substitute->children), context);
        if (combined.some_child_renders) {
            ElementInfo info = combined.info;
            info.renders = true;
            info.has_variables = true;
            info.has_non_empty_variables = true;
            return info;
        }
    }
    return only_variables();
}

ElementInfo group_info(const csl::Group& group, const ProgramNode* node, RenderContext& context) {
    if (group.children.empty()) return {};
    const Combined combined = combine(children_of(node, group.children), context);
    ElementInfo info = combined.info;
    info.renders = combined.shows();
    return info;
}

ElementInfo choose_info(const csl::Choose& choose, const ProgramNode* node, RenderContext& context) {
    Children children;
    if (node) {
        const std::size_t taken = choose_branch_taken(choose, *node, context);
        if (taken >= node->branch_count) return {};
        children.nodes = context.program->branches_of(*node)[taken].children;
    } else {
        children.elements = choose_branch(choose, context);
        if (!children.elements) return {};
    }
    const Combined combined = combine(children, context);
    ElementInfo info = combined.info;
    info.renders = combined.some_child_renders;
    return info;
}

bool label_number_renders(const csl::Label& label, csl::NumberVariable variable, RenderContext& context) {
    const std::optional<NumberValue> value = resolve_number_variable_checked(context, variable);
    if (!value) return false;
    return lookup_locale_term(context, csl::term_of(variable), label.form, label_plural(label, variable, *value, context))
        .has_value();
}

bool label_page_renders(const csl::Label& label, RenderContext& context) {
    const std::optional<PageValue> page = resolve_page_variable_checked(context);
    if (!page) return false;
    return lookup_locale_term(context, csl::page_term(), label.form, page_label_plural(label, *page, context))
        .has_value();
}

bool renders_variable(const csl::Element& element, const ProgramNode* node, RenderContext& context,
                      csl::Variable variable);

// Whether some of the children renders the variable; by their nodes where
// the program numbers them.
bool some_renders_variable(const Children& children, RenderContext& context, csl::Variable variable) {
    if (!children.elements) {
        const StyleProgram& program = *context.program;
        for (const NodeId* id = program.begin(children.nodes); id != program.end(children.nodes); ++id) {
            const ProgramNode& child = program.node(*id);
            if (renders_variable(*child.element, &child, context, variable)) return true;
        }
        return false;
    }
    for (const csl::Element& child : *children.elements)
        if (elem_will_render_variable(child, context, variable)) return true;
    return false;
}

bool text_renders_variable(const csl::Text& text, const ProgramNode* node, RenderContext& context,
                           csl::Variable variable) {
    const std::optional<TextTarget> target = resolve_text_target(text, context, node);
    if (!target) return false;
    if (const csl::Macro* macro = target->macro()) {
        return some_renders_variable(
            node ? Children{nullptr, context.program->macros[static_cast<std::size_t>(node->macro)].children}
                 : Children{&macro->children, {}},
            context, variable);
    }
    if (const TextTarget::Standard* standard = target->standard())
        return variable == csl::Variable::standard(standard->variable);
    if (const auto* number = std::get_if<TextTarget::Number>(&target->value))
        return variable == csl::Variable::number(number->variable);
    if (std::holds_alternative<TextTarget::Page>(target->value)) return variable.is_page();
    return false;
}

// The state a check of the node reads: only the suppressed variables the
// subtree can read, and the usage marks, the first-date flag and the
// disambiguate mark only where the subtree has what reads or sets them.
CheckState check_state(const RenderContext& context, const ProgramNode& node) {
    CheckState state;
    state.suppressed = context.writing.suppressed.borrow()->set() & node.reads;
    std::uint64_t bits =
        render_state_bits(context.render_mode, context.render_mode_variable, context.purpose, context.in_bibliography);
    if (node.depends & depends_marks) bits |= std::uint64_t{*context.usage_state.borrow()} << check_usage_shift;
    if ((node.depends & depends_first_date) && render_scope(context) == RenderScope::DateOnly &&
        context.writing.first_date_pending)
        bits |= check_first_date_pending;
    if ((node.depends & depends_disambiguation) && context.writing.disambiguate_consulted)
        bits |= check_disambiguate_consulted;
    state.bits = bits;
    return state;
}

ElementInfo element_info(const csl::Element& element, const ProgramNode* node, RenderContext& context);
ElementInfo text_info(const csl::Text& text, const ProgramNode* node, RenderContext& context);

// CheckState::bits above the render's own: the variable a walk asks about
// (its slot plus one).
inline constexpr unsigned check_question_shift = 48;

// One remembered answer (a check's, or whether a subtree renders a
// variable): the item and state it was made in, the elements it counted
// and what it left behind.
template <class Answer>
struct ItemMemo {
    std::uint64_t item = 0;  // RenderContext::item_serial; 0: empty
    CheckState before;
    std::uint64_t steps = 0;
    Answer answer{};
    std::uint8_t usage_after = 0;
    bool disambiguate_consulted_after = false;
};

// Remembered answers by node number, for the items rendered on this
// thread. A slot of an earlier item is stale by its item number, so
// nothing is ever cleared. The table is reached through a plain
// thread-local pointer (no initialisation guard on every check).
template <class Answer>
struct ThreadMemo {
    static inline thread_local ItemMemo<Answer>* table = nullptr;
    static inline thread_local std::size_t size = 0;

    [[gnu::noinline]] static ItemMemo<Answer>* grow(std::size_t nodes) {
        thread_local std::vector<ItemMemo<Answer>> memo;
        memo.resize(nodes);
        table = memo.data();
        size = memo.size();
        return table;
    }
    static ItemMemo<Answer>& at(const RenderContext& context, NodeId id) {
        const std::size_t nodes = context.program->nodes.size();
        return (size < nodes ? grow(nodes) : table)[id];
    }
};

// Checks across items. A check of a subtree that reads nothing of the
// driver's marks depends, in an unrestricted render, only on
//   - the features of the entry it reads (EntryFeatures under the node's
//     mask) and the suppressed variables it reads;
//   - the locale its terms come from;
//   - where it reads the disambiguation state: whether the disambiguate
//     condition holds, whether the cite has a year suffix, and whether a
//     disambiguate test was read before (the check may mark it);
//   - where it reads the cite, of a cite without a locator and a note number
//     of its first reference: whether a bibliography entry renders, else the
//     cite's position;
// not on the purpose of the render. Entries of a library share few such
// patterns, so the answer (with the steps it took and the mark it left) is
// kept for the items that follow on this thread, a few patterns per node,
// for as long as the program and the locale stay the same.
struct SharedKey {
    EntryFeatures features;
    VariableSet suppressed;
    std::uint32_t state = 0;  // shared_state

    // Word by word, out at the first that differs: the ways of a node
    // mostly differ in the first words.
    bool same_as(const SharedKey& other) const noexcept {
        for (std::size_t i = 0; i < EntryFeatures::word_count; ++i)
            if (features.word(i) != other.features.word(i)) return false;
        return suppressed == other.suppressed && state == other.state;
    }
};

template <class Answer>
struct SharedAnswer {
    SharedKey key;
    std::uint64_t steps = 0;
    Answer answer{};
    bool used = false;
    bool disambiguate_consulted_after = false;
};

// The patterns kept per node: the nodes near the top of a layout see many.
inline constexpr std::size_t shared_ways = 8;

template <class Answer>
struct SharedBucket {
    std::array<SharedAnswer<Answer>, shared_ways> ways;
    std::uint8_t next = 0;  // the way to replace next
};

// The buckets are made for the nodes asked, as they are: a style has
// thousands of nodes, few of which one library's entries reach.
template <class Answer>
struct SharedTable {
    std::vector<std::uint32_t> bucket_of;  // per node: its bucket plus one; 0 for none yet
    std::vector<SharedBucket<Answer>> buckets;

    void reset(std::size_t nodes) {
        bucket_of.assign(nodes, 0);
        buckets.clear();
    }
    const SharedBucket<Answer>* find(NodeId id) const noexcept {
        const std::uint32_t bucket = bucket_of[id];
        return bucket ? &buckets[bucket - 1] : nullptr;
    }
    SharedBucket<Answer>& get(NodeId id) {
        std::uint32_t& bucket = bucket_of[id];
        if (!bucket) {
            buckets.emplace_back();
            bucket = static_cast<std::uint32_t>(buckets.size());
        }
        return buckets[bucket - 1];
    }
};

struct SharedChecks {
    std::uint64_t program = 0;
    const csl::Locale* locale_files = nullptr;
    std::size_t locale_file_count = 0;
    std::optional<std::string> locale;
    SharedTable<ElementInfo> infos;
    SharedTable<bool> renders;  // whether a subtree renders a variable

    SharedTable<ElementInfo>& table(const ElementInfo*) noexcept { return infos; }
    SharedTable<bool>& table(const bool*) noexcept { return renders; }
};

thread_local SharedChecks* shared_table = nullptr;

[[gnu::noinline]] SharedChecks& prepare_shared_checks(RenderContext& context) {
    thread_local SharedChecks shared;
    shared_table = &shared;
    {
        const LocaleData& data = context.locale_data;
        const std::optional<std::string_view> locale = data.locale;
        const bool same = shared.program == context.program->serial &&
                          shared.locale_files == data.locale_files.data() &&
                          shared.locale_file_count == data.locale_files.size() &&
                          shared.locale.has_value() == locale.has_value() && (!locale || *shared.locale == *locale);
        if (!same) {
            shared.program = context.program->serial;
            shared.locale_files = data.locale_files.data();
            shared.locale_file_count = data.locale_files.size();
            shared.locale = locale ? std::optional<std::string>(*locale) : std::nullopt;
            shared.infos.reset(context.program->nodes.size());
            shared.renders.reset(context.program->nodes.size());
        }
        context.shared_checks_ready = true;
    }
    return shared;
}

SharedChecks& shared_checks(RenderContext& context) {
    return context.shared_checks_ready ? *shared_table : prepare_shared_checks(context);
}

// The bits of SharedKey::state.
enum SharedState : std::uint32_t {
    state_disambiguate_holds = 1,
    state_year_suffix = 2,
    state_disambiguate_consulted = 4,
    state_in_bibliography = 8,
    state_first_cite = 16,
    state_near_note = 32,
    state_ibid_shift = 6,  // two bits
    state_question_shift = 8,  // what else tells the question apart (remembered)
};

// What the node's check reads of the cite and the disambiguation state, as
// SharedKey::state bits; none when its answer cannot be shared.
[[gnu::always_inline]] inline std::optional<std::uint32_t> shared_state(const ProgramNode& node,
                                                                     const RenderContext& context) {
    if (context.render_mode != RenderMode::Unrestricted || (node.depends & depends_marks)) return std::nullopt;
    if (!(node.depends & (depends_cite | depends_disambiguation))) return 0;
    std::uint32_t state = 0;
    const CiteInfo& cite = context.cite;
    if (node.depends & depends_disambiguation) {
        if (disambiguate_condition_holds(cite.disambiguation)) state |= state_disambiguate_holds;
        if (year_suffix_of(cite.disambiguation)) state |= state_year_suffix;
        if (context.writing.disambiguate_consulted) state |= state_disambiguate_consulted;
    }
    if (node.depends & depends_cite) {
        // A locator or a note number is read as a value.
        if (cite.locator || cite.first_note_number) return std::nullopt;
        // Bibliography entries have no position.
        if (context.in_bibliography) {
            state |= state_in_bibliography;
        } else {
            if (cite.first_cite) state |= state_first_cite;
            if (cite.near_note) state |= state_near_note;
            state |= static_cast<std::uint32_t>(cite.ibid) << state_ibid_shift;
        }
    }
    return state;
}

// The suppressed variables are the check state's (both narrowed to what
// the node reads).
[[gnu::always_inline]] inline SharedKey shared_key(RenderContext& context, const ProgramNode& node,
                                                  const CheckState& check, std::uint32_t state) {
    const EntryPresence& presence = entry_presence_fill(context, node.features);
    return SharedKey{presence.present & node.features, check.suppressed, state};
}

}  // namespace

// A check depends only on the state CheckState holds, so a remembered one
// is replayed whole: its answer, its marks and the steps it counted. Near
// the step budget it is made again, so that running out cuts it off where
// it always did.
ElementInfo elem_will_have_info(const csl::Element& element, RenderContext& context) {
    const std::optional<NodeId> id = context.program ? context.program->id_of(element) : std::nullopt;
    if (!id) return element_info(element, nullptr, context);
    return node_will_have_info(*id, context);
}

namespace {
ElementInfo remembered_node_info(NodeId id, const ProgramNode& node, RenderContext& context);
}  // namespace

ElementInfo node_will_have_info(NodeId id, RenderContext& context) {
    const ProgramNode& node = context.program->node(id);
    // A leaf's check reads one variable, already cached for the item:
    // remembering it would cost more than making it (and a leaf does not
    // pay for the frame of the remembering path).
    if (node.children.count == 0 && node.branch_count == 0 && node.macro < 0)
        return element_info(*node.element, &node, context);
    return remembered_node_info(id, node, context);
}

namespace {

// The answer of `make` for the node, remembered: for the item in the
// state `before` (the node's check state, with whatever else tells the
// question apart), and across items under the shared key with `question`
// among its state bits.
template <class Answer, class Make>
[[gnu::always_inline]] inline Answer remembered(NodeId id, const ProgramNode& node, RenderContext& context, const CheckState& before,
                  std::uint32_t question, Make make) {
    ItemMemo<Answer>* memo = &ThreadMemo<Answer>::at(context, id);
    if (memo->item == context.item_serial && memo->before == before &&
        context.element_steps + memo->steps <= element_step_budget) {
        context.element_steps += memo->steps;
        if ((node.depends & depends_marks) && memo->usage_after != *context.usage_state.borrow())
            *context.usage_state.borrow_mut() = memo->usage_after;
        if (node.depends & depends_disambiguation)
            context.writing.disambiguate_consulted = memo->disambiguate_consulted_after;
        return memo->answer;
    }
    const auto remember = [&](const Answer& answer, std::uint64_t steps) {
        memo->item = context.item_serial;
        memo->before = before;
        memo->steps = steps;
        memo->answer = answer;
        memo->usage_after = *context.usage_state.borrow();
        memo->disambiguate_consulted_after = context.writing.disambiguate_consulted;
    };
    std::optional<SharedKey> key;
    if (const std::optional<std::uint32_t> state = shared_state(node, context)) {
        key = shared_key(context, node, before, *state | question);
        if (const SharedBucket<Answer>* bucket = shared_checks(context).table(static_cast<Answer*>(nullptr)).find(id)) {
            for (const SharedAnswer<Answer>& way : bucket->ways) {
                if (way.used && way.key.same_as(*key) && context.element_steps + way.steps <= element_step_budget) {
                    context.element_steps += way.steps;
                    if (node.depends & depends_disambiguation)
                        context.writing.disambiguate_consulted = way.disambiguate_consulted_after;
                    remember(way.answer, way.steps);
                    return way.answer;
                }
            }
        }
    }
    const std::uint64_t steps_before = context.element_steps;
    const Answer answer = make();
    if (context.element_steps <= element_step_budget) {
        const std::uint64_t steps = context.element_steps - steps_before;
        // The answers made inside may have grown the table.
        memo = &ThreadMemo<Answer>::at(context, id);
        remember(answer, steps);
        if (key) {
            SharedBucket<Answer>& bucket = shared_checks(context).table(static_cast<Answer*>(nullptr)).get(id);
            bucket.ways[bucket.next] =
                SharedAnswer<Answer>{*key, steps, answer, true, context.writing.disambiguate_consulted};
            bucket.next = static_cast<std::uint8_t>((bucket.next + 1) % shared_ways);
        }
    }
    return answer;
}

[[gnu::noinline]] ElementInfo remembered_node_info(NodeId id, const ProgramNode& node, RenderContext& context) {
    return remembered<ElementInfo>(id, node, context, check_state(context, node), 0,
                                   [&] { return element_info(*node.element, &node, context); });
}

ElementInfo element_info(const csl::Element& element, const ProgramNode* node, RenderContext& context) {
    if (!take_element_step(context)) return {};
    const LookOnly look_only(context);
    return std::visit(
        [&](const auto& e) -> ElementInfo {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, csl::Text>) {
                return text_info(e, node, context);
            } else if constexpr (std::is_same_v<T, csl::Number>) {
                return number_info(e, context);
            } else if constexpr (std::is_same_v<T, csl::Label>) {
                ElementInfo info;
                info.renders = label_will_render(e, context);
                return info;
            } else if constexpr (std::is_same_v<T, csl::Date>) {
                return date_info(e, context);
            } else if constexpr (std::is_same_v<T, csl::Names>) {
                return names_info(e, node, context);
            } else if constexpr (std::is_same_v<T, csl::Group>) {
                return group_info(e, node, context);
            } else {
                return choose_info(e, node, context);
            }
        },
        element.value);
}

ElementInfo text_info(const csl::Text& text, const ProgramNode* node, RenderContext& context) {
    const LookOnly look_only(context);
    // A variable in its long form (any number or page variable) is only
    // looked at: present or not, nothing more is needed.
    if (const auto* variable = std::get_if<csl::TextVariable>(&text.source);
        variable && scope_is_open(render_scope(context)) && variable->variable.kind != csl::VariableKind::Date &&
        variable->variable.kind != csl::VariableKind::Name &&
        (variable->form == csl::TermForm::Long || variable->variable.kind != csl::VariableKind::Standard) &&
        variable->variable != csl::Variable::standard(csl::StandardVariable::YearSuffix)) {
        return variable_present_checked(context, variable->variable) ? present_variable() : only_variables();
    }
    const std::optional<TextTarget> target = resolve_text_target(text, context, node);
    if (!target) {
        const auto* variable = std::get_if<csl::TextVariable>(&text.source);
        if (variable && variable->variable != csl::Variable::standard(csl::StandardVariable::YearSuffix))
            return only_variables();
        return {};
    }
    if (const TextTarget::Standard* standard = target->standard()) {
        for (const types::StringChunk& chunk : standard->value->chunks)
            if (!chunk.value.empty()) return present_variable();
        return only_variables();
    }
    if (const csl::Macro* macro = target->macro()) {
        // The target's macro is the node's (resolve_text_target found it by
        // the node).
        const Combined combined =
            combine(node ? Children{nullptr, context.program->macros[static_cast<std::size_t>(node->macro)].children}
                         : Children{&macro->children, {}},
                    context);
        ElementInfo info = combined.info;
        info.renders = combined.shows();
        info.macro_renders = info.renders;
        return info;
    }
    if (const auto* value = std::get_if<TextTarget::Value>(&target->value)) {
        ElementInfo info;
        info.renders = !value->text.empty();
        return info;
    }
    if (std::holds_alternative<TextTarget::Term>(target->value)) {
        ElementInfo info;
        info.renders = true;
        return info;
    }
    return present_variable();
}

}  // namespace

ElementInfo text_will_have_info(const csl::Text& text, RenderContext& context) {
    const std::optional<NodeId> id = context.program ? context.program->index.find(&text) : std::nullopt;
    if (!id) return text_info(text, nullptr, context);
    return text_node_will_have_info(*id, context);
}

ElementInfo text_node_will_have_info(NodeId id, RenderContext& context) {
    const ProgramNode& node = context.program->node(id);
    const csl::Text& text = node.as<csl::Text>();
    // The text's check as the item remembers it, less the step the element
    // itself counted: rendering a macro call asks again what its group
    // asked a moment before.
    if (node.macro >= 0) {
        const ItemMemo<ElementInfo>& memo = ThreadMemo<ElementInfo>::at(context, id);
        if (memo.item == context.item_serial && memo.steps > 0 &&
            context.element_steps + memo.steps - 1 <= element_step_budget && memo.before == check_state(context, node)) {
            context.element_steps += memo.steps - 1;
            if ((node.depends & depends_marks) && memo.usage_after != *context.usage_state.borrow())
                *context.usage_state.borrow_mut() = memo.usage_after;
            if (node.depends & depends_disambiguation)
                context.writing.disambiguate_consulted = memo.disambiguate_consulted_after;
            return memo.answer;
        }
    }
    return text_info(text, &node, context);
}

bool label_will_render(const csl::Label& label, RenderContext& context) {
    const LookOnly look_only(context);
    if (!label.variable) return false;
    const csl::Variable variable = *label.variable;
    const csl::Variable locator = csl::Variable::number(csl::NumberVariable::Locator);
    const RenderScope scope = render_scope(context);
    if (scope == RenderScope::OneVariable) {
        const csl::Variable only = context.render_mode_variable;
        if (only.kind == csl::VariableKind::Number && variable != only) return false;
    }
    if ((scope == RenderScope::OneVariable || scope == RenderScope::DateOnly) && variable != locator) return true;
    if (variable.is_page()) return label_page_renders(label, context);
    if (auto number = variable.as_number()) return label_number_renders(label, *number, context);
    return false;
}

bool elem_will_render_variable(const csl::Element& element, RenderContext& context, csl::Variable variable) {
    return renders_variable(element, context.program ? context.program->node_of(element) : nullptr, context,
                            variable);
}

namespace {

bool walk_renders_variable(const csl::Element& element, const ProgramNode* node, RenderContext& context,
                           csl::Variable variable);

bool renders_variable(const csl::Element& element, const ProgramNode* node, RenderContext& context,
                      csl::Variable variable) {
    const RenderScope scope = render_scope(context);
    // A subtree that never reads the variable cannot render it; unless
    // looking inside could mark the item, the walk is skipped.
    if (scope_is_open(scope) && node && !node->reads.contains(variable) &&
        !(node->depends & (depends_marks | depends_disambiguation)))
        return false;
    // The walk over a subtree is remembered as its check is (a date that
    // may take an implicit year suffix asks about both layouts).
    if (!node || (node->children.count == 0 && node->branch_count == 0 && node->macro < 0))
        return walk_renders_variable(element, node, context, variable);
    const std::uint64_t question = variable_slot(variable) + 1;
    CheckState before = check_state(context, *node);
    before.bits |= question << check_question_shift;
    return remembered<bool>(static_cast<NodeId>(node - context.program->nodes.data()), *node, context, before,
                            static_cast<std::uint32_t>(question << state_question_shift),
                            [&] { return walk_renders_variable(element, node, context, variable); });
}

bool walk_renders_variable(const csl::Element& element, const ProgramNode* node, RenderContext& context,
                           csl::Variable variable) {
    const RenderScope scope = render_scope(context);
    if (!take_element_step(context)) return false;
    const LookOnly look_only(context);
    return std::visit(
        [&](const auto& e) -> bool {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, csl::Date>) {
                if (scope == RenderScope::DateOnly) return context.writing.first_date_pending;
                if (scope == RenderScope::OneVariable) return false;
                return e.variable && variable == csl::Variable::date(*e.variable);
            } else if constexpr (std::is_same_v<T, csl::Number>) {
                if (scope == RenderScope::DateOnly)
                    return e.variable == csl::Variable::number(csl::NumberVariable::Locator);
                if (scope == RenderScope::OneVariable) return false;
                if (e.variable.is_page()) return variable.is_page();
                return variable == e.variable;
            } else if constexpr (std::is_same_v<T, csl::Names>) {
                return names_element_renders_variable(e, context, variable);
            } else if constexpr (std::is_same_v<T, csl::Label>) {
                return false;
            } else if constexpr (std::is_same_v<T, csl::Group>) {
                return some_renders_variable(children_of(node, e.children), context, variable);
            } else if constexpr (std::is_same_v<T, csl::Choose>) {
                Children children;
                if (node) {
                    const std::size_t taken = choose_branch_taken(e, *node, context);
                    if (taken >= node->branch_count) return false;
                    children.nodes = context.program->branches_of(*node)[taken].children;
                } else {
                    children.elements = choose_branch(e, context);
                    if (!children.elements) return false;
                }
                return some_renders_variable(children, context, variable);
            } else {
                return text_renders_variable(e, node, context, variable);
            }
        },
        element.value);
}

}  // namespace

}  // namespace tessel::engine
