// One BibLaTeX entry into one Entry with its created parents.
//
// The kind picks the item's type and which containers exist: a parent (the
// journal of an article, the book of a chapter, ...), a multi-volume entry
// above it when "maintitle" and "volume" are both given, an event for
// proceedings with event fields, and a series. The series and the
// multi-volume entry say what they are (ParentRole), since their type is
// the one of the entry they hold. They are built side by side
// and linked only at the end, so each step can write to the entry it names
// without walking a parent chain. The steps run in a fixed order because
// later steps replace values of earlier ones (an article's "number" replaces
// its "issue", "note" replaces "howpublished" on an entry that is its own
// container) and because the first failing read ends the conversion.
#include <algorithm>
#include <array>
#include <limits>

#include "kestrine/interop/biblatex.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::interop {

using biblatex::Chunks;
using biblatex::EntryKind;
using types::Entry;
using types::EntryType;
using types::PersonRole;
using types::PersonRoleKind;
using types::PersonsWithRoles;

namespace {

struct KindRow {
    EntryType item;
    std::optional<EntryType> parent;        // created with the item
    std::optional<EntryType> multi_volume;  // created with "maintitle" and "volume"
};

constexpr std::optional<EntryType> none = std::nullopt;

// In EntryKind order, the unknown kind last. A review and a supplement to
// a periodical are articles in their journal.
constexpr std::array<KindRow, 35> kind_table = {{
    {EntryType::Article, EntryType::Periodical, none},             // article
    {EntryType::Book, none, EntryType::Book},                      // book
    {EntryType::Book, EntryType::Book, EntryType::Book},           // bookinbook
    {EntryType::Misc, none, none},                                 // booklet
    {EntryType::Anthology, none, EntryType::Anthology},            // collection
    {EntryType::Repository, none, none},                           // dataset
    {EntryType::Chapter, EntryType::Book, EntryType::Book},        // inbook
    {EntryType::Anthos, EntryType::Anthology, EntryType::Anthology},  // incollection
    {EntryType::Article, EntryType::Proceedings, EntryType::Proceedings},  // inproceedings
    {EntryType::Entry, EntryType::Reference, EntryType::Reference},  // inreference
    {EntryType::Reference, none, none},                            // manual
    {EntryType::Thesis, none, none},                               // mastersthesis
    {EntryType::Misc, none, none},                                 // misc
    {EntryType::Book, none, none},                                 // mvbook
    {EntryType::Anthology, none, none},                            // mvcollection
    {EntryType::Proceedings, none, none},                          // mvproceedings
    {EntryType::Reference, none, none},                            // mvreference
    {EntryType::Web, none, none},                                  // online
    {EntryType::Patent, none, none},                               // patent
    {EntryType::Periodical, none, EntryType::Periodical},          // periodical
    {EntryType::Thesis, none, none},                               // phdthesis
    {EntryType::Proceedings, none, EntryType::Proceedings},        // proceedings
    {EntryType::Reference, none, EntryType::Reference},            // reference
    {EntryType::Report, none, EntryType::Report},                  // report
    {EntryType::Article, EntryType::Periodical, none},             // review
    {EntryType::Misc, none, none},                                 // set
    {EntryType::Misc, none, none},                                 // software
    {EntryType::Misc, EntryType::Book, EntryType::Book},           // suppbook
    {EntryType::Misc, EntryType::Anthology, EntryType::Anthology},  // suppcollection
    {EntryType::Article, EntryType::Periodical, none},             // suppperiodical
    {EntryType::Report, none, EntryType::Report},                  // techreport
    {EntryType::Thesis, none, none},                               // thesis
    {EntryType::Manuscript, none, EntryType::Manuscript},          // unpublished
    {EntryType::Misc, none, none},                                 // xdata
    {EntryType::Misc, none, none},                                 // any other name
}};
static_assert(static_cast<std::size_t>(EntryKind::Unknown) + 1 == kind_table.size());

// Every field the conversion reads, by name, through an alias (journal,
// address, school, annote, archiveprefix), as the type of an editor list or
// as a part of a date (year, month, day and their end, event and URL
// forms), sorted. A read of any other name does not compile (FieldName).
constexpr std::array<std::string_view, 92> read_field_names_table = {
    "abstract", "addendum", "address", "afterword", "annotation", "annotator", "annote", "archiveprefix",
    "author", "bookauthor", "booksubtitle", "booktitle", "booktitleaddon", "chapter", "commentator", "date",
    "day", "doi", "edition", "editor", "editora", "editoratype", "editorb", "editorbtype", "editorc",
    "editorctype", "editortype", "endday", "endmonth", "endyear", "eprint", "eprinttype", "eventdate",
    "eventday", "eventendday", "eventendmonth", "eventendyear", "eventmonth", "eventtitle", "eventyear",
    "foreword", "holder", "howpublished", "hyphenation", "institution", "introduction", "isan", "isbn", "ismn", "issn",
    "issue", "issuesubtitle", "issuetitle", "iswc", "journal", "journalsubtitle", "journaltitle",
    "journaltitleaddon", "langid", "language", "location", "mainsubtitle", "maintitle", "maintitleaddon",
    "month", "note", "number", "organization", "pages", "pagetotal", "publisher", "school", "series",
    "shorttitle", "subtitle", "title", "titleaddon", "translator", "type", "url", "urldate", "urlday",
    "urlendday", "urlendmonth", "urlendyear", "urlmonth", "urlyear", "venue", "version", "volume", "volumes",
    "year",
};
static_assert(std::is_sorted(read_field_names_table.begin(), read_field_names_table.end()));

constexpr bool is_read_field_name(std::string_view name) noexcept {
    return std::binary_search(read_field_names_table.begin(), read_field_names_table.end(), name);
}

// A field name that the table above holds, checked at compile time.
struct FieldName {
    consteval FieldName(const char* text) : name(text) {  // NOLINT: literals convert
        if (!is_read_field_name(name)) throw "a field read must be listed in read_field_names_table";
    }
    std::string_view name;
};

// The entry's field reads, each skipped at once when the field is surely
// absent. Every field name sets one bit of a mask (a few names share a
// bit), so most of the seventy reads, which look for fields the entry does
// not have, cost one test instead of a search of the field list.
class Fields {
public:
    explicit Fields(const biblatex::Entry& entry) : entry_(entry) {
        for (const biblatex::Field& field : entry.fields) bits_ |= bit(field.name);
    }

    const biblatex::Entry& entry() const noexcept { return entry_; }

    // False only when neither the name nor the alias it is read under is there.
    bool may_have(FieldName field) const noexcept {
        const std::string_view name = field.name;
        if (bits_ & bit(name)) return true;
        const std::string_view alias = alias_of(name);
        return !alias.empty() && (bits_ & bit(alias)) != 0;
    }

    const Chunks* chunks(FieldName name) const {
        return may_have(name) ? biblatex::read_chunks(entry_, name.name) : nullptr;
    }
    std::optional<std::string> text(FieldName name) const {
        return may_have(name) ? biblatex::read_text(entry_, name.name) : std::nullopt;
    }
    std::optional<std::vector<Chunks>> list(FieldName name) const {
        return may_have(name) ? biblatex::read_list(entry_, name.name) : std::nullopt;
    }
    std::optional<std::vector<biblatex::Name>> names(FieldName name) const {
        return may_have(name) ? biblatex::read_names(entry_, name.name) : std::nullopt;
    }
    std::optional<types::FormatString> format_string(FieldName name) const {
        const Chunks* value = chunks(name);
        if (!value) return std::nullopt;
        return format_string_from_chunks(*value);
    }
    // A date read that cannot find its date field nor its year is absent,
    // without an error.
    Result<std::optional<biblatex::DateOrChunks>, biblatex::TypeError> date(biblatex::DateField which,
                                                                           FieldName date_name,
                                                                           FieldName year_name) const {
        if (!may_have(date_name) && !may_have(year_name)) return std::optional<biblatex::DateOrChunks>{};
        return biblatex::read_date(entry_, which);
    }

private:
    static std::uint64_t bit(std::string_view name) noexcept {
        if (name.empty()) return 1;
        const auto first = static_cast<unsigned char>(name.front());
        const auto last = static_cast<unsigned char>(name.back());
        return std::uint64_t{1} << ((name.size() * 31 + first * 7 + last) & 63);
    }
    static std::string_view alias_of(std::string_view name) noexcept {
        if (name == "journaltitle") return "journal";
        if (name == "location") return "address";
        if (name == "institution") return "school";
        if (name == "annotation") return "annote";
        if (name == "eprinttype") return "archiveprefix";
        return {};
    }

    const biblatex::Entry& entry_;
    std::uint64_t bits_ = 0;
};

void append_group(types::EntryDraft& entry, std::vector<types::Person> persons, PersonRole role) {
    if (!entry.affiliated) entry.affiliated.emplace();
    entry.affiliated->push_back(PersonsWithRoles{std::move(persons), std::move(role)});
}

struct RoleField {
    FieldName name;
    PersonRoleKind role;
};

// Each name field present adds one group with its role.
void append_role_groups(types::EntryDraft& item, const Fields& fields, std::initializer_list<RoleField> names) {
    for (const auto& [name, role] : names)
        if (auto persons = fields.names(name)) append_group(item, persons_from_biblatex(*persons), PersonRole::named(role));
}

void set_serial_number(types::EntryDraft& item, const Fields& fields, FieldName name) {
    if (auto text = fields.text(name)) insert_serial_number(item, name.name, std::move(*text));
}

// A title field and, when it is given, the subtitle and addition that the
// citations join to it; an absent title changes nothing. No addition field
// when addition is empty.
void read_title(types::EntryDraft& target, const Fields& fields, FieldName title, FieldName subtitle,
                const FieldName* addition) {
    const Chunks* chunks = fields.chunks(title);
    if (!chunks) return;
    target.title = format_string_from_chunks(*chunks);
    target.full_title = full_title_from_biblatex(target.title->value, fields.chunks(subtitle),
                                                 addition ? fields.chunks(*addition) : nullptr);
}

void read_title(types::EntryDraft& target, const Fields& fields, FieldName title, FieldName subtitle,
                FieldName addition) {
    read_title(target, fields, title, subtitle, &addition);
}

// The kinds whose parent is a journal, titled by "journaltitle".
bool is_article_kind(EntryKind kind) noexcept {
    return kind == EntryKind::Article || kind == EntryKind::Review || kind == EntryKind::SuppPeriodical;
}

// BibLaTeX's localisation keys that "type" may hold, and their phrases.
std::optional<std::string_view> type_phrase(std::string_view key) noexcept {
    static constexpr std::pair<std::string_view, std::string_view> phrases[] = {
        {"phdthesis", "Doctoral dissertation"}, {"mathesis", "Master's thesis"},
        {"candthesis", "Candidate thesis"},     {"techreport", "technical report"},
        {"resreport", "research report"},       {"software", "computer software"},
        {"datacd", "CD-ROM"},                   {"audiocd", "audio CD"},
    };
    for (const auto& [name, phrase] : phrases)
        if (key == name) return phrase;
    return std::nullopt;
}

}  // namespace

Result<Entry, biblatex::TypeError> entry_from_biblatex(const biblatex::Entry& entry) {
    const Fields fields(entry);
    const EntryKind kind = biblatex::entry_kind(entry.kind);
    const KindRow& row = kind_table[static_cast<std::size_t>(kind)];

    // 1-2. The item and the containers its kind implies. A periodical with
    // an issue title is that issue, and its journal the parent.
    const bool multi_volume =
        fields.chunks("maintitle") != nullptr && fields.chunks("volume") != nullptr;
    const bool journal_issue = kind == EntryKind::Periodical && fields.chunks("issuetitle") != nullptr;
    types::EntryDraft item(entry.key, row.item);
    std::optional<types::EntryDraft> parent;
    std::optional<types::EntryDraft> volumes_entry;  // the multi-volume entry
    if (row.parent) parent.emplace(entry.key, *row.parent);
    if (journal_issue) parent.emplace(entry.key, EntryType::Periodical);
    if (multi_volume && row.multi_volume) {
        volumes_entry.emplace(entry.key, *row.multi_volume);
        volumes_entry->parent_role = types::ParentRole::MultiVolume;
    }
    types::EntryDraft& container = parent ? *parent : item;

    // 3. Author: present even when it names nobody.
    if (auto names = fields.names("author")) item.author = persons_from_biblatex(*names);

    // 4. Editors: the lists whose type means editor join one list; every
    // other type becomes a group, also when it names nobody.
    {
        std::vector<types::Person> editors;
        std::vector<PersonsWithRoles> groups;
        const bool any_editor = fields.may_have("editor") || fields.may_have("editora") ||
                                fields.may_have("editorb") || fields.may_have("editorc");
        for (const biblatex::EditorList& list : any_editor ? biblatex::read_editors(entry)
                                                           : std::vector<biblatex::EditorList>{}) {
            std::vector<types::Person> persons = persons_from_biblatex(list.names);
            if (auto role = person_role_from_editor_type(list.type, entry.kind)) {
                groups.push_back(PersonsWithRoles{std::move(persons), std::move(*role)});
            } else {
                for (types::Person& person : persons) editors.push_back(std::move(person));
            }
        }
        if (!editors.empty()) item.editor = std::move(editors);
        if (!groups.empty()) item.affiliated = std::move(groups);
    }

    // 5-7.
    append_role_groups(item, fields, {{"holder", PersonRoleKind::Holder}});
    if (parent) {
        if (auto names = fields.names("bookauthor")) parent->author = persons_from_biblatex(*names);
    }
    append_role_groups(item, fields,
                       {{"annotator", PersonRoleKind::Annotator},
                        {"commentator", PersonRoleKind::Commentator},
                        {"translator", PersonRoleKind::Translator}});

    // 8. Language: the first of "language", else "langid"; only a known
    // language gives a tag.
    {
        std::optional<biblatex::LanguageOrChunks> language;
        auto list = fields.may_have("language") ? biblatex::read_language_list(entry, FieldName("language").name) : std::nullopt;
        if (list && !list->empty()) {
            language = std::move(list->front());
        } else {
            if (fields.may_have("langid")) language = biblatex::read_language(entry, FieldName("langid").name);
        }
        if (language) {
            if (const auto* known = std::get_if<biblatex::Language>(&*language))
                item.language = language_from_biblatex(*known);
        }
    }

    // 9.
    append_role_groups(item, fields,
                       {{"afterword", PersonRoleKind::Afterword},
                        {"foreword", PersonRoleKind::Foreword},
                        {"introduction", PersonRoleKind::Introduction}});

    // 10-12. Titles, each with its subtitle and addition; a short title
    // stands for the title alone. The title of a journal issue's entry is
    // its journal's.
    types::EntryDraft& titled = journal_issue ? *parent : item;
    read_title(titled, fields, "title", "subtitle", "titleaddon");
    if (titled.title) {
        if (const Chunks* short_title = fields.chunks("shorttitle"))
            titled.title->short_form = chunked_string_from_chunks(*short_title);
    }
    if (journal_issue) read_title(item, fields, "issuetitle", "issuesubtitle", nullptr);
    if (volumes_entry) read_title(*volumes_entry, fields, "maintitle", "mainsubtitle", "maintitleaddon");
    if (parent && !journal_issue) {
        if (is_article_kind(kind)) {
            // A periodical's title addition reaches an article by crossref.
            read_title(*parent, fields, "journaltitle", "journalsubtitle", "journaltitleaddon");
        } else {
            read_title(*parent, fields, "booktitle", "booksubtitle", "booktitleaddon");
        }
    }

    // 13. The event of proceedings.
    std::optional<types::EntryDraft> event;
    if (kind == EntryKind::InProceedings || kind == EntryKind::Proceedings || kind == EntryKind::MvProceedings) {
        auto event_date = fields.date(biblatex::DateField::Event, "eventdate", "eventyear");
        if (!event_date) return Err{event_date.error()};
        const Chunks* event_title = nullptr;
        const Chunks* venue = nullptr;
        bool exists = event_date->has_value();
        if (!exists) exists = (event_title = fields.chunks("eventtitle")) != nullptr;
        if (!exists) exists = (venue = fields.chunks("venue")) != nullptr;
        if (exists) {
            event.emplace(entry.key, EntryType::Conference);
            if (*event_date) event->date = date_from_biblatex(**event_date);
            event->title = fields.format_string("eventtitle");
            event->location = fields.format_string("venue");
        }
    }

    // 14.
    {
        auto date = fields.date(biblatex::DateField::Date, "date", "year");
        if (!date) return Err{date.error()};
        if (*date) {
            if (auto converted = date_from_biblatex(**date)) item.date = *converted;
        }
    }

    // 15.
    if (const Chunks* edition = fields.chunks("edition")) container.edition = maybe_numeric_from_biblatex(*edition);

    // 16-17. Issue and number.
    if (is_article_kind(kind) || kind == EntryKind::Proceedings) {
        if (const Chunks* issue = fields.chunks("issue")) container.issue = maybe_numeric_from_chunks(*issue);
        read_title(container, fields, "issuetitle", "issuesubtitle", nullptr);
    }
    if (const Chunks* number = fields.chunks("number")) {
        if (parent) {
            parent->issue = maybe_numeric_from_chunks(*number);
        } else if (item.entry_type == EntryType::Entry || item.entry_type == EntryType::Report ||
                   item.entry_type == EntryType::Patent || item.entry_type == EntryType::Reference) {
            insert_serial_number(item, "serial", types::maybe_typed_numeric_to_string(maybe_numeric_from_chunks(*number)));
        } else {
            item.issue = maybe_numeric_from_chunks(*number);
        }
    }

    // 18-19. Volumes.
    if (const Chunks* volume = fields.chunks("volume")) container.volume = maybe_numeric_from_biblatex(*volume);
    if (volumes_entry) {
        auto volumes = biblatex::read_integer(entry, FieldName("volumes").name);
        if (!volumes) return Err{volumes.error()};
        if (*volumes) {
            const std::int64_t count = **volumes;
            if (count < std::numeric_limits<std::int32_t>::min() || count > std::numeric_limits<std::int32_t>::max()) {
                // A count that a Numeric cannot hold is no number of volumes.
                const biblatex::Field* field = biblatex::read_field(entry, FieldName("volumes").name);
                const biblatex::Span span = field->value.size() == 1 ? field->value[0].span : field->span;
                return Err{biblatex::TypeError{biblatex::TypeErrorKind::InvalidNumber, span}};
            }
            types::Numeric total;
            total.value = static_cast<std::int32_t>(count);
            volumes_entry->volume_total = std::move(total);
        }
    }

    // 20-23. Serial numbers.
    set_serial_number(item, fields, "version");
    set_serial_number(item, fields, "doi");
    set_serial_number(item, fields, "isbn");
    set_serial_number(item, fields, "issn");
    if (auto eprint = fields.text("eprint")) {
        const auto type = fields.text("eprinttype");
        const std::string lower = type ? unicode::to_lower(*type) : std::string();
        if (lower == "arxiv") {
            insert_serial_number(item, "arxiv", std::move(*eprint));
        } else if (lower == "pubmed") {
            insert_serial_number(item, "pmid", std::move(*eprint));
        }
    }
    set_serial_number(item, fields, "isan");
    set_serial_number(item, fields, "ismn");
    set_serial_number(item, fields, "iswc");

    // 24. URL, with its date only when the URL parses.
    if (auto text = fields.text("url")) {
        if (auto url = url_from_text(*text)) {
            auto visited = fields.date(biblatex::DateField::Url, "urldate", "urlyear");
            if (!visited) return Err{visited.error()};
            std::optional<types::Date> visit_date;
            if (*visited) visit_date = date_from_biblatex(**visited);
            item.url = types::QualifiedUrl{std::move(*url), visit_date};
        }
    }

    // 25-27. Publisher, organization, howpublished.
    {
        std::optional<types::FormatString> name;
        if (auto list = fields.list("publisher")) name = format_string_from_chunk_list(*list);
        std::optional<types::FormatString> location = fields.format_string("location");
        if (name || location) container.publisher = types::Publisher{std::move(name), std::move(location)};
    }
    if (auto list = fields.list("organization")) {
        container.organization = format_string_from_chunk_list(*list);
    } else if (auto institution = fields.format_string("institution")) {
        container.organization = std::move(institution);
    }
    if (auto howpublished = fields.format_string("howpublished")) container.note = std::move(howpublished);

    // 28-29. The page commands print words of the entry's language, else
    // of the one it is hyphenated in.
    if (auto pages = fields.may_have("pages") ? biblatex::read_page_ranges(entry, FieldName("pages").name) : std::nullopt) {
        std::optional<types::LanguageId> hyphenation;
        if (!item.language && fields.may_have("hyphenation")) {
            const auto language = biblatex::read_language(entry, FieldName("hyphenation").name);
            if (const auto* known = language ? std::get_if<biblatex::Language>(&*language) : nullptr)
                hyphenation = language_from_biblatex(*known);
        }
        const auto& language = item.language ? item.language : hyphenation;
        item.page_range = page_ranges_from_biblatex(*pages, language ? &*language : nullptr);
    }
    if (const Chunks* total = fields.chunks("pagetotal")) {
        if (auto numeric = numeric_from_chunks(*total)) container.page_total = std::move(*numeric);
    }

    // 30-32. Notes: "note" replaces any earlier one; the others only fill.
    if (auto note = fields.format_string("note")) item.note = std::move(note);
    if (!item.note) {
        if (const Chunks* found = value_or_biblatex_addendum(fields.chunks("annotation"), entry))
            item.note = format_string_from_chunks(*found);
    }
    if (auto abstract = fields.format_string("abstract")) item.abstract = std::move(abstract);

    // 33. Genre: a localisation key reads as its phrase.
    if (auto type = fields.text("type")) {
        const auto phrase = type_phrase(*type);
        item.genre = format_string_from_text(phrase ? *phrase : std::string_view(*type));
    } else if (kind == EntryKind::MastersThesis) {
        item.genre = format_string_from_text("Master's thesis");
    } else if (kind == EntryKind::PhdThesis) {
        item.genre = format_string_from_text("Doctoral dissertation");
    } else if (kind == EntryKind::TechReport) {
        item.genre = format_string_from_text("technical report");
    }

    // 34. The series hangs under the topmost entry so far, with its type.
    std::optional<types::EntryDraft> series;
    types::EntryDraft& topmost = volumes_entry ? *volumes_entry : parent ? *parent : item;
    if (const Chunks* chunks = fields.chunks("series")) {
        series.emplace(entry.key, topmost.entry_type);
        series->parent_role = types::ParentRole::Series;
        series->title = format_string_from_chunks(*chunks);
    }

    // 35.
    if (const Chunks* chapter = fields.chunks("chapter")) item.chapter = maybe_numeric_from_chunks(*chapter);

    // Link: item <- parent <- multi-volume entry, the event after them, the
    // series last under the topmost.
    if (series) topmost.parents.emplace_back(std::move(*series));
    if (parent) {
        if (volumes_entry) parent->parents.emplace(parent->parents.begin(), std::move(*volumes_entry));
        item.parents.emplace(item.parents.begin(), std::move(*parent));
    } else if (volumes_entry) {
        item.parents.emplace(item.parents.begin(), std::move(*volumes_entry));
    }
    if (event) {
        // After the parent or the multi-volume entry, before a series.
        const std::size_t at = (parent || volumes_entry) ? 1 : 0;
        item.parents.emplace(item.parents.begin() + static_cast<std::ptrdiff_t>(at), std::move(*event));
    }
    return Entry(std::move(item));
}

bool reads_field(std::string_view name) noexcept { return is_read_field_name(name); }

std::span<const std::string_view> read_field_names() noexcept { return read_field_names_table; }

}  // namespace tessel::interop
