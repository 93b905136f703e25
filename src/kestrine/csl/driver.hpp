// The citation driver: every citation of a document and its bibliography,
// rendered into element trees in one call.
//
// driver_finish decides everything that depends on more than one cite: the
// distinct entries and the bibliography order, the order of cites within a
// citation, citation numbers, positions (first cite, ibid, ibid with
// locator), disambiguation (disambiguate.hpp), grouping and collapsing
// (group.hpp), the assembly of each citation with its affixes and
// delimiters, and the bibliography with subsequent-author substitution and
// the first field of second-field alignment. How one cite or entry looks is
// the element renderer's business, which the driver calls back through
// ElementRenderer (renderer.hpp).
//
// Every request yields a rendered citation, and a style with a bibliography
// yields one item per cited entry that its layout writes something for. The
// one failure is an item that needs
// more elements than element_step_budget (context.hpp): the run then fails
// rather than hand out the part rendered. A broken invariant throws
// InternalError. It runs on the calling thread, reads the shared style,
// locales and entries and changes nothing shared, so several documents may
// be processed at once. Its cost grows close to linearly with
// the number of entries and cites: every table is hashed, and each cite is
// rendered once, with its global name forms (or copies the render of a cite
// of its entry that renders alike), again in each disambiguation pass that
// changes its entry, and a last time when it has a locator or its position,
// number or collapse mode changed since, as far as the style reads them. A
// run that keeps no citations renders no cites where the bibliography
// takes nothing from their renders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrine/csl/records.hpp"
#include "kestrine/csl/renderer.hpp"
#include "platform/base/result.hpp"

namespace tessel::engine {

// One citation's cite records in the citation's current order, with the
// request they came from.
struct CitationRecords {
    const CitationRequest* request = nullptr;
    std::vector<CiteRecord> cites;
};

// Every citation of the document, in document order.
using CiteDocument = std::vector<CitationRecords>;

// What a citation render of the style reads of a cite's information
// besides its entry, locale, collapse mode and disambiguation state, found
// over every element and name option of the style: a render reads no field
// marked false. The note number, the index within the citation and the
// usage state are read by none.
struct CiteReads {
    bool position = true;  // first cite, ibid, near note, first-reference-note-number
    bool number = true;    // citation-number
    bool locator = true;   // the locator's value or kind, or a test of it
};
CiteReads cite_reads(const csl::IndependentStyle& style);

// Whether cite b renders like cite a: the same entry under the same run
// locale and collapse mode with the same information as far as the style
// reads it, the locator only when the renders write it (the final render).
// A render reads nothing else, so a's content, usage state, names record
// and condition mark hold for b, and its element steps are b's.
bool renders_alike(const CiteReads& reads, const CitationRecords& a_citation, const CiteRecord& a,
                   const CitationRecords& b_citation, const CiteRecord& b, bool with_locator);

// Renders the cite's citation layout from its current CiteInfo and collapse
// mode and replaces its content. Every render before the final one leaves
// the locator out: those renders are compared to find cites that cannot be
// told apart, and a page number tells no entry from another. The first
// render also keeps the context's usage state, the names the names renderer
// recorded and whether a disambiguate condition was evaluated; later
// renders change only content.
enum class CiteRender : std::uint8_t { First, Compared, Final };
// True when the render ran past the element budget.
bool render_cite_record(const ElementRenderer& renderer, const CitationRequest& request, CiteRecord& record,
                        CiteRender kind);

// The order in which a driver call's renders count for its error: of the
// items past the element budget, the one of the lowest rank is reported,
// and among equal ranks the first found.
class RenderRanks {
public:
    virtual ~RenderRanks() = default;
    // The rank of the renders that follow.
    virtual void rank_renders(std::uint64_t rank) const = 0;
    // An item found past the budget without rendering it again.
    virtual void note_past_budget(const types::Entry& entry, std::uint64_t rank) const = 0;
};

// Renders cites, or copies the render of an alike cite (renders_alike): one
// of the last few rendered through it for the same class of entries (of
// `classes`). The records it has rendered must stay where they are while it
// lives, and their contents must be those of their current information
// whenever it is asked.
class CiteRenders {
public:
    CiteRenders(const ElementRenderer& renderer, const CiteReads& reads, std::size_t classes,
                const RenderRanks* ranks = nullptr)
        : renderer_(renderer), reads_(reads), ranks_(ranks), classes_(classes) {}

    const CiteReads& reads() const noexcept { return reads_; }
    const ElementRenderer& renderer() const noexcept { return renderer_; }

    // Renders or copies. A first render (or copy) also sets the usage
    // state, the names record and the condition mark. `rank` orders the
    // render for the run's error; none leaves the order as it stands.
    void render(const CitationRecords& citation, CiteRecord& cite, CiteRender kind,
                std::optional<std::uint64_t> rank = std::nullopt);

private:
    static constexpr std::size_t lookback = 4;
    struct Rendered {
        const CitationRecords* citation = nullptr;
        CiteRecord* cite = nullptr;
        bool with_locator = false;
        bool past_budget = false;
    };
    struct Latest {
        Rendered renders[lookback];
        std::size_t count = 0;  // renders written, the latest at (count - 1) % lookback
    };

    const ElementRenderer& renderer_;
    CiteReads reads_;
    const RenderRanks* ranks_;
    std::size_t classes_;
    std::vector<Latest> latest_;  // by class, made at the first render (a run may render no cites)
};

// The ibid state of a cite after the cite before it (the previous cite of
// its citation; for a citation's first cite the cite of the previous
// citation when that holds only one; else none): Different for none,
// another entry or when only the previous cite has a locator; Ibid without
// locators or with equal ones (kind and text); IbidWithLocator otherwise.
IbidState ibid_state(const types::Entry* previous_entry, const std::optional<CiteLocator>& previous_locator,
                     const types::Entry& entry, const std::optional<CiteLocator>& locator);

// Renders all requests and, when the style of `bibliography` has one, the
// bibliography. Consumes both. Fails with "style {title} needs too many
// elements to render entry {key}" (both quoted; the style's id when it has
// no title) for the first item found past the element budget.
[[nodiscard]] Result<DriverResult, std::string> driver_finish(CitationDriver driver, BibliographyRequest bibliography,
                                                              const ElementRenderer& renderer);

}  // namespace tessel::engine
