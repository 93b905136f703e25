// Name tables of the CSL vocabularies.
//
// Each table lists the CSL spellings in enumerator order; a sorted index of
// each table is built at compile time, so parsing is one binary search and
// allocates nothing.
#include "platform/csl/taxonomy.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/base/internal_error.hpp"

namespace tessel::csl {

namespace {

using namespace std::string_view_literals;

// Spellings of StandardVariable in enumerator order: the position of a name is the enumerator's
// numeric value, so parsing and name_of both depend on this order matching the header's
// enumeration exactly.
constexpr std::array standard_names = {
    "abstract"sv, "annote"sv, "archive"sv, "archive_collection"sv, "archive_location"sv, "archive-place"sv,
    "authority"sv, "call-number"sv, "citation-key"sv, "citation-label"sv, "collection-title"sv,
    "container-title"sv, "container-title-short"sv, "dimensions"sv, "division"sv, "DOI"sv, "event"sv,
    "event-title"sv, "event-place"sv, "genre"sv, "ISBN"sv, "ISSN"sv, "jurisdiction"sv, "keyword"sv,
    "language"sv, "license"sv, "medium"sv, "note"sv, "original-publisher"sv, "original-publisher-place"sv,
    "original-title"sv, "part-title"sv, "PMCID"sv, "PMID"sv, "publisher"sv, "publisher-place"sv,
    "references"sv, "reviewed-genre"sv, "reviewed-title"sv, "scale"sv, "source"sv, "status"sv, "title"sv,
    "title-short"sv, "URL"sv, "volume-title"sv, "year-suffix"sv,
};
// Stops the build if the table and the enumeration's count disagree, e.g. a name added here
// without a new enumerator.
static_assert(standard_names.size() == standard_variable_count);

// Spellings of NumberVariable in enumerator order. "issue", "section" and "volume" also appear
// among the locators, so as terms they collapse into the locator terms.
constexpr std::array number_names = {
    "chapter-number"sv, "citation-number"sv, "collection-number"sv, "edition"sv,
    "first-reference-note-number"sv, "issue"sv, "locator"sv, "number"sv, "number-of-pages"sv,
    "number-of-volumes"sv, "page-first"sv, "part-number"sv, "printing-number"sv, "section"sv,
    "supplement-number"sv, "version"sv, "volume"sv,
};
static_assert(number_names.size() == number_variable_count);

constexpr std::array date_names = {
    "accessed"sv, "available-date"sv, "event-date"sv, "issued"sv, "original-date"sv, "submitted"sv,
};
static_assert(date_names.size() == date_variable_count);

constexpr std::array name_names = {
    "author"sv, "chair"sv, "collection-editor"sv, "compiler"sv, "composer"sv, "container-author"sv,
    "contributor"sv, "curator"sv, "director"sv, "editor"sv, "editorial-director"sv, "editor-translator"sv,
    "executive-producer"sv, "guest"sv, "host"sv, "illustrator"sv, "interviewer"sv, "narrator"sv,
    "organizer"sv, "original-author"sv, "performer"sv, "producer"sv, "recipient"sv, "reviewed-author"sv,
    "script-writer"sv, "series-creator"sv, "translator"sv,
};
static_assert(name_names.size() == name_variable_count);

// Spellings of ItemType in enumerator order. As terms these come first after the own terms, so any
// locator of the same name ("book", "chapter", "figure") maps to the item-type term.
constexpr std::array item_type_names = {
    "article"sv, "article-journal"sv, "article-magazine"sv, "article-newspaper"sv, "bill"sv, "book"sv,
    "broadcast"sv, "chapter"sv, "classic"sv, "collection"sv, "dataset"sv, "document"sv, "entry"sv,
    "entry-dictionary"sv, "entry-encyclopedia"sv, "event"sv, "figure"sv, "graphic"sv, "hearing"sv,
    "interview"sv, "legal_case"sv, "legislation"sv, "manuscript"sv, "map"sv, "motion_picture"sv,
    "musical_score"sv, "pamphlet"sv, "paper-conference"sv, "patent"sv, "performance"sv, "periodical"sv,
    "personal_communication"sv, "post"sv, "post-weblog"sv, "regulation"sv, "report"sv, "review"sv,
    "review-book"sv, "software"sv, "song"sv, "speech"sv, "standard"sv, "thesis"sv, "treaty"sv, "webpage"sv,
};
static_assert(item_type_names.size() == item_type_count);

constexpr std::array locator_names = {
    "act"sv, "appendix"sv, "article-locator"sv, "book"sv, "canon"sv, "chapter"sv, "column"sv, "elocation"sv,
    "equation"sv, "figure"sv, "folio"sv, "issue"sv, "line"sv, "note"sv, "opus"sv, "page"sv, "paragraph"sv,
    "part"sv, "rule"sv, "scene"sv, "section"sv, "sub-verbo"sv, "supplement"sv, "table"sv, "timestamp"sv,
    "title"sv, "title-locator"sv, "verse"sv, "volume"sv,
};
static_assert(locator_names.size() == locator_count);

// The terms that are only terms, in enumerator order. The named terms after
// them are the item types, then the locator kinds and number variables not
// named yet, then the name variables (the enumerator order of Term).
constexpr std::array own_term_names = {
    // Miscellaneous.
    "accessed"sv, "ad"sv, "advance-online-publication"sv, "album"sv, "and"sv, "and others"sv, "anonymous"sv,
    "at"sv, "audio-recording"sv, "available at"sv, "bc"sv, "bce"sv, "by"sv, "ce"sv, "circa"sv, "cited"sv,
    "et-al"sv, "film"sv, "forthcoming"sv, "from"sv, "henceforth"sv, "ibid"sv, "in"sv, "in press"sv,
    "internet"sv, "letter"sv, "loc-cit"sv, "no date"sv, "no-place"sv, "no-publisher"sv, "on"sv, "online"sv,
    "op-cit"sv, "original-work-published"sv, "personal-communication"sv, "podcast"sv, "podcast-episode"sv,
    "preprint"sv, "presented at"sv, "radio-broadcast"sv, "radio-series"sv, "radio-series-episode"sv,
    "reference"sv, "retrieved"sv, "review-of"sv, "scale"sv, "special-issue"sv, "special-section"sv,
    "television-broadcast"sv, "television-series"sv, "television-series-episode"sv, "video"sv,
    "working-paper"sv,
    // Punctuation.
    "open-quote"sv, "close-quote"sv, "open-inner-quote"sv, "close-inner-quote"sv, "page-range-delimiter"sv,
    "colon"sv, "comma"sv, "semicolon"sv,
    "editortranslator"sv,
};

// Storage for the generated range names ("ordinal-07", "month-12", ...).
constexpr std::size_t range_count = term_count - std::size_t(Term::Ordinal);

// Twenty bytes per slot hold the longest generated name, "long-ordinal-10" (15 bytes). A separate
// length is kept, so names need no terminator; the zero fill only makes every slot a constant.
struct RangeNames {
    char text[range_count][20] = {};
    std::uint8_t length[range_count] = {};
};

// Writes the stem, then for digits > 0 a '-' and one or two decimal digits. Example: stem "month",
// number 7, digits 2 gives "month-07". digits 0 writes the bare stem, as for "ordinal". number
// must be below 100 for two digits.
constexpr void put_name(RangeNames& names, std::size_t slot, std::string_view stem, int number, int digits) {
    std::size_t n = 0;
    for (char c : stem) names.text[slot][n++] = c;
    if (digits > 0) {
        names.text[slot][n++] = '-';
        if (digits == 2) names.text[slot][n++] = char('0' + number / 10);
        names.text[slot][n++] = char('0' + number % 10);
    }
    names.length[slot] = std::uint8_t(n);
}

// Fills slots in the order of the Term range enumerators: 1 bare "ordinal", 100 ordinals 00-99, 10
// long ordinals, 12 months, 4 seasons, 127 in all, which must equal range_count. Writing past the
// arrays would stop constant evaluation, so extra names fail the build.
constexpr RangeNames range_names = [] {
    RangeNames names;
    std::size_t slot = 0;
    put_name(names, slot++, "ordinal", 0, 0);
    for (int i = 0; i <= 99; ++i) put_name(names, slot++, "ordinal", i, 2);
    for (int i = 1; i <= 10; ++i) put_name(names, slot++, "long-ordinal", i, 2);
    for (int i = 1; i <= 12; ++i) put_name(names, slot++, "month", i, 2);
    for (int i = 1; i <= 4; ++i) put_name(names, slot++, "season", i, 2);
    return names;
}();

// The view points into range_names, which has static storage, so it stays valid for the life of
// the program.
constexpr std::string_view range_name(std::size_t slot) {
    return std::string_view(range_names.text[slot], range_names.length[slot]);
}

// Builds the full Term name list at compile time: own terms, then item types, locators, number
// variables and name variables, each added only if not yet present, then the 127 range names. The
// index of each name is the numeric value of its Term.
constexpr std::array<std::string_view, term_count> term_names = [] {
    std::array<std::string_view, term_count> names{};
    std::size_t count = 0;
    // A name shared by several vocabularies is one term, at its first place.
    auto append_new = [&](const auto& table) {
        for (std::string_view name : table) {
            bool known = false;
            // Linear search over the names so far; quadratic, but it runs only during compilation.
            for (std::size_t i = 0; i < count; ++i) known = known || names[i] == name;
            if (!known) names[count++] = name;
        }
    };
    append_new(own_term_names);
    append_new(item_type_names);
    append_new(locator_names);
    append_new(number_names);
    append_new(name_names);
    // A throw inside this constant initialiser makes the build fail, so a Term enumeration out of
    // step with the tables cannot compile.
    if (count != std::size_t(Term::Ordinal)) throw "the named terms do not match the Term enumeration";
    for (std::size_t i = 0; i < range_count; ++i) names[count++] = range_name(i);
    return names;
}();
// Spot checks at the edges of each group of Term. A shifted group puts a different name at one of
// these positions.
static_assert(term_names[std::size_t(Term::Editortranslator)] == "editortranslator");
static_assert(term_names[std::size_t(Term::Webpage)] == "webpage");
static_assert(term_names[std::size_t(Term::Act)] == "act");
static_assert(term_names[std::size_t(Term::Volume)] == "volume");
static_assert(term_names[std::size_t(Term::ChapterNumber)] == "chapter-number");
static_assert(term_names[std::size_t(Term::Version)] == "version");
static_assert(term_names[std::size_t(Term::Author)] == "author");
static_assert(term_names[std::size_t(Term::Translator)] == "translator");
static_assert(term_names[std::size_t(Term::Ordinal00) + 7] == "ordinal-07");
static_assert(term_names[std::size_t(Term::LongOrdinal10)] == "long-ordinal-10");
static_assert(term_names[std::size_t(Term::Month12)] == "month-12");
static_assert(term_names[std::size_t(Term::Season04)] == "season-04");

// TermForm spellings, in enumerator order.
constexpr std::array term_form_names = {"long"sv, "short"sv, "verb"sv, "verb-short"sv, "symbol"sv};

// Positions of a table's names in byte order, for binary search.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> sorted_order(const std::array<std::string_view, N>& names) {
    // The table itself stays in enumerator order. Only the positions are sorted, and they fit in
    // 16 bits because the largest table, term_names, has a few hundred entries. The ordering is
    // string_view comparison, i.e. byte order, which is also what find searches with.
    std::array<std::uint16_t, N> order{};
    for (std::size_t i = 0; i < N; ++i) order[i] = std::uint16_t(i);
    std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) { return names[a] < names[b]; });
    return order;
}

// Pairs a name table with its sorted positions. names is a reference, so the table must outlive
// it; every instance below refers to a namespace-scope constant.
template <std::size_t N>
struct NameTable {
    const std::array<std::string_view, N>& names;
    std::array<std::uint16_t, N> order;

    constexpr explicit NameTable(const std::array<std::string_view, N>& table)
        : names(table), order(sorted_order(table)) {}

    // Binary search over the sorted positions; the result is the position in the original table,
    // i.e. the enumerator value. Example: "book" in item_type_table yields 5, ItemType::Book.
    std::optional<std::size_t> find(std::string_view text) const {
        auto it = std::lower_bound(order.begin(), order.end(), text,
                                   [&](std::uint16_t i, std::string_view t) { return names[i] < t; });
        // lower_bound lands on the first name not less than text, so an absent name gives end or a
        // larger name; the equality test rejects both. Matching is case-sensitive: "DOI" is found,
        // "doi" is not.
        if (it == order.end() || names[*it] != text) return std::nullopt;
        return *it;
    }
};

// The template argument N is deduced from each array's size.
constexpr NameTable standard_table{standard_names};
constexpr NameTable number_table{number_names};
constexpr NameTable date_table{date_names};
constexpr NameTable name_table{name_names};
constexpr NameTable item_type_table{item_type_names};
constexpr NameTable locator_table{locator_names};
constexpr NameTable term_table{term_names};
constexpr NameTable term_form_table{term_form_names};

// Converts the found position straight to E, so it is correct only while the table order matches
// E's enumerators.
template <class E, class Table>
std::optional<E> parse_with(const Table& table, std::string_view text) {
    auto found = table.find(text);
    if (!found) return std::nullopt;
    return E(*found);
}

// Guards against enumerator values outside the table, e.g. one cast from a stored byte, by
// throwing InternalError instead of reading past the array.
template <class Array>
std::string_view checked_name(const Array& names, std::size_t index) {
    if (index >= names.size()) throw InternalError("CSL enumerator out of range");
    return names[index];
}

// Term of each locator kind, number variable, name variable and item type,
// found by name once at compile time.
template <std::size_t N>
constexpr std::array<Term, N> terms_named(const std::array<std::string_view, N>& names) {
    // Searches term_names from the start, so a name present in several vocabularies maps to its
    // first and only term. Example: locator "book" maps to the item-type term Term::Book.
    std::array<Term, N> terms{};
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t t = 0;
        while (term_names[t] != names[i]) ++t;  // every name is a term name
        terms[i] = Term(t);
    }
    return terms;
}

constexpr auto locator_terms = terms_named(locator_names);
constexpr auto number_terms = terms_named(number_names);
constexpr auto name_terms = terms_named(name_names);
constexpr auto item_type_terms = terms_named(item_type_names);
// Checks that a locator, the renamed number variable "locator" (Term::LocatorNumber) and a number
// variable sharing a locator's name each resolve to the expected term.
static_assert(locator_terms[std::size_t(Locator::Page)] == Term::Page);
static_assert(number_terms[std::size_t(NumberVariable::Locator)] == Term::LocatorNumber);
static_assert(number_terms[std::size_t(NumberVariable::Issue)] == Term::Issue);

}  // namespace

// The index is cast without a range check; a bad index surfaces later, when name_of throws.
std::optional<StandardVariable> Variable::as_standard() const {
    if (kind != VariableKind::Standard) return std::nullopt;
    return StandardVariable(index);
}
std::optional<NumberVariable> Variable::as_number() const {
    if (kind != VariableKind::Number) return std::nullopt;
    return NumberVariable(index);
}
std::optional<DateVariable> Variable::as_date() const {
    if (kind != VariableKind::Date) return std::nullopt;
    return DateVariable(index);
}
std::optional<NameVariable> Variable::as_name() const {
    if (kind != VariableKind::Name) return std::nullopt;
    return NameVariable(index);
}

// Each overload indexes its table by the enumerator value and throws InternalError if the value
// lies past the table.
std::string_view name_of(StandardVariable v) { return checked_name(standard_names, std::size_t(v)); }
std::string_view name_of(NumberVariable v) { return checked_name(number_names, std::size_t(v)); }
std::string_view name_of(DateVariable v) { return checked_name(date_names, std::size_t(v)); }
std::string_view name_of(NameVariable v) { return checked_name(name_names, std::size_t(v)); }
std::string_view name_of(ItemType t) { return checked_name(item_type_names, std::size_t(t)); }
std::string_view name_of(Locator l) { return checked_name(locator_names, std::size_t(l)); }
std::string_view name_of(Term t) { return checked_name(term_names, std::size_t(t)); }
std::string_view name_of(TermForm f) { return checked_name(term_form_names, std::size_t(f)); }

// Dispatches on kind to the typed overload. The page kind has no table, and its index is ignored.
std::string_view name_of(Variable v) {
    switch (v.kind) {
        case VariableKind::Standard: return name_of(StandardVariable(v.index));
        case VariableKind::Page: return "page";
        case VariableKind::Number: return name_of(NumberVariable(v.index));
        case VariableKind::Date: return name_of(DateVariable(v.index));
        case VariableKind::Name: return name_of(NameVariable(v.index));
    }
    // Reached only when kind holds a value outside the five enumerators.
    throw InternalError("unknown CSL variable kind");
}

std::optional<StandardVariable> parse_standard_variable(std::string_view text) {
    return parse_with<StandardVariable>(standard_table, text);
}

// The alias "printing" is tested before the table, which holds only "printing-number".
std::optional<NumberVariable> parse_number_variable(std::string_view text) {
    if (text == "printing") return NumberVariable::PrintingNumber;
    return parse_with<NumberVariable>(number_table, text);
}

std::optional<DateVariable> parse_date_variable(std::string_view text) {
    return parse_with<DateVariable>(date_table, text);
}

// The alias "editortranslator" is tested first; the table spells this role "editor-translator".
std::optional<NameVariable> parse_name_variable(std::string_view text) {
    if (text == "editortranslator") return NameVariable::EditorTranslator;
    return parse_with<NameVariable>(name_table, text);
}

// "page" belongs to no table, so it is tested first. The kinds are then tried in a fixed order,
// and the first table that knows the name decides the kind.
std::optional<Variable> parse_variable(std::string_view text) {
    if (text == "page") return Variable::page();
    if (auto v = parse_standard_variable(text)) return Variable::standard(*v);
    if (auto v = parse_number_variable(text)) return Variable::number(*v);
    if (auto v = parse_date_variable(text)) return Variable::date(*v);
    if (auto v = parse_name_variable(text)) return Variable::name(*v);
    return std::nullopt;
}

std::optional<ItemType> parse_item_type(std::string_view text) { return parse_with<ItemType>(item_type_table, text); }

// The spaced spelling "sub verbo" is an alias; the table holds "sub-verbo".
std::optional<Locator> parse_locator(std::string_view text) {
    if (text == "sub verbo") return Locator::SubVerbo;
    return parse_with<Locator>(locator_table, text);
}

// Two aliases come before the table. "editortranslator" is not an alias here: it is its own term,
// separate from "editor-translator".
std::optional<Term> parse_term(std::string_view text) {
    if (text == "sub verbo") return Term::SubVerbo;
    if (text == "printing") return Term::PrintingNumber;
    return parse_with<Term>(term_table, text);
}

std::optional<TermForm> parse_term_form(std::string_view text) {
    return parse_with<TermForm>(term_form_table, text);
}

// std::array::at throws std::out_of_range for an enumerator value past the table.
Term term_of(Locator l) { return locator_terms.at(std::size_t(l)); }
Term term_of(NumberVariable v) { return number_terms.at(std::size_t(v)); }
// The page variable shares the term of the locator "page".
Term page_term() { return Term::Page; }
Term term_of(NameVariable v) { return name_terms.at(std::size_t(v)); }
Term term_of(ItemType t) { return item_type_terms.at(std::size_t(t)); }

// Ranges 0 to 99 onto the consecutive ordinal enumerators. Example: 7 gives Ordinal00 + 7, named
// "ordinal-07".
Term ordinal_term(unsigned n) {
    if (n > 99) throw InternalError("ordinal term number out of range");
    return Term(std::size_t(Term::Ordinal00) + n);
}

// The lower bound matters: with n == 0, LongOrdinal01 - 1 would silently yield Ordinal99. Example:
// 10 gives LongOrdinal01 + 9, LongOrdinal10.
Term long_ordinal_term(unsigned n) {
    if (n < 1 || n > 10) throw InternalError("long ordinal term number out of range");
    return Term(std::size_t(Term::LongOrdinal01) + n - 1);
}

// Example: month 3 gives Month01 + 2, named "month-03".
Term month_term(unsigned month) {
    if (month < 1 || month > 12) throw InternalError("month term number out of range");
    return Term(std::size_t(Term::Month01) + month - 1);
}

// Example: season 4 gives Season01 + 3, named "season-04".
Term season_term(unsigned season) {
    if (season < 1 || season > 4) throw InternalError("season term number out of range");
    return Term(std::size_t(Term::Season01) + season - 1);
}

// The inverse of ordinal_term. The bare Term::Ordinal lies below Ordinal00, so it yields none.
// Example: Ordinal00 + 42 gives 42.
std::optional<unsigned> ordinal_term_number(Term t) {
    if (t < Term::Ordinal00 || t > Term::Ordinal99) return std::nullopt;
    return unsigned(std::size_t(t) - std::size_t(Term::Ordinal00));
}

// The inverse of long_ordinal_term, one-based: LongOrdinal01 gives 1 and LongOrdinal10 gives 10.
std::optional<unsigned> long_ordinal_term_number(Term t) {
    if (t < Term::LongOrdinal01 || t > Term::LongOrdinal10) return std::nullopt;
    return unsigned(std::size_t(t) - std::size_t(Term::LongOrdinal01) + 1);
}

}  // namespace tessel::csl
