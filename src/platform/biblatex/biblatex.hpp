// The BibLaTeX parser: BibTeX or BibLaTeX text to resolved entries.
//
// Two steps, each ending in a value or exactly one ParseError:
//   1. parse_raw_bibliography (syntax): entries with "{...}" or "(...)"
//      delimiters, @string abbreviations (the month names jan..dec are
//      predefined), "#" concatenation, @comment and @preamble, "%" line
//      comments outside values. Field names and entry kinds are lower-cased
//      and every value is turned into chunks, its TeX commands into Unicode
//      and its white space read as BibTeX reads it (value.hpp).
//   2. resolve_bibliography: refuses a repeated key, then applies xdata and
//      crossref inheritance.
// parse_bibliography runs both. The typed reads of field values (names,
// dates, integers, languages, page ranges, ...) are in fields.hpp. For the
// recovering loader, read_literally gives the blocks as written and
// validate_entry_syntax checks one block alone.
//
// Ownership: every result is an owned value; nothing points into the text.
// Spans are half-open byte ranges into the text that was parsed; a chunk's
// span covers the source it was read from (an abbreviation's chunks keep
// the span of the @string value, inherited fields the span in their parent).
//
// Bad input never crashes, hangs or recurses: the scan is linear and nests
// with counters, reference chains are walked with explicit stacks, and the
// bytes produced by abbreviations and inheritance are bounded by a multiple
// of the input size (ExpansionTooLarge beyond it).
//
// Threads: no shared state; any number of parses may run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace tessel::biblatex {

// Half-open byte range [start, end) into the parsed text.
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

// ---------------------------------------------------------------- errors

// Tokens named by "unexpected {}" and "expected {}".
enum class Token : std::uint8_t {
    Identifier,    // "identifier"
    OpeningBrace,  // "opening brace"
    ClosingBrace,  // "closing brace"
    Comma,         // "comma"
    DoubleQuote,   // "double quote"
    Equals,        // "equals"
    DecimalPoint,  // "decimal point"
};

// Why a value could not be read in the shape a read asked for.
enum class TypeErrorKind : std::uint8_t {
    OpenOnBothSides,      // "range must not be open on both sides"
    DayOutOfRange,        // "day out of range (must be between 1 and 31)"
    MonthOutOfRange,      // "month out of range (must be between 1 and 12)"
    InvalidNumber,        // "invalid number"
    MissingNumber,        // "missing number"
    WrongNumberOfDigits,  // "wrong number of digits"
    InvalidFormat,        // "invalid format"
    UnknownGender,        // "unknown gender"
    InvalidIntegerRange,  // "invalid integer range"
    UnknownPagination,    // "unknown pagination"
    UnknownEditorType,    // "unknown editor type"
    UnknownLanguageId,    // "unknown language id"
    YearZero,             // "year 0 CE or BCE does not exist"
};

std::string_view type_error_text(TypeErrorKind kind) noexcept;

struct TypeError {
    TypeErrorKind kind = TypeErrorKind::InvalidFormat;
    Span span;

    std::string_view text() const noexcept { return type_error_text(kind); }
    // text, ": ", start, "-", end
    std::string display() const;
    friend bool operator==(const TypeError&, const TypeError&) = default;
};

enum class ParseErrorKind : std::uint8_t {
    UnexpectedEndOfFile,  // "unexpected end of file"
    Unexpected,           // "unexpected {token}"
    Expected,             // "expected {token}"
    UnknownAbbreviation,  // "unknown abbreviation {name}", the name as written
    MalformedCommand,     // "malformed command"
    DuplicateKey,         // "duplicate key {key}"
    CrossrefTypeError,    // "type error occurred during crossref resolution: {type error text}"
    CyclicCrossref,       // "cyclic crossref {key}": a crossref chain that returns to an entry
    CyclicXdata,          // "cyclic xdata {key}": the same for xdata references
    ExpansionTooLarge,    // "expansion too large": abbreviations or inheritance beyond the size bound
};

struct ParseError {
    ParseErrorKind kind = ParseErrorKind::UnexpectedEndOfFile;
    Span span;
    Token token = Token::Identifier;                   // Unexpected, Expected
    TypeErrorKind type_error = TypeErrorKind::InvalidFormat;  // CrossrefTypeError
    std::string detail;  // UnknownAbbreviation: the name; DuplicateKey, Cyclic*: the key

    // The kind's text with its token, name or key filled in.
    std::string text() const;
    // text, ": ", start, "-", end
    std::string display() const;
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

// ---------------------------------------------------------------- entries

enum class ChunkKind : std::uint8_t {
    Normal,    // plain text
    Verbatim,  // written in braces: case and spelling are the author's
    Math,      // written between "$" signs; the text is the TeX source between them
};

struct Chunk {
    std::string text;
    Span span;  // the source bytes it was read from, a group's braces and math's "$" signs included
    ChunkKind kind = ChunkKind::Normal;

    friend bool operator==(const Chunk&, const Chunk&) = default;
};

using Chunks = std::vector<Chunk>;

struct Field {
    std::string name;  // ASCII-lower-cased
    Chunks value;      // trimmed, white space runs one blank (value.hpp); no empty chunks
    Span span;         // the whole value expression as written

    friend bool operator==(const Field&, const Field&) = default;
};

struct Entry {
    std::string key;
    // The entry type ASCII-lower-cased, with the aliases conference (read as
    // inproceedings), electronic and www (read as online) applied.
    std::string kind;
    // Own fields in source order (a repeated name keeps its first value),
    // then the fields inherited through xdata and crossref.
    std::vector<Field> fields;
    Span span;      // "@" through the closing delimiter
    Span key_span;  // the key as written (empty at the key's place when there is none)

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The field with this name (ASCII-lower-case), or nullptr. No aliases: the
// reads of fields.hpp apply them.
const Field* find_field(const Entry& entry, std::string_view name) noexcept;
// Removes the field with this name from the entry; false when it had none.
bool remove_field(Entry& entry, std::string_view name);

// The BibLaTeX entry types, for callers that switch on the kind.
enum class EntryKind : std::uint8_t {
    Article, Book, BookInBook, Booklet, Collection, Dataset, InBook, InCollection, InProceedings,
    InReference, Manual, MastersThesis, Misc, MvBook, MvCollection, MvProceedings, MvReference, Online,
    Patent, Periodical, PhdThesis, Proceedings, Reference, Report, Review, Set, Software, SuppBook,
    SuppCollection, SuppPeriodical, TechReport, Thesis, Unpublished, Xdata,
    Unknown,  // any other name; Entry::kind keeps it
};

// The kind of a lower-cased, alias-mapped type name (Entry::kind).
EntryKind entry_kind(std::string_view kind) noexcept;

// ---------------------------------------------------------------- parsing

// The syntax step's result: entries in source order, neither checked for
// repeated keys nor resolved.
struct RawBibliography {
    std::vector<Entry> entries;
    std::size_t source_size = 0;  // bounds what resolution may add
};

// The resolved bibliography: entries in source order, keys unique.
struct Bibliography {
    std::vector<Entry> entries;
};

struct SyntaxOptions {
    // Expand abbreviations; when false an abbreviation adds nothing to its
    // value and an undefined one is no error (one entry checked alone).
    bool resolve_abbreviations = true;
    // When set, only the fields whose (lower-cased) names it accepts are
    // kept; the others are still read whole, with the same errors, and then
    // dropped, so a reader that needs a few fields does not hold them all.
    bool (*keep_field)(std::string_view name) = nullptr;
    // When set, each entry goes to it as soon as it is read, in source
    // order, instead of into the result, so a reader that needs one entry
    // at a time never holds them all. After an error no entry follows.
    std::function<void(Entry&&)> on_entry;
};

// The syntax step. Errors: UnexpectedEndOfFile, Unexpected, Expected,
// UnknownAbbreviation, MalformedCommand, ExpansionTooLarge.
[[nodiscard]] Result<RawBibliography, ParseError> parse_raw_bibliography(std::string_view text,
                                                                         SyntaxOptions options = {});

// The resolution step. Errors: DuplicateKey (at the second key),
// CyclicCrossref, CyclicXdata (at the reference that closes the cycle),
// ExpansionTooLarge. A reference to a key that no entry has is ignored.
[[nodiscard]] Result<Bibliography, ParseError> resolve_bibliography(RawBibliography raw);

// Both steps.
[[nodiscard]] Result<Bibliography, ParseError> parse_bibliography(std::string_view text, SyntaxOptions options = {});

// What the recovery pre-filter's validation step read.
struct EntryReading {
    std::vector<std::string> keys;           // of the entries, in order
    std::vector<std::string> abbreviations;  // every name used, as written, in order
};

// The recovery pre-filter's validation step: the syntax step alone on one
// block's source text, abbreviations unresolved. What it read, or the
// error's display text.
Result<EntryReading, std::string> validate_entry_syntax(std::string_view source);

// Whether the syntax step reads the block that starts with the "@" at
// offset at of text, the text after the block as it stands (abbreviations
// unresolved). The recovering loader asks it before reading a whole text
// that is bound to fail there.
bool reads_block_at(std::string_view text, std::size_t at);

// One part of a value expression ("part # part ..."), abbreviations left
// as written.
struct ValuePart {
    enum class Kind : std::uint8_t {
        Text,          // a braced or quoted part: the text between its delimiters
        Number,        // a bare number, its sign included
        Abbreviation,  // a bare name, as written
    };
    Kind kind = Kind::Text;
    std::string text;

    friend bool operator==(const ValuePart&, const ValuePart&) = default;
};

// A @string definition as written: its ASCII-lower-cased name and the parts
// of its value.
struct StringDefinition {
    std::string name;
    std::vector<ValuePart> parts;

    friend bool operator==(const StringDefinition&, const StringDefinition&) = default;
};

struct LiteralField {
    std::string name;  // ASCII-lower-cased
    std::vector<ValuePart> parts;

    friend bool operator==(const LiteralField&, const LiteralField&) = default;
};

// An entry as written: its kind (as Entry::kind), key and every field in
// source order, a repeated name included.
struct LiteralEntry {
    std::string kind;
    std::string key;
    std::vector<LiteralField> fields;

    friend bool operator==(const LiteralEntry&, const LiteralEntry&) = default;
};

struct LiteralBlocks {
    std::vector<StringDefinition> definitions;  // in source order
    std::vector<LiteralEntry> entries;          // in source order
};

// For the recovering loader, which writes blocks anew with the names they
// use checked: the syntax step with abbreviations unexpanded, the @string
// definitions and entries of text as written. Errors: those of the syntax
// step but UnknownAbbreviation and ExpansionTooLarge.
[[nodiscard]] Result<LiteralBlocks, ParseError> read_literally(std::string_view text);

}  // namespace tessel::biblatex
