/*
 * Tells a sort macro's key from the entry alone by walking the macro's compiled SortPlan, so that
 * no render is needed. sort_macro_text finds the macro by index and takes its plan, and plan_text
 * then recurses through that plan. Empty and constant parts give fixed text. A variable part gives
 * the lower-cased text of a standard variable held in a single chunk. A choose part tests each
 * branch's types and variables for presence, in order, and falls to the else branch when none
 * holds. A none anywhere means the caller has to render the macro instead.
 */
#include "kestrine/csl/sort_plan.hpp"

#include <string_view>
#include <vector>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/taxonomy/item_type.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

// The text as written (valid UTF-8), lower-cased.
std::string lowered_text(std::string_view text) {
    // Valid input is lower-cased directly. Other input is first copied through append_valid_utf8,
    // so that to_lower always receives well-formed text.
    if (unicode::is_valid_utf8(text)) return unicode::to_lower(text);
    std::string valid;
    unicode::append_valid_utf8(valid, text);
    return unicode::to_lower(valid);
}

// A presence-only branch: types and variables as the entry has them
// (standard variables holding text, others present).
bool plan_branch_holds(const ProgramBranch& branch, const types::Entry& entry) {
    // Only the tested types and variables that the entry really has are collected, so
    // presence_holds can judge the branch by its own combining rule against what is there.
    ItemTypeSet types;
    branch.types.for_each([&](csl::ItemType type) {
        if (entry_matches_item_type(entry, type)) types.add(type);
    });
    VariableSet present;
    branch.variables.for_each_slot([&](std::size_t slot) {
        const csl::Variable variable = variable_of_slot(slot);
        // The third argument makes a standard variable count only when it holds text. For other
        // kinds, presence alone counts.
        if (entry_supplies(entry, variable, variable.kind == csl::VariableKind::Standard)) present.add_slot(slot);
    });
    return branch.presence_holds(present, types);
}

std::optional<std::string> plan_text(const StyleProgram& program, const SortPlan& plan, const types::Entry& entry) {
    switch (plan.kind) {
        case SortPlan::Kind::Empty: return std::string();
        case SortPlan::Kind::Constant: return plan.constant;
        case SortPlan::Kind::Variable: {
            const TextValue value = resolve_standard_variable(entry, csl::TermForm::Long, plan.variable);
            // A missing or textless variable sorts as empty text, not as none, so the plan still
            // answers without a render.
            if (!value) return std::string();
            const std::vector<types::StringChunk>& chunks = value->chunks;
            bool has_text = false;
            for (const types::StringChunk& chunk : chunks) has_text = has_text || !chunk.value.empty();
            if (!has_text) return std::string();
            // Several chunks meet under the text rules; math is markup.
            if (chunks.size() != 1 || chunks.front().kind == types::ChunkKind::Math) return std::nullopt;
            return lowered_text(chunks.front().value);
        }
        case SortPlan::Kind::Choose: {
            const ProgramNode& node = program.node(plan.choose);
            const ProgramBranch* branches = program.branches_of(node);
            const std::size_t conditional = node.branch_count - (node.has_else ? 1 : 0);
            for (std::size_t i = 0; i < conditional; ++i)
                if (plan_branch_holds(branches[i], entry)) return plan_text(program, plan.branches[i], entry);
            if (node.has_else) return plan_text(program, plan.branches[conditional], entry);
            return std::string();
        }
    }
    // Reached only for a kind outside the switch; none sends the key to a render.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> sort_macro_text(const StyleProgram& program, std::size_t macro,
                                           const types::Entry& entry) {
    // An index past the program's macros, or a macro without a compiled plan, yields none, and the
    // caller renders instead.
    if (macro >= program.macros.size()) return std::nullopt;
    const std::optional<SortPlan>& plan = program.macros[macro].sort_plan;
    if (!plan) return std::nullopt;
    return plan_text(program, *plan, entry);
}

}  // namespace tessel::engine
