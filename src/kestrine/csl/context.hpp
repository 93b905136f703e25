// The rendering context: what one citation item or bibliography entry is
// rendered with, and the operations through which the element renderer
// writes into it.
//
// A context holds the cite information, the entry, the request's locale
// data and one WritingState (writing.hpp). The renderer writes text, chunked
// strings, links and placeholders through the context_* operations, which
// apply the text rules where text meets text: punctuation moved into a
// closing quote, white space trimmed before punctuation, punctuation not
// doubled, periods stripped. It reads variables through the checked
// resolvers, which treat a variable already used by a names substitute as
// absent and record what they read while `suppress_queried` is set.
//
// Nothing here returns an error; a broken invariant (a level closed out of
// order, a conflicting borrow) throws InternalError. A context belongs to
// one rendering call on one thread; the style, locales and entries it reads
// are shared and immutable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "kestrine/csl/locale.hpp"
#include "kestrine/csl/program.hpp"
#include "kestrine/csl/records.hpp"
#include "kestrine/csl/renderer.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"
#include "kestrine/csl/tree.hpp"
#include "kestrine/csl/writing.hpp"
#include "kestrine/types/entry.hpp"
#include "kestrine/types/format_string.hpp"
#include "platform/csl/style.hpp"
#include "platform/csl/taxonomy.hpp"

namespace tessel::engine {

// What may render. The values are fixed codes.
enum class RenderMode : std::uint8_t {
    VariableOnly = 4,    // only render_mode_variable (author-only purposes; never set here)
    SuppressNames = 5,   // collapsed cite: everything but its first names that write
    YearSuffixOnly = 6,  // collapsed cite as its year suffix alone (the date-only mode)
    Composite = 7,       // the parenthesised part of a composite cite (never set here)
    Unrestricted = 8,
};

inline bool render_mode_is_date_only(RenderMode mode) noexcept { return mode == RenderMode::YearSuffixOnly; }

// Why the item is rendered; anything but Display writes numbers, dates and
// names in their sortable forms (the rendering side's sort_key_mode).
enum class RenderPurpose : std::uint8_t {
    SortNumbers = 0,  // sorting reads number variables only
    SortMacro = 1,    // a macro rendered as a sort key
    Display = 2,      // citation items and bibliography entries
};

// What an element check reads that rendering the item can change, and the
// marks a check leaves; a remembered check stands while these are equal.
// Only what the checked subtree can read is kept (element checks narrow it
// by the compiled style's summary of the subtree). Besides the suppressed
// variables it is one word (check_state_bits), compared at once.
struct CheckState {
    VariableSet suppressed;  // the suppressed variables the subtree reads
    std::uint64_t bits = 0;

    friend bool operator==(const CheckState&, const CheckState&) = default;
};

// The render's own part of a check state: mode, its variable, purpose and
// whether a bibliography entry renders, in the low 32 bits; the usage marks,
// the first-date flag and the disambiguate mark go above them.
inline std::uint64_t render_state_bits(RenderMode mode, csl::Variable mode_variable, RenderPurpose purpose,
                                       bool in_bibliography) noexcept {
    return std::uint64_t{static_cast<std::uint8_t>(mode)} |
           (std::uint64_t{static_cast<std::uint8_t>(mode_variable.kind)} << 8) |
           (std::uint64_t{mode_variable.index} << 16) | (std::uint64_t{static_cast<std::uint8_t>(purpose)} << 24) |
           (std::uint64_t{in_bibliography} << 31);
}
inline constexpr unsigned check_usage_shift = 32;
inline constexpr std::uint64_t check_first_date_pending = std::uint64_t{1} << 40;
inline constexpr std::uint64_t check_disambiguate_consulted = std::uint64_t{1} << 41;

// What the item's entry supplies (EntryFeatures), each bit read the first
// time a check or a condition asks: "renders" for a standard variable
// means a chunk that is not empty (what a cs:text writes), "holds text" a
// character that is not white space (what the variable condition tests);
// for the other kinds both mean a value (a date, a number, pages, at least
// one person). None of it depends on the render (suppressed variables are
// tested apart, the driver's variables are never kept), so the items of
// one entry can share it (EntryPresenceTable).
struct EntryPresence {
    EntryFeatures known;
    EntryFeatures present;
};

// The presence of every entry one driver call renders, filled as its items
// ask, so that an entry's cites, re-renders, sort keys and bibliography
// entry read each variable of it once. One call, one thread.
class EntryPresenceTable {
public:
    EntryPresence& of(const types::Entry* entry) { return table_[entry]; }

private:
    std::unordered_map<const types::Entry*, EntryPresence> table_;
};

// Elements one item may render or check. Styles render an item in a few
// thousand steps; macros calling each other twice over, level after level,
// would need steps exponential in their depth. Past it the renderer writes
// nothing more, so the item is incomplete and the driver fails the run.
inline constexpr std::uint64_t element_step_budget = std::uint64_t{1} << 18;

// The close-quote and close-inner-quote terms (long form, singular).
struct CloseQuotes {
    std::optional<std::string_view> outer;
    std::optional<std::string_view> inner;
};

// The open-quote and open-inner-quote terms (long form, singular).
struct OpenQuotes {
    std::optional<std::string_view> outer;
    std::optional<std::string_view> inner;
};

class RenderContext {
public:
    // Unrestricted, for display, not in a bibliography, a new writing state
    // whose name options are the style's global ones; the label-and-number
    // state starts from the cite.
    RenderContext(const LocaleData& locale_data, const types::Entry& entry, CiteInfo cite,
                  std::optional<std::string_view> cite_locale, std::optional<std::string_view> request_locale);

    CiteInfo cite;
    const types::Entry* entry;
    std::optional<std::string_view> cite_locale;     // the cite's own code (never set in this system)
    std::optional<std::string_view> request_locale;  // the request's code
    BorrowCell<std::uint8_t> usage_state;            // usage_label_mark | usage_number_mark
    RenderMode render_mode = RenderMode::Unrestricted;
    csl::Variable render_mode_variable{};            // VariableOnly
    RenderPurpose purpose = RenderPurpose::Display;
    WritingState writing;
    LocaleData locale_data;  // its table is always set: the request's, else own_locale_table
    std::shared_ptr<const LocaleTable> own_locale_table;  // for locale data that came without one
    bool in_bibliography = false;
    // The locale's closing quotes, looked up the first time punctuation
    // after written text needs them.
    std::optional<CloseQuotes> close_quotes;
    // The opening ones, looked up the first time data text holds a pair.
    std::optional<OpenQuotes> open_quotes;
    // The names element whose substitute is rendering: a shorthand names
    // element anywhere inside it (in a choose, a macro) takes its name,
    // et-al and label children and its unset attributes.
    const csl::Names* substituted_names = nullptr;
    // A substitute stands in with one names element: the first that writes
    // among its children, also inside a choose or a group there, ends it,
    // and the rest of the substitute is skipped. A macro's names are the
    // macro's own content and end nothing.
    bool names_end_substitute = false;  // a names element rendered now would end it
    bool substitute_ended = false;      // one has: the rest is skipped
    // Elements rendered or checked for this item; the element renderer
    // stops once its budget is spent, so macros that call each other many
    // times over cannot blow a rendering up.
    std::uint64_t element_steps = 0;
    bool element_budget_spent() const noexcept { return element_steps > element_step_budget; }
    // The compiled style, and this item's number among the items rendered
    // on this thread: element checks are remembered per item by node
    // number, in a table of the thread that a new item need not clear.
    const StyleProgram* program;
    std::uint64_t item_serial;
    // The entry's presence: the driver call's for the entry when it set
    // one, else the item's own.
    EntryPresence* shared_presence = nullptr;
    EntryPresence own_presence;
    EntryPresence& presence() noexcept { return shared_presence ? *shared_presence : own_presence; }
    const EntryPresence& presence() const noexcept { return shared_presence ? *shared_presence : own_presence; }
    bool shared_checks_ready = false;  // the thread's checks across items serve this item

    const csl::IndependentStyle& style() const noexcept { return *locale_data.style; }
    const LocaleTable& locale_table() const noexcept { return *locale_data.table; }
    // The cite's locator kind, if it has a locator.
    std::optional<csl::Locator> locator_kind() const noexcept {
        return cite.locator ? std::optional<csl::Locator>(cite.locator->kind) : std::nullopt;
    }
};

// ---------------------------------------------------------------------------
// Writing

// Writes text under the text rules: a leading "," or "." goes inside a
// closing quote when punctuation-in-quote is pending (a prefix's too, see
// context_push_prefix_level); trailing
// white space of the written text goes before a text that starts with white
// space, ")", ",", "." or "]"; a text with neither letters nor digits does
// not repeat the punctuation the written text already ends with (a closing
// bracket or quote is never taken for a repeat); with strip_periods, single
// periods are left out. Clears the pending punctuation-in-quote flag, also
// when nothing is written.
void context_push_str(RenderContext& context, std::string_view text);

// Writes an affix or a delimiter as context_push_str does, except where
// its leading ".", ",", ";", ":", "!" or "?" meets a mark that the written
// text already ends with: a repeated mark is left out, and so is a period
// after ";", ":", "!" or "?" and a colon after ";", "!" or "?" ("Why?" and
// ". " give "Why? "); a "!" or "?" takes the place of a ":" or ";" before
// it. Trailing white space and closing quotes of the written text are
// looked through, so the rule holds across formatting, levels and quotes.
// Other pairs ("Ed." and ", ") stay.
void context_push_affix(RenderContext& context, std::string_view text);

// Opens a level with the prefix (writing_push_elem), under the rule of
// context_push_affix (a prefix's own leading white space is then left out
// when the written text ends in white space). Either function notes a mark
// it leaves out after a name list on the list's element (see
// ElemMetaKind::NameList); a mark that a prefix takes the place of comes
// back when its level is discarded (MarkNote).
ElemLocation context_push_prefix_level(RenderContext& context, std::optional<std::string_view> prefix);

// A delimiter or the layout suffix of an assembled citation under the rule
// of context_push_affix, against the children written so far: returns the
// text to write, and puts a "!" or "?" in the place of the mark it replaces.
std::string_view citation_affix_to_write(const LocaleData& data, ElemChildren& written, std::string_view text);

// A delimiter or the layout suffix of an assembled citation after a cite
// whose rendering ended with a closing quote that punctuation goes inside
// (CiteRecord::ends_in_quote): a leading comma or period goes inside that
// quote, at the end of `written`, and the rest of the text is returned.
std::string_view citation_text_into_quote(const LocaleData& data, ElemChildren& written, std::string_view text);

// Data text (a variable's value, a name) under the rules of
// context_push_str, with the typed quotation marks and apostrophes typeset
// (lang::read_quote_marks): an apostrophe as U+2019, a pair of marks as the
// locale's quotes, outer ones where the text is not quoted and inner ones
// inside quoted text. The case folder folds the text as typed. Sort keys
// keep the marks as typed. The chunked form reads marks in normal chunks
// only, as context_push_chunked writes them.
void context_push_data_str(RenderContext& context, std::string_view text);
void context_push_data_chunked(RenderContext& context, const types::ChunkedString& text);

// Normal chunks through context_push_str; verbatim chunks as they stand
// (no case change, no text rules), inside the text's own case setting, so
// that the text around them folds as one; math chunks as Markup children.
void context_push_chunked(RenderContext& context, const types::ChunkedString& text);

// A Link child: the chunks unfolded (math as "$...$") under the head
// formatting, with the URL.
void context_push_link(RenderContext& context, const types::ChunkedString& text, std::string_view url);

// A Transparent child for the cite, under the head formatting.
void context_push_transparent(RenderContext& context, std::size_t cite_idx);

// Closes the level opened at location: dropped when nothing but its prefix
// (and white space) was written; otherwise the suffix is written as an
// affix (context_push_affix, so a repeated mark is left out) and the
// level's children join the parent.
void context_commit_with_suffix(RenderContext& context, std::optional<std::string_view> suffix,
                                ElemLocation location);

// ---------------------------------------------------------------------------
// Checked resolvers: a suppressed variable reads as absent (names: empty);
// with suppress_queried set, a variable read joins the reads of the
// substitute being rendered (WritingState::substitute_reads).

const types::Date* resolve_date_variable_checked(RenderContext& context, csl::DateVariable variable);
PersonRefs resolve_name_variable_checked(RenderContext& context, csl::NameVariable variable);
std::optional<PageValue> resolve_page_variable_checked(RenderContext& context);
// citation-number marks the item (citation) or reads the citation label
// (bibliography entry that only showed labels).
std::optional<NumberValue> resolve_number_variable_checked(RenderContext& context, csl::NumberVariable variable);
// citation-label marks the item (citation) or reads the citation number
// (bibliography entry that only showed numbers); year-suffix comes from the
// cite's disambiguation state.
TextValue resolve_standard_variable_checked(RenderContext& context, csl::TermForm form,
                                            csl::StandardVariable variable);

// Whether the variable is there for the item: false when suppressed (and
// recorded while substitutes suppress, as reading it would), else as
// variable_present.
bool variable_present_checked(RenderContext& context, csl::Variable variable, bool holds_text = false);

// The item's values past the suppressed list: the condition tests see a
// variable that a substitute used as the entry has it. They mark the item
// and read the driver's variables as the checked resolvers do.
std::optional<NumberValue> read_number_variable(RenderContext& context, csl::NumberVariable variable);
TextValue read_standard_variable(RenderContext& context, csl::TermForm form, csl::StandardVariable variable);
// Whether the entry supplies the variable (EntryPresence; standard
// variables in their long form, by `holds_text` for the variable
// condition). The driver's variables and those whose reading marks the
// item are read through read_*_variable.
bool variable_present(RenderContext& context, csl::Variable variable, bool holds_text = false);

// Whether the entry supplies the variable, suppression and the driver's
// variables aside: the "renders" notion, or with holds_text the variable
// condition's (both agree but for standard variables).
bool entry_supplies(const types::Entry& entry, csl::Variable variable, bool holds_text);

// Reads every feature of `wanted` into the item's EntryPresence that it
// does not know yet (the driver's variables are never present).
void entry_presence_fill_missing(RenderContext& context, const EntryFeatures& wanted);
inline const EntryPresence& entry_presence_fill(RenderContext& context, const EntryFeatures& wanted) {
    const EntryPresence& presence = context.presence();
    if (!presence.known.covers(wanted)) entry_presence_fill_missing(context, wanted);
    return presence;
}

using NumberOrPageValue = std::variant<NumberValue, PageValue>;
// "page" to the page resolver, number variables to the number resolver;
// other kinds are absent.
std::optional<NumberOrPageValue> resolve_number_or_page_variable_checked(RenderContext& context,
                                                                          csl::Variable variable);

// A number variable of the cite: citation-number is the 0-based number plus
// one; first-reference-note-number the cite's, if any; locator the locator
// text parsed as a Numeric, else the text; every other variable the entry's.
std::optional<NumberValue> number_variable_value(const CiteInfo& cite, const types::Entry& entry,
                                                 csl::NumberVariable variable);

// ---------------------------------------------------------------------------
// Locale lookups for the context's cite (the locator term follows the
// cite's locator kind).

std::optional<std::string_view> lookup_locale_term(const RenderContext& context, csl::Term term, csl::TermForm form,
                                                   bool plural);
bool lookup_punctuation_in_quote(const RenderContext& context);

// ---------------------------------------------------------------------------
// Rendering one citation item

// Builds the context (collapse mode SuppressNames: render mode 5,
// YearSuffixOnly: 6, Full: unrestricted), pushes the citation's name
// options, renders the citation layout through the renderer, pops them.
// The caller finishes the writing state. With an arena, the tree is written
// into it (see WritingState::write_into).
RenderContext render_cite_item(const ElementRenderer& renderer, const LocaleData& locale_data,
                               const types::Entry& entry, CiteInfo cite,
                               std::optional<std::string_view> cite_locale,
                               std::optional<std::string_view> request_locale, CollapseMode collapse_mode,
                               TreeArena* arena = nullptr);

}  // namespace tessel::engine
