// The citation driver, in ten steps: distinct entries; bibliography order;
// a first render of every cite with its position and number;
// disambiguation; grouping; positions again in the new order; numbering by
// first citation when the bibliography is not sorted; collapsing and the
// final render; assembly of each citation; the bibliography.
//
// Entries are compared by value (entry_eq), but each distinct entry pointer
// is hashed once: step 1 gives every pointer the number of its class of
// equal entries, and every later look-up (bibliography place, first cite of
// an entry) goes through that number. The first-cite test and the numbering
// by first citation compare pointers, as entries of one library are equal
// exactly when they are the same entry.
#include "kestrine/csl/driver.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/disambiguate.hpp"
#include "kestrine/csl/group.hpp"
#include "kestrine/csl/postprocess.hpp"
#include "kestrine/csl/program.hpp"
#include "kestrine/csl/sort.hpp"
#include "kestrine/csl/writing.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/unicode/quote.hpp"

namespace tessel::engine {

namespace {

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

bool same_entry(const types::Entry* a, const types::Entry* b) { return a == b || types::entry_eq(*a, *b); }

// Step 1: every entry pointer's class of equal entries, and one item per
// class in the order of first appearance.
struct DistinctEntries {
    std::unordered_map<const types::Entry*, std::uint32_t> class_of;
    std::vector<CitationItem> items;  // one per class, in class order

    std::uint32_t of(const types::Entry* entry) const {
        auto it = class_of.find(entry);
        if (it == class_of.end()) throw InternalError("entry not found");
        return it->second;
    }
};

DistinctEntries distinct_entries(const std::vector<CitationRequest>& requests) {
    DistinctEntries out;
    std::unordered_map<const types::Entry*, std::uint32_t, EntryRefHash, EntryRefEq> by_value;
    for (const CitationRequest& request : requests)
        for (const CitationItem& item : request.items) {
            if (out.class_of.contains(item.entry)) continue;
            const auto next = static_cast<std::uint32_t>(out.items.size());
            auto [it, inserted] = by_value.try_emplace(item.entry, next);
            if (inserted) out.items.push_back(CitationItem{std::nullopt, item.entry, 0, false});
            out.class_of.emplace(item.entry, it->second);
        }
    return out;
}

// Steps 3 and 6: positions of every cite from the one before it: the
// previous cite of its citation, or for a citation's first cite the cite of
// the previous citation when that citation holds only one (after several
// cites an ibid could point at any of them).
void assign_ibid(CiteDocument& document) {
    static const std::optional<CiteLocator> no_locator;
    const CiteRecord* previous_single = nullptr;
    for (CitationRecords& citation : document) {
        const CiteRecord* previous = previous_single;
        for (CiteRecord& cite : citation.cites) {
            cite.info.ibid = ibid_state(previous ? previous->entry : nullptr,
                                        previous ? previous->info.locator : no_locator, *cite.entry,
                                        cite.info.locator);
            previous = &cite;
        }
        previous_single = citation.cites.size() == 1 ? &citation.cites.front() : nullptr;
    }
}

// Whether a run that keeps no citations must render its cites: where
// several share a citation (grouping orders them), where the style's
// bibliography reads what their renders decide (a year suffix or a
// disambiguate condition that holds, the citation-number or citation-label
// marks of the first cite) or where a cite's render could run past the
// element budget. Else nothing of their renders is kept.
bool cites_rendered_for_bibliography(const std::vector<CitationRequest>& requests,
                                     const csl::IndependentStyle& style) {
    for (const CitationRequest& request : requests)
        if (request.items.size() > 1 || request.style.get() != &style) return true;
    if (style.citation.disambiguate_add_year_suffix) return true;
    const StyleProgram& program = style_program(style);
    if (program.citation_steps > element_step_budget) return true;
    const csl::Variable number = csl::Variable::number(csl::NumberVariable::CitationNumber);
    const csl::Variable label = csl::Variable::standard(csl::StandardVariable::CitationLabel);
    const auto reads = [&](NodeList list, csl::Variable variable) {
        for (const NodeId* id = program.begin(list); id != program.end(list); ++id)
            if (program.node(*id).reads.contains(variable)) return true;
        return false;
    };
    const auto depends = [&](NodeList list, std::uint8_t what) {
        for (const NodeId* id = program.begin(list); id != program.end(list); ++id)
            if (program.node(*id).depends & what) return true;
        return false;
    };
    if (depends(program.bibliography_layout, depends_disambiguation)) return true;
    // The bibliography writes the label for a citation number, or the
    // number for a label, where the cites marked only the other. A cite
    // marks what its layout reads and, where it writes a date of a style
    // that marks items, what the look over both layouts for a year suffix
    // reads.
    const bool looks = style.macro_index.marks_items && depends(program.citation_layout, depends_first_date);
    const auto cite_marks = [&](csl::Variable variable) {
        return reads(program.citation_layout, variable) || (looks && reads(program.bibliography_layout, variable));
    };
    return (cite_marks(label) && reads(program.bibliography_layout, number)) ||
           (cite_marks(number) && reads(program.bibliography_layout, label));
}

// The locale tables of a run: one per distinct style, code and locale files
// of its requests (in practice one), set on each request for the run.
class RunLocaleTables {
public:
    template <class Request>
    void set_on(Request& request) {
        const LocaleData data = request.locale_data();
        for (const auto& [key, table] : tables_)
            if (key.matches(data)) {
                request.locale_table = table.get();
                return;
            }
        tables_.emplace_back(LocaleKey(data), std::make_unique<const LocaleTable>(data));
        request.locale_table = tables_.back().second.get();
    }

private:
    std::vector<std::pair<LocaleKey, std::unique_ptr<const LocaleTable>>> tables_;
};

// Step 9: one citation's children.
ElemChildren assemble_citation(CitationRecords& citation) {
    const csl::Layout& layout = citation.request->style->citation.layout;
    const LocaleData data = citation.request->locale_data();
    const Formatting formatting = formatting_over(layout.formatting, Formatting{});
    ElemChildren children(citation.request->tree_memory);
    children.reserve(citation.cites.size() * 2 + 2);
    if (layout.affixes.prefix) children.emplace_back(Formatted{*layout.affixes.prefix, formatting});
    // A cite that writes nothing takes no delimiter, nor gives one to the
    // cite after it.
    bool any_written = false;
    bool ends_in_quote = false;  // the last cite written
    for (std::size_t i = 0; i < citation.cites.size(); ++i) {
        CiteRecord& cite = citation.cites[i];
        if (cite.hidden) continue;
        const bool writes = elem_children_have_content(cite.content);
        if (any_written && writes) {
            const std::optional<std::string>& delimiter = cite.delimiter_before ? cite.delimiter_before : layout.delimiter;
            if (delimiter) {
                std::string_view written = citation_affix_to_write(data, children, *delimiter);
                if (ends_in_quote) written = citation_text_into_quote(data, children, written);
                if (!written.empty()) children.emplace_back(Formatted{std::string(written), formatting});
            }
        }
        children.emplace_back(Elem{std::move(cite.content), std::nullopt, ElemMeta::entry(cite.info.index)});
        if (writes) {
            any_written = true;
            ends_in_quote = cite.ends_in_quote;
        }
    }
    // Delimiters and the suffix meet the cites under the affix rule (a
    // closing bracket after a closing bracket is written).
    if (const std::optional<std::string>& suffix = layout.affixes.suffix) {
        std::string_view written = citation_affix_to_write(data, children, *suffix);
        if (ends_in_quote) written = citation_text_into_quote(data, children, written);
        if (!written.empty()) children.emplace_back(Formatted{std::string(written), formatting});
    }
    return elem_children_simplify(std::move(children));
}

// The display element that ends a child, looking through the last children
// of elements without a display; null when the child ends otherwise.
template <class Child>
auto last_display_block(Child& child) -> decltype(child.elem()) {
    auto* elem = child.elem();
    while (elem && !elem->display) elem = elem->children.empty() ? nullptr : elem->children.back().elem();
    return elem;
}

// Step 10.2: one bibliography entry's content.
// Written into `memory` when given, else into an arena of its own.
ElemChildren render_bibliography_entry(const ElementRenderer& renderer, const BibliographyRequest& request,
                                       const csl::Bibliography& bibliography, const types::Entry& entry,
                                       CiteInfo cite, TreeArena* memory) {
    RenderContext context(request.locale_data(), entry, std::move(cite), std::nullopt, view_of(request.locale));
    if (memory) context.writing.write_into(memory);
    context.in_bibliography = true;
    WritingState& ws = context.writing;
    writing_push_name_options(ws, bibliography.name_options);
    const ElemLocation location = writing_push_elem(ws, view_of(bibliography.layout.affixes.prefix));
    renderer.render_layout_children(bibliography.layout, context);
    // An entry that ends in a display block takes the layout's suffix inside
    // that block: the children written so far come first in the content,
    // the suffix after them.
    std::size_t before_suffix = 0;
    if (bibliography.layout.affixes.suffix) {
        writing_flush_buffer(ws);
        const ElemChildren& written = ws.current();
        if (!written.empty() && last_display_block(written.back()))
            before_suffix = written.size();
    }
    context_commit_with_suffix(context, view_of(bibliography.layout.affixes.suffix), location);
    ElemChildren content = writing_finish(std::move(context.writing));
    if (before_suffix > 0 && content.size() > before_suffix) {
        Elem& block = *last_display_block(content[before_suffix - 1]);
        std::move(content.begin() + static_cast<std::ptrdiff_t>(before_suffix), content.end(),
                  std::back_inserter(block.children));
        content.resize(before_suffix);
    }
    return elem_children_simplify(std::move(content));
}

}  // namespace

IbidState ibid_state(const types::Entry* previous_entry, const std::optional<CiteLocator>& previous_locator,
                     const types::Entry& entry, const std::optional<CiteLocator>& locator) {
    if (!previous_entry || !same_entry(previous_entry, &entry)) return IbidState::Different;
    if (!previous_locator && !locator) return IbidState::Ibid;
    if (!locator) return IbidState::Different;
    if (!previous_locator) return IbidState::IbidWithLocator;
    return *previous_locator == *locator ? IbidState::Ibid : IbidState::IbidWithLocator;
}

CiteReads cite_reads(const csl::IndependentStyle& style) {
    const StyleProgram& program = style_program(style);
    CiteReads reads{false, false, false};
    const auto subsequent = [](const csl::NameOptions& options) {
        return options.et_al_subsequent_min.has_value() || options.et_al_subsequent_use_first.has_value();
    };
    const auto names_subsequent = [&](const csl::Names* names) {
        const csl::Name* name = names ? names->name() : nullptr;
        return name && subsequent(name->options);
    };
    // A later cite of an entry may cut its names by other et-al options.
    reads.position = subsequent(style.name_options.name) || subsequent(style.citation.name_options.name) ||
                     (style.bibliography && subsequent(style.bibliography->name_options.name));
    const csl::Variable first_note = csl::Variable::number(csl::NumberVariable::FirstReferenceNoteNumber);
    const csl::Variable number = csl::Variable::number(csl::NumberVariable::CitationNumber);
    const csl::Variable locator = csl::Variable::number(csl::NumberVariable::Locator);
    const csl::Term locator_term = csl::term_of(csl::NumberVariable::Locator);
    for (const ProgramNode& node : program.nodes) {
        // A summary left incomplete (a macro calling itself) stands for
        // everything.
        if (node.depends == 0xFF) return CiteReads{};
        reads.position = reads.position || node.reads.contains(first_note);
        reads.number = reads.number || node.reads.contains(number);
        reads.locator = reads.locator || node.reads.contains(locator);
        if (node.kind == NodeKind::Names)
            reads.position = reads.position || names_subsequent(&node.as<csl::Names>()) || names_subsequent(node.merged);
        if (node.kind == NodeKind::Text)
            if (const auto* term = std::get_if<csl::TextTerm>(&node.as<csl::Text>().source))
                reads.locator = reads.locator || term->term == locator_term;
    }
    for (const ProgramBranch& branch : program.branches) {
        if (!branch.conditions) continue;
        reads.position = reads.position || !branch.conditions->position.empty();
        reads.locator = reads.locator || !branch.conditions->locator.empty();
    }
    return reads;
}

bool renders_alike(const CiteReads& reads, const CitationRecords& a_citation, const CiteRecord& a,
                   const CitationRecords& b_citation, const CiteRecord& b, bool with_locator) {
    if (a.entry != b.entry || a.collapse_mode != b.collapse_mode ||
        a_citation.request->locale_table != b_citation.request->locale_table ||
        a_citation.request->locale != b_citation.request->locale)
        return false;
    const CiteInfo& x = a.info;
    const CiteInfo& y = b.info;
    if (!(x.disambiguation == y.disambiguation)) return false;
    if (reads.position && (x.first_cite != y.first_cite || x.ibid != y.ibid || x.near_note != y.near_note ||
                           x.first_note_number != y.first_note_number))
        return false;
    if (reads.number && x.citation_number != y.citation_number) return false;
    if (with_locator && reads.locator && x.locator != y.locator) return false;
    return true;
}

bool render_cite_record(const ElementRenderer& renderer, const CitationRequest& request, CiteRecord& record,
                        CiteRender kind) {
    std::optional<CiteLocator> locator;
    if (kind != CiteRender::Final) locator = std::exchange(record.info.locator, std::nullopt);
    RenderContext context = render_cite_item(renderer, request.locale_data(), *record.entry, record.info, std::nullopt,
                                             view_of(request.locale), record.collapse_mode, request.tree_memory);
    if (locator) record.info.locator = std::move(locator);
    if (kind == CiteRender::First) {
        record.info.usage_state = *context.usage_state.borrow();
        record.observed_names = std::move(context.writing.names_record);
        record.consults_disambiguate = context.writing.disambiguate_consulted;
    }
    record.ends_in_quote = context.writing.punctuation_in_quote;
    // Records keep their trees through the run: in the run's arena, else
    // compact, without what the render discarded.
    ElemChildren tree = writing_finish(std::move(context.writing));
    record.content = tree.owns_arena() ? elem_children_compact(std::move(tree)) : std::move(tree);
    return context.element_budget_spent();
}

void CiteRenders::render(const CitationRecords& citation, CiteRecord& cite, CiteRender kind,
                         std::optional<std::uint64_t> rank) {
    const bool with_locator = kind == CiteRender::Final && reads_.locator && cite.info.locator;
    if (latest_.empty()) latest_.resize(classes_);
    if (cite.entry_class >= latest_.size()) throw InternalError("entry class out of range");
    Latest& latest = latest_[cite.entry_class];
    const std::size_t seen = std::min(latest.count, lookback);
    for (std::size_t k = 0; k < seen; ++k) {
        const Rendered& alike = latest.renders[(latest.count - 1 - k) % lookback];
        if (alike.cite == &cite || alike.with_locator != with_locator ||
            !renders_alike(reads_, *alike.citation, *alike.cite, citation, cite, with_locator))
            continue;
        const CiteRecord& from = *alike.cite;
        if (kind == CiteRender::First) {
            cite.info.usage_state = from.info.usage_state;
            cite.observed_names = from.observed_names;
            cite.consults_disambiguate = from.consults_disambiguate;
        }
        // Bound to the run's arena first, so the copy lands there too.
        cite.content = ElemChildren(citation.request->tree_memory);
        cite.content = from.content;
        cite.ends_in_quote = from.ends_in_quote;
        if (alike.past_budget && ranks_ && rank) ranks_->note_past_budget(*cite.entry, *rank);
        return;
    }
    if (ranks_ && rank) ranks_->rank_renders(*rank);
    const bool past_budget = render_cite_record(renderer_, *citation.request, cite, kind);
    latest.renders[latest.count % lookback] = Rendered{&citation, &cite, with_locator, past_budget};
    ++latest.count;
}

namespace {

// Stands between the driver and the element renderer for one driver call
// on one thread. Every render the driver asks for (cites, sort macros,
// bibliography entries, the renders of disambiguation) goes through it, so
// it notes the first item whose rendering ran past the element budget (none
// can slip a cut-off item by), and it gives every item the call's presence
// of its entry.
class RunRenderer final : public ElementRenderer, public RenderRanks {
public:
    explicit RunRenderer(const ElementRenderer& renderer) noexcept : renderer_(renderer) {}

    void render_layout_children(const csl::Layout& layout, RenderContext& context) const override {
        share_presence(context);
        renderer_.render_layout_children(layout, context);
        note(context);
    }
    void render_layout_element(const csl::Element& element, RenderContext& context) const override {
        share_presence(context);
        renderer_.render_layout_element(element, context);
        note(context);
    }
    bool elem_will_render_variable(const csl::Element& element, RenderContext& context,
                                   csl::Variable variable) const override {
        share_presence(context);
        const bool renders = renderer_.elem_will_render_variable(element, context, variable);
        note(context);
        return renders;
    }
    std::optional<std::string> sort_macro_text(const csl::IndependentStyle& style, std::size_t macro,
                                               const types::Entry& entry) const override {
        return renderer_.sort_macro_text(style, macro, entry);
    }

    const types::Entry* over_budget() const noexcept { return over_budget_; }

    // Every entry's presence, made together before anything renders: the
    // sort's values, freed before the cites render, then leave whole blocks
    // for them rather than gaps between presences.
    void make_presence(const std::vector<CitationItem>& items) const {
        for (const CitationItem& item : items) (void)presence_.of(item.entry);
    }

    void rank_renders(std::uint64_t rank) const override { rank_ = rank; }
    void note_past_budget(const types::Entry& entry, std::uint64_t rank) const override {
        if (!over_budget_ || rank < over_budget_rank_) {
            over_budget_ = &entry;
            over_budget_rank_ = rank;
        }
    }

private:
    void share_presence(RenderContext& context) const {
        if (!context.shared_presence) context.shared_presence = &presence_.of(context.entry);
    }
    void note(const RenderContext& context) const noexcept {
        if (context.element_budget_spent()) note_past_budget(*context.entry, rank_);
    }

    const ElementRenderer& renderer_;
    mutable const types::Entry* over_budget_ = nullptr;
    mutable std::uint64_t over_budget_rank_ = 0;
    mutable std::uint64_t rank_ = 0;
    mutable EntryPresenceTable presence_;
};

DriverResult run_driver(CitationDriver driver, BibliographyRequest bibliography, const RunRenderer& renderer) {
    std::vector<CitationRequest>& requests = driver.requests;
    const std::uint32_t offset = driver.citation_number_offset;
    const csl::IndependentStyle& bib_style = *bibliography.style;
    const bool bibliography_sorted = bib_style.bibliography && bib_style.bibliography->sort;
    RunLocaleTables locale_tables;
    // The cites' trees, and the citations assembled from them, live in one
    // arena: the records keep them through the run.
    TreeArenaPtr records_memory(TreeArena::create_for_many());
    for (CitationRequest& request : requests) {
        locale_tables.set_on(request);
        request.tree_memory = records_memory.get();
    }
    locale_tables.set_on(bibliography);

    // 1. Distinct entries, in order of first appearance.
    DistinctEntries distinct = distinct_entries(requests);
    std::vector<CitationItem> bib_items = distinct.items;
    renderer.make_presence(bib_items);

    // 2. Bibliography order; each class's place in it. The session keeps
    // the sort values for the citations' sorts in step 3.
    auto sorting = std::make_unique<SortSession>(renderer);
    if (bibliography_sorted)
        sorting->sort_bibliography(bib_items, *bib_style.bibliography->sort, bibliography.locale_data());
    std::vector<std::uint32_t> place_of_class(bib_items.size());
    for (std::size_t i = 0; i < bib_items.size(); ++i)
        place_of_class[distinct.of(bib_items[i].entry)] = static_cast<std::uint32_t>(i);
    const BibliographyOrder order(bib_items);

    // 3. Sort each citation, build every cite's information, first render.
    CiteDocument document;
    document.reserve(requests.size());
    std::unordered_set<const types::Entry*> cited;
    for (CitationRequest& request : requests) {
        if (const std::optional<csl::Sort>& sort = request.style->citation.sort)
            sorting->sort_citation(request.items, *sort, request.locale_data(), order, offset);
        CitationRecords& citation = document.emplace_back();
        citation.request = &request;
        citation.cites.reserve(request.items.size());
        for (const CitationItem& item : request.items) {
            CiteRecord& cite = citation.cites.emplace_back();
            cite.entry = item.entry;
            cite.entry_class = distinct.of(item.entry);
            cite.locator = item.locator;
            cite.hidden = item.hidden;
            CiteInfo& info = cite.info;
            info.note_number = request.note_number;
            info.index = item.index;
            info.first_cite = cited.insert(item.entry).second;
            info.locator = item.locator;
            info.citation_number = place_of_class[cite.entry_class] + offset;
        }
    }
    sorting.reset();
    assign_ibid(document);
    // What the cites' renders read, over every style of the requests (in
    // practice one).
    CiteReads reads{false, false, false};
    const csl::IndependentStyle* read_style = nullptr;
    for (const CitationRequest& request : requests) {
        if (request.style.get() == read_style) continue;
        read_style = request.style.get();
        const CiteReads more = cite_reads(*read_style);
        reads = CiteReads{reads.position || more.position, reads.number || more.number,
                          reads.locator || more.locator};
    }
    const bool cites_rendered =
        driver.citations_wanted || cites_rendered_for_bibliography(requests, bib_style);
    // Of the items past the element budget, the first renders report the
    // one of the first cite in the document, as rendering the cites in
    // document order would; later renders only when none did. The table of
    // alike renders goes before the bibliography renders.
    {
        CiteRenders renders(renderer, reads, bib_items.size(), &renderer);
        if (cites_rendered) render_first(document, renders);
        renderer.rank_renders(std::numeric_limits<std::uint64_t>::max());

        // 4. Disambiguation; year-suffix letters follow the bibliography's
        // order when the style has one, else the order of first citation.
        if (cites_rendered) {
            SuffixRank suffix_rank;
            if (bib_style.bibliography)
                suffix_rank = [&](const types::Entry* entry) { return place_of_class[distinct.of(entry)]; };
            disambiguate(document, renders, suffix_rank);
        }
    }

    // 5. Grouping; 6. positions in the new order.
    for (CitationRecords& citation : document) group_cites(citation.cites, *citation.request->style);
    // What each cite's content was last rendered with: step 8 renders again
    // only the cites whose position, number or collapse mode differ where
    // the style reads them, and those with a locator it reads, which no
    // render before it wrote.
    std::vector<std::vector<std::pair<IbidState, std::uint32_t>>> rendered_with(document.size());
    for (std::size_t c = 0; c < document.size(); ++c)
        for (const CiteRecord& cite : document[c].cites)
            rendered_with[c].emplace_back(cite.info.ibid, cite.info.citation_number);
    assign_ibid(document);

    // 7. Numbers by first citation when the bibliography is not sorted.
    if (!bibliography_sorted) {
        std::unordered_map<const types::Entry*, std::uint32_t> numbers;
        std::uint32_t next = offset;
        for (CitationRecords& citation : document)
            for (CiteRecord& cite : citation.cites) {
                auto [it, inserted] = numbers.try_emplace(cite.entry, next);
                if (inserted) ++next;
                cite.info.citation_number = it->second;
            }
    }

    // 8. Collapsing and the final render. Grouping moved the records: the
    // renders of step 3 and 4 are not looked at again.
    {
        CiteRenders final_renders(renderer, reads, bib_items.size());
        for (std::size_t c = 0; c < document.size(); ++c) {
            CitationRecords& citation = document[c];
            collapse_cites(citation.cites, *citation.request->style);
            for (std::size_t i = 0; i < citation.cites.size(); ++i) {
                CiteRecord& cite = citation.cites[i];
                const auto [ibid, number] = rendered_with[c][i];
                if (!cites_rendered || (cite.collapse_mode == CollapseMode::Full &&
                                        !(reads.locator && cite.info.locator) &&
                                        !(reads.position && ibid != cite.info.ibid) &&
                                        !(reads.number && number != cite.info.citation_number)))
                    continue;
                final_renders.render(citation, cite, CiteRender::Final);
            }
        }
    }

    // The first cite of every class in the final order, for step 10.
    std::vector<const CiteInfo*> first_cite_of_class(bib_items.size(), nullptr);
    for (const CitationRecords& citation : document)
        for (const CiteRecord& cite : citation.cites) {
            const CiteInfo*& first = first_cite_of_class[distinct.of(cite.entry)];
            if (!first) first = &cite.info;
        }
    // What each bibliography entry renders with, taken before the cite
    // records go.
    std::vector<CiteInfo> bib_infos;
    if (bib_style.bibliography) {
        bib_infos.reserve(bib_items.size());
        for (const CitationItem& item : bib_items) {
            const CiteInfo* first = first_cite_of_class[distinct.of(item.entry)];
            if (!first) throw InternalError("entry not found");
            CiteInfo& info = bib_infos.emplace_back(cite_info_without_locator(*first));
            // Names expanded to tell citations apart are the citation's forms
            // (short names, et-al cut-offs); the bibliography writes its names
            // by its own options. The year suffix and the condition stay.
            if (std::holds_alternative<ExpandNames>(info.disambiguation)) info.disambiguation = NoDisambiguation{};
            if (auto* choose = std::get_if<Choose>(&info.disambiguation)) choose->names.reset();
            if (auto* suffix = std::get_if<YearSuffix>(&info.disambiguation)) suffix->names.reset();
        }
    }
    first_cite_of_class = std::vector<const CiteInfo*>();

    // 9. Assembly.
    DriverResult result;
    if (driver.citations_wanted) {
        result.citations.reserve(document.size());
        for (CitationRecords& citation : document)
            result.citations.push_back(RenderedCitation{citation.request->note_number, assemble_citation(citation)});
    }
    // The cite records (and, without assembly, every citation's tree) are
    // not read again: free them before the bibliography is built beside
    // them.
    document = CiteDocument();
    requests = std::vector<CitationRequest>();
    if (driver.citations_wanted) {
        result.memory.push_back(std::move(records_memory));
    } else {
        records_memory.reset();
    }

    // 10. The bibliography.
    if (!bib_style.bibliography) return result;
    const csl::Bibliography& bib = *bib_style.bibliography;
    RenderedBibliography& out = result.bibliography.emplace();
    BibliographySink* const sink = driver.bibliography_sink;
    // Items kept in the result live in an arena of the result's; each item
    // that goes to the sink in one of its own, freed once written.
    TreeArena* kept_memory = nullptr;
    if (sink) {
        sink->reserve(bib_items.size());
    } else {
        out.items.reserve(bib_items.size());
        kept_memory = result.memory.emplace_back(TreeArena::create()).get();
    }
    // Each item is final once its names are compared with the item's
    // before it: it goes to the sink then.
    SubsequentAuthorSubstitution substitution(view_of(bib.subsequent_author_substitute),
                                              bib.subsequent_author_substitute_rule);
    for (std::size_t i = 0; i < bib_items.size(); ++i) {
        const types::Entry& entry = *bib_items[i].entry;
        BibliographyItem item{entry.key,
                              render_bibliography_entry(renderer, bibliography, bib, entry, std::move(bib_infos[i]),
                                                        kept_memory),
                              std::nullopt};
        // An entry the style leaves empty (one kind of work it does not
        // list) is no line of the bibliography.
        if (!elem_children_have_content(item.content)) continue;
        substitution.apply(item);
        if (bib.second_field_align) item.first_field = elem_take_first_meta(item.content);
        if (sink) {
            sink->add(std::move(item));
        } else {
            out.items.push_back(std::move(item));
        }
    }
    bib_infos = std::vector<CiteInfo>();
    out.hanging_indent = bib.hanging_indent;
    out.second_field_align = bib.second_field_align;
    out.line_spacing = bib.line_spacing;
    out.entry_spacing = bib.entry_spacing;
    return result;
}

}  // namespace

Result<DriverResult, std::string> driver_finish(CitationDriver driver, BibliographyRequest bibliography,
                                                const ElementRenderer& renderer) {
    const RunRenderer watch(renderer);
    const SharedStyle style = bibliography.style;
    DriverResult result = run_driver(std::move(driver), std::move(bibliography), watch);
    if (const types::Entry* entry = watch.over_budget()) {
        const csl::StyleInfo& info = style->info;
        const std::string& name = info.title.value.empty() ? info.id : info.title.value;
        return Err{"style " + unicode::quote_debug(name) + " needs too many elements to render entry " +
                   unicode::quote_debug(entry->key)};
    }
    return result;
}

}  // namespace tessel::engine
