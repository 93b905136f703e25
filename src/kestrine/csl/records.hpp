// The records that pass between the parts of the CSL engine: the requests
// that the render-request builder hands to the driver, what the rendering
// context is told about each cite, the driver's record of each cite, the
// disambiguation states, and the driver's result.
//
// Ownership: requests refer to library entries by pointer and share the
// style and the locale files; the caller keeps the library alive for the
// driver call. The working records live for one driver call; their trees
// live in the run's arena. A DriverResult owns what it holds (trees and the
// arenas they live in, keys, options copied from the style) but the persons
// of its names metas, which it borrows from the library: it stays valid
// after the style and the requests are gone, and while the library lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrine/csl/tree.hpp"
#include "kestrine/types/entry.hpp"
#include "platform/csl/locale.hpp"
#include "platform/csl/style.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

// ---------------------------------------------------------------------------
// Request locale data: what every term and option lookup starts from. Views
// into a request, valid while the request (and its style and locale files)
// are.

class LocaleTable;

struct LocaleData {
    std::optional<std::string_view> locale;      // the request's own code
    const csl::IndependentStyle* style = nullptr;  // never null in a request
    std::span<const csl::Locale> locale_files;
    const LocaleTable* table = nullptr;  // the lookups of the three above, when resolved
};

// The style, code and locale files a LocaleData names, kept past it: the
// key of what a run keeps per locale.
struct LocaleKey {
    const csl::IndependentStyle* style = nullptr;
    std::optional<std::string> locale;
    std::span<const csl::Locale> files;

    explicit LocaleKey(const LocaleData& data)
        : style(data.style), locale(data.locale), files(data.locale_files) {}
    bool matches(const LocaleData& data) const noexcept {
        return style == data.style && locale == data.locale && files.data() == data.locale_files.data() &&
               files.size() == data.locale_files.size();
    }
};

// ---------------------------------------------------------------------------
// Inputs

// A cite's locator: its kind and its text as the caller wrote it.
struct CiteLocator {
    csl::Locator kind = csl::Locator::Page;
    std::string text;

    friend bool operator==(const CiteLocator&, const CiteLocator&) = default;
};

using SharedStyle = std::shared_ptr<const csl::IndependentStyle>;
using SharedLocales = std::shared_ptr<const std::vector<csl::Locale>>;

// One cite.
struct CitationItem {
    std::optional<CiteLocator> locator;
    const types::Entry* entry = nullptr;  // into the library; never null
    std::size_t index = 0;                // position within its citation as given
    bool hidden = false;
};

// One citation.
struct CitationRequest {
    std::optional<std::uint32_t> note_number;  // footnote number; unset by the request builder
    std::vector<CitationItem> items;
    std::optional<std::string> locale;
    SharedStyle style;              // never null
    SharedLocales locale_files;     // null reads as no locale files
    const LocaleTable* locale_table = nullptr;  // set by the driver for its run
    // Where the driver's run keeps the trees of this citation's cites (set
    // by the driver); without one each tree gets an arena of its own.
    TreeArena* tree_memory = nullptr;

    LocaleData locale_data() const;
};

struct BibliographyRequest {
    SharedStyle style;
    std::optional<std::string> locale;
    SharedLocales locale_files;
    const LocaleTable* locale_table = nullptr;  // set by the driver for its run

    LocaleData locale_data() const;
};

struct BibliographyItem;

// Takes a bibliography's items one at a time, in bibliography order, each
// once it is final, so that a caller who only writes them out never holds
// all their trees at once.
class BibliographySink {
public:
    virtual ~BibliographySink() = default;
    // Told the number of items before the first.
    virtual void reserve(std::size_t items) = 0;
    virtual void add(BibliographyItem item) = 0;
};

struct CitationDriver {
    std::vector<CitationRequest> requests;  // in document order
    std::uint32_t citation_number_offset = 0;  // added to every citation number
    // False when only the bibliography is wanted: the citations are still
    // rendered (disambiguation and the element budget need them) but their
    // trees are dropped instead of assembled, and the result holds none.
    bool citations_wanted = true;
    // When set, the bibliography's items go to it instead of into the
    // result, whose bibliography then holds its options alone.
    BibliographySink* bibliography_sink = nullptr;
};

// ---------------------------------------------------------------------------
// Disambiguation states

// How one person of a name list is shown. The byte values are fixed: the
// driver compares and orders them.
enum class PersonNameForm : std::uint8_t {
    ShortInitialized = 1,  // short form; initialize-with set and initialize true
    Short = 2,
    LongInitialized = 3,   // long form with the given name initialized
    Long = 4,
    Omitted = 5,           // not shown (cut by et-al)
};

// What the names renderer recorded for the first names element of a cite
// (the rendering side calls it NameFormsState), changed by disambiguation.
struct NameDisambiguation {
    // One list per name variable rendered, in the element's variable order,
    // one slot per person.
    std::vector<std::vector<PersonNameForm>> name_forms;
    // The element's base form, used for persons that become shown.
    PersonNameForm default_form = PersonNameForm::Long;
    // The name variable of each list of name_forms.
    std::vector<csl::NameVariable> variables;

    friend bool operator==(const NameDisambiguation&, const NameDisambiguation&) = default;
};
using NameFormsState = NameDisambiguation;

struct NoDisambiguation {
    friend bool operator==(const NoDisambiguation&, const NoDisambiguation&) = default;
};
struct ExpandNames {
    NameDisambiguation names;
    friend bool operator==(const ExpandNames&, const ExpandNames&) = default;
};
// A disambiguate="true" condition holds for the cite. The methods add up: a
// cite whose names were expanded keeps them when the condition or a year
// suffix is added.
struct Choose {
    std::optional<NameDisambiguation> names;
    friend bool operator==(const Choose&, const Choose&) = default;
};
struct YearSuffix {
    YearSuffix() = default;
    YearSuffix(std::uint32_t number, std::optional<NameDisambiguation> names = std::nullopt, bool choose = false)
        : number(number), names(std::move(names)), choose(choose) {}

    // 0-based; written as letters by year_suffix_letters. 32 bits, so groups
    // of any size get distinct suffixes.
    std::uint32_t number = 0;
    std::optional<NameDisambiguation> names;
    bool choose = false;  // the disambiguate condition holds as well
    friend bool operator==(const YearSuffix&, const YearSuffix&) = default;
};

// Ordered weakest to strongest by variant index.
using DisambiguationState = std::variant<NoDisambiguation, ExpandNames, Choose, YearSuffix>;

// The year-suffix number of a state, if it is YearSuffix.
inline std::optional<std::uint32_t> year_suffix_of(const DisambiguationState& state) noexcept {
    if (const auto* y = std::get_if<YearSuffix>(&state)) return y->number;
    return std::nullopt;
}

// The name forms a state shows, if it expanded names.
inline const NameDisambiguation* expanded_names_of(const DisambiguationState& state) noexcept {
    if (const auto* e = std::get_if<ExpandNames>(&state)) return &e->names;
    if (const auto* c = std::get_if<Choose>(&state)) return c->names ? &*c->names : nullptr;
    if (const auto* y = std::get_if<YearSuffix>(&state)) return y->names ? &*y->names : nullptr;
    return nullptr;
}

// Whether a disambiguate="true" condition holds under the state.
inline bool disambiguate_condition_holds(const DisambiguationState& state) noexcept {
    if (std::holds_alternative<Choose>(state)) return true;
    const auto* y = std::get_if<YearSuffix>(&state);
    return y && y->choose;
}

// ---------------------------------------------------------------------------
// Working data

enum class IbidState : std::uint8_t { Different = 0, IbidWithLocator = 1, Ibid = 2 };

enum class CollapseMode : std::uint8_t { SuppressNames = 0, YearSuffixOnly = 1, Full = 2 };

// The marks of the label-and-number state (usage_state).
inline constexpr std::uint8_t usage_label_mark = 1;   // the citation label was written
inline constexpr std::uint8_t usage_number_mark = 2;  // the citation number was written

// What the rendering context is told about one cite.
struct CiteInfo {
    std::optional<std::uint32_t> note_number;
    std::optional<std::uint32_t> first_note_number;  // first-reference-note-number
    bool near_note = false;
    std::size_t index = 0;
    bool first_cite = false;  // no earlier cite of the document has this entry
    std::optional<CiteLocator> locator;
    DisambiguationState disambiguation = NoDisambiguation{};
    std::uint32_t citation_number = 0;  // 0-based; written plus one
    IbidState ibid = IbidState::Different;
    std::uint8_t usage_state = 0;  // usage_label_mark | usage_number_mark

    // The rendering side's subsequent flag: a later cite of its entry.
    bool is_subsequent() const noexcept { return !first_cite; }

    friend bool operator==(const CiteInfo&, const CiteInfo&) = default;
};

// The driver's record of one cite.
struct CiteRecord {
    CiteInfo info;
    std::optional<std::uint32_t> group;
    std::optional<CiteLocator> locator;
    ElemChildren content;
    // The content ends with a closing quote that a comma or period after
    // it goes inside (the locale puts punctuation inside quotes).
    bool ends_in_quote = false;
    std::optional<NameDisambiguation> observed_names;
    const types::Entry* entry = nullptr;
    std::uint32_t entry_class = 0;  // the driver's number of the entry's class of equal entries
    std::optional<std::string> delimiter_before;
    bool consults_disambiguate = false;
    bool hidden = false;
    CollapseMode collapse_mode = CollapseMode::Full;
};

// ---------------------------------------------------------------------------
// Output: owns its data but the persons it borrows from the library.

struct RenderedCitation {
    std::optional<std::uint32_t> note_number;
    ElemChildren citation;
};

struct BibliographyItem {
    std::string key;
    ElemChildren content;
    std::optional<ElemChild> first_field;  // only with second-field-align
};

struct RenderedBibliography {
    std::vector<BibliographyItem> items;
    bool hanging_indent = false;
    std::optional<csl::SecondFieldAlign> second_field_align;
    std::uint32_t line_spacing = 1;
    std::uint32_t entry_spacing = 1;
};

struct DriverResult {
    // The arenas the result's trees live in (first, so that they go last).
    std::vector<TreeArenaPtr> memory;
    std::vector<RenderedCitation> citations;  // one per request, in request order; none unless citations_wanted
    std::optional<RenderedBibliography> bibliography;  // none without a bibliography element
};

}  // namespace tessel::engine
