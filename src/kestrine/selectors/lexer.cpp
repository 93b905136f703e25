#include "kestrine/selectors/lexer.hpp"

#include <array>

#include "platform/unicode/unicode.hpp"

namespace tessel::selectors {
namespace {

enum : std::uint8_t { starts_identifier = 1, continues_identifier = 2 };

constexpr auto identifier_bytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = starts_identifier | continues_identifier;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = starts_identifier | continues_identifier;
    for (int c = '0'; c <= '9'; ++c) table[c] = continues_identifier;
    table['-'] = starts_identifier | continues_identifier;
    return table;
}();

TokenKind punctuation(unsigned char c) noexcept {
    switch (c) {
        case '[': return TokenKind::OpenBracket;
        case ']': return TokenKind::CloseBracket;
        case '(': return TokenKind::OpenParen;
        case ')': return TokenKind::CloseParen;
        case '*': return TokenKind::Star;
        case ':': return TokenKind::Colon;
        case ',': return TokenKind::Comma;
        case '|': return TokenKind::Bar;
        case '&': return TokenKind::Ampersand;
        case '>': return TokenKind::Greater;
        case '!': return TokenKind::Exclamation;
        default: return TokenKind::Other;
    }
}

}  // namespace

Token Lexer::next() noexcept {
    // White space first; a character that is not white space is the token.
    pos_ = unicode::skip_white_space(text_, pos_);
    Token token;
    token.start = pos_;
    if (pos_ == text_.size()) {
        token.end = pos_;
        return token;
    }
    const auto byte = static_cast<unsigned char>(text_[pos_]);
    if (identifier_bytes[byte] & starts_identifier) {
        std::size_t end = pos_ + 1;
        while (end < text_.size() && (identifier_bytes[static_cast<unsigned char>(text_[end])] & continues_identifier))
            ++end;
        token.kind = TokenKind::Identifier;
        pos_ = end;
    } else if (byte < 0x80) {
        token.kind = punctuation(byte);
        ++pos_;
    } else {
        token.kind = TokenKind::Other;
        unicode::decode_utf8(text_, pos_);
    }
    token.end = pos_;
    return token;
}

}  // namespace tessel::selectors
