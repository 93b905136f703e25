// Sorting by sort keys. A sort call stable-sorts item positions by the
// first key's values, then each run tied under it by the next key's, and
// so on; a key's value is computed once per item, when first compared (a
// text value becomes a collation key of the session's collator). Comparing
// computed values keeps the comparison a strict weak order: it cannot see
// a value change between two comparisons, and each ordering below is a
// lexicographic order on a tuple.
#include "kestrine/csl/sort.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <utility>
#include <variant>

#include "kestrine/csl/context.hpp"
#include "kestrine/csl/locale.hpp"
#include "kestrine/csl/program.hpp"
#include "kestrine/csl/sort_plan.hpp"
#include "kestrine/csl/taxonomy/item_type.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/collate/collate.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

namespace {

// A key's value for one item. The collation key of a text, the page-range
// field, a number, a date or a list of persons; monostate when missing.
using SortValue =
    std::variant<std::monostate, std::string, PageValue, NumberValue, const types::Date*, PersonRefs>;

struct KeyContext {
    const collate::Collator& collator;
    bool demote_particle;
};

std::string lower_display_text(const types::ChunkedString& text) {
    std::string display;
    types::chunked_string_write_display(text, display);
    return unicode::to_lower(display);
}

// Apostrophes and hyphens, which may stand inside a word.
bool is_joiner(char32_t cp) noexcept {
    return cp == U'\'' || cp == U'\u2019' || cp == U'-' || cp == U'\u2010' || cp == U'\u2011';
}

// What sort_text sees in an ASCII character, looked up rather than asked
// of the Unicode properties: keys are mostly ASCII.
enum class AsciiClass : std::uint8_t { Other, Punctuation, WhiteSpace };
const std::array<AsciiClass, 128> ascii_classes = [] {
    std::array<AsciiClass, 128> classes{};
    for (char32_t cp = 0; cp < 128; ++cp) {
        if (unicode::is_punctuation(cp))
            classes[cp] = AsciiClass::Punctuation;
        else if (unicode::is_white_space(cp))
            classes[cp] = AsciiClass::WhiteSpace;
    }
    return classes;
}();

}  // namespace

std::string sort_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool word_break = false;
    char32_t last = 0;  // the last character written
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        char32_t cp;
        bool punctuation;
        bool white_space;
        if (const auto byte = static_cast<unsigned char>(text[pos]); byte < 0x80) {
            cp = byte;
            ++pos;
            punctuation = ascii_classes[byte] == AsciiClass::Punctuation;
            white_space = ascii_classes[byte] == AsciiClass::WhiteSpace;
        } else {
            cp = unicode::decode_utf8(text, pos);
            punctuation = unicode::is_punctuation(cp);
            white_space = !punctuation && unicode::is_white_space(cp);
        }
        if (punctuation) {
            // An apostrophe or hyphen inside a word joins it: O'Brien files
            // as OBrien, Smith-Jones as one family name.
            if (!word_break && is_joiner(cp) && unicode::is_alphabetic(last) && pos < text.size()) {
                std::size_t next = pos;
                if (unicode::is_alphabetic(unicode::decode_utf8(text, next))) continue;
            }
            word_break = true;
            continue;
        }
        if (white_space) {
            word_break = true;
            continue;
        }
        if (word_break && !out.empty()) out += ' ';
        word_break = false;
        out.append(text, start, pos - start);
        last = cp;
    }
    return out;
}

namespace {

// The collation key of a key text; none when the text has nothing to
// sort by (empty, or punctuation alone), so that it goes last.
SortValue text_sort_key(const collate::Collator& collator, std::string_view text) {
    std::string key_text = sort_text(text);
    if (key_text.empty()) return std::monostate{};
    return collator.sort_key(key_text);
}

// What the names of a sort macro inherit: the key's et-al options laid over
// the name options of the layout (the citation's or the bibliography's),
// laid over the style's.
csl::InheritableNameOptions sort_macro_name_options(const csl::IndependentStyle& style, const csl::SortKey& key,
                                                    SortLayout layout) {
    csl::InheritableNameOptions inherited = style.name_options;
    if (layout == SortLayout::Citation) {
        inherited = style.citation.name_options.over(inherited);
    } else if (style.bibliography) {
        inherited = style.bibliography->name_options.over(inherited);
    }
    csl::NameOptions& options = inherited.name;
    if (key.names_min) {
        options.et_al_min = key.names_min;
        options.et_al_subsequent_min = key.names_min;
    }
    if (key.names_use_first) {
        options.et_al_use_first = key.names_use_first;
        options.et_al_subsequent_use_first = key.names_use_first;
    }
    if (key.names_use_last) options.et_al_use_last = key.names_use_last;
    return inherited;
}

// Lower-cases what was appended to the text from `start`, as lower-casing
// the whole text would after its part before `start` was: only a capital
// sigma looks at the text around it (Final_Sigma), and before `start` at
// nothing but whether the last character there that is not case-ignorable
// is cased (`cased_before`, false for none), which is then brought up to
// the end of the text. Every other character maps alone, and a lower-cased
// one maps to itself.
void lower_appended(std::string& text, std::size_t start, bool& cased_before) {
    if (start == text.size()) return;
    std::string lowered;
    if (cased_before) {
        // A cased letter standing for what comes before.
        std::string with_context;
        with_context.reserve(text.size() - start + 1);
        with_context += 'a';
        with_context.append(text, start);
        lowered = unicode::to_lower(with_context);
        lowered.erase(0, 1);
    } else {
        lowered = unicode::to_lower(std::string_view(text).substr(start));
    }
    for (std::size_t end = lowered.size(); end > 0;) {
        const std::size_t at = unicode::previous_boundary(lowered, end);
        const char32_t cp = unicode::decode_at(lowered, at).code_point;
        if (!unicode::is_case_ignorable(cp)) {
            cased_before = unicode::is_cased(cp);
            break;
        }
        end = at;
    }
    text.replace(start, std::string::npos, lowered);
}

// The lower-cased plain text of the macro rendered for the item, its names
// inheriting the given options: each child of the render is lower-cased
// as it joins the text, the text before it as it was lower-cased.
std::string render_macro_for_sort(const LocaleData& data, const ElementRenderer& renderer, const csl::Macro& macro,
                                  const csl::InheritableNameOptions& inherited, const CitationItem& item,
                                  std::uint32_t number_index) {
    // A sort key is rendered as a first cite: the subsequent et-al options
    // would order a work by how it is cited later.
    CiteInfo cite;
    cite.first_cite = true;
    cite.locator = item.locator;
    cite.citation_number = number_index;
    RenderContext context(data, *item.entry, std::move(cite), std::nullopt, data.locale);
    context.purpose = RenderPurpose::SortMacro;
    context.writing.name_options = inherited;

    for (const csl::Element& element : macro.children) renderer.render_layout_element(element, context);
    const ElemChildren children = writing_finish(std::move(context.writing));
    std::string text;
    bool cased_before = false;
    for (const ElemChild& child : children) {
        const std::size_t start = text.size();
        elem_child_to_plain_text(child, text);
        lower_appended(text, start, cased_before);
    }
    return text;
}

// A variable key's value; macro keys are the session's.
SortValue sort_value(const KeyContext& kc, const csl::SortKey& key, const CitationItem& item,
                     std::uint32_t number_index) {
    const types::Entry& entry = *item.entry;
    const csl::Variable variable = *key.variable();
    if (auto standard = variable.as_standard()) {
        // The year suffix is not known while sorting.
        if (*standard == csl::StandardVariable::YearSuffix) return std::monostate{};
        const TextValue value = resolve_standard_variable(entry, csl::TermForm::Long, *standard);
        if (!value) return std::monostate{};
        return text_sort_key(kc.collator, lower_display_text(*value));
    }
    if (variable.is_page()) {
        if (auto page = resolve_page_variable(entry)) return *page;
        return std::monostate{};
    }
    if (auto number = variable.as_number()) {
        CiteInfo cite;
        cite.locator = item.locator;
        cite.citation_number = number_index;
        if (auto value = number_variable_value(cite, entry, *number)) return std::move(*value);
        return std::monostate{};
    }
    if (auto date = variable.as_date()) {
        if (const types::Date* value = resolve_date_variable(entry, *date)) return value;
        return std::monostate{};
    }
    return resolve_name_variable(entry, *variable.as_name());
}

std::weak_ordering weak(std::strong_ordering order) {
    if (order < 0) return std::weak_ordering::less;
    if (order > 0) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::weak_ordering compare_bytes(std::string_view a, std::string_view b) { return weak(a.compare(b) <=> 0); }

// The numbers of a Numeric, a single number being a sequence of one.
std::weak_ordering compare_numeric_sequences(const types::Numeric& a, const types::Numeric& b) {
    auto numbers = [](const types::Numeric& n) {
        std::vector<std::int32_t> out;
        if (n.is_single()) {
            out.push_back(n.single());
        } else {
            for (const types::NumericSetItem& item : n.set()) out.push_back(item.number);
        }
        return out;
    };
    const std::vector<std::int32_t> x = numbers(a);
    const std::vector<std::int32_t> y = numbers(b);
    return weak(std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end()));
}

// Typed numbers first, then texts, then the driver's own numbers: a text
// compared with a typed number by the bytes of both written forms would
// not be transitive (9 < 10 by value, "10" < "10a" < "9" by bytes).
int number_form_rank(const NumberValue& value) {
    if (value.numeric()) return 0;
    if (value.text()) return 1;
    return 2;
}

std::weak_ordering compare_numbers(const NumberValue& a, const NumberValue& b) {
    const int ra = number_form_rank(a);
    const int rb = number_form_rank(b);
    if (ra != rb) return weak(ra <=> rb);
    if (const types::Numeric* x = a.numeric()) return compare_numeric_sequences(*x, *b.numeric());
    if (const std::string* x = a.text()) return compare_bytes(*x, *b.text());
    return weak(*a.unsigned_number() <=> *b.unsigned_number());
}

// Typed page ranges before texts, for the same reason as numbers.
std::weak_ordering compare_pages(const PageValue& a, const PageValue& b) {
    const types::PageRanges* x = a.ranges();
    const types::PageRanges* y = b.ranges();
    if (x && y) {
        return weak(std::lexicographical_compare_three_way(x->parts.begin(), x->parts.end(), y->parts.begin(),
                                                           y->parts.end(), types::compare_page_range_parts));
    }
    if (x) return std::weak_ordering::less;
    if (y) return std::weak_ordering::greater;
    return compare_bytes(*a.text(), *b.text());
}

// Year; then month (a date with a month after one without), or, when
// neither has a month, exact before approximate; then the same for days.
std::weak_ordering compare_dates(const types::Date& a, const types::Date& b) {
    if (auto c = a.year <=> b.year; c != 0) return weak(c);
    if (a.month && b.month) {
        if (auto c = *a.month <=> *b.month; c != 0) return weak(c);
    } else if (a.month || b.month) {
        return a.month ? std::weak_ordering::greater : std::weak_ordering::less;
    } else if (a.approximate != b.approximate) {
        return a.approximate ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    if (a.day && b.day) return weak(*a.day <=> *b.day);
    if (a.day || b.day) return a.day ? std::weak_ordering::greater : std::weak_ordering::less;
    if (a.approximate != b.approximate) return a.approximate ? std::weak_ordering::greater : std::weak_ordering::less;
    return std::weak_ordering::equivalent;
}

std::weak_ordering compare_names(const PersonRefs& a, const PersonRefs& b, bool demote_particle) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (auto c = types::person_sort_cmp(*a[i], *b[i], demote_particle); c != 0) return weak(c);
    return weak(a.size() <=> b.size());
}

std::weak_ordering reversed(std::weak_ordering order, bool descending) { return descending ? 0 <=> order : order; }

std::weak_ordering compare_values(const csl::SortKey& key, const SortValue& a, const SortValue& b,
                                  bool demote_particle) {
    const bool descending = key.direction == csl::SortDirection::Descending;
    // Missing and empty values go last in both directions: an empty name
    // list too. (A macro the style lacks leaves every item without a value.)
    const auto* x_names = std::get_if<PersonRefs>(&a);
    const auto* y_names = std::get_if<PersonRefs>(&b);
    const bool a_missing = std::holds_alternative<std::monostate>(a) || (x_names && x_names->empty());
    const bool b_missing = std::holds_alternative<std::monostate>(b) || (y_names && y_names->empty());
    if (a_missing || b_missing) return weak(a_missing <=> b_missing);
    if (x_names) return reversed(compare_names(*x_names, *y_names, demote_particle), descending);
    std::weak_ordering order = std::weak_ordering::equivalent;
    if (const auto* x = std::get_if<std::string>(&a))
        order = compare_bytes(*x, std::get<std::string>(b));
    else if (const auto* x = std::get_if<PageValue>(&a))
        order = compare_pages(*x, std::get<PageValue>(b));
    else if (const auto* x = std::get_if<NumberValue>(&a))
        order = compare_numbers(*x, std::get<NumberValue>(b));
    else
        order = compare_dates(*std::get<const types::Date*>(a), *std::get<const types::Date*>(b));
    return reversed(order, descending);
}

bool demotes_particle(const LocaleData& data) {
    return data.style->demote_non_dropping_particle != csl::DemoteNonDroppingParticle::Never;
}

}  // namespace

// What one locale of one style sorts with, and the macro values kept for it.
struct SortSession::Locale {
    explicit Locale(const LocaleData& data)
        : source(data), collator(collate::Collator::for_locale(locale_code_choice(data))) {}

    LocaleKey source;  // the style, code and files sorted with
    std::shared_ptr<const collate::Collator> collator;
    // A macro with the name options of a key, in the order first seen.
    struct MacroKey {
        const csl::Macro* macro;
        SortLayout layout;  // whose name options the macro inherits
        std::optional<std::uint32_t> names_min;
        std::optional<std::uint32_t> names_use_first;
        std::optional<bool> names_use_last;
        bool kept;     // its value depends on the entry alone
        bool bounded;  // cannot run past the element budget
        csl::InheritableNameOptions inherited;  // what its names inherit
    };
    std::vector<MacroKey> macro_keys;
    // The value of macro key id for an entry.
    struct ValueHash {
        std::size_t operator()(const std::pair<const types::Entry*, std::uint32_t>& k) const noexcept {
            return std::hash<const void*>()(k.first) ^ (static_cast<std::size_t>(k.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<std::pair<const types::Entry*, std::uint32_t>, SortValue, ValueHash> values;

    // The ids the keys of the sorts were given, by key (a key lives in its
    // style, which outlives the session): a citation's sort asks again for
    // each citation.
    struct KeyId {
        const csl::SortKey* key;
        SortLayout layout;
        std::uint32_t id;
    };
    std::vector<KeyId> key_ids;

    // The id of the key's macro in the layout under its name options.
    std::uint32_t macro_key(const csl::SortKey& key, SortLayout layout) {
        for (const KeyId& k : key_ids)
            if (k.key == &key && k.layout == layout) return k.id;
        const std::uint32_t id = find_macro_key(key, layout);
        key_ids.push_back(KeyId{&key, layout, id});
        return id;
    }

private:
    std::uint32_t find_macro_key(const csl::SortKey& key, SortLayout layout) {
        const csl::Macro* macro = source.style->macro(*key.macro());
        for (std::size_t id = 0; id < macro_keys.size(); ++id) {
            const MacroKey& m = macro_keys[id];
            if (m.macro == macro && m.layout == layout && m.names_min == key.names_min &&
                m.names_use_first == key.names_use_first && m.names_use_last == key.names_use_last)
                return static_cast<std::uint32_t>(id);
        }
        // The sort renders with the item's locator and number index and
        // nothing else of the cite: a macro that reads neither renders the
        // same for every sort of the run.
        bool kept = false;
        bool bounded = true;
        if (macro) {
            const ProgramMacro& compiled =
                style_program(*source.style).macros[static_cast<std::size_t>(macro - source.style->macros.data())];
            kept = (compiled.depends & (depends_cite | depends_marks)) == 0;
            bounded = compiled.sort_steps <= element_step_budget;
        }
        macro_keys.push_back(MacroKey{macro, layout, key.names_min, key.names_use_first, key.names_use_last, kept,
                                      bounded, sort_macro_name_options(*source.style, key, layout)});
        return static_cast<std::uint32_t>(macro_keys.size() - 1);
    }
};

SortSession::SortSession(const ElementRenderer& renderer) noexcept : renderer_(renderer) {}
SortSession::~SortSession() = default;

SortSession::Locale& SortSession::locale(const LocaleData& data) {
    for (const std::unique_ptr<Locale>& l : locales_)
        if (l->source.matches(data)) return *l;
    locales_.push_back(std::make_unique<Locale>(data));
    return *locales_.back();
}

void SortSession::sort_citation(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                                const BibliographyOrder& order, std::uint32_t offset) {
    if (sort.keys.empty() || items.size() < 2) return;
    std::vector<std::uint32_t> number_index;
    number_index.reserve(items.size());
    for (const CitationItem& item : items) number_index.push_back(order.position(*item.entry) + offset);
    sort_items(items, sort, data, SortLayout::Citation, number_index);
}

void SortSession::sort_bibliography(std::vector<CitationItem>& items, const csl::Sort& sort,
                                    const LocaleData& data) {
    if (sort.keys.empty() || items.size() < 2) return;
    const std::vector<std::uint32_t> number_index(items.size(), 0);
    sort_items(items, sort, data, SortLayout::Bibliography, number_index);
}

// Stable-sorts by the first key, then each run of items equal under it by
// the next key, and so on: the order of one stable sort by all keys, since
// each key orders its values strictly and weakly, but a key's value is
// computed only for the items the keys before it leave tied.
void SortSession::sort_items(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                             SortLayout layout, const std::vector<std::uint32_t>& number_index) {
    Locale& l = locale(data);
    const KeyContext kc{*l.collator, demotes_particle(data)};
    const std::size_t keys = sort.keys.size();
    std::vector<std::uint32_t> macro_ids(keys, 0);
    for (std::size_t k = 0; k < keys; ++k)
        if (sort.keys[k].macro()) macro_ids[k] = l.macro_key(sort.keys[k], layout);

    // values[i * keys + k]: item i under key k, once computed.
    std::vector<SortValue> values(items.size() * keys);
    std::vector<bool> computed(items.size() * keys, false);
    auto value = [&](std::size_t i, std::size_t k) -> const SortValue& {
        const std::size_t at = i * keys + k;
        if (computed[at]) return values[at];
        computed[at] = true;
        const csl::SortKey& key = sort.keys[k];
        if (!key.macro()) return values[at] = sort_value(kc, key, items[i], number_index[i]);
        const Locale::MacroKey& m = l.macro_keys[macro_ids[k]];
        if (!m.macro) return values[at];
        auto compute = [&]() -> SortValue {
            const std::size_t index = static_cast<std::size_t>(m.macro - data.style->macros.data());
            if (std::optional<std::string> text = renderer_.sort_macro_text(*data.style, index, *items[i].entry))
                return text_sort_key(*l.collator, *text);
            return text_sort_key(*l.collator,
                                 render_macro_for_sort(data, renderer_, *m.macro, m.inherited, items[i], number_index[i]));
        };
        if (!m.kept) return values[at] = compute();
        auto [it, inserted] = l.values.try_emplace({items[i].entry, macro_ids[k]});
        if (inserted) it->second = compute();
        return values[at] = it->second;
    };
    auto compare = [&](std::size_t a, std::size_t b, std::size_t k) {
        return compare_values(sort.keys[k], value(a, k), value(b, k), kc.demote_particle);
    };

    // A macro past the budget fails the run, naming the first item found:
    // unless only the first key's macro could run past it, every value is
    // computed, item by item, as the items come.
    bool lazy = true;
    for (std::size_t k = 1; k < keys; ++k)
        if (sort.keys[k].macro() && !l.macro_keys[macro_ids[k]].bounded) lazy = false;
    if (!lazy)
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t k = 0; k < keys; ++k) (void)value(i, k);

    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Ranges of order still to sort by key k, each tied under the keys
    // before k.
    struct Pending {
        std::size_t first, last, k;
    };
    std::vector<Pending> pending{{0, order.size(), 0}};
    while (!pending.empty()) {
        const auto [first, last, k] = pending.back();
        pending.pop_back();
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(last);
        for (auto it = begin; it != end; ++it) (void)value(*it, k);
        std::stable_sort(begin, end, [&, k = k](std::size_t a, std::size_t b) { return compare(a, b, k) < 0; });
        if (k + 1 == keys) continue;
        for (std::size_t run = first; run < last;) {
            std::size_t next = run + 1;
            while (next < last && compare(order[run], order[next], k) == 0) ++next;
            if (next - run > 1) pending.push_back({run, next, k + 1});
            run = next;
        }
    }

    std::vector<CitationItem> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

BibliographyOrder::BibliographyOrder(std::span<const CitationItem> items) {
    entries_.reserve(items.size());
    by_identity_.reserve(items.size());
    // Each entry points at the first entry equal to it.
    by_value_.reserve(items.size());
    for (const CitationItem& item : items) {
        const auto place = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back(item.entry);
        if (by_identity_.contains(item.entry)) continue;
        const std::uint32_t first = by_value_.emplace(item.entry, place).first->second;
        by_identity_.emplace(item.entry, first);
    }
}

std::uint32_t BibliographyOrder::position(const types::Entry& entry) const {
    if (auto it = by_identity_.find(&entry); it != by_identity_.end()) return it->second;
    if (auto it = by_value_.find(&entry); it != by_value_.end()) return it->second;
    throw InternalError("entry not found");
}

void sort_citation_items(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                         const ElementRenderer& renderer, const BibliographyOrder& order, std::uint32_t offset) {
    SortSession(renderer).sort_citation(items, sort, data, order, offset);
}

void sort_bibliography_items(std::vector<CitationItem>& items, const csl::Sort& sort, const LocaleData& data,
                             const ElementRenderer& renderer) {
    SortSession(renderer).sort_bibliography(items, sort, data);
}

std::optional<std::string> render_sort_macro(const LocaleData& data, const ElementRenderer& renderer,
                                             const csl::SortKey& key, SortLayout layout, const CitationItem& item,
                                             std::uint32_t number_index) {
    const csl::Macro* macro = data.style->macro(*key.macro());
    if (!macro) return std::nullopt;
    return render_macro_for_sort(data, renderer, *macro, sort_macro_name_options(*data.style, key, layout), item,
                                 number_index);
}

std::weak_ordering collate_texts(std::string_view a, std::string_view b, std::string_view locale_code) {
    return collate::collate_texts(a, b, locale_code);
}

}  // namespace tessel::engine
