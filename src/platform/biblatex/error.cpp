// The texts of parse and type errors, built in one place so that their
// wording stays uniform; the loaders show them to users as they are.
#include <string>

#include "platform/biblatex/biblatex.hpp"

namespace tessel::biblatex {
namespace {

// Words for the Token values, as used in "unexpected …" and "expected …".
std::string_view token_text(Token token) noexcept {
    switch (token) {
        case Token::Identifier: return "identifier";
        case Token::OpeningBrace: return "opening brace";
        case Token::ClosingBrace: return "closing brace";
        case Token::Comma: return "comma";
        case Token::DoubleQuote: return "double quote";
        case Token::Equals: return "equals";
        case Token::DecimalPoint: return "decimal point";
    }
    // Reached only for a byte outside the enumerators.
    return "identifier";
}

// Appends ": start-end" to the text. For example, "invalid number" with span {10, 14} becomes
// "invalid number: 10-14".
std::string with_span(std::string text, Span span) {
    text += ": ";
    text += std::to_string(span.start);
    text += '-';
    text += std::to_string(span.end);
    return text;
}

}  // namespace

// The one table of type-error wording. CrossrefTypeError parse errors reuse it too.
std::string_view type_error_text(TypeErrorKind kind) noexcept {
    switch (kind) {
        case TypeErrorKind::OpenOnBothSides: return "range must not be open on both sides";
        case TypeErrorKind::DayOutOfRange: return "day out of range (must be between 1 and 31)";
        case TypeErrorKind::MonthOutOfRange: return "month out of range (must be between 1 and 12)";
        case TypeErrorKind::InvalidNumber: return "invalid number";
        case TypeErrorKind::MissingNumber: return "missing number";
        case TypeErrorKind::WrongNumberOfDigits: return "wrong number of digits";
        case TypeErrorKind::InvalidFormat: return "invalid format";
        case TypeErrorKind::UnknownGender: return "unknown gender";
        case TypeErrorKind::InvalidIntegerRange: return "invalid integer range";
        case TypeErrorKind::UnknownPagination: return "unknown pagination";
        case TypeErrorKind::UnknownEditorType: return "unknown editor type";
        case TypeErrorKind::UnknownLanguageId: return "unknown language id";
        case TypeErrorKind::YearZero: return "year 0 CE or BCE does not exist";
    }
    // Reached only for a byte outside the enumerators.
    return "invalid format";
}

std::string TypeError::display() const { return with_span(std::string(text()), span); }

// Uses token only for Unexpected and Expected, detail only for UnknownAbbreviation, DuplicateKey
// and the two cyclic kinds, and type_error only for CrossrefTypeError. For example, "type error
// occurred during crossref resolution: invalid number".
std::string ParseError::text() const {
    switch (kind) {
        case ParseErrorKind::UnexpectedEndOfFile: return "unexpected end of file";
        case ParseErrorKind::Unexpected: return "unexpected " + std::string(token_text(token));
        case ParseErrorKind::Expected: return "expected " + std::string(token_text(token));
        case ParseErrorKind::UnknownAbbreviation: return "unknown abbreviation " + detail;
        case ParseErrorKind::MalformedCommand: return "malformed command";
        case ParseErrorKind::DuplicateKey: return "duplicate key " + detail;
        case ParseErrorKind::CrossrefTypeError:
            return "type error occurred during crossref resolution: " + std::string(type_error_text(type_error));
        case ParseErrorKind::CyclicCrossref: return "cyclic crossref " + detail;
        case ParseErrorKind::CyclicXdata: return "cyclic xdata " + detail;
        case ParseErrorKind::ExpansionTooLarge: return "expansion too large";
    }
    // Reached only for a byte outside the enumerators.
    return "unexpected end of file";
}

// For example, DuplicateKey with detail "smith" and span {40, 45} gives "duplicate key smith:
// 40-45".
std::string ParseError::display() const { return with_span(text(), span); }

}  // namespace tessel::biblatex
