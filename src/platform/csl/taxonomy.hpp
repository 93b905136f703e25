// The closed vocabularies of CSL 1.0.2: variables, item types, locator
// kinds and terms, each with its CSL spelling.
//
// Every enumeration lists its values in a fixed order; the numeric value of an
// enumerator is its index in that order (the engine stores these indices, for
// instance in the list of suppressed variables). Parsing is exact and
// case-sensitive; name lookups allocate nothing and are safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::csl {

// The 47 standard (text) variables.
enum class StandardVariable : std::uint8_t {
    Abstract, Annote, Archive, ArchiveCollection, ArchiveLocation, ArchivePlace, Authority, CallNumber,
    CitationKey, CitationLabel, CollectionTitle, ContainerTitle, ContainerTitleShort, Dimensions, Division,
    Doi, Event, EventTitle, EventPlace, Genre, Isbn, Issn, Jurisdiction, Keyword, Language, License, Medium,
    Note, OriginalPublisher, OriginalPublisherPlace, OriginalTitle, PartTitle, Pmcid, Pmid, Publisher,
    PublisherPlace, References, ReviewedGenre, ReviewedTitle, Scale, Source, Status, Title, TitleShort, Url,
    VolumeTitle, YearSuffix,
};
inline constexpr std::size_t standard_variable_count = 47;

// The 17 number variables. "page" is not one of them: it is a kind of its own.
enum class NumberVariable : std::uint8_t {
    ChapterNumber, CitationNumber, CollectionNumber, Edition, FirstReferenceNoteNumber, Issue, Locator, Number,
    NumberOfPages, NumberOfVolumes, PageFirst, PartNumber, PrintingNumber, Section, SupplementNumber, Version,
    Volume,
};
inline constexpr std::size_t number_variable_count = 17;

// The 6 date variables.
enum class DateVariable : std::uint8_t { Accessed, AvailableDate, EventDate, Issued, OriginalDate, Submitted };
inline constexpr std::size_t date_variable_count = 6;

// The 27 name variables.
enum class NameVariable : std::uint8_t {
    Author, Chair, CollectionEditor, Compiler, Composer, ContainerAuthor, Contributor, Curator, Director, Editor,
    EditorialDirector, EditorTranslator, ExecutiveProducer, Guest, Host, Illustrator, Interviewer, Narrator,
    Organizer, OriginalAuthor, Performer, Producer, Recipient, ReviewedAuthor, ScriptWriter, SeriesCreator,
    Translator,
};
inline constexpr std::size_t name_variable_count = 27;

// The kind of a variable; the values are the codes of the suppressed list.
enum class VariableKind : std::uint8_t { Standard = 0, Page = 1, Number = 2, Date = 3, Name = 4 };

// A variable of any kind: the kind and the index within it (0 for "page").
struct Variable {
    VariableKind kind = VariableKind::Standard;
    std::uint8_t index = 0;

    static constexpr Variable standard(StandardVariable v) { return {VariableKind::Standard, std::uint8_t(v)}; }
    static constexpr Variable page() { return {VariableKind::Page, 0}; }
    static constexpr Variable number(NumberVariable v) { return {VariableKind::Number, std::uint8_t(v)}; }
    static constexpr Variable date(DateVariable v) { return {VariableKind::Date, std::uint8_t(v)}; }
    static constexpr Variable name(NameVariable v) { return {VariableKind::Name, std::uint8_t(v)}; }

    bool is_page() const { return kind == VariableKind::Page; }
    std::optional<StandardVariable> as_standard() const;
    std::optional<NumberVariable> as_number() const;
    std::optional<DateVariable> as_date() const;
    std::optional<NameVariable> as_name() const;

    friend bool operator==(const Variable&, const Variable&) = default;
};

// The 45 item types.
enum class ItemType : std::uint8_t {
    Article, ArticleJournal, ArticleMagazine, ArticleNewspaper, Bill, Book, Broadcast, Chapter, Classic,
    Collection, Dataset, Document, Entry, EntryDictionary, EntryEncyclopedia, Event, Figure, Graphic, Hearing,
    Interview, LegalCase, Legislation, Manuscript, Map, MotionPicture, MusicalScore, Pamphlet, PaperConference,
    Patent, Performance, Periodical, PersonalCommunication, Post, PostWeblog, Regulation, Report, Review,
    ReviewBook, Software, Song, Speech, Standard, Thesis, Treaty, Webpage,
};
inline constexpr std::size_t item_type_count = 45;

// The 29 locator kinds. "sub verbo" is read as SubVerbo; Title and
// TitleLocator are two kinds.
enum class Locator : std::uint8_t {
    Act, Appendix, ArticleLocator, Book, Canon, Chapter, Column, Elocation, Equation, Figure, Folio, Issue,
    Line, Note, Opus, Page, Paragraph, Part, Rule, Scene, Section, SubVerbo, Supplement, Table, Timestamp,
    Title, TitleLocator, Verse, Volume,
};
inline constexpr std::size_t locator_count = 29;

// Every term a locale may define, by name. A name that CSL uses for several
// purposes (the locator "page" and the variable "page", the locator and the
// item type "book") is one term, so terms of the same name are always
// equivalent. Ordinals, long ordinals, months and seasons are ranges:
// use ordinal_term() and friends.
enum class Term : std::uint16_t {
    // Miscellaneous terms.
    Accessed, Ad, AdvanceOnlinePublication, Album, And, AndOthers, Anonymous, At, AudioRecording, AvailableAt,
    Bc, Bce, By, Ce, Circa, Cited, EtAl, Film, Forthcoming, From, Henceforth, Ibid, In, InPress, Internet,
    Letter, LocCit, NoDate, NoPlace, NoPublisher, On, Online, OpCit, OriginalWorkPublished,
    PersonalCommunication, Podcast, PodcastEpisode, Preprint, PresentedAt, RadioBroadcast,
    RadioSeries, RadioSeriesEpisode, Reference, Retrieved, ReviewOf, Scale, SpecialIssue, SpecialSection,
    TelevisionBroadcast, TelevisionSeries, TelevisionSeriesEpisode, Video, WorkingPaper,
    // Punctuation.
    OpenQuote, CloseQuote, OpenInnerQuote, CloseInnerQuote, PageRangeDelimiter, Colon, Comma, Semicolon,
    // The role term of an editor who is also the translator.
    Editortranslator,
    // Item types (names shared with other kinds are listed once, here).
    Article, ArticleJournal, ArticleMagazine, ArticleNewspaper, Bill, Book, Broadcast, Chapter, Classic,
    Collection, Dataset, Document, Entry, EntryDictionary, EntryEncyclopedia, Event, Figure, Graphic, Hearing,
    Interview, LegalCase, Legislation, Manuscript, Map, MotionPicture, MusicalScore, Pamphlet, PaperConference,
    Patent, Performance, Periodical, PersonalCommunicationType, Post, PostWeblog, Regulation, Report, Review,
    ReviewBook, Software, Song, Speech, Standard, Thesis, Treaty, Webpage,
    // Locator kinds not listed above.
    Act, Appendix, ArticleLocator, Canon, Column, Elocation, Equation, Folio, Issue, Line, Note, Opus, Page,
    Paragraph, Part, Rule, Scene, Section, SubVerbo, Supplement, Table, Timestamp, Title, TitleLocator, Verse,
    Volume,
    // Number variables not listed above.
    ChapterNumber, CitationNumber, CollectionNumber, Edition, FirstReferenceNoteNumber, LocatorNumber, Number,
    NumberOfPages, NumberOfVolumes, PageFirst, PartNumber, PrintingNumber, SupplementNumber, Version,
    // Name variables (roles).
    Author, Chair, CollectionEditor, Compiler, Composer, ContainerAuthor, Contributor, Curator, Director,
    Editor, EditorialDirector, EditorTranslator, ExecutiveProducer, Guest, Host, Illustrator, Interviewer,
    Narrator, Organizer, OriginalAuthor, Performer, Producer, Recipient, ReviewedAuthor, ScriptWriter,
    SeriesCreator, Translator,
    // Ranges: "ordinal", "ordinal-00" to "ordinal-99", "long-ordinal-01" to
    // "long-ordinal-10", "month-01" to "month-12", "season-01" to "season-04".
    Ordinal,
    Ordinal00,
    Ordinal99 = Ordinal00 + 99,
    LongOrdinal01,
    LongOrdinal10 = LongOrdinal01 + 9,
    Month01,
    Month12 = Month01 + 11,
    Season01,
    Season04 = Season01 + 3,
};
inline constexpr std::size_t term_count = std::size_t(Term::Season04) + 1;

// The forms of a term.
enum class TermForm : std::uint8_t { Long, Short, Verb, VerbShort, Symbol };

// The grammatical gender of a term (gender) or of an ordinal variant
// (gender-form).
enum class Gender : std::uint8_t { Masculine, Feminine };

// The match attribute of an ordinal term.
enum class OrdinalMatch : std::uint8_t { LastDigit, LastTwoDigits, WholeNumber };

// CSL spellings. Every enumerator has exactly one name.
std::string_view name_of(StandardVariable v);
std::string_view name_of(NumberVariable v);
std::string_view name_of(DateVariable v);
std::string_view name_of(NameVariable v);
std::string_view name_of(Variable v);  // "page" for the page variable
std::string_view name_of(ItemType t);
std::string_view name_of(Locator l);
std::string_view name_of(Term t);
std::string_view name_of(TermForm f);

// Parsing, exact. Besides the names above, "editortranslator" reads as the
// name variable editor-translator and "printing" as the number variable
// printing-number. parse_variable accepts a name of any kind.
std::optional<StandardVariable> parse_standard_variable(std::string_view text);
std::optional<NumberVariable> parse_number_variable(std::string_view text);
std::optional<DateVariable> parse_date_variable(std::string_view text);
std::optional<NameVariable> parse_name_variable(std::string_view text);
std::optional<Variable> parse_variable(std::string_view text);
std::optional<ItemType> parse_item_type(std::string_view text);
// "sub verbo" and "sub-verbo" both read as SubVerbo.
std::optional<Locator> parse_locator(std::string_view text);
// "sub verbo" reads as Term::SubVerbo and "printing" as Term::PrintingNumber,
// as the locale files name them; "editortranslator" and "editor-translator"
// are two terms.
std::optional<Term> parse_term(std::string_view text);
std::optional<TermForm> parse_term_form(std::string_view text);

// The term named after a locator kind, a number variable, the page variable,
// a name variable or an item type.
Term term_of(Locator l);
Term term_of(NumberVariable v);
Term page_term();
Term term_of(NameVariable v);
Term term_of(ItemType t);

// Range terms. ordinal_term: 0 to 99; long_ordinal_term: 1 to 10;
// month_term: 1 to 12; season_term: 1 to 4. Out of range is an internal error.
Term ordinal_term(unsigned n);
Term long_ordinal_term(unsigned n);
Term month_term(unsigned month);
Term season_term(unsigned season);

// For ordinal-00 to ordinal-99: the two-digit number; otherwise none.
std::optional<unsigned> ordinal_term_number(Term t);
// For long-ordinal-01 to long-ordinal-10: the number; otherwise none.
std::optional<unsigned> long_ordinal_term_number(Term t);

}  // namespace tessel::csl
