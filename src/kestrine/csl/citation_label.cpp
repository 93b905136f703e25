// Citation labels and year-suffix letters.
#include "kestrine/csl/citation_label.hpp"

#include <cstdlib>
#include <string_view>

#include "kestrine/csl/taxonomy/parents.hpp"
#include "kestrine/csl/taxonomy/variables.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::engine {

using types::Entry;
using types::EntryType;
using types::PersonRoleKind;

namespace {

// Picks the creators the label is built from: author, else editor; a video that has issue, volume
// and a Video parent uses its directors and writers, else the parent's executive producers; any
// other video uses directors, else executive producers; every other type uses compilers, else
// translators.
PersonRefs label_persons(const Entry& e) {
    if (e.author) return collect_person_refs(*e.author);
    if (e.editor()) return collect_person_refs(*e.editor());
    if (e.entry_type == EntryType::Video) {
        const Entry* series = find_first_parent_of_type(e, EntryType::Video);
        if (e.issue() && e.volume() && series) {
            PersonRefs persons = persons_with_role(e, PersonRoleKind::Director);
            PersonRefs writers = persons_with_role(e, PersonRoleKind::Writer);
            persons.insert(persons.end(), writers.begin(), writers.end());
            if (persons.empty()) return persons_with_role(*series, PersonRoleKind::ExecutiveProducer);
            return persons;
        }
        PersonRefs directors = persons_with_role(e, PersonRoleKind::Director);
        if (!directors.empty()) return directors;
        return persons_with_role(e, PersonRoleKind::ExecutiveProducer);
    }
    PersonRefs compilers = persons_with_role(e, PersonRoleKind::Compiler);
    if (!compilers.empty()) return compilers;
    return persons_with_role(e, PersonRoleKind::Translator);
}

// Cuts by extended grapheme clusters, not bytes, so a letter keeps its combining marks and a text
// shorter than count is appended whole.
void append_clusters(std::string& out, std::string_view text, std::size_t count) {
    out.append(text.substr(0, unicode::grapheme_prefix(text, count)));
}

// Without creators, the organization or title is used as plain text; failing both, the key's ASCII
// and alphabetic code points are kept, so "ab-12c" gives "abc".
std::string fallback_text(const Entry& e) {
    if (e.organization()) return chunked_string_to_plain(e.organization()->value);
    if (e.title) return chunked_string_to_plain(e.title->value);
    std::string letters;
    for (const auto cp : unicode::code_points(e.key)) {
        const char32_t c = cp.code_point;
        const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (ascii_letter || unicode::is_alphabetic(c)) letters.append(e.key, cp.offset, cp.size);
    }
    return letters;
}

// Takes the entry's own date or its first parent's; when neither has one, it falls back to the
// visit date of the entry's or parent's URL.
const types::Date* label_date(const Entry& e) {
    if (const types::Date* date = own_else_first_parent(e, [](const Entry& x) { return x.date ? &*x.date : nullptr; }))
        return date;
    const types::QualifiedUrl* url = own_else_first_parent(e, [](const Entry& x) { return x.url() ? &*x.url() : nullptr; });
    return url && url->visit_date ? &*url->visit_date : nullptr;
}

}  // namespace

// One creator gives three clusters of the name, two or three give one cluster each, and four or
// more give the first name's three clusters plus '+'.
std::string citation_label_text(const Entry& entry) {
    const Entry& e = find_container_by_selector(entry);
    const PersonRefs persons = label_persons(e);
    std::string label;
    switch (persons.size()) {
        case 0: append_clusters(label, fallback_text(e), 3); break;
        case 1: append_clusters(label, persons[0]->name(), 3); break;
        case 2:
        case 3:
            for (const types::Person* person : persons) append_clusters(label, person->name(), 1);
            break;
        default:
            append_clusters(label, persons[0]->name(), 3);
            label += '+';
            break;
    }
    if (const types::Date* date = label_date(e)) {
        // Truncating remainder, sign dropped; years up to 0 count one more.
        long long digits = std::llabs(static_cast<long long>(date->year) % 100);
        if (date->year <= 0) digits += 1;
        if (digits < 10) label += '0';
        label += std::to_string(digits);
    }
    return label;
}

types::ChunkedString build_citation_label(const Entry& entry) {
    types::ChunkedString out;
    out.chunks.push_back(types::StringChunk{citation_label_text(entry), types::ChunkKind::Normal});
    return out;
}

std::string year_suffix_letters(std::uint32_t index) {
    std::string reversed;
    std::uint64_t n = index;
    for (;;) {
        reversed += static_cast<char>('a' + n % 26);
        if (n < 26) break;
        // Subtracting 26 before dividing makes each digit bijective: 27 gives 'b', then 0 gives
        // 'a', and the reversed result is "ab".
        n = (n - 26) / 26;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace tessel::engine
