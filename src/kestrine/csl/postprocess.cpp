// Tree post-processing for the driver. Trees are walked with explicit
// stacks: searches push child pointers in reverse so that they pop in
// order; rebuilding walks keep one frame per open element holding the
// source list, the place in it and the list being built.
#include "kestrine/csl/postprocess.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <variant>

#include "platform/base/internal_error.hpp"
#include "platform/base/small_stack.hpp"

namespace tessel::engine {

namespace {

bool is_names(const Elem& elem) { return elem.meta && elem.meta->kind == ElemMetaKind::Names; }
bool is_name(const Elem& elem) { return elem.meta && elem.meta->kind == ElemMetaKind::Name; }

template <class Ptr>
void push_reversed(SmallStack<Ptr, 48>& pending, auto& children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push(&*it);
}

// The first element of the list (pre-order) for which match holds; its
// children are not searched.
template <class Children, class Match>
auto find_in(Children& children, Match match) -> decltype(children.front().elem()) {
    using ChildPtr = std::remove_reference_t<decltype(children.front())>*;
    // Most searches fit the fixed part of the stack.
    SmallStack<ChildPtr, 48> pending;
    push_reversed(pending, children);
    while (!pending.empty()) {
        auto* child = pending.pop();
        auto* elem = child->elem();
        if (!elem) continue;
        if (match(*elem)) return elem;
        push_reversed(pending, elem->children);
    }
    return nullptr;
}

Formatted substitute_text(std::string_view text) { return Formatted{std::string(text), Formatting{}}; }

}  // namespace

// ---------------------------------------------------------------------------
// Searches

const Elem* elem_find_names(const ElemChild& child) {
    const Elem* elem = child.elem();
    if (!elem) return nullptr;
    if (is_names(*elem)) return elem;
    return find_in(elem->children, is_names);
}

const Elem* elem_children_find_names(const ElemChildren& children) { return find_in(children, is_names); }

Elem* elem_children_find_names(ElemChildren& children) { return find_in(children, is_names); }

const Elem* elem_find_by_meta(const ElemMeta& meta, const ElemChild& child) {
    const Elem* elem = child.elem();
    if (!elem) return nullptr;
    auto match = [&meta](const Elem& e) { return e.meta && *e.meta == meta; };
    if (match(*elem)) return elem;
    return find_in(elem->children, match);
}

const Elem* elem_children_find_by_meta(const ElemMeta& meta, const ElemChildren& children) {
    return find_in(children, [&meta](const Elem& e) { return e.meta && *e.meta == meta; });
}

std::vector<Elem> elem_collect_name_elems(const Elem& elem) {
    std::vector<Elem> out;
    std::vector<const Elem*> pending{&elem};
    while (!pending.empty()) {
        const Elem* current = pending.back();
        pending.pop_back();
        if (is_name(*current)) {
            out.push_back(*current);
            continue;
        }
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it)
            if (const Elem* inner = it->elem()) pending.push_back(inner);
    }
    return out;
}

std::optional<ElemChild> elem_take_first_meta(ElemChildren& children) {
    struct Frame {
        ElemChildren* list;
        std::size_t next;
    };
    std::vector<Frame> frames{{&children, 0}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.list->size()) {
            frames.pop_back();
            continue;
        }
        const std::size_t at = frame.next++;
        ElemChildren& list = *frame.list;
        Elem* elem = list[at].elem();
        if (!elem) continue;
        if (elem->meta) {
            ElemChild taken = std::move(list[at]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            return taken;
        }
        frames.push_back(Frame{&elem->children, 0});  // `frame` is not used after this
    }
    return std::nullopt;
}

void elem_children_drop_empty_displays(ElemChildren& children) {
    SmallStack<ElemChildren*, 48> lists;
    lists.push(&children);
    while (!lists.empty()) {
        ElemChildren& list = *lists.pop();
        // Removals first: they move the list's elements, which the lists
        // queued below point into.
        for (std::size_t i = list.size(); i-- > 0;) {
            const Elem* elem = list[i].elem();
            if (elem && elem->display && !elem_child_has_content(list[i]))
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
        for (ElemChild& child : list)
            if (Elem* elem = child.elem()) lists.push(&elem->children);
    }
}

// ---------------------------------------------------------------------------
// Rewrites

namespace {

bool is_name_list(const Elem& elem) { return elem.meta && elem.meta->kind == ElemMetaKind::NameList; }

// The substitute for a name, or a list, that a punctuation mark after it
// was left out for: the mark comes back after the substitute.
Formatted with_mark(const Formatted& text, std::size_t mark) {
    Formatted out = text;
    if (mark != 0) out.text += static_cast<char>(mark);
    return out;
}

}  // namespace

void elem_replace_names(Elem& elem, std::size_t n, const Formatted& text) {
    struct Item {
        Elem* elem;
        const Elem* list;  // the name list that holds it as its last child, if any
    };
    std::vector<Item> pending{{&elem, nullptr}};
    while (n > 0 && !pending.empty()) {
        const Item current = pending.back();
        pending.pop_back();
        if (is_name(*current.elem)) {
            current.elem->children.assign(1, ElemChild(with_mark(text, current.list ? current.list->meta->place : 0)));
            --n;
            continue;
        }
        ElemChildren& children = current.elem->children;
        const bool list = is_name_list(*current.elem);
        for (std::size_t i = children.size(); i-- > 0;)
            if (Elem* inner = children[i].elem())
                pending.push_back({inner, list && i + 1 == children.size() ? current.elem : nullptr});
    }
}

bool elem_replace_name_lists(Elem& elem, const Formatted& text) {
    struct Frame {
        ElemChildren* list;
        std::size_t next;
    };
    bool replaced = false;
    std::vector<Frame> frames{{&elem.children, 0}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.list->size()) {
            frames.pop_back();
            continue;
        }
        ElemChildren& list = *frame.list;
        const std::size_t at = frame.next;
        Elem* inner = list[at].elem();
        if (!inner) {
            ++frame.next;
        } else if (is_name_list(*inner)) {
            // The first list takes the substitute; later ones go, but a mark
            // left out after one of them comes back in its place.
            const std::size_t mark = inner->meta->place;
            if (!replaced) {
                inner->children.assign(1, ElemChild(with_mark(text, mark)));
                replaced = true;
                ++frame.next;
            } else if (mark != 0) {
                inner->children.assign(1, ElemChild(with_mark(Formatted{{}, text.formatting}, mark)));
                ++frame.next;
            } else {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            }
        } else {
            ++frame.next;
            frames.push_back(Frame{&inner->children, 0});  // `frame` is not used after this
        }
    }
    return replaced;
}

namespace {

bool gives_way(const ElemChild& child) {
    const Elem* elem = child.elem();
    return elem && !elem->display && !elem->meta;
}

bool joins_last(const ElemChildren& built, const Formatted& text) {
    if (built.empty()) return false;
    const Formatted* last = built.back().text();
    return last && last->formatting == text.formatting;
}

// Trees on the heap are kept as they are: no growth slack. (A kept arena
// tree is compacted whole.)
void fit(ElemChildren& list) {
    if (list.arena() || list.capacity() == list.size()) return;
    ElemChildren fitted;
    fitted.reserve(list.size());
    for (ElemChild& child : list) fitted.push_back(std::move(child));
    list.swap(fitted);
}

// Texts join in place; the elements of the list are simplified after it.
void simplify_in_place(ElemChildren& list, std::vector<ElemChildren*>& pending) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (const Formatted* text = list[i].text(); text && kept > 0) {
            if (Formatted* last = list[kept - 1].text(); last && last->formatting == text->formatting) {
                last->text += text->text;
                continue;
            }
        }
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    fit(list);
    for (ElemChild& child : list)
        if (Elem* elem = child.elem()) pending.push_back(&elem->children);
}

// A list with an element that gives way is built anew: that element's
// children are appended as they are (not simplified, and no text joins
// the first of them).
void simplify_rebuilt(ElemChildren& list, std::vector<ElemChildren*>& pending) {
    ElemChildren built(list.arena());
    std::vector<std::size_t> elements;  // the elements of `built` to simplify
    for (ElemChild& child : list) {
        if (gives_way(child)) {
            for (ElemChild& inner : child.elem()->children) built.push_back(std::move(inner));
            continue;
        }
        if (Formatted* text = child.text(); text && joins_last(built, *text)) {
            built.back().text()->text += text->text;
            continue;
        }
        if (child.elem()) elements.push_back(built.size());
        built.push_back(std::move(child));
    }
    list.swap(built);
    fit(list);
    for (std::size_t at : elements) pending.push_back(&list[at].elem()->children);
}

}  // namespace

ElemChildren elem_children_simplify(ElemChildren children) {
    // Each list is settled before the lists of its elements are pushed, so
    // the pointers stay valid. The thread's stack is reused (no call nests).
    thread_local std::vector<ElemChildren*> pending;
    pending.assign(1, &children);
    while (!pending.empty()) {
        ElemChildren& list = *pending.back();
        pending.pop_back();
        if (std::any_of(list.begin(), list.end(), gives_way)) {
            simplify_rebuilt(list, pending);
        } else {
            simplify_in_place(list, pending);
        }
    }
    return children;
}

// ---------------------------------------------------------------------------
// Plain text

namespace {

void write_styled(const Formatted& text, std::string& out, bool styled) {
    if (!styled) {
        out += text.text;
        return;
    }
    const Formatting& f = text.formatting;
    if (f.font_style == FontStyle::Italic) out += "\x1b[3m";
    if (f.font_weight == FontWeight::Bold) out += "\x1b[1m";
    else if (f.font_weight == FontWeight::Light) out += "\x1b[2m";
    if (f.text_decoration == TextDecoration::Underline) out += "\x1b[4m";
    out += text.text;
    out += "\x1b[0m";
}

}  // namespace

void elem_child_write_text(const ElemChild& child, std::string& out, bool styled) {
    // A null entry stands for the line feed after a Block element.
    PendingChildren pending(&child);
    while (!pending.empty()) {
        const ElemChild* current = pending.pop();
        if (!current) {
            out += '\n';
            continue;
        }
        if (const Formatted* text = current->text()) {
            write_styled(*text, out, styled);
        } else if (const Link* link = current->link()) {
            write_styled(link->text, out, styled);
        } else if (const Markup* markup = current->markup()) {
            out += markup->text;
        } else if (const Elem* elem = current->elem()) {
            const bool block = elem->display == ElemDisplay::Block;
            if (block) {
                out += '\n';
                pending.push(nullptr);
            }
            pending.push_children(*elem);
        }
    }
}

void elem_children_write_text(const ElemChildren& children, std::string& out, bool styled) {
    for (const ElemChild& child : children) elem_child_write_text(child, out, styled);
}

// ---------------------------------------------------------------------------
// Subsequent-author substitution

// The names of the item before: its names element and its name elements,
// as rendered (before any substitution).
struct SubsequentAuthorSubstitution::Names {
    Elem names;
    std::vector<Elem> name_elems;
};

namespace {

using PreviousNames = SubsequentAuthorSubstitution::Names;

std::size_t equal_leading_pairs(const std::vector<Elem>& a, const std::vector<Elem>& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// Rewrites the names element by the rule; `previous` holds the names of
// the item before. True when something was replaced.
bool substitute_names(Elem& names, const std::vector<Elem>& name_elems, const PreviousNames& previous,
                      csl::SubsequentAuthorSubstituteRule rule, const Formatted& text) {
    using Rule = csl::SubsequentAuthorSubstituteRule;
    if (name_elems.empty()) {
        // Names that a substitute wrote as text: all or nothing.
        if (!previous.name_elems.empty() || names.children != previous.names.children) return false;
        names.children.clear();
        names.children.emplace_back(text);
        return true;
    }
    const std::size_t leading = equal_leading_pairs(name_elems, previous.name_elems);
    const bool all_equal = leading == name_elems.size() && leading == previous.name_elems.size();
    switch (rule) {
        case Rule::CompleteAll:
            if (!all_equal) return false;
            // The whole list goes, with its delimiters, "and" and et-al term;
            // the names element's affixes and label stay.
            if (!elem_replace_name_lists(names, text)) {
                names.children.clear();
                names.children.emplace_back(text);
            }
            return true;
        case Rule::CompleteEach:
            if (!all_equal) return false;
            elem_replace_names(names, name_elems.size(), text);
            return true;
        case Rule::PartialEach:
            elem_replace_names(names, leading, text);
            return leading > 0;
        case Rule::PartialFirst:
            elem_replace_names(names, std::min<std::size_t>(leading, 1), text);
            return leading > 0;
    }
    return false;
}

}  // namespace

void substitute_subsequent_authors(std::optional<std::string_view> substitute,
                                   csl::SubsequentAuthorSubstituteRule rule, std::vector<BibliographyItem>& items) {
    if (!substitute) return;
    SubsequentAuthorSubstitution substitution(substitute, rule);
    for (BibliographyItem& item : items) substitution.apply(item);
}

SubsequentAuthorSubstitution::SubsequentAuthorSubstitution(std::optional<std::string_view> substitute,
                                                           csl::SubsequentAuthorSubstituteRule rule)
    : rule_(rule) {
    if (substitute) text_ = substitute_text(*substitute);
}

SubsequentAuthorSubstitution::~SubsequentAuthorSubstitution() = default;

void SubsequentAuthorSubstitution::apply(BibliographyItem& item) {
    if (!text_) return;
    Elem* names = elem_children_find_names(item.content);
    if (!names) return;
    auto current = std::make_unique<Names>(Names{*names, elem_collect_name_elems(*names)});
    // An empty substitute can leave the block or column that held the
    // names with nothing to write: it goes rather than stand as a blank
    // line or an empty div.
    if (previous_ && substitute_names(*names, current->name_elems, *previous_, rule_, *text_))
        elem_children_drop_empty_displays(item.content);
    // Each item compares with the names the item before it rendered.
    previous_ = std::move(current);
}

// ---------------------------------------------------------------------------
// Disambiguation helpers

namespace {

std::size_t shown_persons(const NameDisambiguation& names) {
    std::size_t n = 0;
    for (const auto& list : names.name_forms)
        for (PersonNameForm form : list)
            if (form != PersonNameForm::Omitted) ++n;
    return n;
}

// A code's rank in the merge: 5 (not shown) below every other code.
int form_rank(PersonNameForm form) {
    return form == PersonNameForm::Omitted ? 0 : static_cast<int>(form);
}

// True when the incoming ExpandNames state wins over the existing one.
bool expand_names_wins(const NameDisambiguation& existing, const NameDisambiguation& incoming) {
    const std::size_t a = shown_persons(existing);
    const std::size_t b = shown_persons(incoming);
    if (a != b) return b > a;
    std::vector<PersonNameForm> x;
    std::vector<PersonNameForm> y;
    for (const auto& list : existing.name_forms) x.insert(x.end(), list.begin(), list.end());
    for (const auto& list : incoming.name_forms) y.insert(y.end(), list.begin(), list.end());
    const std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i)
        if (x[i] != y[i]) return form_rank(y[i]) > form_rank(x[i]);
    if (x.size() != y.size()) return y.size() > x.size();
    return true;  // equal: the new state
}

}  // namespace

DisambiguationState disambiguation_state_merge(const DisambiguationState& existing, DisambiguationState incoming) {
    if (std::holds_alternative<NoDisambiguation>(existing)) return incoming;
    if (std::holds_alternative<NoDisambiguation>(incoming)) return existing;
    // The methods add up: the strongest kind, with the names either state
    // expanded and the condition if either holds it.
    std::optional<NameDisambiguation> names;
    const NameDisambiguation* old_names = expanded_names_of(existing);
    const NameDisambiguation* new_names = expanded_names_of(incoming);
    if (old_names && new_names)
        names = expand_names_wins(*old_names, *new_names) ? *new_names : *old_names;
    else if (old_names || new_names)
        names = old_names ? *old_names : *new_names;
    const bool choose = disambiguate_condition_holds(existing) || disambiguate_condition_holds(incoming);
    const std::optional<std::uint32_t> old_suffix = year_suffix_of(existing);
    const std::optional<std::uint32_t> new_suffix = year_suffix_of(incoming);
    if (old_suffix || new_suffix)
        return YearSuffix{std::max(old_suffix.value_or(0), new_suffix.value_or(0)), std::move(names), choose};
    if (choose) return Choose{std::move(names)};
    return ExpandNames{std::move(*names)};  // both expand names
}

bool person_namesake_level(const types::Person& person, std::span<const types::Person> persons,
                           std::uint8_t& level) {
    if (level < 1 || level > 3) return false;
    const std::uint8_t start = level;
    std::string own_initials;
    bool have_own = false;
    std::string other_initials;
    for (const types::Person& other : persons) {
        if (other == person || other.name() != person.name()) continue;
        if (!have_own) {
            types::person_initials(person, own_initials);
            have_own = true;
        }
        other_initials.clear();
        types::person_initials(other, other_initials);
        if (other_initials == own_initials) {
            level = static_cast<std::uint8_t>(PersonNameForm::Long);
            return true;
        }
        if (level != static_cast<std::uint8_t>(PersonNameForm::LongInitialized))
            level = static_cast<std::uint8_t>(PersonNameForm::LongInitialized);
    }
    return level != start;
}

CiteInfo cite_info_without_locator(const CiteInfo& cite) {
    CiteInfo out = cite;
    out.locator.reset();
    return out;
}

}  // namespace tessel::engine
