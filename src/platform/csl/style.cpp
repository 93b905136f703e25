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
    for (const Macro& m : macros)
        if (m.name == name) return &m;
    return nullptr;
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
