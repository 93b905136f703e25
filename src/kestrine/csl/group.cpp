// Cite grouping and collapsing.
//
// Grouping keys are what the first names element of each cite shows (texts
// with formatting, displays; not the persons behind them), encoded into a
// byte string in which every text is length-prefixed, so that two keys are
// equal exactly when the outputs are; a citation of a few cites compares
// the elements themselves instead. The records are then linked in their new
// order: a record that joins a group is linked in after the group's last
// member, every other record is appended, which is the order that moving
// each record next to its group in turn produces. A citation whose order
// stays keeps its records where they are.
#include "kestrine/csl/group.hpp"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "kestrine/csl/citation_label.hpp"
#include "kestrine/csl/postprocess.hpp"
#include "platform/base/hash.hpp"

namespace tessel::engine {

namespace {

void append_u64(std::string& out, std::uint64_t n) {
    char bytes[sizeof n];
    std::memcpy(bytes, &n, sizeof n);
    out.append(bytes, sizeof n);
}

void append_text(std::string& out, std::string_view text) {
    append_u64(out, text.size());
    out.append(text);
}

void append_formatting(std::string& out, const Formatting& f) {
    out.push_back(static_cast<char>(f.font_style));
    out.push_back(static_cast<char>(f.font_variant));
    out.push_back(static_cast<char>(f.font_weight));
    out.push_back(static_cast<char>(f.text_decoration));
    out.push_back(static_cast<char>(f.vertical_align));
}

// What a names element shows, as bytes: its texts with their formatting
// and its displays, not the persons its metas carry (two lists cut to
// "Doe et al." show the same). Equal exactly when the outputs are.
std::string output_key(const Elem& root) {
    std::string out;
    std::vector<const Elem*> pending{&root};
    while (!pending.empty()) {
        const Elem* elem = pending.back();
        pending.pop_back();
        out.push_back('E');
        out.push_back(elem->display ? static_cast<char>(*elem->display) : '\xff');
        append_u64(out, elem->children.size());
        // Children are written in order; nested elements follow later in
        // pre-order, which the child counts keep unambiguous.
        for (auto it = elem->children.rbegin(); it != elem->children.rend(); ++it)
            if (const Elem* inner = it->elem()) pending.push_back(inner);
        for (const ElemChild& child : elem->children) {
            if (const Formatted* text = child.text()) {
                out.push_back('T');
                append_formatting(out, text->formatting);
                append_text(out, text->text);
            } else if (const Markup* markup = child.markup()) {
                out.push_back('M');
                append_text(out, markup->text);
            } else if (const Link* link = child.link()) {
                out.push_back('L');
                append_formatting(out, link->text.formatting);
                append_text(out, link->text.text);
                append_text(out, link->url);
            } else if (const Transparent* placeholder = child.transparent()) {
                out.push_back('P');
                append_u64(out, placeholder->cite_idx);
                append_formatting(out, placeholder->format);
            } else {
                out.push_back('e');
            }
        }
    }
    return out;
}

// Up to this many cites, a citation's names elements are compared pairwise.
constexpr std::size_t direct_compare_limit = 8;

// A style that sets no cite-group-delimiter groups with ", ", the default
// CSL gives it.
std::string cite_group_delimiter(const csl::Citation& citation) {
    return citation.cite_group_delimiter ? *citation.cite_group_delimiter : std::string(", ");
}

// Grouping is on when the style sets a cite-group-delimiter or collapses.
std::optional<std::string> grouping_delimiter(const csl::Citation& citation) {
    if (citation.cite_group_delimiter || citation.collapse) return cite_group_delimiter(citation);
    return std::nullopt;
}

bool has_citation_number(const CiteRecord& record) {
    return elem_children_find_by_meta(ElemMeta::of(ElemMetaKind::CitationNumber), record.content) != nullptr;
}

void collapse_citation_numbers(std::vector<CiteRecord>& records, const std::optional<std::string>& after_collapse) {
    const std::size_t n = records.size();
    std::size_t i = 0;
    bool after_collapsed_run = false;
    while (i < n) {
        if (records[i].hidden || !has_citation_number(records[i])) {
            after_collapsed_run = false;
            ++i;
            continue;
        }
        if (after_collapsed_run) records[i].delimiter_before = after_collapse;
        // A cite with a locator stands alone: a range would lose its locator.
        std::size_t end = i + 1;
        if (!records[i].info.locator)
            while (end < n && !records[end].hidden && !records[end].info.locator && has_citation_number(records[end]) &&
                   static_cast<std::uint64_t>(records[end].info.citation_number) ==
                       static_cast<std::uint64_t>(records[end - 1].info.citation_number) + 1)
                ++end;
        if (end - i >= 3) {
            for (std::size_t k = i + 1; k + 1 < end; ++k) records[k].hidden = true;
            records[end - 1].delimiter_before = "\u2013";
            after_collapsed_run = true;
        } else {
            after_collapsed_run = false;
        }
        i = end;
    }
}

// The year a cite shows: the text of its first date without its own year
// suffix letters ("" when it shows no date, as for "n.d.").
std::string shown_year(const CiteRecord& record, std::uint32_t suffix) {
    const Elem* date = nullptr;
    for (const ElemChild& child : record.content)
        if ((date = elem_find_child(false, child))) break;
    if (!date) return {};
    std::string text;
    for (const ElemChild& child : date->children) elem_child_to_plain_text(child, text);
    const std::string letters = year_suffix_letters(suffix);
    if (text.ends_with(letters)) text.resize(text.size() - letters.size());
    return text;
}

enum class YearCollapse : std::uint8_t { Year, YearSuffix, YearSuffixRanged };

// Later cites of a group are written without their names; with year
// suffixes, a cite whose year repeats the one before it is written as its
// suffix alone, and a ranged collapse joins three or more consecutive
// suffixes into "a–c".
//
// Suffixes are joined by the style's year-suffix-delimiter, else by the
// delimiter it groups with, else by the layout's: a style that sets only
// cite-group-delimiter writes "2000a, b" as it writes "2000, 2001". A style
// that sets after-collapse-delimiter means it between any two authors,
// whether or not the first one's group collapsed ("Jones 1999; Smith
// 2001" where the layout joins with ", "); without one, the layout's
// delimiter follows a collapsed group as it follows any other cite.
void collapse_years(std::vector<CiteRecord>& records, const csl::Citation& citation, YearCollapse mode) {
    const std::string group_delimiter = cite_group_delimiter(citation);
    const std::optional<std::string>& layout_delimiter = citation.layout.delimiter;
    const std::optional<std::string>& suffix_delimiter =
        citation.year_suffix_delimiter  ? citation.year_suffix_delimiter
        : citation.cite_group_delimiter ? citation.cite_group_delimiter
                                        : layout_delimiter;
    const std::optional<std::string>& after_collapse =
        citation.after_collapse_delimiter ? citation.after_collapse_delimiter : layout_delimiter;
    const std::size_t n = records.size();
    std::size_t i = 0;
    while (i < n) {
        // Each turn starts where one author's cites end and another's begin.
        if (i > 0 && citation.after_collapse_delimiter) records[i].delimiter_before = after_collapse;
        if (!records[i].group) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && records[end].group == records[i].group) ++end;
        for (std::size_t k = i + 1; k < end; ++k) {
            records[k].delimiter_before = group_delimiter;
            records[k].collapse_mode = CollapseMode::SuppressNames;
        }
        if (mode != YearCollapse::Year) {
            for (std::size_t k = i + 1; k < end; ++k) {
                const std::optional<std::uint32_t> before = year_suffix_of(records[k - 1].info.disambiguation);
                const std::optional<std::uint32_t> suffix = year_suffix_of(records[k].info.disambiguation);
                if (!before || !suffix || shown_year(records[k - 1], *before) != shown_year(records[k], *suffix))
                    continue;
                records[k].delimiter_before = suffix_delimiter;
                records[k].collapse_mode = CollapseMode::YearSuffixOnly;
            }
        }
        if (mode == YearCollapse::YearSuffixRanged) {
            // As with numbers, a cite with a locator stands alone.
            std::size_t k = i;
            while (k < end) {
                std::size_t last = k;
                while (!records[k].info.locator && last + 1 < end &&
                       records[last + 1].collapse_mode == CollapseMode::YearSuffixOnly &&
                       !records[last + 1].info.locator &&
                       std::uint64_t{*year_suffix_of(records[last + 1].info.disambiguation)} ==
                           std::uint64_t{*year_suffix_of(records[last].info.disambiguation)} + 1)
                    ++last;
                if (last - k >= 2) {
                    for (std::size_t h = k + 1; h < last; ++h) records[h].hidden = true;
                    records[last].delimiter_before = "\u2013";
                }
                k = last + 1;
            }
        }
        if (end - i >= 2 && end < n) records[end].delimiter_before = after_collapse;
        i = end;
    }
}

}  // namespace

void group_cites(std::vector<CiteRecord>& records, const csl::IndependentStyle& style) {
    const std::optional<std::string> delimiter = grouping_delimiter(style.citation);
    if (!delimiter || records.size() < 2) return;

    constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Group {
        std::uint32_t number;
        std::size_t last;  // record index of the group's last member
    };
    // A few cites compare their names elements directly; more hash keys.
    const bool direct = records.size() <= direct_compare_limit;
    std::vector<std::pair<const Elem*, Group>> few;
    std::unordered_map<std::string, Group, SeededHash, std::equal_to<>> many;
    std::vector<std::size_t> next(records.size(), none);  // links of the new order
    std::size_t head = none;
    std::size_t tail = none;
    std::uint32_t counter = 0;
    bool moved = false;
    auto append = [&](std::size_t r) {
        if (tail == none)
            head = r;
        else
            next[tail] = r;
        tail = r;
    };
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Elem* names = elem_children_find_names(records[r].content);
        if (!names) {
            append(r);
            continue;
        }
        Group* found = nullptr;
        if (direct) {
            for (auto& [elem, group] : few)
                if (elems_equal(*elem, *names, false)) {
                    found = &group;
                    break;
                }
            if (!found) few.emplace_back(names, Group{counter + 1, r});
        } else {
            auto [it, inserted] = many.try_emplace(output_key(*names), Group{counter + 1, r});
            if (!inserted) found = &it->second;
        }
        if (!found) {
            ++counter;
            records[r].group = counter;
            append(r);
            continue;
        }
        Group& group = *found;
        records[r].group = group.number;
        records[r].delimiter_before = delimiter;
        if (tail == group.last) {
            append(r);
        } else {
            next[r] = next[group.last];
            next[group.last] = r;
            moved = true;
        }
        group.last = r;
    }
    if (!moved) return;
    std::vector<CiteRecord> ordered;
    ordered.reserve(records.size());
    for (std::size_t r = head; r != none; r = next[r]) ordered.push_back(std::move(records[r]));
    records = std::move(ordered);
}

void collapse_cites(std::vector<CiteRecord>& records, const csl::IndependentStyle& style) {
    const csl::Citation& citation = style.citation;
    if (!citation.collapse) return;
    switch (*citation.collapse) {
        case csl::Collapse::CitationNumber: {
            const std::optional<std::string> after_collapse =
                citation.after_collapse_delimiter ? citation.after_collapse_delimiter : citation.layout.delimiter;
            collapse_citation_numbers(records, after_collapse);
            break;
        }
        case csl::Collapse::Year:
            collapse_years(records, citation, YearCollapse::Year);
            break;
        case csl::Collapse::YearSuffix:
            collapse_years(records, citation, YearCollapse::YearSuffix);
            break;
        case csl::Collapse::YearSuffixRanged:
            collapse_years(records, citation, YearCollapse::YearSuffixRanged);
            break;
    }
}

}  // namespace tessel::engine
