// CSL variables of an entry. Each variable is one row of a switch: the field
// it reads and the relative (own, own else first parent, container,
// collection, event, Original, ...) that supplies it.
//
// A field written empty (BibTeX "pages = {}", a YAML "", a title of only
// white space) stays in the entry as written, but no variable reads it: the
// field counts as missing, so a parent's field may stand in, and a value
// that comes out empty all the same is absent. Every reader of variables
// (rendering, conditions, sorting) then sees one notion of absence.
#include "kestrine/csl/taxonomy/variables.hpp"

#include <utility>
#include <vector>

#include "kestrine/csl/citation_label.hpp"
#include "kestrine/types/date.hpp"
#include "platform/base/internal_error.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::engine {

using types::ChunkKind;
using types::ChunkedString;
using types::Entry;
using types::EntryType;
using types::FormatString;

namespace {

// Reached for variables whose value comes from the citation run rather than the entry, such as
// year-suffix and citation-number. Asking the entry for them is an internal error.
[[noreturn]] [[gnu::cold]] void throw_driver_variable() { throw InternalError("processor must resolve this"); }

// Blank when skipping white space from position 0 reaches the end, so an empty text counts as
// blank too.
bool is_blank(std::string_view text) noexcept { return unicode::skip_white_space(text, 0) == text.size(); }

// Math always writes its "$" marks, so only normal and verbatim chunks can
// leave a text blank.
bool is_blank(const ChunkedString& text) noexcept {
    // A text with no chunks at all is blank.
    for (const types::StringChunk& chunk : text.chunks)
        if (chunk.kind == ChunkKind::Math || !is_blank(chunk.value)) return false;
    return true;
}

bool is_blank(const FormatString& field) noexcept {
    // A field is blank only when its value and any short form are both blank. A blank title with a
    // non-blank short form is kept, and its blank long form is caught later in
    // resolve_standard_variable.
    return is_blank(field.value) && (!field.short_form || is_blank(*field.short_form));
}

template <class T>
bool is_blank(const types::MaybeTyped<T>& field) noexcept {
    // Only a text form can be blank. A typed value has no text, so it is never blank.
    const std::string* text = field.text();
    return text && is_blank(*text);
}

// The field's short form when asked for and written, else its full value.
TextValue select_form(const FormatString* field, csl::TermForm form) {
    if (!field) return {};
    // A blank short form falls back to the full value rather than giving empty text.
    if (form == csl::TermForm::Short && field->short_form && !is_blank(*field->short_form))
        return TextValue::borrowed(*field->short_form);
    return TextValue::borrowed(field->value);
}

// The short form when present, whatever the requested form.
TextValue short_or_value(const FormatString* field) { return select_form(field, csl::TermForm::Short); }

template <class T>
const T* get(const std::optional<T>& field) noexcept {
    // Fields of other types count as present whenever they are set. Only the overloads below test
    // for blank.
    return field ? &*field : nullptr;
}

// Texts and text-or-number fields written empty read as missing.
const FormatString* get(const std::optional<FormatString>& field) noexcept {
    return field && !is_blank(*field) ? &*field : nullptr;
}
template <class T>
const types::MaybeTyped<T>* get(const std::optional<types::MaybeTyped<T>>& field) noexcept {
    return field && !is_blank(*field) ? &*field : nullptr;
}

const FormatString* title_of(const Entry* entry) noexcept { return entry ? get(entry->title) : nullptr; }

// A title as cited: in the long form with the subtitle and addition that
// its source joined to it; in the short form the short title, else the
// title alone.
TextValue cited_title(const Entry* entry, csl::TermForm form) {
    const FormatString* title = title_of(entry);
    if (!title) return {};
    // The short form never reads full_title, so the subtitle and addition are left out of it.
    if (form == csl::TermForm::Short) return select_form(title, form);
    const auto& full = entry->full_title();
    // In the long form, the full title is used when the entry provides one, else the plain title
    // value.
    return TextValue::borrowed(full ? *full : title->value);
}

const types::Publisher* publisher_of(const Entry* entry) noexcept { return entry ? get(entry->publisher()) : nullptr; }

// A volume of a titled multi-volume work, and that work: the entry itself
// when the work is its parent, its container when the work is the
// container's (a chapter in a volume); both null otherwise.
struct WorkVolume {
    const Entry* volume = nullptr;
    const Entry* work = nullptr;
};

// The entry's own work is checked before its container's, and a work without a title is passed by.
// For example, a chapter in a volume of a titled set gives the volume as its container and the set
// as the work.
WorkVolume find_work_volume(const Entry& entry) noexcept {
    const Entry* work = find_multi_volume_work(entry);
    if (work && work->title) return {&entry, work};
    if (const Entry* container = find_parent_of_types(entry)) {
        work = find_multi_volume_work(*container);
        if (work && work->title) return {container, work};
    }
    return {};
}

// The entry whose title is the container title: a chapter in a volume is
// in the whole work (the volume's title is the volume title).
const Entry* cited_container(const Entry& entry) noexcept {
    const WorkVolume found = find_work_volume(entry);
    // Only when the volume is the container, as for a chapter in a volume, is the work the
    // container. A volume itself, or an entry with no titled work, keeps the container from the
    // type table.
    if (found.volume && found.volume != &entry) return found.work;
    return find_parent_of_types(entry);
}

// A volume is cited under its work's title, with its own title as the
// volume title. Its short title stays its own: a short cite must tell the
// volumes of one work apart.
TextValue volume_or_own_title(const Entry& entry, csl::TermForm form) {
    // In the short form, a title of the entry's own wins. A titleless volume in the short form
    // falls through to its work's short title.
    if (form == csl::TermForm::Short && entry.title) return cited_title(&entry, form);
    const WorkVolume found = find_work_volume(entry);
    // An entry that is not itself a volume of a titled work gives its own title, which may be
    // absent.
    if (found.volume != &entry) return cited_title(&entry, form);
    return cited_title(found.work, form);
}

const FormatString* publisher_name(const types::Publisher* publisher) noexcept {
    return publisher ? get(publisher->name) : nullptr;
}
const FormatString* publisher_location(const types::Publisher* publisher) noexcept {
    return publisher ? get(publisher->location) : nullptr;
}

// The entry itself when it has a publisher, else its first parent with one.
const types::Publisher* publishing_publisher(const Entry& entry) noexcept {
    // The first entry, own then parents, with any publisher set, even one without a name.
    return own_else_first_parent(entry, [](const Entry& e) { return get(e.publisher()); });
}

// An organization stands as the authority or as the publisher, never both,
// so no style prints it twice: it is the issuing authority of a case, a law
// or a patent, and of an entry that names a publisher (itself or a direct
// parent); otherwise it is the publisher (a thesis's university, a report's
// institution, a manual's company).
bool organization_is_publisher(const Entry& entry) noexcept {
    const EntryType type = entry.entry_type;
    if (type == EntryType::Case || type == EntryType::Legislation || type == EntryType::Patent) return false;
    // A publisher name on the entry or on any direct parent makes the organization the authority.
    // Every parent is checked, not only the first.
    if (publisher_name(get(entry.publisher()))) return false;
    for (const Entry& parent : entry.parents)
        if (publisher_name(get(parent.publisher()))) return false;
    return true;
}

// The publisher's name, else the organization (own, else first parent's)
// when it stands as the publisher.
const FormatString* publisher_name_or_organization(const Entry& entry) noexcept {
    // The name is read from the first publisher found. If that publisher has no name, later
    // parents are not searched, and the organization is tried instead.
    if (const FormatString* name = publisher_name(publishing_publisher(entry))) return name;
    if (!organization_is_publisher(entry)) return nullptr;
    return own_else_first_parent(entry, [](const Entry& e) { return get(e.organization()); });
}

TextValue serial_number_text(const Entry& entry, std::string_view key) {
    if (!entry.serial_number()) return {};
    auto it = entry.serial_number()->find(key);
    // A missing or blank key counts as absent. A present value is copied into a verbatim chunk.
    if (it == entry.serial_number()->end() || is_blank(it->second)) return {};
    return TextValue::owned_chunk(it->second, ChunkKind::Verbatim);
}

// The entry whose title serves as the volume title. For an Anthos it is its Anthology parent, and
// for an Entry its first parent of any kind. For any type it is otherwise a Reference parent, and
// for an Article a Proceedings parent. Otherwise it is null.
const Entry* volume_parent(const Entry& entry) noexcept {
    if (entry.entry_type == EntryType::Anthos) return find_first_parent_of_type(entry, EntryType::Anthology);
    if (entry.entry_type == EntryType::Entry) return entry.parents.empty() ? nullptr : &entry.parents.front();
    if (const Entry* reference = find_first_parent_of_type(entry, EntryType::Reference)) return reference;
    if (entry.entry_type == EntryType::Article) return find_first_parent_of_type(entry, EntryType::Proceedings);
    return nullptr;
}

std::string language_text(const types::LanguageId& id) {
    // A missing or empty language code becomes "und", and a region follows after a hyphen. For
    // example, language "en" with region "GB" gives "en-GB".
    std::string out = id.language && !id.language->empty() ? *id.language : std::string("und");
    if (id.region) {
        out += '-';
        out += *id.region;
    }
    return out;
}

NumberValue from_maybe_typed(const types::MaybeTyped<types::Numeric>& field) {
    // A typed number goes in by pointer; otherwise the field's text is used.
    if (const types::Numeric* typed = field.typed()) return NumberValue{typed};
    return NumberValue{*field.text()};
}

std::optional<NumberValue> maybe_numeric(const std::optional<types::MaybeTyped<types::Numeric>>& field) {
    // A missing or blank field gives none rather than an empty number.
    const types::MaybeTyped<types::Numeric>* filled = get(field);
    if (!filled) return std::nullopt;
    return from_maybe_typed(*filled);
}

std::optional<NumberValue> serial_number_value(const types::SerialNumber* map, std::string_view key) {
    if (!map) return std::nullopt;
    auto it = map->find(key);
    if (it == map->end() || is_blank(it->second)) return std::nullopt;
    // The value becomes a number where numeric_or_text_from_str can parse it, and text otherwise.
    return numeric_or_text_from_str(it->second);
}

// A direct Audio parent is preferred over a Video parent, and both over the entry itself.
const Entry* audiovisual_entry(const Entry& entry) noexcept {
    if (const Entry* audio = find_first_parent_of_type(entry, EntryType::Audio)) return audio;
    if (const Entry* video = find_first_parent_of_type(entry, EntryType::Video)) return video;
    if (entry.entry_type == EntryType::Audio || entry.entry_type == EntryType::Video) return &entry;
    return nullptr;
}

PersonRefs role_of(const Entry* entry, types::PersonRoleKind role) {
    return entry ? persons_with_role(*entry, role) : PersonRefs{};
}

// A missing entry or an entry without an author list gives an empty list, never null.
PersonRefs authors_of(const Entry* entry) {
    return entry && entry->author ? collect_person_refs(*entry->author) : PersonRefs{};
}

PersonRefs editors_of(const Entry* entry) {
    return entry && entry->editor() ? collect_person_refs(*entry->editor()) : PersonRefs{};
}

}  // namespace

TextValue TextValue::owned_chunk(std::string text, ChunkKind kind) {
    ChunkedString string;
    string.chunks.push_back(types::StringChunk{std::move(text), kind});
    return owned(std::move(string));
}

// Math chunks are wrapped in "$" marks and other chunks are written as they stand. So the plain
// text of a formula keeps its delimiters, which is why is_blank treats math as non-blank.
void chunked_string_write_plain(const ChunkedString& text, std::string& out) {
    for (const types::StringChunk& chunk : text.chunks) {
        if (chunk.kind == ChunkKind::Math) {
            out += '$';
            out += chunk.value;
            out += '$';
        } else {
            out += chunk.value;
        }
    }
}

std::string chunked_string_to_plain(const ChunkedString& text) {
    std::string out;
    chunked_string_write_plain(text, out);
    return out;
}

namespace {

// Each case names the relative that supplies the field. The requested form matters only where
// select_form or cited_title reads it.
TextValue standard_variable_value(const Entry& entry, csl::TermForm form, csl::StandardVariable variable) {
    using V = csl::StandardVariable;
    switch (variable) {
        case V::Abstract:
            return select_form(own_else_first_parent(entry, [](const Entry& e) { return get(e.abstract()); }), form);
        case V::Annote:
            return select_form(own_else_first_parent(entry, [](const Entry& e) { return get(e.note()); }), form);
        case V::Archive:
            return select_form(own_else_first_parent(entry, [](const Entry& e) { return get(e.archive()); }), form);
        case V::ArchiveLocation: return select_form(get(entry.archive_location()), form);
        case V::Authority:
            // An organization is the authority only when it is not standing as the publisher, so
            // the same organization never shows as both.
            if (!entry.organization() || organization_is_publisher(entry)) return {};
            return select_form(get(entry.organization()), form);
        case V::CallNumber: return select_form(get(entry.call_number()), form);
        // The citation key is always given as a verbatim chunk. An empty key is then dropped as
        // blank by resolve_standard_variable.
        case V::CitationKey: return TextValue::owned_chunk(entry.key, ChunkKind::Verbatim);
        case V::CitationLabel: return TextValue::owned(build_citation_label(entry));
        case V::CollectionTitle: return cited_title(find_collection_parent(entry), form);
        case V::ContainerTitle: return cited_title(cited_container(entry), form);
        // Always the container's short title when it has one, whatever form was requested.
        case V::ContainerTitleShort: return short_or_value(title_of(cited_container(entry)));
        case V::Dimensions: {
            const auto* runtime = get(entry.runtime());
            if (!runtime) return {};
            // A typed runtime is written with duration_to_string; otherwise its text is used as
            // written.
            if (const types::Duration* duration = runtime->typed())
                return TextValue::owned_chunk(types::duration_to_string(*duration), ChunkKind::Normal);
            return TextValue::owned_chunk(*runtime->text(), ChunkKind::Normal);
        }
        case V::Doi: return serial_number_text(entry, "doi");
        case V::Event:
        // Event and event-title give the same value: the title of the event parent.
        case V::EventTitle: return cited_title(find_event_parent(entry), form);
        case V::EventPlace: {
            const Entry* event = find_event_parent(entry);
            return select_form(event ? get(event->location()) : nullptr, form);
        }
        case V::Genre:
            return select_form(own_else_first_parent(entry, [](const Entry& e) { return get(e.genre()); }), form);
        case V::Isbn: return serial_number_text(entry, "isbn");
        case V::Issn: return serial_number_text(entry, "issn");
        case V::Language: {
            // The language falls back to the first parent that has one, and language_text turns it
            // into text.
            const types::LanguageId* id = own_else_first_parent(entry, [](const Entry& e) { return get(e.language()); });
            if (!id) return {};
            return TextValue::owned_chunk(language_text(*id), ChunkKind::Normal);
        }
        case V::Note: return select_form(get(entry.note()), form);
        case V::OriginalPublisher:
            // Original publisher fields read the entry that entry_find_original returns. A null at
            // any step gives an empty value.
            return select_form(publisher_name(publisher_of(types::entry_find_original(entry))), form);
        case V::OriginalPublisherPlace:
            return select_form(publisher_location(publisher_of(types::entry_find_original(entry))), form);
        case V::OriginalTitle: return cited_title(types::entry_find_original(entry), form);
        case V::Pmcid: return serial_number_text(entry, "pmcid");
        case V::Pmid: return serial_number_text(entry, "pmid");
        case V::Publisher: return select_form(publisher_name_or_organization(entry), form);
        case V::PublisherPlace: return select_form(publisher_location(publishing_publisher(entry)), form);
        // The source is the title of the first Repository parent, in the requested form.
        case V::Source: return cited_title(find_first_parent_of_type(entry, EntryType::Repository), form);
        case V::Title: return volume_or_own_title(entry, form);
        case V::TitleShort: return volume_or_own_title(entry, csl::TermForm::Short);
        case V::Url: {
            const types::QualifiedUrl* url = own_else_first_parent(entry, [](const Entry& e) { return get(e.url()); });
            if (!url) return {};
            // The URL is taken from its href as a verbatim chunk, from the entry or else its first
            // parent with a URL.
            return TextValue::owned_chunk(url->value.href(), ChunkKind::Verbatim);
        }
        case V::VolumeTitle: {
            // A volume of a titled multi-volume work gives that volume's title, whether the volume
            // is the entry or its container.
            if (const WorkVolume found = find_work_volume(entry); found.volume) return cited_title(found.volume, form);
            // The container's own title is not a volume title of it: a
            // chapter's book would show twice.
            const Entry* volume = volume_parent(entry);
            // When the volume parent is also the container from the type table, its title is
            // already the container title, so no volume title is given.
            if (volume && volume == find_parent_of_types(entry)) return {};
            return cited_title(volume, form);
        }
        // Only the driver assigns year suffixes, so resolving one from the entry throws.
        case V::YearSuffix: throw_driver_variable();
        case V::ArchiveCollection:
        case V::ArchivePlace:
        case V::Division:
        case V::Jurisdiction:
        case V::Keyword:
        case V::License:
        case V::Medium:
        case V::PartTitle:
        case V::References:
        case V::ReviewedGenre:
        case V::ReviewedTitle:
        case V::Scale:
        case V::Status:
            // These variables have no field in the entry model and are always absent.
            return {};
    }
    return {};
}

}  // namespace

TextValue resolve_standard_variable(const Entry& entry, csl::TermForm form, csl::StandardVariable variable) {
    // Fields written empty were passed over; this catches a value that is
    // empty all the same (a long title of a blank title with a short form).
    TextValue value = standard_variable_value(entry, form, variable);
    if (value && is_blank(*value)) return {};
    return value;
}

const types::Date* resolve_date_variable(const Entry& entry, csl::DateVariable variable) {
    using V = csl::DateVariable;
    switch (variable) {
        case V::Accessed: {
            // The accessed date is the visit date of the first URL found, own then parents. A URL
            // without a visit date gives none, even when a later parent has one.
            const types::QualifiedUrl* url = own_else_first_parent(entry, [](const Entry& e) { return get(e.url()); });
            return url ? get(url->visit_date) : nullptr;
        }
        case V::EventDate: {
            const Entry* event = find_event_parent(entry);
            return event ? get(event->date) : nullptr;
        }
        // The entry's own date, else the date of the first parent that has one.
        case V::Issued: return own_else_first_parent(entry, [](const Entry& e) { return get(e.date); });
        case V::OriginalDate: {
            const Entry* original = types::entry_find_original(entry);
            return original ? get(original->date) : nullptr;
        }
        case V::AvailableDate:
        case V::Submitted:
            return nullptr;
    }
    return nullptr;
}

PersonRefs resolve_name_variable(const Entry& entry, csl::NameVariable variable) {
    using V = csl::NameVariable;
    using R = types::PersonRoleKind;
    switch (variable) {
        case V::Author: return authors_of(&entry);
        case V::Chair: {
            // The chair is the director of a Proceedings parent, else of a Conference parent.
            const Entry* parent = find_first_parent_of_type(entry, EntryType::Proceedings);
            if (!parent) parent = find_first_parent_of_type(entry, EntryType::Conference);
            return role_of(parent, R::Director);
        }
        case V::CollectionEditor: return editors_of(find_collection_parent(entry));
        case V::Compiler: return persons_with_role(entry, R::Compiler);
        case V::Composer: return persons_with_role(entry, R::Composer);
        case V::ContainerAuthor: return authors_of(find_parent_of_types(entry));
        case V::Contributor: return persons_with_role(entry, R::Collaborator);
        case V::Curator: return role_of(find_first_parent_of_type(entry, EntryType::Exhibition), R::Organizer);
        case V::Director: return role_of(audiovisual_entry(entry), R::Director);
        // The entry's own editors win. Otherwise the editors of its container from the type table
        // are used, not those of the collection.
        case V::Editor: return entry.editor() ? collect_person_refs(*entry.editor()) : editors_of(find_parent_of_types(entry));
        case V::EditorTranslator: {
            // Keeps only the editors who are also translators, in editor order. The break adds
            // each editor at most once. Without an editor list the result is empty, whatever
            // translators exist.
            PersonRefs out;
            if (!entry.editor()) return out;
            const PersonRefs translators = persons_with_role(entry, R::Translator);
            for (const types::Person& editor : *entry.editor())
                for (const types::Person* translator : translators)
                    if (types::person_eq(editor, *translator)) {
                        out.push_back(&editor);
                        break;
                    }
            return out;
        }
        case V::ExecutiveProducer: return persons_with_role(entry, R::ExecutiveProducer);
        case V::Illustrator: return persons_with_role(entry, R::Illustrator);
        case V::Narrator: return persons_with_role(entry, R::Narrator);
        case V::Organizer: return persons_with_role(entry, R::Organizer);
        case V::OriginalAuthor: return authors_of(types::entry_find_original(entry));
        case V::Performer: return persons_with_role(entry, R::CastMember);
        case V::Producer: return persons_with_role(entry, R::Producer);
        case V::ScriptWriter: return persons_with_role(entry, R::Writer);
        case V::SeriesCreator: return role_of(audiovisual_entry(entry), R::Founder);
        case V::Translator: return persons_with_role(entry, R::Translator);
        case V::EditorialDirector:
        case V::Guest:
        case V::Host:
        case V::Interviewer:
        case V::Recipient:
        case V::ReviewedAuthor:
            return {};
    }
    return {};
}

std::optional<NumberValue> resolve_number_variable(const Entry& entry, csl::NumberVariable variable) {
    using V = csl::NumberVariable;
    switch (variable) {
        case V::ChapterNumber: {
            if (const auto* chapter = get(entry.chapter())) return from_maybe_typed(*chapter);
            // Without a chapter field, the entry's volume serves as its chapter number when it
            // sits in an anthology, proceedings, reference work or book.
            const bool volume_is_chapter =
                (entry.entry_type == EntryType::Anthos && has_parent_of_type(entry, EntryType::Anthology)) ||
                (entry.entry_type == EntryType::Article && has_parent_of_type(entry, EntryType::Proceedings)) ||
                has_parent_of_type(entry, EntryType::Reference) || has_parent_of_type(entry, EntryType::Book);
            return volume_is_chapter ? maybe_numeric(entry.volume()) : std::nullopt;
        }
        case V::CollectionNumber: {
            const Entry* collection = find_collection_parent(entry);
            // The collection number is the volume of the collection parent, if there is one.
            return collection ? maybe_numeric(collection->volume()) : std::nullopt;
        }
        case V::Edition: {
            const auto* edition = own_else_first_parent(entry, [](const Entry& e) { return get(e.edition()); });
            return edition ? std::optional<NumberValue>(from_maybe_typed(*edition)) : std::nullopt;
        }
        case V::Issue: {
            const auto* issue = own_else_first_parent(entry, [](const Entry& e) { return get(e.issue()); });
            return issue ? std::optional<NumberValue>(from_maybe_typed(*issue)) : std::nullopt;
        }
        case V::Number: {
            // The "serial" entry of the serial-number map comes first. Only a Chapter then falls
            // back to its chapter field.
            if (auto serial = serial_number_value(get(entry.serial_number()), "serial")) return serial;
            if (entry.entry_type == EntryType::Chapter) return maybe_numeric(entry.chapter());
            return std::nullopt;
        }
        case V::NumberOfPages:
            // Page and volume totals are typed fields, so they are used without a blank test.
            return entry.page_total() ? std::optional<NumberValue>(NumberValue{&*entry.page_total()}) : std::nullopt;
        case V::NumberOfVolumes:
            return entry.volume_total() ? std::optional<NumberValue>(NumberValue{&*entry.volume_total()}) : std::nullopt;
        case V::PageFirst: {
            if (!entry.page_range()) return std::nullopt;
            const types::PageRanges* ranges = entry.page_range()->typed();
            if (!ranges) return std::nullopt;
            // The first part that is a single page or a range gives its start, and other parts are
            // passed by. A text page field gives none.
            for (const types::PageRangesPart& part : ranges->parts)
                if (part.kind == types::PageRangesPartKind::SinglePage || part.is_range())
                    return NumberValue{types::Numeric(part.start)};
            return std::nullopt;
        }
        case V::PartNumber: {
            using enum EntryType;
            // A volume counts as a part number only under an Article, Blog, Book or Legislation
            // parent.
            for (EntryType type : {Article, Blog, Book, Legislation})
                if (has_parent_of_type(entry, type)) return maybe_numeric(entry.volume());
            return std::nullopt;
        }
        case V::PrintingNumber: {
            const types::SerialNumber* map =
                own_else_first_parent(entry, [](const Entry& e) { return get(e.serial_number()); });
            return serial_number_value(map, "printing");
        }
        case V::Version:
            // Only a Repository has a version, read from its serial-number map.
            if (entry.entry_type != EntryType::Repository) return std::nullopt;
            return serial_number_value(get(entry.serial_number()), "version");
        case V::Volume: {
            const Entry* container = find_parent_of_types(entry);
            // The container's volume wins over the entry's own. For example, an article whose
            // journal has volume 12 gives 12, even when the article itself also has a volume
            // field.
            if (const auto* volume = container ? get(container->volume()) : nullptr) return from_maybe_typed(*volume);
            return maybe_numeric(entry.volume());
        }
        case V::CitationNumber:
        case V::FirstReferenceNoteNumber:
        case V::Locator:
            throw_driver_variable();
        case V::Section:
        case V::SupplementNumber:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PageValue> resolve_page_variable(const Entry& entry) noexcept {
    // Gives none for a missing or blank page field and for a typed range list with no parts.
    // Otherwise the typed ranges or the text are passed on.
    const auto* page_range = get(entry.page_range());
    if (!page_range) return std::nullopt;
    if (const types::PageRanges* ranges = page_range->typed()) {
        if (ranges->parts.empty()) return std::nullopt;
        return PageValue{ranges};
    }
    return PageValue{page_range->text()};
}

NumberValue numeric_or_text_from_str(std::string_view text) {
    // parse_numeric is tried first; any text it rejects stays text.
    auto parsed = types::parse_numeric(text);
    if (parsed) return NumberValue{std::move(*parsed)};
    return NumberValue{std::string(text)};
}

// Collects persons from the names metadata of rendered elements, depth first in document order.
// Children are pushed in reverse, so the first child is popped first, and children that hold no
// element are skipped.
std::vector<types::Person> persons_of_name_elements(const ElemChildren& children) {
    std::vector<types::Person> out;
    std::vector<const ElemChild*> pending;
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(&*it);
    while (!pending.empty()) {
        const ElemChild* child = pending.back();
        pending.pop_back();
        const Elem* elem = child->elem();
        if (!elem) continue;
        if (elem->meta && elem->meta->kind == ElemMetaKind::Names)
            for (const NamesMetaList& list : elem->meta->names)
                for (const types::Person& person : list.persons) out.push_back(person);
        for (auto it = elem->children.rbegin(); it != elem->children.rend(); ++it) pending.push_back(&*it);
    }
    return out;
}

// Each identifier variable with a link has its own prefix, and other variables have none.
std::optional<std::string_view> identifier_link_prefix(csl::StandardVariable variable) noexcept {
    switch (variable) {
        case csl::StandardVariable::Doi: return "https://doi.org/";
        case csl::StandardVariable::Pmid: return "https://www.ncbi.nlm.nih.gov/pubmed/";
        case csl::StandardVariable::Pmcid: return "https://www.ncbi.nlm.nih.gov/pmc/articles/";
        default: return std::nullopt;
    }
}

}  // namespace tessel::engine
