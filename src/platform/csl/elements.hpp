// The rendering elements of CSL 1.0.2 and the attributes they share.
//
// Elements are plain values: a layout, macro, group, branch or substitute owns
// its children in a vector, in style order. Every attribute that CSL lets a
// style leave out is optional here unless the model gives it a default
// (stated beside the field), so inheritance and locale overrides can tell
// "unset" from "set to the default". The reader refuses trees nested deeper
// than max_nesting, so recursive walks over them are bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/csl/taxonomy.hpp"

namespace tessel::csl {

// Deepest element nesting the reader accepts, counted in XML elements from the
// root, also through macro calls.
inline constexpr std::size_t max_nesting = 256;

// --- formatting --------------------------------------------------------------------------

enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };
enum class FontVariant : std::uint8_t { Normal, SmallCaps };
enum class FontWeight : std::uint8_t { Normal, Bold, Light };
enum class TextDecoration : std::uint8_t { None, Underline };
enum class VerticalAlign : std::uint8_t { Baseline, Sup, Sub };

// font-style, font-variant, font-weight, text-decoration, vertical-align;
// each unset property is inherited.
struct Formatting {
    std::optional<FontStyle> font_style;
    std::optional<FontVariant> font_variant;
    std::optional<FontWeight> font_weight;
    std::optional<TextDecoration> text_decoration;
    std::optional<VerticalAlign> vertical_align;

    bool is_empty() const {
        return !font_style && !font_variant && !font_weight && !text_decoration && !vertical_align;
    }
    // This formatting with every unset property taken from base.
    Formatting over(const Formatting& base) const;
    friend bool operator==(const Formatting&, const Formatting&) = default;
};

struct Affixes {
    std::optional<std::string> prefix;
    std::optional<std::string> suffix;
    friend bool operator==(const Affixes&, const Affixes&) = default;
};

enum class Display : std::uint8_t { Block, LeftMargin, RightInline, Indent };
enum class TextCase : std::uint8_t { Lowercase, Uppercase, CapitalizeFirst, CapitalizeAll, Sentence, Title };

// --- name options --------------------------------------------------------------------------

enum class NameAnd : std::uint8_t { Text, Symbol };
enum class DelimiterBehavior : std::uint8_t { Contextual, AfterInvertedName, Always, Never };
enum class NameForm : std::uint8_t { Long, Short, Count };
enum class NameAsSortOrder : std::uint8_t { First, All };

// The options of cs:name that cascade from style to citation or
// bibliography to names element. The accessors give CSL's defaults.
struct NameOptions {
    std::optional<NameAnd> and_;
    std::optional<std::string> delimiter;  // between names; default ", "
    std::optional<DelimiterBehavior> delimiter_precedes_et_al;  // default contextual
    std::optional<DelimiterBehavior> delimiter_precedes_last;   // default contextual
    std::optional<std::uint32_t> et_al_min;
    std::optional<std::uint32_t> et_al_use_first;
    std::optional<std::uint32_t> et_al_subsequent_min;
    std::optional<std::uint32_t> et_al_subsequent_use_first;
    std::optional<bool> et_al_use_last;  // default false
    std::optional<NameForm> form;        // default long
    std::optional<bool> initialize;      // default true
    std::optional<std::string> initialize_with;
    std::optional<NameAsSortOrder> name_as_sort_order;
    std::optional<std::string> sort_separator;  // default ", "

    // These options laid over base: every option set here wins, every unset
    // one comes from base.
    NameOptions over(const NameOptions& base) const;
    // Whether over(base) equals base: every option set here is base's.
    bool leaves_unchanged(const NameOptions& base) const;

    std::string_view delimiter_or_default() const { return delimiter ? std::string_view(*delimiter) : ", "; }
    std::string_view sort_separator_or_default() const {
        return sort_separator ? std::string_view(*sort_separator) : ", ";
    }
    DelimiterBehavior delimiter_precedes_et_al_or_default() const {
        return delimiter_precedes_et_al.value_or(DelimiterBehavior::Contextual);
    }
    DelimiterBehavior delimiter_precedes_last_or_default() const {
        return delimiter_precedes_last.value_or(DelimiterBehavior::Contextual);
    }
    bool et_al_use_last_or_default() const { return et_al_use_last.value_or(false); }
    NameForm form_or_default() const { return form.value_or(NameForm::Long); }
    bool initialize_or_default() const { return initialize.value_or(true); }

    friend bool operator==(const NameOptions&, const NameOptions&) = default;
};

// The inherited set: the cs:name options and the delimiter between the name
// lists of a cs:names element (names-delimiter on style, citation and
// bibliography; delimiter on cs:names).
struct InheritableNameOptions {
    NameOptions name;
    std::optional<std::string> names_delimiter;

    InheritableNameOptions over(const InheritableNameOptions& base) const;
    friend bool operator==(const InheritableNameOptions&, const InheritableNameOptions&) = default;
};

// --- elements -------------------------------------------------------------------------------------

struct Element;
using Elements = std::vector<Element>;

// cs:text with variable: a standard variable, a number variable or "page".
struct TextVariable {
    Variable variable;
    TermForm form = TermForm::Long;  // long or short
    friend bool operator==(const TextVariable&, const TextVariable&) = default;
};
struct TextMacro {
    std::string name;
    friend bool operator==(const TextMacro&, const TextMacro&) = default;
};
struct TextTerm {
    Term term = Term::And;
    TermForm form = TermForm::Long;
    bool plural = false;
    friend bool operator==(const TextTerm&, const TextTerm&) = default;
};
struct TextValue {
    std::string value;
    friend bool operator==(const TextValue&, const TextValue&) = default;
};
using TextSource = std::variant<TextVariable, TextMacro, TextTerm, TextValue>;

struct Text {
    TextSource source;
    Formatting formatting;
    Affixes affixes;
    std::optional<Display> display;
    bool quotes = false;
    bool strip_periods = false;
    std::optional<TextCase> text_case;
    friend bool operator==(const Text&, const Text&) = default;
};

enum class NumberForm : std::uint8_t { Numeric, Ordinal, LongOrdinal, Roman };

// cs:number: a number variable or "page".
struct Number {
    Variable variable;
    NumberForm form = NumberForm::Numeric;
    Formatting formatting;
    Affixes affixes;
    std::optional<Display> display;
    std::optional<TextCase> text_case;
    friend bool operator==(const Number&, const Number&) = default;
};

enum class LabelPlural : std::uint8_t { Contextual, Always, Never };

// cs:label, and the label child of cs:names. The variable (a number variable
// or "page") is always set for the rendering element and never for the label
// of a names element, whose term follows the name variable.
struct Label {
    std::optional<Variable> variable;
    TermForm form = TermForm::Long;
    LabelPlural plural = LabelPlural::Contextual;
    Formatting formatting;
    Affixes affixes;
    bool strip_periods = false;
    std::optional<TextCase> text_case;
    friend bool operator==(const Label&, const Label&) = default;
};

enum class DateForm : std::uint8_t { Text, Numeric };
enum class DateParts : std::uint8_t { Year, YearMonth, YearMonthDay };
enum class DatePartName : std::uint8_t { Day, Month, Year };
// Day: numeric, numeric-leading-zeros, ordinal. Month: long, short, numeric,
// numeric-leading-zeros. Year: long, short. The reader refuses other pairs.
enum class DatePartForm : std::uint8_t { Numeric, NumericLeadingZeros, Ordinal, Long, Short };

struct DatePart {
    DatePartName name = DatePartName::Year;
    std::optional<DatePartForm> form;  // CSL default: numeric day, long month, long year
    Formatting formatting;
    Affixes affixes;
    bool strip_periods = false;
    std::optional<TextCase> text_case;
    std::optional<std::string> range_delimiter;
    friend bool operator==(const DatePart&, const DatePart&) = default;
};

// cs:date in a layout, and the date formats of a locale (which have a form
// and no variable).
struct Date {
    std::optional<DateVariable> variable;
    std::optional<DateForm> form;  // unset: not localized
    std::optional<DateParts> date_parts;
    std::vector<DatePart> parts;
    std::optional<std::string> delimiter;
    Formatting formatting;
    Affixes affixes;
    std::optional<Display> display;
    std::optional<TextCase> text_case;
    friend bool operator==(const Date&, const Date&) = default;
};

enum class NamePartName : std::uint8_t { Given, Family };

struct NamePart {
    NamePartName name = NamePartName::Given;
    Formatting formatting;
    std::optional<TextCase> text_case;
    Affixes affixes;
    friend bool operator==(const NamePart&, const NamePart&) = default;
};

// cs:name inside cs:names.
struct Name {
    NameOptions options;
    Formatting formatting;
    Affixes affixes;
    std::vector<NamePart> parts;

    // The first name-part of that name, if any.
    const NamePart* part(NamePartName which) const;
    friend bool operator==(const Name&, const Name&) = default;
};

enum class EtAlTerm : std::uint8_t { EtAl, AndOthers };

struct EtAl {
    EtAlTerm term = EtAlTerm::EtAl;
    Formatting formatting;

    Term csl_term() const { return term == EtAlTerm::EtAl ? Term::EtAl : Term::AndOthers; }
    friend bool operator==(const EtAl&, const EtAl&) = default;
};

struct Substitute {
    Elements children;
    friend bool operator==(const Substitute&, const Substitute&);
};

using NamesChild = std::variant<Name, EtAl, Label, Substitute>;

struct Names {
    std::vector<NameVariable> variables;  // at least one, in style order
    std::vector<NamesChild> children;     // in style order: the label's place matters
    std::optional<std::string> delimiter;  // between the name lists
    Formatting formatting;
    Affixes affixes;
    std::optional<Display> display;

    // The first child of each kind, if any.
    const Name* name() const;
    const EtAl* et_al() const;
    const Label* label() const;
    const Substitute* substitute() const;
    // Whether the label child comes before the name child; without a name
    // child the names come first, where it would stand.
    bool label_before_name() const;
    // What this element hands down to the names elements of its substitute:
    // its name child's options and its delimiter.
    InheritableNameOptions inheritable_options() const;
    friend bool operator==(const Names&, const Names&) = default;
};

// The shorthand cs:names inside cs:substitute: when `inner` has no name,
// et-al or substitute child, the result has the name and et-al children of
// `outer`, its label too unless `inner` has one, and every attribute that
// `inner` leaves unset taken from `outer`;
// otherwise it is `inner` unchanged. The substitute of `outer` is never
// taken over, so substitution cannot loop.
Names merge_substitute_names(const Names& inner, const Names& outer);
// Whether merge_substitute_names changes `inner`: it has no name, et-al or
// substitute child.
bool is_shorthand_names(const Names& inner) noexcept;

struct Group {
    Elements children;
    std::optional<std::string> delimiter;
    Formatting formatting;
    Affixes affixes;
    std::optional<Display> display;
    friend bool operator==(const Group&, const Group&);
};

enum class Match : std::uint8_t { All, Any, None };
enum class Position : std::uint8_t { First, Subsequent, IbidWithLocator, Ibid, NearNote };

// The tests of cs:if or cs:else-if, in the order they are evaluated. An
// empty list is an absent test.
struct Conditions {
    std::optional<bool> disambiguate;
    std::vector<Variable> is_numeric;  // standard, page or number variables
    std::vector<DateVariable> is_uncertain_date;
    std::vector<Locator> locator;
    std::vector<Position> position;
    std::vector<ItemType> type;
    std::vector<Variable> variable;  // any kind
    Match match = Match::All;
    friend bool operator==(const Conditions&, const Conditions&) = default;
};

struct Branch {
    Conditions conditions;
    Elements children;
    friend bool operator==(const Branch&, const Branch&);
};

struct Choose {
    Branch if_branch;
    std::vector<Branch> else_if;
    std::optional<Elements> else_children;  // absent without cs:else
    friend bool operator==(const Choose&, const Choose&);
};

using ElementValue = std::variant<Text, Number, Label, Date, Names, Group, Choose>;

struct Element {
    ElementValue value;
    friend bool operator==(const Element&, const Element&) = default;
};

inline bool operator==(const Substitute& a, const Substitute& b) { return a.children == b.children; }
inline bool operator==(const Group& a, const Group& b) {
    return a.children == b.children && a.delimiter == b.delimiter && a.formatting == b.formatting &&
           a.affixes == b.affixes && a.display == b.display;
}
inline bool operator==(const Branch& a, const Branch& b) {
    return a.conditions == b.conditions && a.children == b.children;
}
inline bool operator==(const Choose& a, const Choose& b) {
    return a.if_branch == b.if_branch && a.else_if == b.else_if && a.else_children == b.else_children;
}

}  // namespace tessel::csl
