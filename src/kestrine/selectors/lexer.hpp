// Tokens of the selector language. Internal to this folder.
//
// The lexer skips white space (Unicode White_Space) before every token and
// reads one token; it only moves forward, except that the parser may return
// it to a position it saved (the one token of lookahead a binding name needs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessel::selectors {

enum class TokenKind : std::uint8_t {
    OpenBracket,   // [
    CloseBracket,  // ]
    OpenParen,     // (
    CloseParen,    // )
    Star,          // *
    Colon,         // :
    Comma,         // ,
    Bar,           // |
    Ampersand,     // &
    Greater,       // >
    Exclamation,   // !
    Identifier,    // [A-Za-z-][A-Za-z0-9-]*
    Other,         // any other single character
    End,           // the end of the text
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t start = 0;  // byte span in the text
    std::size_t end = 0;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) noexcept : text_(text) {}

    Token next() noexcept;
    Token peek() const noexcept {
        Lexer copy = *this;
        return copy.next();
    }
    std::size_t position() const noexcept { return pos_; }
    void reset(std::size_t pos) noexcept { pos_ = pos; }
    std::string_view text(const Token& token) const noexcept {
        return text_.substr(token.start, token.end - token.start);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace tessel::selectors
