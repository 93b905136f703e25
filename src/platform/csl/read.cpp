// The CSL XML reader.
//
// pugixml parses the text into its DOM without recursion. The DOM is first
// measured with a cursor walk (parent links, no stack), so a document nested
// deeper than max_nesting is refused before anything else reads it. The
// structural parts of a style (info, locales, citation, bibliography, sort)
// are shallow and read directly; the rendering elements of layouts and macros
// are read with an explicit stack of frames, one per open element list, each
// frame pointing at the vector it fills. A frame's vector lives inside the
// element just appended to its parent's vector, and the parent's vector grows
// only after every frame above it has ended, so those pointers stay valid.
//
// Faults leave through one internal exception, caught at the two entry
// points; the path of model field names to the fault is kept as a stack of
// steps and written out only then. Last, the macros are checked: every call
// must end (no cycle) and no walk through macro calls may nest deeper than
// max_nesting.
#include "platform/csl/read.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/internal_error.hpp"

namespace tessel::csl {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t no_index = static_cast<std::size_t>(-1);

// Every attribute name the model reads, looked up once per attribute.
enum class Attr : std::uint8_t {
    AfterCollapseDelimiter, And, CiteGroupDelimiter, CitationFormat, Class, Collapse, DateParts, DefaultLocale,
    Delimiter, DelimiterPrecedesEtAl, DelimiterPrecedesLast, DemoteNonDroppingParticle, Disambiguate,
    DisambiguateAddGivenname, DisambiguateAddNames, DisambiguateAddYearSuffix, Display, EntrySpacing, EtAlMin,
    EtAlSubsequentMin, EtAlSubsequentUseFirst, EtAlUseFirst, EtAlUseLast, Field, FontStyle, FontVariant,
    FontWeight, Form, Gender, GenderForm, GivennameDisambiguationRule, HangingIndent, Href, Initialize,
    InitializeWith, InitializeWithHyphen, IsNumeric, IsUncertainDate, LimitDayOrdinalsToDay1, License,
    LineSpacing, Locator, Macro, Match, Name, NameAsSortOrder, NameDelimiter, NameForm, NamesDelimiter,
    NamesMin, NamesUseFirst, NamesUseLast, NearNoteDistance, PageRangeFormat, Plural, Position, Prefix,
    PunctuationInQuote, Quotes, RangeDelimiter, Rel, SecondFieldAlign, Sort, SortSeparator, StripPeriods,
    SubsequentAuthorSubstitute, SubsequentAuthorSubstituteRule, Suffix, Term, TextCase, TextDecoration, Type,
    Value, Variable, Version, VerticalAlign, XmlLang, YearSuffixDelimiter,
    Unknown,
};

constexpr std::array<std::pair<std::string_view, Attr>, std::size_t(Attr::Unknown)> attr_table = {{
    {"after-collapse-delimiter"sv, Attr::AfterCollapseDelimiter},
    {"and"sv, Attr::And},
    {"citation-format"sv, Attr::CitationFormat},
    {"cite-group-delimiter"sv, Attr::CiteGroupDelimiter},
    {"class"sv, Attr::Class},
    {"collapse"sv, Attr::Collapse},
    {"date-parts"sv, Attr::DateParts},
    {"default-locale"sv, Attr::DefaultLocale},
    {"delimiter"sv, Attr::Delimiter},
    {"delimiter-precedes-et-al"sv, Attr::DelimiterPrecedesEtAl},
    {"delimiter-precedes-last"sv, Attr::DelimiterPrecedesLast},
    {"demote-non-dropping-particle"sv, Attr::DemoteNonDroppingParticle},
    {"disambiguate"sv, Attr::Disambiguate},
    {"disambiguate-add-givenname"sv, Attr::DisambiguateAddGivenname},
    {"disambiguate-add-names"sv, Attr::DisambiguateAddNames},
    {"disambiguate-add-year-suffix"sv, Attr::DisambiguateAddYearSuffix},
    {"display"sv, Attr::Display},
    {"entry-spacing"sv, Attr::EntrySpacing},
    {"et-al-min"sv, Attr::EtAlMin},
    {"et-al-subsequent-min"sv, Attr::EtAlSubsequentMin},
    {"et-al-subsequent-use-first"sv, Attr::EtAlSubsequentUseFirst},
    {"et-al-use-first"sv, Attr::EtAlUseFirst},
    {"et-al-use-last"sv, Attr::EtAlUseLast},
    {"field"sv, Attr::Field},
    {"font-style"sv, Attr::FontStyle},
    {"font-variant"sv, Attr::FontVariant},
    {"font-weight"sv, Attr::FontWeight},
    {"form"sv, Attr::Form},
    {"gender"sv, Attr::Gender},
    {"gender-form"sv, Attr::GenderForm},
    {"givenname-disambiguation-rule"sv, Attr::GivennameDisambiguationRule},
    {"hanging-indent"sv, Attr::HangingIndent},
    {"href"sv, Attr::Href},
    {"initialize"sv, Attr::Initialize},
    {"initialize-with"sv, Attr::InitializeWith},
    {"initialize-with-hyphen"sv, Attr::InitializeWithHyphen},
    {"is-numeric"sv, Attr::IsNumeric},
    {"is-uncertain-date"sv, Attr::IsUncertainDate},
    {"license"sv, Attr::License},
    {"limit-day-ordinals-to-day-1"sv, Attr::LimitDayOrdinalsToDay1},
    {"line-spacing"sv, Attr::LineSpacing},
    {"locator"sv, Attr::Locator},
    {"macro"sv, Attr::Macro},
    {"match"sv, Attr::Match},
    {"name"sv, Attr::Name},
    {"name-as-sort-order"sv, Attr::NameAsSortOrder},
    {"name-delimiter"sv, Attr::NameDelimiter},
    {"name-form"sv, Attr::NameForm},
    {"names-delimiter"sv, Attr::NamesDelimiter},
    {"names-min"sv, Attr::NamesMin},
    {"names-use-first"sv, Attr::NamesUseFirst},
    {"names-use-last"sv, Attr::NamesUseLast},
    {"near-note-distance"sv, Attr::NearNoteDistance},
    {"page-range-format"sv, Attr::PageRangeFormat},
    {"plural"sv, Attr::Plural},
    {"position"sv, Attr::Position},
    {"prefix"sv, Attr::Prefix},
    {"punctuation-in-quote"sv, Attr::PunctuationInQuote},
    {"quotes"sv, Attr::Quotes},
    {"range-delimiter"sv, Attr::RangeDelimiter},
    {"rel"sv, Attr::Rel},
    {"second-field-align"sv, Attr::SecondFieldAlign},
    {"sort"sv, Attr::Sort},
    {"sort-separator"sv, Attr::SortSeparator},
    {"strip-periods"sv, Attr::StripPeriods},
    {"subsequent-author-substitute"sv, Attr::SubsequentAuthorSubstitute},
    {"subsequent-author-substitute-rule"sv, Attr::SubsequentAuthorSubstituteRule},
    {"suffix"sv, Attr::Suffix},
    {"term"sv, Attr::Term},
    {"text-case"sv, Attr::TextCase},
    {"text-decoration"sv, Attr::TextDecoration},
    {"type"sv, Attr::Type},
    {"value"sv, Attr::Value},
    {"variable"sv, Attr::Variable},
    {"version"sv, Attr::Version},
    {"vertical-align"sv, Attr::VerticalAlign},
    {"xml:lang"sv, Attr::XmlLang},
    {"year-suffix-delimiter"sv, Attr::YearSuffixDelimiter},
}};

constexpr bool attr_table_sorted = [] {
    for (std::size_t i = 1; i < attr_table.size(); ++i)
        if (!(attr_table[i - 1].first < attr_table[i].first)) return false;
    return true;
}();
static_assert(attr_table_sorted, "attr_table must stay in byte order");

Attr attr_of(std::string_view name) {
    auto it = std::lower_bound(attr_table.begin(), attr_table.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    return it != attr_table.end() && it->first == name ? it->second : Attr::Unknown;
}

// Closed value sets of attributes, in enumerator order.
template <class E, std::size_t N>
struct Choices {
    std::array<std::string_view, N> names;
    std::optional<E> parse(std::string_view text) const {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == text) return E(i);
        return std::nullopt;
    }
};

template <class E, class... Names>
constexpr Choices<E, sizeof...(Names)> choices(Names... names) {
    return {{std::string_view(names)...}};
}

constexpr auto font_style_choices = choices<FontStyle>("normal", "italic", "oblique");
constexpr auto font_variant_choices = choices<FontVariant>("normal", "small-caps");
constexpr auto font_weight_choices = choices<FontWeight>("normal", "bold", "light");
constexpr auto text_decoration_choices = choices<TextDecoration>("none", "underline");
constexpr auto vertical_align_choices = choices<VerticalAlign>("baseline", "sup", "sub");
constexpr auto display_choices = choices<Display>("block", "left-margin", "right-inline", "indent");
constexpr auto text_case_choices = choices<TextCase>("lowercase", "uppercase", "capitalize-first",
                                                     "capitalize-all", "sentence", "title");
constexpr auto name_and_choices = choices<NameAnd>("text", "symbol");
constexpr auto delimiter_behavior_choices =
    choices<DelimiterBehavior>("contextual", "after-inverted-name", "always", "never");
constexpr auto name_form_choices = choices<NameForm>("long", "short", "count");
constexpr auto name_as_sort_order_choices = choices<NameAsSortOrder>("first", "all");
constexpr auto number_form_choices = choices<NumberForm>("numeric", "ordinal", "long-ordinal", "roman");
constexpr auto label_plural_choices = choices<LabelPlural>("contextual", "always", "never");
constexpr auto date_form_choices = choices<DateForm>("text", "numeric");
constexpr auto date_parts_choices = choices<DateParts>("year", "year-month", "year-month-day");
constexpr auto date_part_name_choices = choices<DatePartName>("day", "month", "year");
constexpr auto date_part_form_choices =
    choices<DatePartForm>("numeric", "numeric-leading-zeros", "ordinal", "long", "short");
constexpr auto name_part_name_choices = choices<NamePartName>("given", "family");
constexpr auto et_al_term_choices = choices<EtAlTerm>("et-al", "and others");
constexpr auto match_choices = choices<Match>("all", "any", "none");
constexpr auto position_choices =
    choices<Position>("first", "subsequent", "ibid-with-locator", "ibid", "near-note");
constexpr auto style_class_choices = choices<StyleClass>("in-text", "note");
constexpr auto citation_format_choices =
    choices<CitationFormat>("author-date", "author", "numeric", "label", "note");
constexpr auto link_rel_choices = choices<LinkRel>("self", "template", "documentation", "independent-parent");
constexpr auto demote_choices = choices<DemoteNonDroppingParticle>("never", "sort-only", "display-and-sort");
constexpr auto givenname_rule_choices = choices<GivennameDisambiguationRule>(
    "all-names", "all-names-with-initials", "primary-name", "primary-name-with-initials", "by-cite");
constexpr auto collapse_choices = choices<Collapse>("citation-number", "year", "year-suffix", "year-suffix-ranged");
constexpr auto second_field_align_choices = choices<SecondFieldAlign>("flush", "margin");
constexpr auto substitute_rule_choices = choices<SubsequentAuthorSubstituteRule>(
    "complete-all", "complete-each", "partial-each", "partial-first");
constexpr auto sort_direction_choices = choices<SortDirection>("ascending", "descending");
constexpr auto gender_choices = choices<Gender>("masculine", "feminine");
constexpr auto ordinal_match_choices = choices<OrdinalMatch>("last-digit", "last-two-digits", "whole-number");

std::optional<PageRangeFormat> parse_page_range_format(std::string_view text) {
    if (text == "chicago" || text == "chicago-15") return PageRangeFormat::Chicago15;
    if (text == "chicago-16") return PageRangeFormat::Chicago16;
    if (text == "expanded") return PageRangeFormat::Expanded;
    if (text == "minimal") return PageRangeFormat::Minimal;
    if (text == "minimal-two") return PageRangeFormat::MinimalTwo;
    return std::nullopt;
}

bool is_element(pugi::xml_node node) { return node.type() == pugi::node_element; }

pugi::xml_node first_element(pugi::xml_node parent) {
    pugi::xml_node child = parent.first_child();
    while (child && !is_element(child)) child = child.next_sibling();
    return child;
}

pugi::xml_node next_element(pugi::xml_node node) {
    node = node.next_sibling();
    while (node && !is_element(node)) node = node.next_sibling();
    return node;
}

// Depth of the deepest element below root (root counts 1), walked with the
// DOM's own parent links; stops at the first element past the limit.
std::size_t element_depth(pugi::xml_node root, std::size_t limit) {
    std::size_t depth = 1, deepest = 1;
    pugi::xml_node node = root;
    while (true) {
        if (pugi::xml_node child = first_element(node)) {
            node = child;
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
            continue;
        }
        while (node != root && !next_element(node)) {
            node = node.parent();
            --depth;
        }
        if (node == root) return deepest;
        node = next_element(node);
    }
}

// The element's own text: its text and CDATA children, joined.
std::string own_text(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

bool is_list_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim_xml_space(std::string_view text) {
    while (!text.empty() && is_list_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_list_space(text.back())) text.remove_suffix(1);
    return text;
}

struct ReadFault {};

struct PathStep {
    const char* name;  // null: a step without name
    std::size_t index = no_index;
    bool attribute = false;
};

// Where one open element list is being read.
struct Frame {
    pugi::xml_node next;        // next child element to read
    Elements* out;              // the vector that receives the elements
    std::size_t index = 0;      // position of the next child, for the path
    std::size_t base;           // path length before this frame's own steps
    PathStep own[2];            // this frame's own steps (up to two)
    std::uint8_t own_count = 0;
};

class Reader {
public:
    explicit Reader(ReadError& error) : error_(error) {}

    Style read_style(pugi::xml_node root);
    // A locale file, or a cs:locale of a style.
    Locale read_locale(pugi::xml_node node);

private:
    // --- faults and paths -----------------------------------------------------------------

    [[noreturn]] [[gnu::cold]] void fail(std::string reason) {
        error_.kind = ReadErrorKind::Field;
        error_.path = path_text();
        error_.reason = std::move(reason);
        throw ReadFault{};
    }

    [[noreturn]] [[gnu::cold]] void fail_attribute(pugi::xml_attribute attr, std::string reason) {
        path_.push_back({attr.name(), no_index, true});
        fail(std::move(reason));
    }

    [[noreturn]] [[gnu::cold]] void fail_missing_attribute(const char* name) {
        path_.push_back({name, no_index, true});
        fail("missing attribute");
    }

    [[noreturn]] [[gnu::cold]] void fail_missing_element(const char* name) {
        path_.push_back({name});
        fail("missing element");
    }

    [[noreturn]] [[gnu::cold]] void fail_value(pugi::xml_attribute attr) {
        fail_attribute(attr, "unknown value \"" + std::string(attr.value()) + "\"");
    }

    std::string path_text() const {
        if (path_.empty()) return ".";
        std::string text;
        for (std::size_t i = 0; i < path_.size(); ++i) {
            if (i > 0) text += '.';
            const PathStep& step = path_[i];
            if (!step.name) {
                text += '?';
            } else {
                if (step.attribute) text += '@';
                text += step.name;
            }
            if (step.index != no_index) {
                text += '[';
                text += std::to_string(step.index);
                text += ']';
            }
        }
        return text;
    }

    // Runs body with step pushed on the path.
    template <class F>
    decltype(auto) at(PathStep step, F&& body) {
        path_.push_back(step);
        struct Pop {
            std::vector<PathStep>& path;
            std::size_t size;
            ~Pop() { path.resize(size); }
        } pop{path_, path_.size() - 1};
        return body();
    }

    // --- attribute values -------------------------------------------------------------------

    template <class E, std::size_t N>
    E choice(pugi::xml_attribute attr, const Choices<E, N>& set) {
        if (auto value = set.parse(attr.value())) return *value;
        fail_value(attr);
    }

    bool boolean(pugi::xml_attribute attr) {
        std::string_view text = attr.value();
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        fail_value(attr);
    }

    // XML Schema integers collapse white space, so "1 " reads as 1.
    std::uint32_t count(pugi::xml_attribute attr) {
        std::string_view text = trim_xml_space(attr.value());
        std::uint32_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            fail_attribute(attr, "not an unsigned 32-bit number");
        return value;
    }

    // Each space-separated word of a list attribute, through parse.
    template <class T, class Parse>
    std::vector<T> list(pugi::xml_attribute attr, Parse&& parse) {
        std::vector<T> items;
        std::string_view text = attr.value();
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && is_list_space(text[i])) ++i;
            std::size_t start = i;
            while (i < text.size() && !is_list_space(text[i])) ++i;
            if (i == start) break;
            std::string_view word = text.substr(start, i - start);
            std::optional<T> item = parse(word);
            if (!item) fail_attribute(attr, "unknown value \"" + std::string(word) + "\"");
            items.push_back(*item);
        }
        return items;
    }

    Variable any_variable(pugi::xml_attribute attr) {
        if (auto v = parse_variable(attr.value())) return *v;
        fail_value(attr);
    }

    // A number variable or "page".
    Variable number_or_page(pugi::xml_attribute attr) {
        std::optional<Variable> v = parse_variable(attr.value());
        if (v && (v->kind == VariableKind::Number || v->kind == VariableKind::Page)) return *v;
        fail_value(attr);
    }

    // A standard variable, a number variable or "page".
    static std::optional<Variable> textual_variable(std::string_view text) {
        std::optional<Variable> v = parse_variable(text);
        if (v && v->kind != VariableKind::Date && v->kind != VariableKind::Name) return v;
        return std::nullopt;
    }

    // --- attributes shared by many elements -------------------------------------------------

    // Formatting, affixes, display, text-case, quotes, strip-periods: the
    // attribute is taken by whichever slot is given; true when it was one.
    struct Common {
        Formatting* formatting = nullptr;
        Affixes* affixes = nullptr;
        std::optional<Display>* display = nullptr;
        std::optional<TextCase>* text_case = nullptr;
        bool* quotes = nullptr;
        bool* strip_periods = nullptr;
    };

    bool common(Attr id, pugi::xml_attribute attr, const Common& c) {
        switch (id) {
            case Attr::FontStyle:
                if (!c.formatting) return false;
                c.formatting->font_style = choice(attr, font_style_choices);
                return true;
            case Attr::FontVariant:
                if (!c.formatting) return false;
                c.formatting->font_variant = choice(attr, font_variant_choices);
                return true;
            case Attr::FontWeight:
                if (!c.formatting) return false;
                c.formatting->font_weight = choice(attr, font_weight_choices);
                return true;
            case Attr::TextDecoration:
                if (!c.formatting) return false;
                c.formatting->text_decoration = choice(attr, text_decoration_choices);
                return true;
            case Attr::VerticalAlign:
                if (!c.formatting) return false;
                c.formatting->vertical_align = choice(attr, vertical_align_choices);
                return true;
            case Attr::Prefix:
                if (!c.affixes) return false;
                c.affixes->prefix = attr.value();
                return true;
            case Attr::Suffix:
                if (!c.affixes) return false;
                c.affixes->suffix = attr.value();
                return true;
            case Attr::Display:
                if (!c.display) return false;
                *c.display = choice(attr, display_choices);
                return true;
            case Attr::TextCase:
                if (!c.text_case) return false;
                *c.text_case = choice(attr, text_case_choices);
                return true;
            case Attr::Quotes:
                if (!c.quotes) return false;
                *c.quotes = boolean(attr);
                return true;
            case Attr::StripPeriods:
                if (!c.strip_periods) return false;
                *c.strip_periods = boolean(attr);
                return true;
            default:
                return false;
        }
    }

    // The options of cs:name (inherited = false) or their inheritable forms on
    // style, citation and bibliography (name-form, name-delimiter,
    // names-delimiter).
    bool name_option(Attr id, pugi::xml_attribute attr, NameOptions& o, std::optional<std::string>* names_delimiter) {
        const bool inherited = names_delimiter != nullptr;
        switch (id) {
            case Attr::And: o.and_ = choice(attr, name_and_choices); return true;
            case Attr::DelimiterPrecedesEtAl:
                o.delimiter_precedes_et_al = choice(attr, delimiter_behavior_choices);
                return true;
            case Attr::DelimiterPrecedesLast:
                o.delimiter_precedes_last = choice(attr, delimiter_behavior_choices);
                return true;
            case Attr::EtAlMin: o.et_al_min = count(attr); return true;
            case Attr::EtAlUseFirst: o.et_al_use_first = count(attr); return true;
            case Attr::EtAlSubsequentMin: o.et_al_subsequent_min = count(attr); return true;
            case Attr::EtAlSubsequentUseFirst: o.et_al_subsequent_use_first = count(attr); return true;
            case Attr::EtAlUseLast: o.et_al_use_last = boolean(attr); return true;
            case Attr::Initialize: o.initialize = boolean(attr); return true;
            case Attr::InitializeWith: o.initialize_with = attr.value(); return true;
            case Attr::NameAsSortOrder: o.name_as_sort_order = choice(attr, name_as_sort_order_choices); return true;
            case Attr::SortSeparator: o.sort_separator = attr.value(); return true;
            case Attr::Form:
                if (inherited) return false;
                o.form = choice(attr, name_form_choices);
                return true;
            case Attr::Delimiter:
                if (inherited) return false;
                o.delimiter = attr.value();
                return true;
            case Attr::NameForm:
                if (!inherited) return false;
                o.form = choice(attr, name_form_choices);
                return true;
            case Attr::NameDelimiter:
                if (!inherited) return false;
                o.delimiter = attr.value();
                return true;
            case Attr::NamesDelimiter:
                if (!inherited) return false;
                *names_delimiter = attr.value();
                return true;
            default:
                return false;
        }
    }

    bool inheritable_name_option(Attr id, pugi::xml_attribute attr, InheritableNameOptions& o) {
        return name_option(id, attr, o.name, &o.names_delimiter);
    }

    // --- single and repeated children ---------------------------------------------------------

    // Children of a structural element are read by name; a single child that
    // comes twice is a fault at its name.
    void once(bool& seen, pugi::xml_node child) {
        if (seen) at({child.name()}, [&] { fail("repeated element"); });
        seen = true;
    }

    // --- info -------------------------------------------------------------------------------------

    Contributor read_contributor(pugi::xml_node node) {
        Contributor person;
        bool name = false, email = false, uri = false;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            std::string_view tag = child.name();
            if (tag == "name") {
                once(name, child);
                person.name = own_text(child);
            } else if (tag == "email") {
                once(email, child);
                person.email = own_text(child);
            } else if (tag == "uri") {
                once(uri, child);
                person.uri = own_text(child);
            }
        }
        return person;
    }

    LocalString read_local_string(pugi::xml_node node) {
        LocalString text{own_text(node), std::nullopt};
        if (pugi::xml_attribute lang = node.attribute("xml:lang")) text.lang = lang.value();
        return text;
    }

    Rights read_rights(pugi::xml_node node) {
        Rights rights{own_text(node), std::nullopt, std::nullopt};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            if (id == Attr::License) rights.license = attr.value();
            if (id == Attr::XmlLang) rights.lang = attr.value();
        }
        return rights;
    }

    Category read_category(pugi::xml_node node) {
        std::optional<Category> category;
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            if (id == Attr::CitationFormat && !category)
                category = Category{choice(attr, citation_format_choices)};
            else if (id == Attr::Field && !category)
                category = Category{std::string(attr.value())};
        }
        if (!category) fail("a category needs citation-format or field");
        return std::move(*category);
    }

    Link read_link(pugi::xml_node node) {
        Link link;
        bool href = false, rel = false;
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            switch (attr_of(attr.name())) {
                case Attr::Href: link.href = attr.value(); href = true; break;
                case Attr::Rel: link.rel = choice(attr, link_rel_choices); rel = true; break;
                case Attr::XmlLang: link.lang = attr.value(); break;
                default: break;
            }
        }
        if (!href) fail_missing_attribute("href");
        if (!rel) fail_missing_attribute("rel");
        std::string text = own_text(node);
        if (!text.empty()) link.text = std::move(text);
        return link;
    }

    StyleInfo read_info(pugi::xml_node node) {
        StyleInfo info;
        std::size_t authors = 0, contributors = 0, categories = 0, links = 0;
        bool id = false, eissn = false, issnl = false, published = false, rights = false,
             summary = false, title = false, title_short = false, updated = false;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            std::string_view tag = child.name();
            if (tag == "author") {
                info.authors.push_back(at({child.name(), authors++}, [&] { return read_contributor(child); }));
            } else if (tag == "contributor") {
                info.contributors.push_back(
                    at({child.name(), contributors++}, [&] { return read_contributor(child); }));
            } else if (tag == "category") {
                info.categories.push_back(at({child.name(), categories++}, [&] { return read_category(child); }));
            } else if (tag == "link") {
                info.links.push_back(at({child.name(), links++}, [&] { return read_link(child); }));
            } else if (tag == "id") {
                once(id, child);
                info.id = own_text(child);
            } else if (tag == "issn") {
                info.issns.push_back(own_text(child));
            } else if (tag == "eissn") {
                once(eissn, child);
                info.eissn = own_text(child);
            } else if (tag == "issnl") {
                once(issnl, child);
                info.issnl = own_text(child);
            } else if (tag == "published") {
                once(published, child);
                info.published = own_text(child);
            } else if (tag == "rights") {
                once(rights, child);
                info.rights = read_rights(child);
            } else if (tag == "summary") {
                once(summary, child);
                info.summary = read_local_string(child);
            } else if (tag == "title") {
                once(title, child);
                info.title = read_local_string(child);
            } else if (tag == "title-short") {
                once(title_short, child);
                info.title_short = read_local_string(child);
            } else if (tag == "updated") {
                once(updated, child);
                info.updated = own_text(child);
            }
        }
        return info;
    }

    // --- locales ------------------------------------------------------------------------------------

    LocaleInfo read_locale_info(pugi::xml_node node) {
        LocaleInfo info;
        std::size_t translators = 0;
        bool rights = false, updated = false;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            std::string_view tag = child.name();
            if (tag == "translator") {
                info.translators.push_back(
                    at({child.name(), translators++}, [&] { return read_contributor(child); }));
            } else if (tag == "rights") {
                once(rights, child);
                info.rights = read_rights(child);
            } else if (tag == "updated") {
                once(updated, child);
                info.updated = own_text(child);
            }
        }
        return info;
    }

    LocaleTerm read_term(pugi::xml_node node) {
        LocaleTerm term;
        bool named = false;
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            switch (attr_of(attr.name())) {
                case Attr::Name:
                    if (auto t = parse_term(attr.value())) {
                        term.term = *t;
                        named = true;
                        break;
                    }
                    fail_value(attr);
                case Attr::Form:
                    if (auto f = parse_term_form(attr.value())) {
                        term.form = *f;
                        break;
                    }
                    fail_value(attr);
                case Attr::Gender: term.gender = choice(attr, gender_choices); break;
                case Attr::GenderForm: term.gender_form = choice(attr, gender_choices); break;
                case Attr::Match: term.match = choice(attr, ordinal_match_choices); break;
                default: break;
            }
        }
        if (!named) fail_missing_attribute("name");
        bool single = false, multiple = false;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            std::string_view tag = child.name();
            if (tag == "single") {
                once(single, child);
                term.single = own_text(child);
            } else if (tag == "multiple") {
                once(multiple, child);
                term.multiple = own_text(child);
            }
        }
        std::string text = own_text(node);
        if (!text.empty()) term.text = std::move(text);
        return term;
    }

    std::vector<LocaleTerm> read_terms(pugi::xml_node node) {
        std::vector<LocaleTerm> terms;
        std::size_t index = 0;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child))
            if (std::string_view(child.name()) == "term")
                terms.push_back(at({child.name(), index++}, [&] { return read_term(child); }));
        return terms;
    }

    LocaleOptions read_locale_options(pugi::xml_node node) {
        LocaleOptions options;
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            switch (attr_of(attr.name())) {
                case Attr::LimitDayOrdinalsToDay1: options.limit_day_ordinals_to_day_1 = boolean(attr); break;
                case Attr::PunctuationInQuote: options.punctuation_in_quote = boolean(attr); break;
                default: break;
            }
        }
        return options;
    }

    // --- leaf rendering elements ---------------------------------------------------------------

    Text read_text(pugi::xml_node node) {
        Text text;
        pugi::xml_attribute variable, macro, term, value, form, plural;
        Common c{&text.formatting, &text.affixes, &text.display, &text.text_case, &text.quotes, &text.strip_periods};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::Variable: variable = attr; break;
                case Attr::Macro: macro = attr; break;
                case Attr::Term: term = attr; break;
                case Attr::Value: value = attr; break;
                case Attr::Form: form = attr; break;
                case Attr::Plural: plural = attr; break;
                default: common(id, attr, c); break;
            }
        }
        if (variable) {
            std::optional<Variable> v = textual_variable(variable.value());
            if (!v) fail_value(variable);
            TextVariable source{*v, TermForm::Long};
            if (form) {
                std::string_view f = form.value();
                if (f == "short") source.form = TermForm::Short;
                else if (f != "long") fail_value(form);
            }
            text.source = source;
        } else if (macro) {
            text.source = TextMacro{macro.value()};
        } else if (term) {
            std::optional<Term> t = parse_term(term.value());
            if (!t) fail_value(term);
            TextTerm source{*t, TermForm::Long, false};
            if (form) {
                std::optional<TermForm> f = parse_term_form(form.value());
                if (!f) fail_value(form);
                source.form = *f;
            }
            if (plural) source.plural = boolean(plural);
            text.source = source;
        } else if (value) {
            text.source = TextValue{value.value()};
        } else {
            fail("cs:text needs variable, macro, term or value");
        }
        return text;
    }

    Number read_number(pugi::xml_node node) {
        Number number;
        bool has_variable = false;
        Common c{&number.formatting, &number.affixes, &number.display, &number.text_case, nullptr, nullptr};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::Variable:
                    number.variable = number_or_page(attr);
                    has_variable = true;
                    break;
                case Attr::Form: number.form = choice(attr, number_form_choices); break;
                default: common(id, attr, c); break;
            }
        }
        if (!has_variable) fail_missing_attribute("variable");
        return number;
    }

    // in_names: the label of cs:names, which takes no variable.
    Label read_label(pugi::xml_node node, bool in_names) {
        Label label;
        Common c{&label.formatting, &label.affixes, nullptr, &label.text_case, nullptr, &label.strip_periods};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::Variable:
                    if (!in_names) label.variable = number_or_page(attr);
                    break;
                case Attr::Form:
                    if (auto f = parse_term_form(attr.value())) {
                        label.form = *f;
                        break;
                    }
                    fail_value(attr);
                case Attr::Plural: label.plural = choice(attr, label_plural_choices); break;
                default: common(id, attr, c); break;
            }
        }
        if (!in_names && !label.variable) fail_missing_attribute("variable");
        return label;
    }

    DatePart read_date_part(pugi::xml_node node) {
        DatePart part;
        pugi::xml_attribute name, form;
        Common c{&part.formatting, &part.affixes, nullptr, &part.text_case, nullptr, &part.strip_periods};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::Name: name = attr; break;
                case Attr::Form: form = attr; break;
                case Attr::RangeDelimiter: part.range_delimiter = attr.value(); break;
                default: common(id, attr, c); break;
            }
        }
        if (!name) fail_missing_attribute("name");
        part.name = choice(name, date_part_name_choices);
        if (form) {
            DatePartForm f = choice(form, date_part_form_choices);
            bool fits = false;
            switch (part.name) {
                case DatePartName::Day:
                    fits = f == DatePartForm::Numeric || f == DatePartForm::NumericLeadingZeros ||
                           f == DatePartForm::Ordinal;
                    break;
                case DatePartName::Month: fits = f != DatePartForm::Ordinal; break;
                case DatePartName::Year: fits = f == DatePartForm::Long || f == DatePartForm::Short; break;
            }
            if (!fits) fail_value(form);
            part.form = f;
        }
        return part;
    }

    Date read_date(pugi::xml_node node) {
        Date date;
        Common c{&date.formatting, &date.affixes, &date.display, &date.text_case, nullptr, nullptr};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::Variable:
                    if (auto v = parse_date_variable(attr.value())) {
                        date.variable = *v;
                        break;
                    }
                    fail_value(attr);
                case Attr::Form: date.form = choice(attr, date_form_choices); break;
                case Attr::DateParts: date.date_parts = choice(attr, date_parts_choices); break;
                case Attr::Delimiter: date.delimiter = attr.value(); break;
                default: common(id, attr, c); break;
            }
        }
        std::size_t index = 0;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            if (std::string_view(child.name()) != "date-part")
                at({child.name()}, [&] { fail("unknown element"); });
            date.parts.push_back(at({child.name(), index++}, [&] { return read_date_part(child); }));
        }
        return date;
    }

    Conditions read_conditions(pugi::xml_node node) {
        Conditions conditions;
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            switch (attr_of(attr.name())) {
                case Attr::Disambiguate: conditions.disambiguate = boolean(attr); break;
                case Attr::IsNumeric: conditions.is_numeric = list<Variable>(attr, textual_variable); break;
                case Attr::IsUncertainDate:
                    conditions.is_uncertain_date = list<DateVariable>(attr, parse_date_variable);
                    break;
                case Attr::Locator: conditions.locator = list<Locator>(attr, parse_locator); break;
                case Attr::Position:
                    conditions.position =
                        list<Position>(attr, [](std::string_view w) { return position_choices.parse(w); });
                    break;
                case Attr::Type: conditions.type = list<ItemType>(attr, parse_item_type); break;
                case Attr::Variable: conditions.variable = list<Variable>(attr, parse_variable); break;
                case Attr::Match: conditions.match = choice(attr, match_choices); break;
                default: break;
            }
        }
        return conditions;
    }

    Name read_name(pugi::xml_node node) {
        Name name;
        Common c{&name.formatting, &name.affixes, nullptr, nullptr, nullptr, nullptr};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            if (!name_option(id, attr, name.options, nullptr)) common(id, attr, c);
        }
        std::size_t index = 0;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            if (std::string_view(child.name()) != "name-part") continue;
            name.parts.push_back(at({child.name(), index++}, [&] {
                NamePart part;
                bool named = false;
                Common pc{&part.formatting, &part.affixes, nullptr, &part.text_case, nullptr, nullptr};
                for (pugi::xml_attribute attr = child.first_attribute(); attr; attr = attr.next_attribute()) {
                    Attr id = attr_of(attr.name());
                    if (id == Attr::Name) {
                        part.name = choice(attr, name_part_name_choices);
                        named = true;
                    } else {
                        common(id, attr, pc);
                    }
                }
                if (!named) fail_missing_attribute("name");
                return part;
            }));
        }
        return name;
    }

    EtAl read_et_al(pugi::xml_node node) {
        EtAl et_al;
        Common c{&et_al.formatting, nullptr, nullptr, nullptr, nullptr, nullptr};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            if (id == Attr::Term) et_al.term = choice(attr, et_al_term_choices);
            else common(id, attr, c);
        }
        return et_al;
    }

    // --- element lists ---------------------------------------------------------------------------

    // Reads the rendering elements below container into out, with an
    // explicit stack of frames (see the top of this file).
    void read_elements(pugi::xml_node container, Elements& out);

    // Appends one element read from node to frame.out; for an element with
    // element lists of its own, pushes their frames onto stack.
    void read_element(pugi::xml_node node, Frame& frame, std::vector<Frame>& stack);

    Layout read_layout(pugi::xml_node node) {
        Layout layout;
        Common c{&layout.formatting, &layout.affixes, nullptr, nullptr, nullptr, nullptr};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            if (id == Attr::Delimiter) layout.delimiter = attr.value();
            else common(id, attr, c);
        }
        read_elements(node, layout.children);
        return layout;
    }

    Sort read_sort(pugi::xml_node node) {
        Sort sort;
        std::size_t index = 0;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            if (std::string_view(child.name()) != "key") continue;
            sort.keys.push_back(at({child.name(), index++}, [&] {
                SortKey key;
                bool has_key = false;
                for (pugi::xml_attribute attr = child.first_attribute(); attr; attr = attr.next_attribute()) {
                    switch (attr_of(attr.name())) {
                        case Attr::Variable:
                            if (!has_key) key.key = any_variable(attr);
                            has_key = true;
                            break;
                        case Attr::Macro:
                            if (!has_key) key.key = std::string(attr.value());
                            has_key = true;
                            break;
                        case Attr::Sort: key.direction = choice(attr, sort_direction_choices); break;
                        case Attr::NamesMin: key.names_min = count(attr); break;
                        case Attr::NamesUseFirst: key.names_use_first = count(attr); break;
                        case Attr::NamesUseLast: key.names_use_last = boolean(attr); break;
                        default: break;
                    }
                }
                if (!has_key) fail("a sort key needs variable or macro");
                return key;
            }));
        }
        return sort;
    }

    // The children of citation and bibliography: sort and layout.
    template <class Owner>
    void read_sort_and_layout(pugi::xml_node node, Owner& owner) {
        bool sort = false, layout = false;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            std::string_view tag = child.name();
            if (tag == "sort") {
                once(sort, child);
                owner.sort = at({child.name()}, [&] { return read_sort(child); });
            } else if (tag == "layout") {
                once(layout, child);
                owner.layout = at({child.name()}, [&] { return read_layout(child); });
            }
        }
        if (!layout) fail_missing_element("layout");
    }

    Citation read_citation(pugi::xml_node node) {
        Citation citation;
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::DisambiguateAddGivenname: citation.disambiguate_add_givenname = boolean(attr); break;
                case Attr::DisambiguateAddNames: citation.disambiguate_add_names = boolean(attr); break;
                case Attr::DisambiguateAddYearSuffix: citation.disambiguate_add_year_suffix = boolean(attr); break;
                case Attr::GivennameDisambiguationRule:
                    citation.givenname_disambiguation_rule = choice(attr, givenname_rule_choices);
                    break;
                case Attr::NearNoteDistance: citation.near_note_distance = count(attr); break;
                case Attr::CiteGroupDelimiter: citation.cite_group_delimiter = attr.value(); break;
                case Attr::Collapse: citation.collapse = choice(attr, collapse_choices); break;
                case Attr::YearSuffixDelimiter: citation.year_suffix_delimiter = attr.value(); break;
                case Attr::AfterCollapseDelimiter: citation.after_collapse_delimiter = attr.value(); break;
                default: inheritable_name_option(id, attr, citation.name_options); break;
            }
        }
        read_sort_and_layout(node, citation);
        return citation;
    }

    Bibliography read_bibliography(pugi::xml_node node) {
        Bibliography bibliography;
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::HangingIndent: bibliography.hanging_indent = boolean(attr); break;
                case Attr::SecondFieldAlign:
                    bibliography.second_field_align = choice(attr, second_field_align_choices);
                    break;
                case Attr::LineSpacing: bibliography.line_spacing = count(attr); break;
                case Attr::EntrySpacing: bibliography.entry_spacing = count(attr); break;
                case Attr::SubsequentAuthorSubstitute: bibliography.subsequent_author_substitute = attr.value(); break;
                case Attr::SubsequentAuthorSubstituteRule:
                    bibliography.subsequent_author_substitute_rule = choice(attr, substitute_rule_choices);
                    break;
                default: inheritable_name_option(id, attr, bibliography.name_options); break;
            }
        }
        read_sort_and_layout(node, bibliography);
        return bibliography;
    }

    Macro read_macro(pugi::xml_node node) {
        Macro macro;
        pugi::xml_attribute name = node.attribute("name");
        if (!name) fail_missing_attribute("name");
        macro.name = name.value();
        read_elements(node, macro.children);
        return macro;
    }

    void check_macros(const std::vector<Macro>& macros, const Citation& citation,
                      const std::optional<Bibliography>& bibliography);

    ReadError& error_;
    std::vector<PathStep> path_;
};

void Reader::read_elements(pugi::xml_node container, Elements& out) {
    std::vector<Frame> stack;
    stack.push_back(Frame{first_element(container), &out, 0, path_.size(), {}, 0});
    const std::size_t outer = path_.size();
    while (!stack.empty()) {
        Frame& frame = stack.back();
        path_.resize(frame.base);
        path_.insert(path_.end(), frame.own, frame.own + frame.own_count);
        if (!frame.next) {
            stack.pop_back();
            continue;
        }
        pugi::xml_node node = frame.next;
        frame.next = next_element(node);
        path_.push_back({"$value", frame.index++});
        // read_element may grow the stack, which moves the frames: it gets
        // a copy of the frame's target and never touches `frame` after.
        Frame current = frame;
        read_element(node, current, stack);
    }
    path_.resize(outer);
}

void Reader::read_element(pugi::xml_node node, Frame& frame, std::vector<Frame>& stack) {
    std::string_view tag = node.name();
    Elements& out = *frame.out;
    // The path now ends at "$value[i]"; the element's own name follows.
    path_.push_back({node.name()});
    if (tag == "text") {
        out.push_back(Element{read_text(node)});
    } else if (tag == "number") {
        out.push_back(Element{read_number(node)});
    } else if (tag == "label") {
        out.push_back(Element{read_label(node, false)});
    } else if (tag == "date") {
        out.push_back(Element{read_date(node)});
    } else if (tag == "group") {
        Group group;
        Common c{&group.formatting, &group.affixes, &group.display, nullptr, nullptr, nullptr};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            if (id == Attr::Delimiter) group.delimiter = attr.value();
            else common(id, attr, c);
        }
        out.push_back(Element{std::move(group)});
        Elements& children = std::get<Group>(out.back().value).children;
        stack.push_back(Frame{first_element(node), &children, 0, path_.size(), {}, 0});
    } else if (tag == "names") {
        Names names;
        bool has_variable = false;
        Common c{&names.formatting, &names.affixes, &names.display, nullptr, nullptr, nullptr};
        for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
            Attr id = attr_of(attr.name());
            switch (id) {
                case Attr::Variable:
                    names.variables = list<NameVariable>(attr, parse_name_variable);
                    has_variable = true;
                    break;
                case Attr::Delimiter: names.delimiter = attr.value(); break;
                default: common(id, attr, c); break;
            }
        }
        if (!has_variable) fail_missing_attribute("variable");
        if (names.variables.empty())
            at({"variable", no_index, true}, [&] { fail("cs:names needs at least one variable"); });
        std::size_t index = 0;
        std::optional<std::size_t> substitute;
        pugi::xml_node substitute_node;
        std::size_t substitute_index = 0;
        bool name = false, et_al = false, label = false;
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            std::string_view kind = child.name();
            std::size_t position = index++;
            at({"$value", position}, [&] {
                at({child.name()}, [&] {
                    auto first = [&](bool& seen) {
                        if (seen) fail("repeated element");
                        seen = true;
                    };
                    if (kind == "name") {
                        first(name);
                        names.children.emplace_back(read_name(child));
                    } else if (kind == "et-al") {
                        first(et_al);
                        names.children.emplace_back(read_et_al(child));
                    } else if (kind == "label") {
                        first(label);
                        names.children.emplace_back(read_label(child, true));
                    } else if (kind == "substitute") {
                        if (substitute) fail("repeated element");
                        substitute = names.children.size();
                        substitute_node = child;
                        substitute_index = position;
                        names.children.emplace_back(Substitute{});
                    } else {
                        fail("unknown element");
                    }
                });
            });
        }
        out.push_back(Element{std::move(names)});
        if (substitute) {
            Names& stored = std::get<Names>(out.back().value);
            Elements& children = std::get<Substitute>(stored.children[*substitute]).children;
            Frame sub{first_element(substitute_node), &children, 0, path_.size(), {}, 2};
            sub.own[0] = {"$value", substitute_index};
            sub.own[1] = {"substitute"};
            stack.push_back(sub);
        }
    } else if (tag == "choose") {
        Choose choose;
        bool has_if = false;
        std::size_t else_ifs = 0;
        std::vector<std::pair<pugi::xml_node, Frame>> branches;  // frames without target yet
        for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
            std::string_view kind = child.name();
            if (kind == "if") {
                once(has_if, child);
                choose.if_branch.conditions = at({child.name()}, [&] { return read_conditions(child); });
                Frame f{first_element(child), nullptr, 0, path_.size(), {}, 1};
                f.own[0] = {child.name()};
                branches.emplace_back(child, f);
            } else if (kind == "else-if") {
                std::size_t position = else_ifs++;
                choose.else_if.push_back(
                    Branch{at({child.name(), position}, [&] { return read_conditions(child); }), {}});
                Frame f{first_element(child), nullptr, 0, path_.size(), {}, 1};
                f.own[0] = {child.name(), position};
                branches.emplace_back(child, f);
            } else if (kind == "else") {
                if (choose.else_children) at({child.name()}, [&] { fail("repeated element"); });
                choose.else_children.emplace();
                Frame f{first_element(child), nullptr, 0, path_.size(), {}, 1};
                f.own[0] = {child.name()};
                branches.emplace_back(child, f);
            } else {
                at({child.name()}, [&] { fail("unknown element"); });
            }
        }
        if (!has_if) fail_missing_element("if");
        out.push_back(Element{std::move(choose)});
        Choose& stored = std::get<Choose>(out.back().value);
        // Frames go on the stack last branch first, so the if branch is read
        // first and the paths come out in document order.
        std::size_t else_if = stored.else_if.size();
        for (auto it = branches.rbegin(); it != branches.rend(); ++it) {
            std::string_view kind = it->first.name();
            Frame f = it->second;
            if (kind == "if") f.out = &stored.if_branch.children;
            else if (kind == "else-if") f.out = &stored.else_if[--else_if].children;
            else f.out = &*stored.else_children;
            stack.push_back(f);
        }
    } else {
        path_.pop_back();
        fail("unknown element");
    }
}

// Macro calls: every call must end, and no walk through calls may nest
// deeper than max_nesting. Each macro's height (levels of elements below it,
// counting through the macros it calls) is computed in one depth-first pass
// over the call graph with an explicit stack; meeting a macro that is still
// open on that stack is a cycle.
void Reader::check_macros(const std::vector<Macro>& macros, const Citation& citation,
                          const std::optional<Bibliography>& bibliography) {
    // The first macro of each name is the one a call reaches. A sorted
    // table, not a hash map: macro names come from the input.
    std::vector<std::pair<std::string_view, std::size_t>> by_name;
    by_name.reserve(macros.size());
    for (std::size_t i = 0; i < macros.size(); ++i) by_name.emplace_back(macros[i].name, i);
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto find_macro = [&](std::string_view name) -> std::optional<std::size_t> {
        auto it = std::lower_bound(by_name.begin(), by_name.end(), name,
                                   [](const auto& entry, std::string_view n) { return entry.first < n; });
        if (it == by_name.end() || it->first != name) return std::nullopt;
        return it->second;
    };

    struct Call {
        std::size_t level;  // level of the calling cs:text, 1 for a direct child
        std::size_t callee;
    };
    struct Shape {
        std::size_t height = 0;  // deepest level, calls not counted
        std::vector<Call> calls;
    };

    // The shape of one element list, walked with an explicit stack.
    auto shape_of = [&](const Elements& top) {
        Shape shape;
        std::vector<std::pair<const Elements*, std::size_t>> pending{{&top, 1}};
        while (!pending.empty()) {
            auto [list, level] = pending.back();
            pending.pop_back();
            for (const Element& element : *list) {
                shape.height = std::max(shape.height, level);
                if (const Text* text = std::get_if<Text>(&element.value)) {
                    if (const TextMacro* m = std::get_if<TextMacro>(&text->source)) {
                        if (auto callee = find_macro(m->name)) shape.calls.push_back({level, *callee});
                    }
                } else if (const Group* group = std::get_if<Group>(&element.value)) {
                    pending.emplace_back(&group->children, level + 1);
                } else if (const Names* names = std::get_if<Names>(&element.value)) {
                    if (const Substitute* s = names->substitute()) pending.emplace_back(&s->children, level + 1);
                } else if (const Choose* choose = std::get_if<Choose>(&element.value)) {
                    pending.emplace_back(&choose->if_branch.children, level + 2);
                    for (const Branch& branch : choose->else_if) pending.emplace_back(&branch.children, level + 2);
                    if (choose->else_children) pending.emplace_back(&*choose->else_children, level + 2);
                }
            }
        }
        return shape;
    };

    std::vector<Shape> shapes;
    shapes.reserve(macros.size());
    for (const Macro& macro : macros) shapes.push_back(shape_of(macro.children));

    enum class Mark : std::uint8_t { New, Open, Done };
    std::vector<Mark> marks(macros.size(), Mark::New);
    std::vector<std::size_t> heights(macros.size(), 0);
    // The walk: (macro, index of its next call to follow).
    std::vector<std::pair<std::size_t, std::size_t>> walk;
    for (std::size_t start = 0; start < macros.size(); ++start) {
        if (marks[start] != Mark::New) continue;
        walk.push_back({start, 0});
        marks[start] = Mark::Open;
        while (!walk.empty()) {
            auto& [macro, next] = walk.back();
            const Shape& shape = shapes[macro];
            if (next < shape.calls.size()) {
                std::size_t callee = shape.calls[next++].callee;
                if (marks[callee] == Mark::Open) {
                    error_.kind = ReadErrorKind::MacroCycle;
                    std::string path;
                    bool in_cycle = false;
                    for (const auto& [open, ignored] : walk) {
                        in_cycle = in_cycle || open == callee;
                        if (!in_cycle) continue;
                        path += '`' + macros[open].name + "` -> ";
                    }
                    error_.path = path + '`' + macros[callee].name + '`';
                    error_.reason = "macro cycle";
                    throw ReadFault{};
                }
                if (marks[callee] == Mark::New) {
                    marks[callee] = Mark::Open;
                    walk.push_back({callee, 0});
                }
                continue;
            }
            std::size_t height = shape.height;
            for (const Call& call : shape.calls) height = std::max(height, call.level + heights[call.callee]);
            // Saturate: only the comparison with max_nesting matters.
            heights[macro] = std::min(height, max_nesting + 1);
            marks[macro] = Mark::Done;
            walk.pop_back();
        }
    }

    auto too_deep = [&](std::size_t depth) {
        if (depth <= max_nesting) return;
        error_.kind = ReadErrorKind::TooDeep;
        error_.path.clear();
        error_.reason = "macro calls nest too deep";
        throw ReadFault{};
    };
    // style > macro > children; style > citation > layout > children.
    for (std::size_t i = 0; i < macros.size(); ++i) too_deep(2 + heights[i]);
    auto check_layout = [&](const Layout& layout) {
        Shape shape = shape_of(layout.children);
        std::size_t height = shape.height;
        for (const Call& call : shape.calls) height = std::max(height, call.level + heights[call.callee]);
        too_deep(3 + height);
    };
    check_layout(citation.layout);
    if (bibliography) check_layout(bibliography->layout);
}

Locale Reader::read_locale(pugi::xml_node node) {
    Locale locale;
    if (pugi::xml_attribute lang = node.attribute("xml:lang")) locale.lang = lang.value();
    bool info = false, terms = false, options = false;
    std::size_t dates = 0;
    for (pugi::xml_node child = first_element(node); child; child = next_element(child)) {
        std::string_view tag = child.name();
        if (tag == "info") {
            once(info, child);
            locale.info = at({child.name()}, [&] { return read_locale_info(child); });
        } else if (tag == "terms") {
            once(terms, child);
            locale.terms = at({child.name()}, [&] { return read_terms(child); });
        } else if (tag == "date") {
            locale.dates.push_back(at({child.name(), dates++}, [&] { return read_date(child); }));
        } else if (tag == "style-options") {
            once(options, child);
            locale.options = at({child.name()}, [&] { return read_locale_options(child); });
        }
    }
    return locale;
}

Style Reader::read_style(pugi::xml_node root) {
    IndependentStyle style;
    std::optional<StyleClass> style_class;
    for (pugi::xml_attribute attr = root.first_attribute(); attr; attr = attr.next_attribute()) {
        Attr id = attr_of(attr.name());
        switch (id) {
            case Attr::Class: style_class = choice(attr, style_class_choices); break;
            case Attr::Version: style.version = attr.value(); break;
            case Attr::DefaultLocale: style.default_locale = attr.value(); break;
            case Attr::InitializeWithHyphen: style.initialize_with_hyphen = boolean(attr); break;
            case Attr::PageRangeFormat:
                if (auto format = parse_page_range_format(attr.value())) {
                    style.page_range_format = *format;
                    break;
                }
                fail_value(attr);
            case Attr::DemoteNonDroppingParticle:
                style.demote_non_dropping_particle = choice(attr, demote_choices);
                break;
            default: inheritable_name_option(id, attr, style.name_options); break;
        }
    }
    bool info = false, citation = false, bibliography = false;
    std::size_t locales = 0, macros = 0;
    for (pugi::xml_node child = first_element(root); child; child = next_element(child)) {
        std::string_view tag = child.name();
        if (tag == "info") {
            once(info, child);
            style.info = at({child.name()}, [&] { return read_info(child); });
        } else if (tag == "locale") {
            style.locales.push_back(at({child.name(), locales++}, [&] { return read_locale(child); }));
        } else if (tag == "macro") {
            style.macros.push_back(at({child.name(), macros++}, [&] { return read_macro(child); }));
        } else if (tag == "citation") {
            once(citation, child);
            style.citation = at({child.name()}, [&] { return read_citation(child); });
        } else if (tag == "bibliography") {
            once(bibliography, child);
            style.bibliography = at({child.name()}, [&] { return read_bibliography(child); });
        }
    }
    if (!info) fail_missing_element("info");
    if (!citation) {
        std::optional<std::string_view> parent = style.info.independent_parent();
        if (!parent) fail_missing_element("citation");
        DependentStyle dependent;
        dependent.parent = std::string(*parent);
        dependent.info = std::move(style.info);
        dependent.style_class = style_class;
        dependent.version = std::move(style.version);
        dependent.default_locale = std::move(style.default_locale);
        return dependent;
    }
    if (!style_class) fail_missing_attribute("class");
    style.style_class = *style_class;
    check_macros(style.macros, style.citation, style.bibliography);
    style.index_macros();
    return style;
}

// Parses xml and finds its root element, or fails.
template <class T, class Read>
Result<T, ReadError> read_document(std::string_view xml, std::string_view root_name, Read&& read) {
    ReadError error;
    pugi::xml_document document;
    const unsigned flags = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
    pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), flags, pugi::encoding_utf8);
    if (!parsed) {
        error.kind = ReadErrorKind::Syntax;
        error.path = ".";
        error.reason = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
        return Err{std::move(error)};
    }
    pugi::xml_node root;
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype) {
            error.kind = ReadErrorKind::DocType;
            error.reason = "document type declaration";
            return Err{std::move(error)};
        }
        if (is_element(node) && !root) root = node;
    }
    if (!root || root.name() != root_name) {
        error.kind = ReadErrorKind::Syntax;
        error.path = ".";
        error.reason = "the root element is not " + std::string(root_name);
        return Err{std::move(error)};
    }
    if (element_depth(root, max_nesting) > max_nesting) {
        error.kind = ReadErrorKind::TooDeep;
        error.reason = "elements nest too deep";
        return Err{std::move(error)};
    }
    Reader reader(error);
    try {
        return T(read(reader, root));
    } catch (const ReadFault&) {
        return Err{std::move(error)};
    }
}

}  // namespace

std::string ReadError::message() const {
    switch (kind) {
        case ReadErrorKind::Syntax:
        case ReadErrorKind::Field: return "Deserialization error occured at `" + path + "`";
        case ReadErrorKind::DocType: return "document type declarations are not accepted";
        case ReadErrorKind::TooDeep:
            return "elements are nested deeper than " + std::to_string(max_nesting) + " levels";
        case ReadErrorKind::MacroCycle: return "macro calls itself: " + path;
    }
    throw InternalError("unknown CSL read error kind");
}

Result<Style, ReadError> read_style_xml(std::string_view xml) {
    return read_document<Style>(xml, "style",
                                [](Reader& reader, pugi::xml_node root) { return reader.read_style(root); });
}

Result<Locale, ReadError> read_locale_xml(std::string_view xml) {
    return read_document<Locale>(xml, "locale",
                                 [](Reader& reader, pugi::xml_node root) { return reader.read_locale(root); });
}

}  // namespace tessel::csl
