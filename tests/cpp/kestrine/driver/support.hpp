// Support for the driver's tests: a small element renderer that honours
// what the driver relies on (names shown by their disambiguation slots and
// the et-al options, condition tests, year suffixes, citation numbers,
// the render modes of collapsed cites), styles read from short CSL XML,
// entries built in a line, and a compact dump of trees and results.
//
// The renderer writes a person as "Given Family" (long), "G. Family" (long
// with initials) or "Family" (short), persons joined by ", ", " et al."
// after persons cut off; a date as its year.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "kestrine/csl/conditions.hpp"
#include "kestrine/csl/context.hpp"
#include "kestrine/csl/driver.hpp"
#include "kestrine/csl/postprocess.hpp"
#include "kestrine/types/entry.hpp"
#include "platform/csl/read.hpp"

namespace tessel::engine::testing {

// Turns an optional owned string into an optional view of it. The view borrows the string held in
// text, so it is valid only while that optional is alive and unmodified.
inline std::optional<std::string_view> view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Renders each CSL element kind through the render overload that std::visit picks. The overloads
// for text, number, date, group and names wrap their output in element(). Choose writes its branch
// straight into the enclosing element, and label writes nothing.
class DriverTestRenderer final : public ElementRenderer {
public:
    // Format and delimiter are pushed, then popped in reverse order using the handles the pushes
    // returned. The delimiter is pushed even though the children are rendered one by one, because
    // a choose placed directly in the layout joins its branch's children with the top of the
    // delimiter stack.
    void render_layout_children(const csl::Layout& layout, RenderContext& context) const override {
        WritingState& ws = context.writing;
        const std::size_t format = writing_push_format(ws, layout.formatting);
        // As the real renderer: nothing between the layout's children.
        const std::size_t delimiter = writing_push_delimiter(ws, layout.delimiter);
        for (const csl::Element& child : layout.children) render_layout_element(child, context);
        writing_pop_delimiter(ws, delimiter);
        writing_pop_format(ws, format);
    }

    // The lambda calls whichever render overload matches the variant's active alternative, so each
    // element kind has exactly one render path.
    void render_layout_element(const csl::Element& element, RenderContext& context) const override {
        std::visit([&](const auto& e) { render(e, context); }, element.value);
    }

    // Always answers false, whatever the element and variable.
    bool elem_will_render_variable(const csl::Element&, RenderContext&, csl::Variable) const override { return false; }

private:
    // Joins children with the delimiter that is on top of the stack at entry. written turns true
    // only after a child actually adds text, so a child that renders nothing gets no delimiter
    // before or after it. With ", " and children rendering "", "x", "y", the output is "x, y".
    void render_delimited(const csl::Elements& children, RenderContext& context) const {
        WritingState& ws = context.writing;
        const std::optional<std::string_view> delimiter = ws.delimiter_stack.last();
        bool written = false;
        for (const csl::Element& child : children) {
            const std::size_t before = writing_text_len(ws);
            // A child that follows written text gets the delimiter as the prefix of an element
            // around it, committed with no suffix. The delimiter therefore belongs to that child's
            // element instead of being written bare.
            if (written && delimiter) {
                const ElemLocation location = writing_push_elem(ws, *delimiter);
                render_layout_element(child, context);
                context_commit_with_suffix(context, std::nullopt, location);
            } else {
                render_layout_element(child, context);
            }
            // Compares text length, not element kind, so a group or choose that writes nothing
            // leaves written unchanged.
            if (writing_text_len(ws) != before) written = true;
        }
    }

    // Formatting, affixes, then display and meta around body.
    template <class Body>
    void element(RenderContext& context, const csl::Formatting& formatting, const csl::Affixes& affixes,
                 std::optional<csl::Display> display, std::optional<ElemMeta> meta, Body body) const {
        WritingState& ws = context.writing;
        // Two nested elements are used. The outer one carries the formatting and is the one later
        // kept or discarded. The inner one carries the prefix, receives the body's output, and
        // gets the suffix when committed.
        auto outer = writing_push_elem_formatted(ws, formatting);
        const ElemLocation inner = writing_push_elem(ws, view(affixes.prefix));
        body();
        context_commit_with_suffix(context, view(affixes.suffix), inner);
        // If nothing was written since the outer element started, the whole element is thrown
        // away, prefix and suffix included, and its display and meta are never applied.
        if (!writing_has_content_since(ws, outer.first)) {
            writing_discard_elem(ws, outer.first);
            return;
        }
        // Display is converted only when the element sets one; otherwise the committed element has
        // no display.
        std::optional<ElemDisplay> shown;
        if (display) shown = elem_display_from(*display);
        writing_commit_elem(ws, outer.first, shown, std::move(meta));
    }

    // Year-suffix-only mode drops every variable except year-suffix. Macros, groups and choose
    // still run, so a suffix nested inside them is still found.
    static bool suffix_only(const RenderContext& context) { return context.render_mode == RenderMode::YearSuffixOnly; }
    // Names are skipped both when the mode suppresses names and in year-suffix-only mode.
    static bool without_names(const RenderContext& context) {
        return context.render_mode == RenderMode::SuppressNames || suffix_only(context);
    }

    // Text has four sources, tried in turn: a variable, a macro, a term, or a literal value. Each
    // branch returns after writing.
    void render(const csl::Text& text, RenderContext& context) const {
        if (const auto* variable = std::get_if<csl::TextVariable>(&text.source)) {
            // Standard variables are handled first; any other variable is treated as a number or
            // page variable below.
            if (auto standard = variable->variable.as_standard()) {
                if (suffix_only(context) && *standard != csl::StandardVariable::YearSuffix) return;
                TextValue value = resolve_standard_variable_checked(context, variable->form, *standard);
                if (!value) return;
                // A citation label gets its own meta kind, so it can be told apart from ordinary
                // text in the element tree.
                const ElemMetaKind kind = *standard == csl::StandardVariable::CitationLabel
                                              ? ElemMetaKind::CitationLabel
                                              : ElemMetaKind::Text;
                element(context, text.formatting, text.affixes, text.display, ElemMeta::of(kind),
                        [&] { context_push_chunked(context, *value); });
                return;
            }
            // Number and page variables never carry a year suffix, so year-suffix-only mode skips
            // them.
            if (suffix_only(context)) return;
            auto value = resolve_number_or_page_variable_checked(context, variable->variable);
            if (!value) return;
            // The citation-number variable is tagged CitationNumber even when it is rendered
            // through text rather than number.
            const bool number = variable->variable == csl::Variable::number(csl::NumberVariable::CitationNumber);
            element(context, text.formatting, text.affixes, text.display,
                    ElemMeta::of(number ? ElemMetaKind::CitationNumber : ElemMetaKind::Text),
                    [&] { context_push_str(context, number_or_page_text(*value)); });
            return;
        }
        // A macro name not found in the style renders nothing. A found macro's children are
        // rendered one after another with no delimiter, inside one element that carries the text's
        // affixes and no meta. This runs in every mode, so a year suffix inside a macro still
        // shows.
        if (const auto* macro = std::get_if<csl::TextMacro>(&text.source)) {
            const csl::Macro* found = context.style().macro(macro->name);
            if (!found) return;
            element(context, text.formatting, text.affixes, text.display, std::nullopt, [&] {
                for (const csl::Element& child : found->children) render_layout_element(child, context);
            });
            return;
        }
        // Terms and literal values are plain text, so year-suffix-only mode drops them here.
        if (suffix_only(context)) return;
        std::string out;
        if (const auto* term = std::get_if<csl::TextTerm>(&text.source)) {
            // A term missing from the locale renders nothing at all, not an empty element.
            auto value = lookup_locale_term(context, term->term, term->form, term->plural);
            if (!value) return;
            out = *value;
        } else {
            out = std::get<csl::TextValue>(text.source).value;
        }
        element(context, text.formatting, text.affixes, text.display, std::nullopt,
                [&] { context_push_str(context, out); });
    }

    // For a number, tries an unsigned number, then a numeric value, then the raw text. For a page
    // value, tries the typed ranges, then the text. The final fallbacks dereference text() without
    // a check, so each value is expected to hold one of its forms.
    static std::string number_or_page_text(const NumberOrPageValue& value) {
        if (const auto* number = std::get_if<NumberValue>(&value)) {
            if (const std::uint64_t* n = number->unsigned_number()) return std::to_string(*n);
            if (const types::Numeric* numeric = number->numeric()) return types::numeric_to_string(*numeric);
            return *number->text();
        }
        const PageValue& page = std::get<PageValue>(value);
        if (const types::PageRanges* ranges = page.ranges()) return types::page_ranges_to_string(*ranges);
        return *page.text();
    }

    // Works like a number variable under text, except that the meta kind is Number unless the
    // variable is citation-number.
    void render(const csl::Number& number, RenderContext& context) const {
        if (suffix_only(context)) return;
        auto value = resolve_number_or_page_variable_checked(context, number.variable);
        if (!value) return;
        const bool citation_number = number.variable == csl::Variable::number(csl::NumberVariable::CitationNumber);
        element(context, number.formatting, number.affixes, number.display,
                ElemMeta::of(citation_number ? ElemMetaKind::CitationNumber : ElemMetaKind::Number),
                [&] { context_push_str(context, number_or_page_text(*value)); });
    }

    // Labels produce no output, so test dumps never contain label elements.
    void render(const csl::Label&, RenderContext&) const {}

    // Only the year is written: a date of 2001-05-06 renders as "2001". A date element without a
    // variable renders nothing.
    void render(const csl::Date& date, RenderContext& context) const {
        if (suffix_only(context) || !date.variable) return;
        const types::Date* value = resolve_date_variable_checked(context, *date.variable);
        if (!value) return;
        element(context, date.formatting, date.affixes, date.display, ElemMeta::of(ElemMetaKind::Date),
                [&] { context_push_str(context, std::to_string(value->year)); });
    }

    void render(const csl::Group& group, RenderContext& context) const {
        WritingState& ws = context.writing;
        // The group's delimiter is pushed inside the body, so it applies to the group's own
        // children and is popped before the element is committed. The element wrapper then removes
        // a group whose children wrote nothing, affixes included.
        element(context, group.formatting, group.affixes, group.display, std::nullopt, [&] {
            const std::size_t delimiter = writing_push_delimiter(ws, group.delimiter);
            render_delimited(group.children, context);
            writing_pop_delimiter(ws, delimiter);
        });
    }

    // suppress_queried is cleared while the conditions are tested and restored afterward. Testing
    // therefore never runs under suppression, and the caller's setting, such as the true set
    // during a substitute, is kept.
    static bool branch_holds(const csl::Conditions& conditions, RenderContext& context) {
        WritingState& ws = context.writing;
        const bool saved = ws.suppress_queried;
        ws.suppress_queried = false;
        ConditionIterator tests(conditions, context);
        // The starting value is the answer when no test decides: all and none hold by default, any
        // does not. The loop stops at the first deciding result. For example, match any with
        // results false, true gives true after two tests, and match none with results false, true
        // gives false.
        bool holds = conditions.match != csl::Match::Any;
        while (std::optional<bool> result = condition_test_next(tests)) {
            if (conditions.match == csl::Match::All && !*result) {
                holds = false;
                break;
            }
            if (conditions.match == csl::Match::Any && *result) {
                holds = true;
                break;
            }
            if (conditions.match == csl::Match::None && *result) {
                holds = false;
                break;
            }
        }
        ws.suppress_queried = saved;
        return holds;
    }

    // The if branch is checked first, then each else-if in order, and the else children are used
    // only when no branch holds. The chosen children are joined with the enclosing delimiter and
    // written without a wrapper element, so choose adds no formatting or affixes.
    void render(const csl::Choose& choose, RenderContext& context) const {
        const csl::Elements* chosen = nullptr;
        if (branch_holds(choose.if_branch.conditions, context)) {
            chosen = &choose.if_branch.children;
        } else {
            for (const csl::Branch& branch : choose.else_if)
                if (branch_holds(branch.conditions, context)) {
                    chosen = &branch.children;
                    break;
                }
            if (!chosen && choose.else_children) chosen = &*choose.else_children;
        }
        if (chosen) render_delimited(*chosen, context);
    }

    // Returns an empty string when there is no given name. Each non-space character of the
    // initials string becomes that character followed by ". ". A string "J R" thus gives "J. R. ",
    // and the trailing space separates it from the family name.
    static std::string initials(const types::Person& person) {
        std::string out;
        if (!person.given_name()) return out;
        std::string letters = types::person_initials_string(person);
        for (char c : letters)
            if (c != ' ') {
                out += c;
                out += ". ";
            }
        return out;
    }

    // Long gives "Given Family", or the family name alone when there is no given name.
    // LongInitialized gives initials then family, e.g. "J. Doe". Every other form, Short included,
    // gives the family name alone.
    static std::string person_text(const types::Person& person, PersonNameForm form) {
        switch (form) {
            case PersonNameForm::Long:
                return person.given_name() ? std::string(*person.given_name()) + " " + std::string(person.name()) : std::string(person.name());
            case PersonNameForm::LongInitialized:
                return initials(person) + std::string(person.name());
            default:
                return std::string(person.name());
        }
    }

    void render(const csl::Names& names, RenderContext& context) const {
        WritingState& ws = context.writing;
        if (without_names(context)) return;
        std::vector<NamesMetaList> lists;
        // Builds one list per name variable, in order. Variables with no persons are left out, so
        // an empty list never reaches the meta.
        for (csl::NameVariable variable : names.variables) {
            NamesMetaList list{variable, {}};
            for (const types::Person* person : resolve_name_variable_checked(context, variable))
                list.persons.push_back(*person);
            if (!list.persons.empty()) lists.push_back(std::move(list));
        }
        // When no variable has persons, the substitute's children are tried in order, and the
        // first one that writes text ends the search. suppress_queried is set true meanwhile and
        // restored afterward.
        if (lists.empty()) {
            const csl::Substitute* substitute = names.substitute();
            if (!substitute) return;
            const bool saved = ws.suppress_queried;
            ws.suppress_queried = true;
            for (const csl::Element& child : substitute->children) {
                const std::size_t before = writing_text_len(ws);
                render_layout_element(child, context);
                if (writing_text_len(ws) != before) break;
            }
            ws.suppress_queried = saved;
            return;
        }
        // Starts from the inherited name options on the writing state and lays the names element's
        // own name options over them.
        csl::NameOptions options = ws.name_options.name;
        if (const csl::Name* name = names.name()) options = name->options.over(options);
        const PersonNameForm base =
            options.form_or_default() == csl::NameForm::Short ? PersonNameForm::Short : PersonNameForm::Long;
        std::optional<std::uint32_t> min = options.et_al_min;
        std::optional<std::uint32_t> use_first = options.et_al_use_first;
        // Subsequent cites use the subsequent et-al values when the style sets them and keep the
        // first-cite values otherwise.
        if (context.cite.is_subsequent() && options.et_al_subsequent_min) min = options.et_al_subsequent_min;
        if (context.cite.is_subsequent() && options.et_al_subsequent_use_first)
            use_first = options.et_al_subsequent_use_first;

        NameDisambiguation record;
        record.default_form = base;
        for (const NamesMetaList& list : lists) {
            record.variables.push_back(list.variable);
            // Every person starts with the base form. In a list at least et-al-min long, everyone
            // from index et-al-use-first on is marked Omitted, and both options must be set for
            // any cut. With min 3, use-first 1 and four persons, the forms are Long, Omitted,
            // Omitted, Omitted, rendering "Family et al.".
            std::vector<PersonNameForm> forms(list.persons.size(), base);
            if (min && use_first && list.persons.size() >= *min)
                for (std::size_t i = *use_first; i < forms.size(); ++i) forms[i] = PersonNameForm::Omitted;
            record.name_forms.push_back(std::move(forms));
        }
        // When the cite's disambiguation has expanded names for exactly the same variables in the
        // same order, its forms replace the computed ones wholesale, et-al cuts included.
        if (const NameDisambiguation* expanded = expanded_names_of(context.cite.disambiguation);
            expanded && expanded->variables == record.variables)
            record.name_forms = expanded->name_forms;

        // A copy is needed because lists is moved into the meta argument before element() runs the
        // body that reads the persons.
        const std::vector<NamesMetaList> shown = lists;
        element(context, names.formatting, names.affixes, names.display, ElemMeta::names_meta(std::move(lists)),
                [&] {
                    // first spans all lists, so persons from different variables are also joined
                    // by ", ".
                    bool first = true;
                    for (std::size_t l = 0; l < shown.size(); ++l) {
                        bool cut = false;
                        for (std::size_t i = 0; i < shown[l].persons.size(); ++i) {
                            // Omitted persons are skipped but mark the list as cut, and " et al."
                            // follows that list's last shown person. Each shown person gets its
                            // own element, whose meta names the variable and the person's index in
                            // the full list, omitted persons counted.
                            const PersonNameForm form = record.name_forms[l][i];
                            if (form == PersonNameForm::Omitted) {
                                cut = true;
                                continue;
                            }
                            if (!first) context_push_str(context, ", ");
                            first = false;
                            const ElemLocation location = writing_push_elem(ws, std::nullopt);
                            context_push_str(context, person_text(shown[l].persons[i], form));
                            writing_commit_elem(ws, location, std::nullopt, ElemMeta::name(shown[l].variable, i));
                        }
                        if (cut) context_push_str(context, " et al.");
                    }
                });
        // Only the first names element rendered into this writing state leaves its record; later
        // ones do not replace it.
        if (!ws.names_record) ws.names_record = std::move(record);
    }
};

// One shared renderer, built on the first call. A function-local static is initialised once, even
// with concurrent callers.
inline const DriverTestRenderer& test_renderer() {
    static const DriverTestRenderer renderer;
    return renderer;
}

// A style from CSL XML; the test fails when it does not read.
inline SharedStyle style_xml(std::string_view xml) {
    // ADD_FAILURE marks the test failed without stopping it, so an empty default style is returned
    // and the test keeps running.
    auto read = csl::read_style_xml(xml);
    if (!read) {
        ADD_FAILURE() << read.error().message() << " / " << read.error().reason;
        return std::make_shared<const csl::IndependentStyle>();
    }
    // std::get throws bad_variant_access when the style read is not an independent style.
    return std::make_shared<const csl::IndependentStyle>(std::get<csl::IndependentStyle>(std::move(*read)));
}

// An in-text style with the given citation attributes and layout, and an
// optional bibliography element (its whole XML).
inline std::string style_text(std::string_view citation_attributes, std::string_view citation_body,
                              std::string_view bibliography = "", std::string_view macros = "") {
    // Macros go after info and before citation, and the bibliography goes after citation, which is
    // the order CSL gives these elements. For example, style_text("et-al-min=\"3\"",
    // "<layout>...</layout>") gives a style with no macros and no bibliography.
    std::string out = R"(<style class="in-text" version="1.0"><info><title>T</title></info>)";
    out += macros;
    out += "<citation ";
    out += citation_attributes;
    out += ">";
    out += citation_body;
    out += "</citation>";
    out += bibliography;
    out += "</style>";
    return out;
}

inline types::Person person(std::string family, std::optional<std::string> given = std::nullopt) {
    types::PersonParts p;
    p.name = family;
    p.given_name = given;
    return types::Person(p);
}

// "Family" or "Family, Given" per person.
inline std::vector<types::Person> persons(std::initializer_list<std::string_view> names) {
    // Splits at the first ", " only. "Doe, John" gives family Doe and given John, while "Doe,John"
    // contains no ", " and becomes one family name.
    std::vector<types::Person> out;
    for (std::string_view name : names) {
        const std::size_t comma = name.find(", ");
        if (comma == std::string_view::npos)
            out.push_back(person(std::string(name)));
        else
            out.push_back(person(std::string(name.substr(0, comma)), std::string(name.substr(comma + 2))));
    }
    return out;
}

inline types::Entry make_entry(std::string key, std::initializer_list<std::string_view> authors,
                               std::optional<std::int32_t> year = std::nullopt, std::string_view title = "") {
    // Always makes an article. An empty author list leaves author unset rather than empty, a year
    // sets only the year of the date, and an empty title leaves title unset.
    types::Entry e(std::move(key), types::EntryType::Article);
    if (authors.size() != 0) e.author = persons(authors);
    if (year) {
        types::Date d;
        d.year = *year;
        e.date = d;
    }
    if (!title.empty()) e.title = types::format_string_from_normal(title);
    return e;
}

// A citation: keys with optional locators ("key" or "key@page 12" /
// "key@12": locator text with kind page).
struct CiteSpec {
    // Views into the caller's text. cite() uses the key only to look up the entry and copies the
    // locator into a string, so the views need to live only during that call.
    std::string_view key;
    std::optional<std::string_view> locator;
};

// Requests over a library of entries, all with one style and no locale.
class DocumentBuilder {
public:
    explicit DocumentBuilder(SharedStyle style) : style_(std::move(style)) {}

    DocumentBuilder& entries(std::vector<types::Entry> entries) {
        // Entries go into the library that cite() searches, so they must be added before the
        // citations that name them.
        for (types::Entry& e : entries) library_.insert(std::move(e));
        return *this;
    }
    DocumentBuilder& cite(const std::vector<CiteSpec>& cites) {
        // Each item's index is its position within this citation. An unknown key records a
        // failure, but the item is still added with a null entry. A locator is always of kind
        // page.
        CitationRequest request;
        request.style = style_;
        for (const CiteSpec& spec : cites) {
            CitationItem item;
            item.entry = library_.find(spec.key);
            EXPECT_NE(item.entry, nullptr) << spec.key;
            item.index = request.items.size();
            if (spec.locator) item.locator = CiteLocator{csl::Locator::Page, std::string(*spec.locator)};
            request.items.push_back(std::move(item));
        }
        requests_.push_back(std::move(request));
        return *this;
    }
    // "a,b@5|c|": citations split by "|" (an empty one gives an empty
    // citation), cites by ",", a page locator after "@".
    DocumentBuilder& citations(std::string_view spec) {
        // Traced on "a,b@5|c": the first citation holds a and b, with b carrying locator "5", and
        // the second holds c. The loop ends once start reaches the end, so a trailing "|" adds
        // nothing. "a||b" gives an empty citation in the middle, and an empty spec gives no
        // citations.
        std::size_t start = 0;
        while (start < spec.size()) {
            std::size_t end = spec.find('|', start);
            if (end == std::string_view::npos) end = spec.size();
            const std::string_view citation = spec.substr(start, end - start);
            std::vector<CiteSpec> cites;
            // Cites are split at each ",". An empty piece, as in "a,,b", becomes a cite with an
            // empty key.
            for (std::size_t cs = 0; cs < citation.size();) {
                std::size_t ce = citation.find(',', cs);
                if (ce == std::string_view::npos) ce = citation.size();
                const std::string_view one = citation.substr(cs, ce - cs);
                const std::size_t at = one.find('@');
                if (at == std::string_view::npos)
                    cites.push_back(CiteSpec{one, std::nullopt});
                else
                    cites.push_back(CiteSpec{one.substr(0, at), one.substr(at + 1)});
                cs = ce + 1;
            }
            cite(cites);
            start = end + 1;
        }
        return *this;
    }
    DocumentBuilder& locale(std::string code) {
        // The locale is only stored here. It is applied at run time to every request and to the
        // bibliography, whenever the requests were added.
        locale_ = std::move(code);
        return *this;
    }

    Result<DriverResult, std::string> try_run(const ElementRenderer& renderer, std::uint32_t offset = 0) const {
        // Works on a copy of the requests, so the builder is unchanged and can be run again, e.g.
        // with another renderer or offset. The offset is passed to the driver as its citation
        // number offset.
        CitationDriver driver;
        driver.citation_number_offset = offset;
        driver.requests = requests_;
        for (CitationRequest& request : driver.requests) request.locale = locale_;
        BibliographyRequest bibliography;
        bibliography.style = style_;
        bibliography.locale = locale_;
        return driver_finish(std::move(driver), std::move(bibliography), renderer);
    }

    DriverResult run(std::uint32_t offset = 0) const {
        // A driver error records a failure and yields an empty result instead of stopping the
        // test.
        auto result = try_run(test_renderer(), offset);
        if (!result) {
            ADD_FAILURE() << result.error();
            return {};
        }
        return std::move(*result);
    }

    const types::Library& library() const { return library_; }

private:
    SharedStyle style_;
    // Owns the entries; the entry pointers in requests_ were looked up in it.
    types::Library library_;
    std::vector<CitationRequest> requests_;
    std::optional<std::string> locale_;
};

// Compact dumps: "text" with /i /b /l /u /c /^ /_ for formatting;
// elem(meta#place,display)[children]; math(x); link("t"->url); ph(n).
inline std::string dump_formatting(const Formatting& f) {
    // Letters are written in the fixed order i, c, b, l, u, ^, _. Italic bold gives "/ib", italic
    // small caps gives "/ic", and no formatting gives an empty string with no slash.
    std::string out;
    if (f.font_style == FontStyle::Italic) out += 'i';
    if (f.font_variant == FontVariant::SmallCaps) out += 'c';
    if (f.font_weight == FontWeight::Bold) out += 'b';
    if (f.font_weight == FontWeight::Light) out += 'l';
    if (f.text_decoration == TextDecoration::Underline) out += 'u';
    if (f.vertical_align == VerticalAlign::Sup) out += '^';
    if (f.vertical_align == VerticalAlign::Sub) out += '_';
    return out.empty() ? out : "/" + out;
}

inline std::string meta_text(const ElemMeta& meta) {
    // Names and entries append their place, e.g. "name#2"; a kind outside the switch gives "?".
    switch (meta.kind) {
        case ElemMetaKind::Names: return "names";
        case ElemMetaKind::Date: return "date";
        case ElemMetaKind::Text: return "text";
        case ElemMetaKind::Number: return "number";
        case ElemMetaKind::Label: return "label";
        case ElemMetaKind::CitationNumber: return "citation-number";
        case ElemMetaKind::Name: return "name#" + std::to_string(meta.place);
        case ElemMetaKind::Entry: return "entry#" + std::to_string(meta.place);
        case ElemMetaKind::CitationLabel: return "citation-label";
        case ElemMetaKind::NameList: return "name-list";
    }
    return "?";
}

// Declared ahead because dump_child and dump_tree call each other for nested elements.
inline std::string dump_tree(const ElemChildren& children);

inline std::string dump_child(const ElemChild& child) {
    // Checks for text, markup, link and transparent in turn; any other child is taken to be an
    // element. An element with names meta and block display holding the text A dumps as
    // elem(names,block)["A"]. Without meta, the dump starts "elem(,".
    if (const Formatted* t = child.text()) return "\"" + t->text + "\"" + dump_formatting(t->formatting);
    if (const Markup* m = child.markup()) return "math(" + m->text + ")";
    if (const Link* l = child.link()) return "link(\"" + l->text.text + "\"->" + l->url + ")";
    if (const Transparent* p = child.transparent()) return "ph(" + std::to_string(p->cite_idx) + ")";
    const Elem& e = *child.elem();
    std::string out = "elem(";
    if (e.meta) out += meta_text(*e.meta);
    if (e.display == ElemDisplay::Block) out += ",block";
    if (e.display == ElemDisplay::LeftMargin) out += ",left-margin";
    if (e.display == ElemDisplay::RightInline) out += ",right-inline";
    if (e.display == ElemDisplay::Indent) out += ",indent";
    return out + ")[" + dump_tree(e.children) + "]";
}

inline std::string dump_tree(const ElemChildren& children) {
    std::string out;
    // Siblings are separated by single spaces, with none at either end.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i) out += ' ';
        out += dump_child(children[i]);
    }
    return out;
}

inline std::string plain(const ElemChildren& children) {
    std::string out;
    // Each child appends its plain text to out, so formatting and element boundaries disappear.
    for (const ElemChild& child : children) elem_child_to_plain_text(child, out);
    return out;
}

// Every citation's plain text, joined by " | ".
inline std::string citations_text(const DriverResult& result) {
    std::string out;
    // A separator is added only once out holds text. Citations rendering "" then "x" give "x",
    // while "x" then "" give "x | ".
    for (const RenderedCitation& citation : result.citations) {
        if (!out.empty()) out += " | ";
        out += plain(citation.citation);
    }
    return out;
}

// Every bibliography item's plain text, joined by " | ".
inline std::string bibliography_text(const DriverResult& result) {
    std::string out;
    if (!result.bibliography) return "<none>";
    for (const BibliographyItem& item : result.bibliography->items) {
        if (!out.empty()) out += " | ";
        out += plain(item.content);
    }
    return out;
}

}  // namespace tessel::engine::testing
