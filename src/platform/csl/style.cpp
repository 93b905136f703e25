// Style lookups and page-range abbreviation.
#include "platform/csl/style.hpp"

#include <algorithm>

namespace tessel::csl {

std::optional<std::string_view> StyleInfo::independent_parent() const {
    for (const Link& link : links)
        if (link.rel == LinkRel::IndependentParent) return std::string_view(link.href);
    return std::nullopt;
}

const Macro* IndependentStyle::macro(std::string_view name) const {
    // The index serves only while it matches the macros; otherwise (a style
    // built or changed by hand) the scan below answers.
    if (macro_index.indexed == macros.size()) {
        const auto found = macro_index.positions.find(name);
        if (found != macro_index.positions.end() && found->second < macros.size() &&
            macros[found->second].name == name)
            return &macros[found->second];
        if (found == macro_index.positions.end() && macro_index.positions.size() == macros.size()) return nullptr;
    }
    for (const Macro& m : macros)
        if (m.name == name) return &m;
    return nullptr;
}

namespace {

bool is_citation_mark(const Variable& variable) {
    return variable == Variable::number(NumberVariable::CitationNumber) ||
           variable == Variable::standard(StandardVariable::CitationLabel);
}

bool conditions_mark(const Conditions& conditions) {
    if (conditions.disambiguate) return true;
    for (const Variable& v : conditions.is_numeric)
        if (is_citation_mark(v)) return true;
    for (const Variable& v : conditions.variable)
        if (is_citation_mark(v)) return true;
    return false;
}

// Whether any element of the lists (at any depth) marks an item when it is
// looked at; an explicit stack, as the nesting comes from the style.
bool elements_mark(std::vector<const Elements*> pending) {
    while (!pending.empty()) {
        const Elements& elements = *pending.back();
        pending.pop_back();
        for (const Element& element : elements) {
            if (const auto* text = std::get_if<Text>(&element.value)) {
                const auto* variable = std::get_if<TextVariable>(&text->source);
                if (variable && is_citation_mark(variable->variable)) return true;
            } else if (const auto* number = std::get_if<Number>(&element.value)) {
                if (is_citation_mark(number->variable)) return true;
            } else if (const auto* label = std::get_if<Label>(&element.value)) {
                if (label->variable && is_citation_mark(*label->variable)) return true;
            } else if (const auto* names = std::get_if<Names>(&element.value)) {
                for (const NamesChild& child : names->children)
                    if (const auto* substitute = std::get_if<Substitute>(&child)) pending.push_back(&substitute->children);
            } else if (const auto* group = std::get_if<Group>(&element.value)) {
                pending.push_back(&group->children);
            } else if (const auto* choose = std::get_if<Choose>(&element.value)) {
                if (conditions_mark(choose->if_branch.conditions)) return true;
                pending.push_back(&choose->if_branch.children);
                for (const Branch& branch : choose->else_if) {
                    if (conditions_mark(branch.conditions)) return true;
                    pending.push_back(&branch.children);
                }
                if (choose->else_children) pending.push_back(&*choose->else_children);
            }
        }
    }
    return false;
}

}  // namespace

void IndependentStyle::index_macros() {
    macro_index.positions.clear();
    macro_index.positions.reserve(macros.size());
    for (std::size_t i = 0; i < macros.size(); ++i) macro_index.positions.emplace(macros[i].name, i);
    macro_index.indexed = macros.size();
    std::vector<const Elements*> all;
    for (const Macro& m : macros) all.push_back(&m.children);
    all.push_back(&citation.layout.children);
    if (bibliography) all.push_back(&bibliography->layout.children);
    macro_index.marks_items = elements_mark(std::move(all));
}

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The numbers are compared as digit strings, so any length works; only the
// Chicago rules look at the value of the start, through its last two digits
// and its length without leading zeros.
std::string format_page_range_end(std::string_view start, std::string_view end, PageRangeFormat format) {
    if (!all_digits(start) || !all_digits(end) || end.size() > start.size()) return std::string(end);
    // A shortened end takes its missing leading digits from the start.
    std::string full = std::string(start.substr(0, start.size() - end.size())) + std::string(end);

    std::size_t common = 0;
    while (common + 1 < full.size() && full[common] == start[common]) ++common;
    const std::size_t changed = full.size() - common;
    auto keep = [&](std::size_t at_least) {
        std::size_t digits = std::min(full.size(), std::max(changed, at_least));
        return full.substr(full.size() - digits);
    };

    switch (format) {
        case PageRangeFormat::Expanded: return full;
        case PageRangeFormat::Minimal: return keep(1);
        case PageRangeFormat::MinimalTwo: return keep(2);
        case PageRangeFormat::Chicago15:
        case PageRangeFormat::Chicago16: break;
    }
    std::string_view value = start.substr(std::min(start.find_first_not_of('0'), start.size()));
    if (value.size() <= 2) return full;  // below 100
    const int last_two = (start[start.size() - 2] - '0') * 10 + (start[start.size() - 1] - '0');
    if (last_two == 0) return full;  // a multiple of 100
    if (format == PageRangeFormat::Chicago15 && value.size() == 4 && full.size() == 4 && changed >= 3) return full;
    return keep(last_two < 10 ? 1 : 2);
}

}  // namespace tessel::csl
