// The compact writer walks the value with an explicit stack of open arrays
// and objects, so nesting depth never reaches the call stack. Strings are
// copied in runs: a 256-entry table marks the bytes that end a plain run
// (controls, '"', '\\' and every non-ASCII lead byte); non-ASCII characters
// are decoded only to replace ill-formed sequences by U+FFFD.
#include "platform/json/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

#include "platform/base/internal_error.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::json {
namespace {

bool is_nonempty_container(const Value& v) noexcept {
    if (const auto* a = std::get_if<Array>(&v.storage())) return !a->empty();
    if (const auto* o = std::get_if<Object>(&v.storage())) return !o->empty();
    return false;
}

// Moves the non-empty containers among v's children to pending, so that v
// itself is destroyed without descending.
void take_nested(Value& v, std::vector<Value>& pending) {
    if (auto* a = std::get_if<Array>(&v.storage())) {
        for (Value& child : *a)
            if (is_nonempty_container(child)) pending.push_back(std::move(child));
    } else if (auto* o = std::get_if<Object>(&v.storage())) {
        for (auto& member : *o)
            if (is_nonempty_container(member.second)) pending.push_back(std::move(member.second));
    }
}

[[gnu::cold]] [[noreturn]] void wrong_kind(const char* wanted) {
    throw InternalError(std::string("JSON value is not ") + wanted);
}

// 0: copy; 1: write an escape; 2: a non-ASCII byte, check the sequence.
constexpr std::array<unsigned char, 256> string_byte_class = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 1;
    table['"'] = 1;
    table['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
    return table;
}();

void write_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            const char buf[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xF]};
            out.append(buf, 6);
        }
    }
}

void write_string(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char kind = string_byte_class[s[i]];
        if (kind == 0) {
            ++i;
            continue;
        }
        if (kind == 2) {
            const unicode::Decoded d = unicode::decode_at(text, i);
            if (d.code_point != unicode::replacement_character) {
                i += d.size;
                continue;
            }
            out.append(text.data() + run, i - run);
            out.append("\xEF\xBF\xBD");
            i += d.size;
            run = i;
            continue;
        }
        out.append(text.data() + run, i - run);
        write_escape(out, s[i]);
        run = ++i;
    }
    out.append(text.data() + run, n - run);
    out.push_back('"');
}

template <class T>
void write_integer(std::string& out, T value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

// Shortest text that reads back to the same double; a whole number keeps a
// ".0" so that a reader sees a float, not an integer.
void write_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_scalar(std::string& out, const Value::Storage& data) {
    switch (data.index()) {
        case 0: out += "null"; return;
        case 1: out += std::get<bool>(data) ? "true" : "false"; return;
        case 2: write_integer(out, std::get<std::int64_t>(data)); return;
        case 3: write_integer(out, std::get<std::uint64_t>(data)); return;
        case 4: write_double(out, std::get<double>(data)); return;
        case 5: write_string(out, std::get<std::string>(data)); return;
        default: throw InternalError("JSON scalar expected");
    }
}

// One open container: the position of the next member or element.
struct Frame {
    const Array* array = nullptr;
    std::size_t index = 0;
    Object::const_iterator member;
    Object::const_iterator member_end;
};

}  // namespace

Value::~Value() {
    if (!is_nonempty_container(*this)) return;
    std::vector<Value> pending;
    take_nested(*this, pending);
    while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        take_nested(v, pending);
    }
}

const std::string& Value::as_string() const {
    if (const auto* s = std::get_if<std::string>(&data_)) return *s;
    wrong_kind("a string");
}

const Array& Value::as_array() const {
    if (const auto* a = std::get_if<Array>(&data_)) return *a;
    wrong_kind("an array");
}

Array& Value::as_array() {
    if (auto* a = std::get_if<Array>(&data_)) return *a;
    wrong_kind("an array");
}

const Object& Value::as_object() const {
    if (const auto* o = std::get_if<Object>(&data_)) return *o;
    wrong_kind("an object");
}

Object& Value::as_object() {
    if (auto* o = std::get_if<Object>(&data_)) return *o;
    wrong_kind("an object");
}

void Value::set(std::string key, Value value) {
    if (is_null()) data_ = Object{};
    Object& object = as_object();
    auto it = object.lower_bound(key);
    if (it != object.end() && it->first == key) {
        it->second = std::move(value);
    } else {
        object.emplace_hint(it, std::move(key), std::move(value));
    }
}

void Value::push(Value value) {
    if (is_null()) data_ = Array{};
    as_array().push_back(std::move(value));
}

void write_compact(const Value& value, std::string& out) {
    std::vector<Frame> stack;
    const Value* next = &value;
    for (;;) {
        if (next != nullptr) {
            const Value::Storage& data = next->storage();
            if (const auto* a = std::get_if<Array>(&data)) {
                out.push_back('[');
                stack.push_back(Frame{a, 0, {}, {}});
            } else if (const auto* o = std::get_if<Object>(&data)) {
                out.push_back('{');
                stack.push_back(Frame{nullptr, 0, o->begin(), o->end()});
            } else {
                write_scalar(out, data);
            }
            next = nullptr;
        }
        if (stack.empty()) return;
        Frame& top = stack.back();
        if (top.array != nullptr) {
            if (top.index == top.array->size()) {
                out.push_back(']');
                stack.pop_back();
                continue;
            }
            if (top.index != 0) out.push_back(',');
            next = &(*top.array)[top.index++];
        } else {
            if (top.member == top.member_end) {
                out.push_back('}');
                stack.pop_back();
                continue;
            }
            if (top.index++ != 0) out.push_back(',');
            write_string(out, top.member->first);
            out.push_back(':');
            next = &top.member->second;
            ++top.member;
        }
    }
}

std::string to_compact(const Value& value) {
    std::string out;
    out.reserve(128);
    write_compact(value, out);
    return out;
}

}  // namespace tessel::json
