#include "platform/yaml/error.hpp"

#include <vector>

namespace tessel::yaml {

std::string Path::to_string() const {
    // Paths are as deep as the nesting limit allows; walk the chain into a
    // list first instead of recursing.
    std::vector<const Path*> chain;
    for (const Path* p = this; p != nullptr && p->kind_ != Kind::Root; p = p->parent_) chain.push_back(p);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Path& p = **it;
        switch (p.kind_) {
        case Kind::Key:
            if (it != chain.rbegin()) out += '.';
            out += p.key_;
            break;
        case Kind::Index:
            out += '[';
            out += std::to_string(p.index_);
            out += ']';
            break;
        case Kind::Unknown:
            if (it != chain.rbegin()) out += '.';
            out += '?';
            break;
        case Kind::Root:
            break;
        }
    }
    return out;
}

std::string Error::to_string() const {
    if (complete) return message;
    std::string out;
    if (path) {
        out += *path;
        out += ": ";
    }
    out += message;
    if (mark && !(mark->line == 0 && mark->column == 0)) {
        out += " at line ";
        out += std::to_string(std::uint64_t{mark->line} + 1);
        out += " column ";
        out += std::to_string(std::uint64_t{mark->column} + 1);
    }
    return out;
}

void fix(Error& error, Mark mark, const Path& path) {
    if (error.complete || error.mark) return;
    error.mark = mark;
    if (!path.is_root()) error.path = path.to_string();
}

Error custom_error(std::string message) { return Error{std::move(message), {}, {}, false}; }

namespace {

// "{what}{found}, expected {expected}", the shape of every mismatch message.
Error mismatch(std::string_view what, std::string_view found, std::string_view expected) {
    std::string message;
    message.reserve(what.size() + found.size() + expected.size() + 11);
    message += what;
    message += found;
    message += ", expected ";
    message += expected;
    return custom_error(std::move(message));
}

}  // namespace

Error invalid_type(std::string_view found, std::string_view expected) {
    return mismatch("invalid type: ", found, expected);
}

Error invalid_value(std::string_view found, std::string_view expected) {
    return mismatch("invalid value: ", found, expected);
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return mismatch("invalid length ", std::to_string(length), expected);
}

Error missing_field(std::string_view field) {
    std::string message = "missing field `";
    message += field;
    message += '`';
    return custom_error(std::move(message));
}

Error duplicate_field(std::string_view field) {
    std::string message = "duplicate field `";
    message += field;
    message += '`';
    return custom_error(std::move(message));
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
    std::string message = "unknown variant `";
    message += name;
    message += "`, expected one of ";
    bool first = true;
    for (std::string_view v : variants) {
        if (!first) message += ", ";
        first = false;
        message += '`';
        message += v;
        message += '`';
    }
    return custom_error(std::move(message));
}

Error recursion_limit_exceeded(Mark mark) {
    Error error = custom_error("recursion limit exceeded");
    error.mark = mark;
    return error;
}

Error repetition_limit_exceeded() { return custom_error("repetition limit exceeded"); }

}  // namespace tessel::yaml
