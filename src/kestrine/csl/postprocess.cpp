// Tree post-processing for the driver. Trees are walked with explicit
// stacks: searches push child pointers in reverse so that they pop in
// order; rebuilding walks keep one frame per open element holding the
// source list, the place in it and the list being built.
#include "kestrine/csl/postprocess.hpp"

#include <variant>

#include "platform/base/internal_error.hpp"

namespace tessel::engine {

namespace {

bool is_names(const Elem& elem) { return elem.meta && elem.meta->kind == ElemMetaKind::Names; }
bool is_name(const Elem& elem) { return elem.meta && elem.meta->kind == ElemMetaKind::Name; }

template <class Child>
void push_reversed(std::vector<Child*>& pending, auto& children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(&*it);
}

// The first element of the list (pre-order) for which match holds; its
// children are not searched.
template <class Children, class Match>
auto find_in(Children& children, Match match) -> decltype(children.front().elem()) {
    using ChildPtr = std::remove_reference_t<decltype(children.front())>*;
    std::vector<ChildPtr> pending;
    push_reversed(pending, children);
    while (!pending.empty()) {
        auto* child = pending.back();
        pending.pop_back();
        auto* elem = child->elem();
        if (!elem) continue;
        if (match(*elem)) return elem;
        push_reversed(pending, elem->children);
    }
    return nullptr;
}

Formatted substitute_text(std::string_view text) { return Formatted{std::string(text), Formatting{}}; }

// The first name element inside elem (elem itself included), pre-order.
Elem* first_name_elem(Elem& elem) {
    if (is_name(elem)) return &elem;
    return find_in(elem.children, is_name);
}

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

// ---------------------------------------------------------------------------
// Rewrites

std::optional<Elem> elem_without_name_elems(const Elem& elem) {
    if (is_name(elem)) return std::nullopt;
    struct Frame {
        const Elem* source;
        std::size_t next;
        Elem built;
    };
    std::vector<Frame> frames;
    frames.push_back(Frame{&elem, 0, Elem{{}, elem.display, elem.meta}});
    while (true) {
        Frame& frame = frames.back();
        if (frame.next == frame.source->children.size()) {
            Elem done = std::move(frame.built);
            frames.pop_back();
            if (frames.empty()) return done;
            frames.back().built.children.emplace_back(std::move(done));
            continue;
        }
        const ElemChild& child = frame.source->children[frame.next++];
        if (const Elem* inner = child.elem()) {
            if (!is_name(*inner)) frames.push_back(Frame{inner, 0, Elem{{}, inner->display, inner->meta}});
        } else {
            frame.built.children.push_back(child);
        }
    }
}

std::pair<Elem, bool> elem_replace_first_name(Elem elem, const Formatted& text) {
    Elem* name = first_name_elem(elem);
    if (!name) return {std::move(elem), false};
    name->children.clear();
    name->children.emplace_back(text);
    return {std::move(elem), true};
}

void elem_children_replace_names(std::size_t n, ElemChildren& children, const Formatted& text) {
    ElemChildren former = std::move(children);
    children.clear();
    children.emplace_back(text);
    for (ElemChild& child : former) {
        if (n == 0) break;
        if (Elem* elem = child.elem()) {
            auto [rewritten, replaced] = elem_replace_first_name(std::move(*elem), text);
            children.emplace_back(std::move(rewritten));
            if (replaced) --n;
        } else {
            children.push_back(std::move(child));
        }
    }
}

ElemChildren elem_children_simplify(ElemChildren children) {
    struct Frame {
        ElemChildren source;
        std::size_t next = 0;
        ElemChildren built;
        std::optional<ElemDisplay> display;
        std::optional<ElemMeta> meta;
    };
    std::vector<Frame> frames;
    frames.push_back(Frame{std::move(children), 0, {}, std::nullopt, std::nullopt});
    while (true) {
        Frame& frame = frames.back();
        if (frame.next == frame.source.size()) {
            Elem done{std::move(frame.built), frame.display, std::move(frame.meta)};
            frames.pop_back();
            if (frames.empty()) return std::move(done.children);
            frames.back().built.emplace_back(std::move(done));
            continue;
        }
        ElemChild& child = frame.source[frame.next++];
        ElemChildren& built = frame.built;
        if (Elem* elem = child.elem()) {
            if (!elem->display && !elem->meta) {
                for (ElemChild& inner : elem->children) built.push_back(std::move(inner));
            } else {
                Frame inner{std::move(elem->children), 0, {}, elem->display, std::move(elem->meta)};
                frames.push_back(std::move(inner));  // invalidates `frame`
            }
            continue;
        }
        if (Formatted* text = child.text()) {
            if (!built.empty()) {
                if (Formatted* last = built.back().text(); last && last->formatting == text->formatting) {
                    last->text += text->text;
                    continue;
                }
            }
        }
        built.push_back(std::move(child));
    }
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
    std::vector<const ElemChild*> pending{&child};
    while (!pending.empty()) {
        const ElemChild* current = pending.back();
        pending.pop_back();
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
                pending.push_back(nullptr);
            }
            push_reversed(pending, elem->children);
        }
    }
}

void elem_children_write_text(const ElemChildren& children, std::string& out, bool styled) {
    for (const ElemChild& child : children) elem_child_write_text(child, out, styled);
}

// ---------------------------------------------------------------------------
// Subsequent-author substitution

namespace {

struct PreviousNames {
    Elem names;
    std::vector<Elem> name_elems;
};

std::size_t equal_leading_pairs(const std::vector<Elem>& a, const std::vector<Elem>& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

void substitute_subsequent_authors(std::optional<std::string_view> substitute,
                                   csl::SubsequentAuthorSubstituteRule rule, std::vector<BibliographyItem>& items) {
    using Rule = csl::SubsequentAuthorSubstituteRule;
    if (!substitute) return;
    const Formatted text = substitute_text(*substitute);
    std::optional<PreviousNames> previous;
    for (BibliographyItem& item : items) {
        Elem* names = elem_children_find_names(item.content);
        if (!names) continue;
        std::vector<Elem> name_elems = elem_collect_name_elems(*names);
        if (!previous) {
            previous = PreviousNames{*names, std::move(name_elems)};
            continue;
        }
        bool substituted = false;
        if (name_elems.empty()) {
            if (previous->name_elems.empty() && names->children == previous->names.children) {
                names->children.clear();
                names->children.emplace_back(text);
                substituted = true;
            }
        } else {
            const bool all_equal = name_elems.size() == previous->name_elems.size() &&
                                   equal_leading_pairs(name_elems, previous->name_elems) == name_elems.size();
            switch (rule) {
                case Rule::CompleteAll:
                    if (all_equal) {
                        ElemChildren former = std::move(names->children);
                        names->children.clear();
                        names->children.emplace_back(text);
                        for (ElemChild& child : former) {
                            if (const Elem* elem = child.elem()) {
                                if (auto kept = elem_without_name_elems(*elem))
                                    names->children.emplace_back(std::move(*kept));
                            } else {
                                names->children.push_back(std::move(child));
                            }
                        }
                        substituted = true;
                    }
                    break;
                case Rule::CompleteEach:
                    if (all_equal) {
                        ElemChildren former = std::move(names->children);
                        names->children.clear();
                        names->children.emplace_back(text);
                        for (ElemChild& child : former) {
                            if (Elem* elem = child.elem())
                                names->children.emplace_back(elem_replace_first_name(std::move(*elem), text).first);
                            else
                                names->children.push_back(std::move(child));
                        }
                        substituted = true;
                    }
                    break;
                case Rule::PartialEach:
                case Rule::PartialFirst: {
                    const std::size_t count = equal_leading_pairs(name_elems, previous->name_elems);
                    if (count >= 1) {
                        elem_children_replace_names(rule == Rule::PartialEach ? count : 1, names->children, text);
                        substituted = true;
                    }
                    break;
                }
            }
        }
        // After a substitution later items still compare with the last
        // item whose names were written out.
        if (!substituted) previous = PreviousNames{*names, std::move(name_elems)};
    }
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
        if (other == person || other.name != person.name) continue;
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
