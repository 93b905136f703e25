// The selector parser.
//
// The grammar nests in two places only: "(" opens a whole expression again,
// and "!" applies to the primary after it. Instead of recursing there, the
// parser keeps one Level per open parenthesis (the ">" chain, the "|"/"&"
// list and the binding name being read at that depth) and counts the "!"s
// in front of the primary. A finished primary closes its level's pending
// parts from the inside out; a finished expression inside parentheses
// becomes the primary of the level below. Every token is read a constant
// number of times, so parsing is linear and the nesting depth costs heap,
// never stack.
//
//   expression := group (">" group)*          chains to the left
//   group      := binding (("|" binding)+ | ("&" binding)+)*
//   binding    := identifier ":" attributes | attributes
//   attributes := primary ("[" (name ("," name)* ","?)? "]")?
//   primary    := "!" primary | "(" expression ")" | "*" | entry-type name
#include <optional>
#include <string>
#include <vector>

#include "kestrine/selectors/arena.hpp"
#include "kestrine/selectors/lexer.hpp"
#include "kestrine/selectors/selector.hpp"
#include "platform/base/ascii.hpp"
#include "platform/unicode/unicode.hpp"

namespace tessel::selectors {
namespace {

constexpr std::size_t none = ~std::size_t{0};

enum class ListOp : std::uint8_t { None, Any, All };

// The state of one parenthesis depth (the outermost expression is depth 0).
struct Level {
    std::size_t chain = none;         // the ">" chain so far
    std::size_t group = none;         // the first binding of the group, or the list wrapped so far
    ListOp op = ListOp::None;         // the list being collected
    std::size_t list_begin = 0;       // its items in Parser::lists_ from here on
    std::size_t binding_start = none; // the binding name, as a span of the text
    std::size_t binding_end = 0;
    std::size_t negations = 0;        // "!"s before the primary
};

[[gnu::cold]] SelectorError make_error(SelectorErrorKind kind, std::string detail = {}) {
    return SelectorError{kind, std::move(detail)};
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text), lexer_(text), arena_(selector_) { arena_.clear(); }

    Result<Selector, SelectorError> run();

private:
    std::optional<SelectorError> begin_unit();
    std::optional<SelectorError> read_fields(std::vector<std::string>& fields);
    std::size_t close_list(Level& level);

    std::string_view text_;
    Lexer lexer_;
    Selector selector_;
    SelectorArena arena_;
    std::vector<Level> levels_;
    std::vector<std::size_t> lists_;  // list items of all open levels, innermost last
    std::size_t primary_ = none;      // the primary begin_unit read, if it was not "("
};

// Reads up to the primary of one binding at the innermost level: the binding
// name, the "!"s, then either a finished primary (primary_) or a "(" that
// opens a new level.
std::optional<SelectorError> Parser::begin_unit() {
    while (true) {
        Level& level = levels_.back();
        const std::size_t saved = lexer_.position();
        const Token first = lexer_.next();
        if (first.kind == TokenKind::Identifier && lexer_.next().kind == TokenKind::Colon) {
            level.binding_start = first.start;
            level.binding_end = first.end;
        } else {
            lexer_.reset(saved);
        }
        while (lexer_.peek().kind == TokenKind::Exclamation) {
            lexer_.next();
            ++level.negations;
        }
        const Token token = lexer_.next();
        switch (token.kind) {
            case TokenKind::OpenParen:
                levels_.push_back(Level{.list_begin = lists_.size()});
                continue;
            case TokenKind::Star:
                primary_ = arena_.leaf(SelectorKind::Wildcard);
                return std::nullopt;
            case TokenKind::Identifier: {
                std::string name = ascii_lower(lexer_.text(token));
                const std::optional<EntryType> type = entry_type_from_selector_name(name);
                if (!type) return make_error(SelectorErrorKind::UnknownEntryType, std::move(name));
                primary_ = arena_.leaf(SelectorKind::EntryType, *type);
                return std::nullopt;
            }
            default:
                return make_error(SelectorErrorKind::MissingValue);
        }
    }
}

// After "[": field names up to "]".
std::optional<SelectorError> Parser::read_fields(std::vector<std::string>& fields) {
    while (true) {
        const Token token = lexer_.next();
        if (token.kind == TokenKind::CloseBracket) return std::nullopt;
        if (token.kind != TokenKind::Identifier) return make_error(SelectorErrorKind::MalformedAttribute);
        fields.emplace_back(lexer_.text(token));
        const Token after = lexer_.next();
        if (after.kind == TokenKind::CloseBracket) return std::nullopt;
        if (after.kind != TokenKind::Comma) return make_error(SelectorErrorKind::MissingComma);
    }
}

// Wraps the level's list into its Any or All node; the group is that node.
std::size_t Parser::close_list(Level& level) {
    if (level.op != ListOp::None) {
        const std::span<const std::size_t> items(lists_.data() + level.list_begin, lists_.size() - level.list_begin);
        level.group = arena_.node(level.op == ListOp::Any ? SelectorKind::Any : SelectorKind::All, items);
        lists_.resize(level.list_begin);
        level.op = ListOp::None;
    }
    return level.group;
}

Result<Selector, SelectorError> Parser::run() {
    levels_.push_back(Level{});
    if (auto error = begin_unit()) return Err{std::move(*error)};
    std::size_t node = primary_;
    while (true) {
        Level& level = levels_.back();
        // The primary is done: its "!"s, its field list, its binding name.
        for (; level.negations > 0; --level.negations) node = arena_.node(SelectorKind::Neg, {node});
        if (lexer_.peek().kind == TokenKind::OpenBracket) {
            lexer_.next();
            std::vector<std::string> fields;
            if (auto error = read_fields(fields)) return Err{std::move(*error)};
            node = arena_.node(SelectorKind::Attributes, {node}, std::move(fields));
        }
        if (level.binding_start != none) {
            std::vector<std::string> name;
            name.emplace_back(text_.substr(level.binding_start, level.binding_end - level.binding_start));
            node = arena_.node(SelectorKind::Binding, {node}, std::move(name));
            level.binding_start = none;
        }

        // The binding joins the group; "|" or "&" asks for another one.
        if (level.op == ListOp::None)
            level.group = node;
        else
            lists_.push_back(node);
        const TokenKind next = lexer_.peek().kind;
        if (next == TokenKind::Bar || next == TokenKind::Ampersand) {
            const ListOp op = next == TokenKind::Bar ? ListOp::Any : ListOp::All;
            if (level.op != op) {
                // A change of operator wraps the result so far into the new list.
                const std::size_t so_far = close_list(level);
                level.op = op;
                level.list_begin = lists_.size();
                lists_.push_back(so_far);
            }
            lexer_.next();
            if (auto error = begin_unit()) return Err{std::move(*error)};
            node = primary_;
            continue;
        }
        const std::size_t group = close_list(level);

        // The group joins the ">" chain; ">" asks for another group.
        level.chain = level.chain == none ? group : arena_.node(SelectorKind::Ancestors, {level.chain, group});
        level.group = none;
        if (lexer_.peek().kind == TokenKind::Greater) {
            lexer_.next();
            if (auto error = begin_unit()) return Err{std::move(*error)};
            node = primary_;
            continue;
        }

        // The expression is done: the whole text, or the primary of the
        // level below once its ")" follows.
        const std::size_t expression = level.chain;
        const Token token = lexer_.next();
        if (levels_.size() == 1) {
            if (token.kind != TokenKind::End) {
                std::string shown;
                if (token.kind == TokenKind::Other) {
                    std::size_t at = token.start;
                    unicode::append_utf8(shown, unicode::decode_utf8(text_, at));
                } else {
                    shown = lexer_.text(token);
                }
                return Err{make_error(SelectorErrorKind::TrailingToken, std::move(shown))};
            }
            arena_.set_root(expression);
            return std::move(selector_);
        }
        if (token.kind != TokenKind::CloseParen) return Err{make_error(SelectorErrorKind::UnbalancedParentheses)};
        levels_.pop_back();
        node = expression;
    }
}

}  // namespace

Result<Selector, SelectorError> parse_selector_expr(std::string_view text) { return Parser(text).run(); }

}  // namespace tessel::selectors
