// cs:names.
//
// The element's own name options are laid over the inherited ones for as
// long as it renders (so the names elements of its substitute inherit
// them) and the saved set comes back on every way out. Et-al abbreviation
// is computed from list lengths and options alone; the forms it gives (or
// those disambiguation chose) say which persons are written.
#include "kestrine/csl/rendering/names.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "kestrine/csl/program.hpp"
#include "kestrine/csl/rendering/common.hpp"
#include "kestrine/csl/rendering/person.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "kestrine/csl/rendering/values.hpp"

namespace tessel::engine {

namespace {

void render_names_element_written(const csl::Names& element, RenderContext& context);

struct ResolvedList {
    csl::NameVariable variable;
    PersonRefs persons;
};

// The lists of one element, in order: most elements name one to three
// variables, kept in place; more go to the heap.
class ListSet {
public:
    void push_back(ResolvedList list) {
        if (spilled_.empty() && size_ < fixed_.size()) {
            fixed_[size_++] = std::move(list);
            return;
        }
        if (spilled_.empty()) {
            spilled_.reserve(size_ + 1);
            for (std::size_t i = 0; i < size_; ++i) spilled_.push_back(std::move(fixed_[i]));
        }
        spilled_.push_back(std::move(list));
    }
    std::size_t size() const noexcept { return spilled_.empty() ? size_ : spilled_.size(); }
    const ResolvedList* begin() const noexcept { return spilled_.empty() ? fixed_.data() : spilled_.data(); }
    const ResolvedList* end() const noexcept { return begin() + size(); }
    const ResolvedList& operator[](std::size_t i) const noexcept { return begin()[i]; }

private:
    std::array<ResolvedList, 3> fixed_{};
    std::size_t size_ = 0;
    std::vector<ResolvedList> spilled_;
};

struct ResolvedLists {
    ListSet lists;
    bool editor_translator = false;  // editor and translator merged into one list

    bool all_empty() const {
        return std::all_of(lists.begin(), lists.end(), [](const ResolvedList& l) { return l.persons.empty(); });
    }
};

bool lists_variable(const csl::Names& names, csl::NameVariable variable) {
    return std::find(names.variables.begin(), names.variables.end(), variable) != names.variables.end();
}

bool is_editor_and_translator(const csl::Names& names) {
    if (names.variables.size() != 2) return false;
    const csl::NameVariable a = names.variables[0];
    const csl::NameVariable b = names.variables[1];
    return (a == csl::NameVariable::Editor && b == csl::NameVariable::Translator) ||
           (a == csl::NameVariable::Translator && b == csl::NameVariable::Editor);
}

bool same_persons(const PersonRefs& a, const PersonRefs& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!types::person_eq(*a[i], *b[i])) return false;
    return true;
}

// An editor who is also the translator is named once, under the
// editortranslator term, when the locale has that term.
ResolvedLists resolve_lists(const csl::Names& names, RenderContext& context) {
    ResolvedLists out;
    if (is_editor_and_translator(names) &&
        lookup_locale_term(context, csl::Term::Editortranslator, csl::TermForm::Long, false)) {
        PersonRefs editors = resolve_name_variable_checked(context, csl::NameVariable::Editor);
        PersonRefs translators = resolve_name_variable_checked(context, csl::NameVariable::Translator);
        if (!editors.empty() && same_persons(editors, translators)) {
            out.lists.push_back({csl::NameVariable::EditorTranslator, std::move(editors)});
            out.editor_translator = true;
            return out;
        }
        if (!editors.empty()) out.lists.push_back({csl::NameVariable::Editor, std::move(editors)});
        if (!translators.empty()) out.lists.push_back({csl::NameVariable::Translator, std::move(translators)});
        return out;
    }
    for (csl::NameVariable variable : names.variables)
        out.lists.push_back({variable, resolve_name_variable_checked(context, variable)});
    return out;
}

// The persons a names element rendered. A sort key is read as plain text
// only, so its elements go without them.
ElemMeta::NamesLists meta_lists(const ResolvedLists& resolved, const RenderContext& context) {
    TreeArena* const arena = context.writing.arena;
    ElemMeta::NamesLists out(arena);
    if (renders_sort_key(context)) return out;
    out.reserve(resolved.lists.size());
    for (const ResolvedList& list : resolved.lists) {
        NamesMetaList& meta = out.emplace_back(NamesMetaList{list.variable, PersonList(arena)});
        meta.persons.reserve(list.persons.size());
        for (const types::Person* person : list.persons) meta.persons.borrow(*person);
    }
    return out;
}

// Lays the element's name options over the inherited ones and restores
// them when the element is done. Options that change nothing (a substitute
// merged with the element it stands in for repeats that element's) are
// not laid over: nothing to merge, save or restore.
class SavedOptions {
public:
    SavedOptions(WritingState& writing, const csl::Names& names) : writing_(writing) {
        const csl::InheritableNameOptions& current = writing.name_options;
        const csl::Name* name = names.name();
        if ((!name || name->options.leaves_unchanged(current.name)) &&
            (!names.delimiter || names.delimiter == current.names_delimiter))
            return;
        // Merged here from the element's own options, without copying them
        // into a set of their own first.
        writing_push_merged_name_options(
            writing_, csl::InheritableNameOptions{name ? name->options.over(current.name) : current.name,
                                                  names.delimiter ? names.delimiter : current.names_delimiter});
        pushed_ = true;
    }
    SavedOptions(const SavedOptions&) = delete;
    SavedOptions& operator=(const SavedOptions&) = delete;
    ~SavedOptions() {
        if (pushed_) writing_pop_saved_state(writing_);
    }

private:
    WritingState& writing_;
    bool pushed_ = false;
};

// The forms disambiguation chose, when they fit the lists person by person.
const NameDisambiguation* saved_forms(const ResolvedLists& resolved, const RenderContext& context) {
    const NameDisambiguation* expanded = expanded_names_of(context.cite.disambiguation);
    if (!expanded) return nullptr;
    const NameDisambiguation& state = *expanded;
    if (state.variables.size() != resolved.lists.size() || state.name_forms.size() != resolved.lists.size())
        return nullptr;
    for (std::size_t i = 0; i < resolved.lists.size(); ++i) {
        if (state.variables[i] != resolved.lists[i].variable) return nullptr;
        if (state.name_forms[i].size() != resolved.lists[i].persons.size()) return nullptr;
    }
    return &state;
}

bool demotes_particle(const RenderContext& context) {
    switch (context.style().demote_non_dropping_particle) {
        case csl::DemoteNonDroppingParticle::Never: return false;
        case csl::DemoteNonDroppingParticle::SortOnly: return renders_sort_key(context);
        case csl::DemoteNonDroppingParticle::DisplayAndSort: return true;
    }
    return false;
}

// What one list is written with.
struct ListSettings {
    const csl::Names* names;
    const csl::Name* name;
    // The writing state's current set, which stays as it is while a list
    // is written.
    const csl::NameOptions& options;
    PersonNameForm base;
    bool demote;
    bool output;      // rendering output, not a sort key
    bool mark_lists;  // each list becomes a name-list element
};

// Name-list elements serve subsequent-author substitution only: they are
// written in bibliography entries of a style that substitutes.
bool marks_name_lists(const RenderContext& context) {
    if (!context.in_bibliography || renders_sort_key(context)) return false;
    const auto& bibliography = context.style().bibliography;
    return bibliography && bibliography->subsequent_author_substitute;
}

void write_label(const ListSettings& settings, csl::Term term, std::size_t persons, RenderContext& context) {
    const csl::Label& label = *settings.names->label();
    render_label_term(label, context, lookup_locale_term(context, term, label.form, persons > 1));
}

// Whether the delimiter goes before the last name or the et-al term, after
// `shown` names of which the last was inverted or not.
bool delimiter_precedes(csl::DelimiterBehavior behavior, std::size_t shown, bool previous_inverted) noexcept {
    switch (behavior) {
        case csl::DelimiterBehavior::Contextual: return shown >= 2;
        case csl::DelimiterBehavior::AfterInvertedName: return previous_inverted;
        case csl::DelimiterBehavior::Always: return true;
        case csl::DelimiterBehavior::Never: return false;
    }
    return false;
}

void write_connector(const ListSettings& settings, std::size_t position, bool previous_inverted,
                     RenderContext& context) {
    const csl::NameOptions& options = settings.options;
    std::optional<std::string_view> and_text;
    if (*options.and_ == csl::NameAnd::Symbol) {
        and_text = "&";
    } else {
        and_text = lookup_locale_term(context, csl::Term::And, csl::TermForm::Long, false);
    }
    const bool with_delimiter =
        delimiter_precedes(options.delimiter_precedes_last_or_default(), position, previous_inverted);
    context_push_affix(context, with_delimiter ? options.delimiter_or_default() : std::string_view(" "));
    if (and_text) context_push_str(context, *and_text);
    writing_ensure_space(context.writing);
}

bool inverted_at(const csl::NameOptions& options, std::size_t position) {
    if (!options.name_as_sort_order) return false;
    return *options.name_as_sort_order == csl::NameAsSortOrder::All || position == 0;
}

void write_list(const ListSettings& settings, const ResolvedList& list, const std::vector<PersonNameForm>& forms,
                csl::Term label_term, bool first_list, RenderContext& context) {
    WritingState& ws = context.writing;
    const csl::NameOptions& options = settings.options;
    const csl::Label* label = settings.names->label();
    const bool label_before = label && settings.names->label_before_name();

    if (!first_list) {
        if (const auto& delimiter = ws.name_options.names_delimiter) context_push_affix(context, *delimiter);
    }
    if (settings.output && label && label_before) write_label(settings, label_term, list.persons.size(), context);

    // The list itself (names, connectors, the et-al term) is one element of
    // its own where subsequent-author substitution may replace it whole. The
    // name child's affixes enclose it and stay outside its formatting; the
    // label stays outside.
    // Levels are opened only where they are needed: most lists have
    // neither a name-list element nor affixes.
    std::optional<ElemLocation> list_level;
    if (settings.mark_lists) list_level = writing_push_elem(ws, std::nullopt);
    const csl::Affixes& affixes = settings.name->affixes;
    std::optional<ElemLocation> name_affixes;
    if (affixes.prefix || affixes.suffix) name_affixes = open_affixes(context, affixes);
    const std::size_t format = writing_push_format(ws, settings.name->formatting);
    const std::size_t n = list.persons.size();
    const std::size_t shown =
        static_cast<std::size_t>(std::find(forms.begin(), forms.end(), PersonNameForm::Omitted) - forms.begin());
    const bool last_apart = options.et_al_use_last_or_default() && shown < n;
    const std::string_view delimiter = options.delimiter_or_default();
    const bool initialize_with_hyphen = context.style().initialize_with_hyphen;

    bool previous_inverted = false;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            // A sort key joins its names by the delimiter alone, so that
            // the next name, not the connector, decides.
            if (i + 1 == shown && shown == n && options.and_ && settings.output) {
                write_connector(settings, i, previous_inverted, context);
            } else {
                context_push_affix(context, delimiter);
            }
        }
        const bool inverted = inverted_at(options, i);
        render_person_name(*list.persons[i], context, forms[i], inverted, settings.demote, *settings.name, options,
                           initialize_with_hyphen, list.variable, i);
        previous_inverted = inverted;
    }

    if (last_apart) {
        context_push_affix(context, delimiter);
        context_push_str(context, "\u2026 ");
        const PersonNameForm form = forms[n - 1] == PersonNameForm::Omitted ? settings.base : forms[n - 1];
        const bool inverted = options.name_as_sort_order == csl::NameAsSortOrder::All;
        render_person_name(*list.persons[n - 1], context, form, inverted, settings.demote, *settings.name, options,
                           initialize_with_hyphen, list.variable, n - 1);
    } else if (shown < n && settings.output) {
        const csl::EtAl* et_al = settings.names->et_al();
        const csl::Term term = et_al ? et_al->csl_term() : csl::Term::EtAl;
        if (auto text = lookup_locale_term(context, term, csl::TermForm::Long, false)) {
            if (delimiter_precedes(options.delimiter_precedes_et_al_or_default(), shown, previous_inverted))
                context_push_affix(context, delimiter);
            // The space is a text of its own, not appended to the last
            // name: a name replaced by a substitute keeps it.
            if (shown > 0) context_push_str(context, " ");
            const std::size_t et_al_format = writing_push_format(ws, et_al ? et_al->formatting : csl::Formatting{});
            context_push_str(context, *text);
            writing_pop_format(ws, et_al_format);
        }
    }
    writing_pop_format(ws, format);
    if (name_affixes) close_affixes(context, affixes, *name_affixes);
    if (list_level) writing_commit_elem(ws, *list_level, std::nullopt, ElemMeta::name_list());

    if (settings.output && label && !label_before) write_label(settings, label_term, list.persons.size(), context);
}

// Whether it wrote anything.
bool render_substitute(const csl::Names& names, const ResolvedLists& resolved, RenderContext& context) {
    const csl::Substitute* substitute = names.substitute();
    if (!substitute) return false;
    WritingState& ws = context.writing;
    // Inside the substitute every variable renders. What the child that
    // writes something read to render is used up for the rest of the item
    // once the outermost substitute is done; an enclosing substitute takes
    // it as read by its own child. Children that wrote nothing use nothing.
    const bool enclosed = ws.suppress_queried;
    const VariableSet enclosing_reads = ws.substitute_reads;
    ws.suppress_queried = true;
    const auto [element, format] = writing_push_elem_formatted(ws, names.formatting);
    (void)format;
    const csl::Names* saved_names = context.substituted_names;
    context.substituted_names = &names;
    const bool enclosing_ends = context.names_end_substitute;
    const bool enclosing_ended = context.substitute_ended;
    context.names_end_substitute = true;
    context.substitute_ended = false;
    VariableSet used;
    // The children before the one that writes wrote nothing, so the level
    // has content once a child wrote.
    bool wrote = false;
    for (const csl::Element& child : substitute->children) {
        ws.substitute_reads = VariableSet{};
        render_layout_element(child, context);
        if (writing_has_content_since(ws, element)) {
            used = ws.substitute_reads;
            wrote = true;
            break;
        }
    }
    context.names_end_substitute = enclosing_ends;
    context.substitute_ended = enclosing_ended;
    context.substituted_names = saved_names;
    writing_commit_elem(ws, element, display_of(names.display), ElemMeta::of_names(meta_lists(resolved, context)));
    ws.suppress_queried = enclosed;
    if (enclosed) {
        ws.substitute_reads = enclosing_reads | used;
    } else {
        ws.substitute_reads = VariableSet{};
        if (!used.empty()) ws.suppressed.borrow_mut()->add_all(used);
    }
    return wrote;
}

std::vector<std::vector<PersonNameForm>>& spare_forms() {
    thread_local std::vector<std::vector<PersonNameForm>> spare;
    return spare;
}

const csl::Name& default_name() {
    static const csl::Name name;
    return name;
}

// Whether it wrote anything.
bool render_names(const csl::Names& names, const ResolvedLists& resolved, RenderContext& context) {
    WritingState& ws = context.writing;
    const auto [element, format] = writing_push_elem_formatted(ws, names.formatting);
    (void)format;
    const ElemLocation affixes = open_affixes(context, names.affixes);

    ListSettings settings{&names,
                          names.name() ? names.name() : &default_name(),
                          ws.name_options.name,
                          PersonNameForm::Long,
                          demotes_particle(context),
                          !renders_sort_key(context),
                          marks_name_lists(context)};
    settings.base = base_name_form(settings.options);
    const bool subsequent = context.cite.is_subsequent();

    if (settings.options.form_or_default() == csl::NameForm::Count) {
        std::size_t count = 0;
        std::vector<PersonNameForm> list_forms;
        for (const ResolvedList& list : resolved.lists) {
            et_al_forms(list_forms, list.persons.size(), settings.options, subsequent, settings.base);
            for (PersonNameForm form : list_forms)
                if (form != PersonNameForm::Omitted) ++count;
        }
        context_push_str(context, std::to_string(count));
        close_affixes(context, names.affixes, affixes);
        const bool wrote = writing_has_content_since(ws, element);
        writing_commit_elem(ws, element, display_of(names.display), ElemMeta::of_names(meta_lists(resolved, context)));
        return wrote;
    }

    // The forms of the et-al rules; the record keeps them also where
    // disambiguation chose others. Forms that no record keeps are computed
    // in the thread's spare storage.
    const NameDisambiguation* saved = saved_forms(resolved, context);
    const bool recorded = ws.names_record.has_value();
    std::vector<std::vector<PersonNameForm>> forms;
    if (!saved || !recorded) {
        if (recorded) forms = std::exchange(spare_forms(), {});
        if (forms.size() < resolved.lists.size()) forms.resize(resolved.lists.size());
        for (std::size_t i = 0; i < resolved.lists.size(); ++i)
            et_al_forms(forms[i], resolved.lists[i].persons.size(), settings.options, subsequent, settings.base);
    }

    bool first_list = true;
    for (std::size_t i = 0; i < resolved.lists.size(); ++i) {
        const ResolvedList& list = resolved.lists[i];
        if (list.persons.empty()) continue;
        const csl::Term label_term =
            resolved.editor_translator ? csl::Term::Editortranslator : csl::term_of(list.variable);
        write_list(settings, list, saved ? saved->name_forms[i] : forms[i], label_term, first_list, context);
        first_list = false;
    }

    close_affixes(context, names.affixes, affixes);
    const bool wrote = writing_has_content_since(ws, element);
    writing_commit_elem(ws, element, display_of(names.display), ElemMeta::of_names(meta_lists(resolved, context)));

    if (!ws.names_record) {
        NameDisambiguation record;
        record.name_forms = std::move(forms);
        record.default_form = settings.base;
        record.variables.reserve(resolved.lists.size());
        for (const ResolvedList& list : resolved.lists) record.variables.push_back(list.variable);
        ws.names_record = std::move(record);
    } else if (!forms.empty()) {
        spare_forms() = std::move(forms);
    }
    return wrote;
}

}  // namespace

PersonNameForm base_name_form(const csl::NameOptions& options) noexcept {
    const bool initialized = options.initialize_with && options.initialize_or_default();
    if (options.form_or_default() == csl::NameForm::Short)
        return initialized ? PersonNameForm::ShortInitialized : PersonNameForm::Short;
    return initialized ? PersonNameForm::LongInitialized : PersonNameForm::Long;
}

void et_al_forms(std::vector<PersonNameForm>& forms, std::size_t n, const csl::NameOptions& options,
                 bool subsequent, PersonNameForm base) {
    std::optional<std::uint32_t> min = options.et_al_min;
    std::optional<std::uint32_t> use_first = options.et_al_use_first;
    if (subsequent) {
        if (options.et_al_subsequent_min) min = options.et_al_subsequent_min;
        if (options.et_al_subsequent_use_first) use_first = options.et_al_subsequent_use_first;
    }
    forms.assign(n, base);
    if (min && use_first && n >= *min)
        for (std::size_t i = *use_first; i < n; ++i) forms[i] = PersonNameForm::Omitted;
    if (options.et_al_use_last_or_default() && n > 0) forms[n - 1] = base;
}

void render_names_element(const csl::Names& element, RenderContext& context) {
    // A collapsed cite renders its first names that write into a level it
    // then drops: what they read is still used up (a substitute's title),
    // but nothing shows. Names inside them find the flag already cleared.
    // The element checks see the names as in the full cite, so the cite
    // keeps its shape, and a delimiter before nothing is dropped.
    if (leaves_out_next_names(context)) {
        WritingState& ws = context.writing;
        ws.collapsed_names_pending = false;
        const bool quote_pending = ws.punctuation_in_quote;
        const ElemLocation level = writing_push_elem(ws, std::nullopt);
        render_names_element_written(element, context);
        if (!writing_has_content_since(ws, level)) ws.collapsed_names_pending = true;
        writing_discard_elem(ws, level);
        ws.punctuation_in_quote = quote_pending;
        return;
    }
    render_names_element_written(element, context);
}

namespace {

void render_names_element_written(const csl::Names& element, RenderContext& context) {
    // Within a substitute, a shorthand names element stands for the one
    // substituted (the merge keeps any other element as it is).
    // The compiled style holds the merge for the element of the style's
    // own substitute; one reached through a macro is merged here.
    const csl::Names* chosen = &element;
    std::optional<csl::Names> merged;
    if (context.substituted_names) {
        const ProgramNode* node = context.program ? context.program->node_of_value(&element) : nullptr;
        if (node && node->substituted == context.substituted_names) {
            if (node->merged) chosen = node->merged;
        } else {
            merged = csl::merge_substitute_names(element, *context.substituted_names);
            chosen = &*merged;
        }
    }
    const csl::Names& names = *chosen;
    // Its own substitute, if any, is rendered for it alone.
    const csl::Names* saved_names = context.substituted_names;
    context.substituted_names = nullptr;
    const bool ends_substitute = context.names_end_substitute;
    context.names_end_substitute = false;
    bool wrote = false;
    const ResolvedLists resolved = resolve_lists(names, context);
    const SavedOptions saved(context.writing, names);
    const bool all_empty = resolved.all_empty();
    if (names_element_allows_render(names, context, all_empty)) {
        if (all_empty) {
            wrote = render_substitute(names, resolved, context);
        } else {
            wrote = render_names(names, resolved, context);
        }
    }
    context.names_end_substitute = ends_substitute;
    if (ends_substitute && wrote) context.substitute_ended = true;
    context.substituted_names = saved_names;
}

}  // namespace

bool names_element_allows_render(const csl::Names& names, RenderContext& context, bool all_empty) {
    switch (render_scope(context)) {
        case RenderScope::Everything:
        case RenderScope::WithoutFirstNames:
            return true;
        case RenderScope::OneVariable: {
            const std::optional<csl::NameVariable> only = context.render_mode_variable.as_name();
            if (!only) return false;
            if (lists_variable(names, *only)) return true;
            if (!all_empty) return false;
            if (const csl::Substitute* substitute = names.substitute())
                for (const csl::Element& child : substitute->children)
                    if (const auto* inner = std::get_if<csl::Names>(&child.value); inner && lists_variable(*inner, *only))
                        return true;
            return false;
        }
        case RenderScope::DateOnly:
            return false;
        case RenderScope::WithoutAuthor:
            return !names_element_renders_variable(names, context, csl::Variable::name(csl::NameVariable::Author));
    }
    return true;
}

bool names_element_renders_variable(const csl::Names& names, RenderContext& context, csl::Variable variable) {
    const LookOnly look_only(context);
    if (auto name = variable.as_name(); name && lists_variable(names, *name)) return true;
    for (csl::NameVariable listed : names.variables)
        if (!resolve_name_variable_checked(context, listed).empty()) return false;
    if (const csl::Substitute* substitute = names.substitute())
        for (const csl::Element& child : substitute->children)
            if (elem_will_render_variable(child, context, variable)) return true;
    return false;
}

}  // namespace tessel::engine
