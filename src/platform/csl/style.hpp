// CSL 1.0.2 styles: the typed model of a cs:style document.
//
// A style is independent (it has its own citation layout and may have a
// bibliography) or dependent (it only names an independent parent style).
// Styles are plain values, built once by the reader (read.hpp) and never
// changed; once shared they may be read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/csl/elements.hpp"
#include "platform/csl/locale.hpp"

namespace tessel::engine {
class StyleProgram;
}

namespace tessel::csl {

enum class StyleClass : std::uint8_t { InText, Note };
enum class CitationFormat : std::uint8_t { AuthorDate, Author, Numeric, Label, Note };
enum class LinkRel : std::uint8_t { Self, Template, Documentation, IndependentParent };
enum class PageRangeFormat : std::uint8_t { Chicago15, Chicago16, Expanded, Minimal, MinimalTwo };
enum class DemoteNonDroppingParticle : std::uint8_t { Never, SortOnly, DisplayAndSort };

// A text with its optional xml:lang (title, title-short, summary).
struct LocalString {
    std::string value;
    std::optional<std::string> lang;
    friend bool operator==(const LocalString&, const LocalString&) = default;
};

// cs:category: either citation-format or field.
struct Category {
    std::variant<CitationFormat, std::string> value;
    friend bool operator==(const Category&, const Category&) = default;
};

struct Link {
    std::string href;
    LinkRel rel = LinkRel::Self;
    std::optional<std::string> lang;
    std::optional<std::string> text;
    friend bool operator==(const Link&, const Link&) = default;
};

struct StyleInfo {
    std::vector<Contributor> authors;
    std::vector<Contributor> contributors;
    std::vector<Category> categories;
    std::string id;
    std::vector<std::string> issns;  // cs:issn may repeat (print and online ISSNs)
    std::optional<std::string> eissn;
    std::optional<std::string> issnl;
    std::vector<Link> links;
    std::optional<std::string> published;
    std::optional<Rights> rights;
    std::optional<LocalString> summary;
    LocalString title;  // empty when the style has no title
    std::optional<LocalString> title_short;
    std::string updated;

    // The href of the first link with rel independent-parent, if any.
    std::optional<std::string_view> independent_parent() const;
    friend bool operator==(const StyleInfo&, const StyleInfo&) = default;
};

enum class SortDirection : std::uint8_t { Ascending, Descending };

struct SortKey {
    std::variant<Variable, std::string> key;  // a variable of any kind, or a macro name
    SortDirection direction = SortDirection::Ascending;
    std::optional<std::uint32_t> names_min;
    std::optional<std::uint32_t> names_use_first;
    std::optional<bool> names_use_last;

    const Variable* variable() const { return std::get_if<Variable>(&key); }
    const std::string* macro() const { return std::get_if<std::string>(&key); }
    friend bool operator==(const SortKey&, const SortKey&) = default;
};

struct Sort {
    std::vector<SortKey> keys;
    friend bool operator==(const Sort&, const Sort&) = default;
};

struct Layout {
    Elements children;
    Formatting formatting;
    Affixes affixes;
    std::optional<std::string> delimiter;
    friend bool operator==(const Layout&, const Layout&) = default;
};

struct Macro {
    std::string name;
    Elements children;
    friend bool operator==(const Macro&, const Macro&) = default;
};

enum class GivennameDisambiguationRule : std::uint8_t {
    AllNames, AllNamesWithInitials, PrimaryName, PrimaryNameWithInitials, ByCite,
};
enum class Collapse : std::uint8_t { CitationNumber, Year, YearSuffix, YearSuffixRanged };

struct Citation {
    std::optional<Sort> sort;
    Layout layout;
    bool disambiguate_add_givenname = false;
    bool disambiguate_add_names = false;
    bool disambiguate_add_year_suffix = false;
    GivennameDisambiguationRule givenname_disambiguation_rule = GivennameDisambiguationRule::ByCite;
    std::uint32_t near_note_distance = 5;
    std::optional<std::string> cite_group_delimiter;
    std::optional<Collapse> collapse;
    std::optional<std::string> year_suffix_delimiter;
    std::optional<std::string> after_collapse_delimiter;
    InheritableNameOptions name_options;
    friend bool operator==(const Citation&, const Citation&) = default;
};

enum class SecondFieldAlign : std::uint8_t { Flush, Margin };
enum class SubsequentAuthorSubstituteRule : std::uint8_t { CompleteAll, CompleteEach, PartialEach, PartialFirst };

struct Bibliography {
    std::optional<Sort> sort;
    Layout layout;
    bool hanging_indent = false;
    std::optional<SecondFieldAlign> second_field_align;
    std::uint32_t line_spacing = 1;
    std::uint32_t entry_spacing = 1;
    std::optional<std::string> subsequent_author_substitute;
    SubsequentAuthorSubstituteRule subsequent_author_substitute_rule = SubsequentAuthorSubstituteRule::CompleteAll;
    InheritableNameOptions name_options;
    friend bool operator==(const Bibliography&, const Bibliography&) = default;
};

// Macro positions by name (the first of each name), so that rendering does
// not scan the macros at every call, and what a look over the style's
// elements can touch. Lookup aids only: they take no part in comparing
// styles.
struct MacroIndex {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> positions;
    std::size_t indexed = 0;  // how many macros there were when it was built
    // Some element or condition (in a layout or a macro) tests disambiguate
    // or reads citation-number or citation-label; true until indexed.
    bool marks_items = true;

    friend bool operator==(const MacroIndex&, const MacroIndex&) noexcept { return true; }
};

// Where the engine keeps the compiled form of a style (engine/program.hpp);
// the model never looks inside. The compiled form points into the style it
// was built from, so a copied, moved or assigned style starts without one.
// It is set once (under the mutex) and then only read. A style changed after
// it was rendered with must drop it (assign a new slot); the engine also
// compiles again when it sees the layouts or macros replaced. It takes no
// part in comparing styles.
class CompiledSlot {
public:
    CompiledSlot() = default;
    CompiledSlot(const CompiledSlot&) noexcept {}
    CompiledSlot(CompiledSlot&&) noexcept {}
    CompiledSlot& operator=(const CompiledSlot&) noexcept {
        clear();
        return *this;
    }
    CompiledSlot& operator=(CompiledSlot&&) noexcept {
        clear();
        return *this;
    }

    const engine::StyleProgram* get() const noexcept { return program_.load(std::memory_order_acquire); }
    // Keeps the program unless one is kept already that is not `stale`;
    // returns the kept one.
    const engine::StyleProgram* set(std::shared_ptr<const engine::StyleProgram> program,
                                    const engine::StyleProgram* stale = nullptr) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const engine::StyleProgram* kept = program_.load(std::memory_order_acquire); kept && kept != stale)
            return kept;
        owner_ = std::move(program);
        program_.store(owner_.get(), std::memory_order_release);
        return owner_.get();
    }

    friend bool operator==(const CompiledSlot&, const CompiledSlot&) noexcept { return true; }

private:
    void clear() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        program_.store(nullptr, std::memory_order_release);
        owner_.reset();
    }

    mutable std::mutex mutex_;
    mutable std::shared_ptr<const engine::StyleProgram> owner_;
    mutable std::atomic<const engine::StyleProgram*> program_{nullptr};
};

// A style with layouts of its own.
struct IndependentStyle {
    StyleInfo info;
    StyleClass style_class = StyleClass::InText;
    std::string version;
    std::optional<std::string> default_locale;
    // Global options.
    bool initialize_with_hyphen = true;
    std::optional<PageRangeFormat> page_range_format;  // unset: expanded
    DemoteNonDroppingParticle demote_non_dropping_particle = DemoteNonDroppingParticle::DisplayAndSort;
    InheritableNameOptions name_options;
    std::vector<Locale> locales;
    std::vector<Macro> macros;
    Citation citation;
    std::optional<Bibliography> bibliography;

    MacroIndex macro_index;  // built by index_macros()
    CompiledSlot compiled;   // the engine's compiled form

    // The first macro of that name (exact comparison), or null.
    const Macro* macro(std::string_view name) const;
    // Builds macro_index from the macros and layouts as they stand.
    void index_macros();
    friend bool operator==(const IndependentStyle&, const IndependentStyle&) = default;
};

// A style that only names its independent parent.
struct DependentStyle {
    StyleInfo info;
    std::optional<StyleClass> style_class;
    std::string version;
    std::optional<std::string> default_locale;
    std::string parent;  // the href of the independent-parent link
    friend bool operator==(const DependentStyle&, const DependentStyle&) = default;
};

using Style = std::variant<IndependentStyle, DependentStyle>;

// The abbreviated second number of a page range "start–end" in a
// page-range format. Both numbers must be decimal digits only; otherwise,
// or when end is longer than start, end comes back unchanged (after the
// expansion of a shortened end: "321", "8" expands to "328").
//   expanded: all digits (42–45, 321–328, 2787–2816);
//   minimal: the changed digits (42–5, 321–8, 2787–816);
//   minimal-two: at least two digits (42–45, 321–28, 2787–816);
//   chicago-16: all digits below 100 and for multiples of 100, minimal
//     when start ends in 01 to 09, else minimal-two;
//   chicago-15: chicago-16, but all digits when both numbers have four
//     digits and three of them change (1496–1504).
std::string format_page_range_end(std::string_view start, std::string_view end, PageRangeFormat format);

}  // namespace tessel::csl
