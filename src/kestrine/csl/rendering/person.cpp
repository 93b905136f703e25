// One person of a name list.
//
// Initials walk the given name by extended grapheme clusters, so an initial
// is a whole user-perceived character ("Ł", "É" written with a combining
// accent). A word whose first grapheme is upper- or title-case gives its
// first grapheme; a lower-case word ("de", "la") is written out up to a
// capital, which then closes it as an initial. Separators (white space or
// "-") after an initial write initialize-with (or, for "-" under
// initialize-with-hyphen, initialize-with trimmed and "-"); separators after
// a lower-case word are written as they read (a space, or "-"). A period
// ends an initial's word, so "M.E" is initialized like "M E".
//
// A given name, prefix or suffix that is present but empty counts as
// absent, so an empty given name never leaves a dangling sort-separator
// ("Doe, "). Inverted names without a given name keep their prefix and
// particle in front of the family name, where natural order has them.
#include "kestrine/csl/rendering/person.hpp"

#include <string>
#include <utility>

#include "kestrine/csl/rendering/common.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::engine {

namespace {

std::optional<std::string_view> present(const std::optional<std::string_view>& text) noexcept {
    return text && !text->empty() ? text : std::nullopt;
}

// A name part: its formatting and text case around its prefix and text;
// then `after` (outside them) and the part's suffix.
template <class Text, class After>
void write_part(RenderContext& context, const csl::NamePart* part, Text text, After after) {
    WritingState& ws = context.writing;
    const std::size_t format = writing_push_format(ws, part ? part->formatting : csl::Formatting{});
    const std::size_t text_case = push_item_case(context, part ? part->text_case : std::nullopt);
    if (part && part->affixes.prefix) context_push_affix(context, *part->affixes.prefix);
    text();
    writing_pop_case(ws, text_case);
    writing_pop_format(ws, format);
    after();
    if (part && part->affixes.suffix) context_push_affix(context, *part->affixes.suffix);
}

template <class Text>
void write_part(RenderContext& context, const csl::NamePart* part, Text text) {
    write_part(context, part, text, [] {});
}

// Names in CJK ideographs: family name, then given name, nothing between,
// no text case and no initials.
void write_cjk_part(RenderContext& context, const csl::NamePart* part, std::string_view text) {
    WritingState& ws = context.writing;
    const std::size_t format = writing_push_format(ws, part ? part->formatting : csl::Formatting{});
    if (part && part->affixes.prefix) context_push_affix(context, *part->affixes.prefix);
    context_push_data_str(context, text);
    writing_pop_format(ws, format);
    if (part && part->affixes.suffix) context_push_affix(context, *part->affixes.suffix);
}

struct NameWriter {
    const types::Person& person;
    RenderContext& context;
    PersonNameForm form;
    const csl::NamePart* given;
    const csl::NamePart* family;
    const csl::NameOptions& options;
    bool initialize_with_hyphen;

    std::string_view sort_separator() const { return options.sort_separator_or_default(); }

    void given_name_and_prefix() const {
        write_given_name(person, options, form, initialize_with_hyphen, context);
        if (const auto prefix = present(person.prefix())) {
            writing_ensure_space(context.writing);
            context_push_data_str(context, *prefix);
        }
    }

    void short_form() const {
        write_part(context, family, [&] { context_push_data_str(context, person.name()); });
    }

    void single_field_sort_key() const {
        WritingState& ws = context.writing;
        const std::size_t format = writing_push_format(ws, family ? family->formatting : csl::Formatting{});
        const std::size_t text_case = push_item_case(context, family ? family->text_case : std::nullopt);
        context_push_str(context, types::strip_leading_function_word(person));
        writing_pop_case(ws, text_case);
        writing_pop_format(ws, format);
    }

    void cjk_order() const {
        write_cjk_part(context, family, person.name());
        if (const auto given_name = present(person.given_name())) write_cjk_part(context, given, *given_name);
    }

    void natural_order() const {
        if (present(person.given_name()) || present(person.prefix())) write_part(context, given, [&] { given_name_and_prefix(); });
        writing_ensure_space(context.writing);
        write_part(
            context, family, [&] { context_push_data_str(context, person.name()); },
            [&] {
                if (const auto suffix = present(person.suffix())) {
                    if (person.comma_suffix()) context_push_str(context, sort_separator());
                    writing_ensure_space(context.writing);
                    context_push_data_str(context, *suffix);
                }
            });
    }

    void suffix_inverted() const {
        if (const auto suffix = present(person.suffix())) {
            context_push_str(context, sort_separator());
            context_push_data_str(context, *suffix);
        }
    }

    // Without a given name there is nothing to invert around: a prefix kept
    // apart stays before the family name, written as natural order writes it,
    // rather than being lost ("de Gaulle", not "Gaulle").
    void prefix_without_given_name() const {
        if (present(person.given_name()) || !present(person.prefix())) return;
        write_part(context, given, [&] { given_name_and_prefix(); });
        writing_ensure_space(context.writing);
    }

    void inverted_order() const {
        prefix_without_given_name();
        write_part(context, family, [&] { context_push_data_str(context, person.name()); });
        if (present(person.given_name())) {
            context_push_str(context, sort_separator());
            write_part(context, given, [&] { given_name_and_prefix(); });
        }
        suffix_inverted();
    }

    void inverted_demoted_order() const {
        // The particle moves behind the given name; without one it stays in
        // the family name, where it would otherwise be lost.
        const bool has_given_name = present(person.given_name()).has_value();
        const std::optional<std::string_view> particle =
            has_given_name ? types::person_name_particle(person) : std::nullopt;
        std::string_view family_name = person.name();
        if (particle) family_name = unicode::trim_start(family_name.substr(particle->size()));
        prefix_without_given_name();
        write_part(context, family, [&] { context_push_data_str(context, family_name); });
        if (present(person.given_name())) {
            context_push_str(context, sort_separator());
            write_part(
                context, given, [&] { given_name_and_prefix(); },
                [&] {
                    if (particle) {
                        writing_ensure_space(context.writing);
                        context_push_data_str(context, *particle);
                    }
                });
        }
        suffix_inverted();
    }
};

bool is_separator(std::string_view grapheme) {
    return grapheme.front() == '-' || unicode::white_space_at(grapheme, 0) > 0;
}

bool differs_from_lower(std::string_view grapheme, std::string& scratch) {
    scratch.clear();
    unicode::append_to_lower(scratch, grapheme);
    return scratch != grapheme;
}

// The closing mark of an opening bracket or quotation mark, or empty. The
// straight apostrophe is left out: it is far more often an apostrophe.
std::string_view closing_mark_of(std::string_view g) noexcept {
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"(", ")"},
        {"[", "]"},
        {"{", "}"},
        {"\"", "\""},
        {"\u201C", "\u201D"},  // “ ”
        {"\u2018", "\u2019"},  // ‘ ’
        {"\u201E", "\u201C"},  // „ “
        {"\u00AB", "\u00BB"},  // « »
        {"\u2039", "\u203A"},  // ‹ ›
        {"\uFF08", "\uFF09"},  // （ ）
        {"\uFF3B", "\uFF3D"},  // ［ ］
    };
    for (const auto& [open, close] : pairs)
        if (g == open) return close;
    return {};
}

// The marks that close brackets opened in the given name, innermost last.
// Depth is bounded: a mark opened beyond it is not tracked (nor closed).
class OpenMarks {
public:
    void open(std::string_view closing) {
        if (depth_ < max_depth) closing_[depth_++] = closing;
    }
    // Whether g closes the innermost open mark; it is then no longer open.
    bool closes(std::string_view g) {
        if (depth_ == 0 || closing_[depth_ - 1] != g) return false;
        --depth_;
        return true;
    }

private:
    static constexpr std::size_t max_depth = 8;
    std::string_view closing_[max_depth];
    std::size_t depth_ = 0;
};

// Initials of a given name (form LongInitialized), appended to out. A
// period ends the word of an initial, so "M.E" holds two initials, as
// "M E" does. A bracket or quotation mark opened before an initial and
// closed in the rest of its word stays closed: "(Helmut)" gives "(H.)",
// the mark after initialize-with's period and before its space.
void append_initials(std::string_view given, std::string_view initialize_with, bool hyphen, std::string& out) {
    // DottedInitial: an initial whose word a period has ended; what follows
    // decides how it is closed.
    enum class At { Start, Initial, DottedInitial, LowerWord, AfterInitial, AfterLowerWord };
    const std::string_view trimmed = unicode::trim_end(initialize_with);
    const std::string_view trailing_space = initialize_with.substr(trimmed.size());
    const bool ends_in_space =
        !initialize_with.empty() && unicode::white_space_before(initialize_with, initialize_with.size()) > 0;
    At at = At::Start;
    bool closed_with_full = false;  // the last initial was closed with the whole initialize-with
    OpenMarks open_marks;
    std::string closing;  // marks closed in the skipped rest of the current initial's word
    // Ends the current initial: initialize-with trimmed, the marks closed in
    // its word, then what separates it from the next (the rest of
    // initialize-with, or "-").
    auto close_initial = [&](std::string_view separator) {
        out += trimmed;
        out += closing;
        closing.clear();
        out += separator;
    };
    std::string lower;
    unicode::GraphemeCursor cursor(given);
    for (std::string_view g; cursor.next(g);) {
        if (at == At::Initial || at == At::DottedInitial) {
            if (g == ".") {
                at = At::DottedInitial;
                continue;
            }
            if (open_marks.closes(g)) {
                closing += g;
                continue;
            }
        }
        if (at == At::DottedInitial && !is_separator(g)) {
            // The next word follows the period directly: close the initial
            // as a space between them would.
            close_initial(trailing_space);
            closed_with_full = true;
            at = At::AfterInitial;
        }
        if (is_separator(g)) {
            const bool as_hyphen = hyphen && g.front() == '-';
            switch (at) {
                case At::Initial:
                case At::DottedInitial:
                    if (as_hyphen) {
                        close_initial("-");
                        closed_with_full = false;
                    } else if (closing.empty() || ends_in_space) {
                        close_initial(trailing_space);
                        closed_with_full = true;
                    } else {
                        // A bracketed initial stands apart, as the
                        // source has it, even where initials run together.
                        close_initial(" ");
                        closed_with_full = false;
                    }
                    at = At::AfterInitial;
                    break;
                case At::LowerWord:
                case At::AfterLowerWord:
                    out += as_hyphen ? '-' : ' ';
                    at = At::AfterLowerWord;
                    break;
                case At::Start:
                case At::AfterInitial:
                    break;
            }
            continue;
        }
        switch (at) {
            case At::Initial:
            case At::DottedInitial:
                break;
            case At::LowerWord:
                out += g;
                if (differs_from_lower(g, lower)) {
                    at = At::Initial;
                } else if (!open_marks.closes(g)) {
                    if (const std::string_view mark = closing_mark_of(g); !mark.empty()) open_marks.open(mark);
                }
                break;
            case At::Start:
            case At::AfterInitial:
            case At::AfterLowerWord:
                if (differs_from_lower(g, lower)) {
                    out += g;
                    at = At::Initial;
                } else {
                    if (at == At::AfterInitial && closed_with_full && !ends_in_space) out += ' ';
                    out += g;
                    at = At::LowerWord;
                    if (!open_marks.closes(g)) {
                        if (const std::string_view mark = closing_mark_of(g); !mark.empty()) open_marks.open(mark);
                    }
                }
                break;
        }
    }
    if (at == At::Initial || at == At::DottedInitial) close_initial({});
}

// Whether the piece is initials written with periods ("M.E", "M.E."):
// capitals of one grapheme each, every one but the last followed by a
// period. Each is then an initial of its own.
bool is_dotted_initials(std::string_view piece) {
    if (piece.find('.') == std::string_view::npos) return false;
    std::string lower;
    std::size_t at = 0;
    while (at < piece.size()) {
        const std::size_t end = unicode::next_grapheme_end(piece, at);
        const std::string_view g = piece.substr(at, end - at);
        if (g == "." || is_separator(g) || !differs_from_lower(g, lower)) return false;
        at = end;
        if (at == piece.size()) break;
        if (piece[at] != '.') return false;
        ++at;
    }
    return true;
}

// Pieces between spaces, each one-grapheme piece followed by
// initialize-with, and initials written with periods rewritten with it
// ("M.E" gives "M.E." with "."); the spaces come back as they were. The
// last initial of a piece takes initialize-with without its trailing white
// space, since a space follows it anyway ("C. W. J." stays so with ". ").
void append_marked_initials(std::string_view given, std::string_view initialize_with, std::string& out) {
    const std::string_view trimmed = unicode::trim_end(initialize_with);
    std::size_t start = 0;
    while (true) {
        const std::size_t space = given.find(' ', start);
        const std::string_view piece = given.substr(start, space == std::string_view::npos ? std::string_view::npos
                                                                                          : space - start);
        if (is_dotted_initials(piece)) {
            for (std::size_t at = 0; at < piece.size();) {
                const std::size_t end = unicode::next_grapheme_end(piece, at);
                out += piece.substr(at, end - at);
                at = end < piece.size() ? end + 1 : end;
                out += at < piece.size() ? initialize_with : trimmed;
            }
        } else {
            out += piece;
            if (!piece.empty() && unicode::next_grapheme_end(piece, 0) == piece.size()) out += trimmed;
        }
        if (space == std::string_view::npos) break;
        out += ' ';
        start = space + 1;
    }
}

}  // namespace

void write_given_name(const types::Person& person, const csl::NameOptions& options, PersonNameForm form,
                      bool initialize_with_hyphen, RenderContext& context) {
    const auto given = present(person.given_name());
    if (!given) return;
    if (!options.initialize_with) {
        context_push_data_str(context, *given);
        return;
    }
    // Reused storage: initials are written for most names of a list, and
    // the text is copied into the tree before the next name needs it.
    thread_local std::string out;
    out.clear();
    if (form == PersonNameForm::LongInitialized) {
        append_initials(*given, *options.initialize_with, initialize_with_hyphen, out);
    } else {
        append_marked_initials(*given, *options.initialize_with, out);
    }
    context_push_data_str(context, out);
}

void render_person_name(const types::Person& person, RenderContext& context, PersonNameForm form, bool inverted,
                        bool demote, const csl::Name& name, const csl::NameOptions& options,
                        bool initialize_with_hyphen, csl::NameVariable variable, std::size_t position) {
    WritingState& ws = context.writing;
    const ElemLocation element = writing_push_elem(ws, std::nullopt);
    const NameWriter writer{person,
                            context,
                            form,
                            name.part(csl::NamePartName::Given),
                            name.part(csl::NamePartName::Family),
                            options,
                            initialize_with_hyphen};
    const bool sort_key = renders_sort_key(context);
    const bool single_field = !present(person.given_name()) && !present(person.prefix()) && !present(person.suffix());
    if (single_field) {
        if (sort_key) {
            writer.single_field_sort_key();
        } else {
            writer.short_form();
        }
    } else if (form == PersonNameForm::Short || form == PersonNameForm::ShortInitialized) {
        writer.short_form();
    } else if (types::person_has_cjk_chars(person)) {
        writer.cjk_order();
    } else if (demote) {
        if (sort_key || inverted) {
            writer.inverted_demoted_order();
        } else {
            writer.natural_order();
        }
    } else if (!sort_key && !inverted) {
        writer.natural_order();
    } else {
        writer.inverted_order();
    }
    writing_commit_elem(ws, element, std::nullopt, ElemMeta::name(variable, position));
}

}  // namespace tessel::engine
