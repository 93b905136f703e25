// The compact writer walks the value with an explicit stack of open arrays
// and objects, so nesting depth never reaches the call stack. Strings are
// copied in runs: the bytes that end a plain run (controls, '"', '\\' and
// every non-ASCII byte) are looked for eight at a time, then found in the
// word by a 256-entry table; non-ASCII characters are decoded only to
// replace ill-formed sequences by U+FFFD.
//
// Destruction recurses through nested arrays and objects up to a fixed
// depth, emptying each before its parent goes; what lies deeper is handed to
// a work list, so no input depth reaches the call stack there either.
#include "platform/json/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <memory_resource>
#include <system_error>
#include <type_traits>

#include "platform/base/internal_error.hpp"
#include "platform/base/swar.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::json {
namespace {

bool is_nonempty_container(const Value& v) noexcept {
    if (const auto* a = std::get_if<Array>(&v.storage())) return !a->empty();
    if (const auto* o = std::get_if<Object>(&v.storage())) return !o->empty();
    return false;
}

// Destruction descends this many levels by recursion; deeper containers go
// to a work list.
constexpr std::size_t recursion_limit = 64;

// Destroys every non-empty container among the children of v, depth levels
// below the value being destroyed, leaving null in its place; one past the
// limit a container is moved to deeper instead. Afterwards destroying v
// descends no further.
void release_nested(Value::Storage& v, std::size_t depth, std::vector<Value>& deeper) {
    const auto release = [&](Value& child) {
        if (!is_nonempty_container(child)) return;
        if (depth == recursion_limit) {
            deeper.push_back(std::move(child));
            return;
        }
        release_nested(child.storage(), depth + 1, deeper);
        child.storage().emplace<std::nullptr_t>();
    };
    if (auto* a = std::get_if<Array>(&v)) {
        for (Value& child : *a) release(child);
    } else if (auto* o = std::get_if<Object>(&v)) {
        for (auto& member : *o) release(member.second);
    }
}

[[gnu::cold]] [[noreturn]] void wrong_kind(const char* wanted) {
    throw InternalError(std::string("JSON value is not ") + wanted);
}

// Appends to a string through a cursor: room is made ahead in growing steps
// (the string is resized past what is written, and cut back to it when the
// sink goes), so each piece written costs one bounds check and a copy. Each
// step makes room for as much again as the sink has written, so the bytes
// filled ahead stay proportional to the output, however long the string
// was before.
class Sink {
public:
    explicit Sink(std::string& out) noexcept : out_(out), start_(out.size()), used_(start_) {}
    ~Sink() { out_.resize(used_); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // At least n writable bytes at the cursor; commit what was written.
    char* room(std::size_t n) {
        if (out_.size() - used_ < n) grow(n);
        return out_.data() + used_;
    }
    void commit(std::size_t n) noexcept { used_ += n; }

    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }

private:
    [[gnu::noinline]] void grow(std::size_t n) { out_.resize(used_ + n + std::max<std::size_t>(256, used_ - start_)); }

    std::string& out_;
    std::size_t start_;  // size of out_ before the sink
    std::size_t used_;   // bytes of out_ written; the rest is room
};

// 0: copy; 1: write an escape; 2: a non-ASCII byte, check the sequence.
constexpr std::array<unsigned char, 256> string_byte_class = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 1;
    table['"'] = 1;
    table['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
    return table;
}();

void write_escape(Sink& out, unsigned char c) {
    switch (c) {
        case '"': out.put("\\\""); return;
        case '\\': out.put("\\\\"); return;
        case '\b': out.put("\\b"); return;
        case '\f': out.put("\\f"); return;
        case '\n': out.put("\\n"); return;
        case '\r': out.put("\\r"); return;
        case '\t': out.put("\\t"); return;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            const char buf[6] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0xF]};
            out.put(std::string_view(buf, 6));
        }
    }
}

// Whether any byte of the word ends a plain run: below 0x20, '"', '\\',
// or not ASCII.
inline bool has_special_byte(std::uint64_t w) noexcept {
    return (swar::bytes_below(w, 0x20) | swar::bytes_equal(w, '"') | swar::bytes_equal(w, '\\') |
            swar::bytes_not_ascii(w)) != 0;
}

// The bytes [i, n), fewer than eight, tested as one word: loads that stay
// inside the text and may take in bytes before i, padded with a plain byte.
inline std::uint64_t tail_word(const unsigned char* s, std::size_t n) noexcept {
    std::uint64_t word;
    if (n >= 8) {
        word = swar::load(s + n - 8);
    } else if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, s, 4);
        std::memcpy(&high, s + n - 4, 4);
        word = low | std::uint64_t{high} << 32;
    } else {
        word = swar::ones * 'a' << 24 | std::uint64_t{s[0]} | std::uint64_t{s[n / 2]} << 8 | std::uint64_t{s[n - 1]} << 16;
    }
    return word;
}

// The first position at or after i whose byte ends a plain run, or n.
inline std::size_t skip_plain(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    for (; i + 8 <= n; i += 8)
        if (has_special_byte(swar::load(s + i))) break;
    if (i == n || (i + 8 > n && !has_special_byte(tail_word(s, n)))) return n;
    // A byte before i may have set the test off, so the search is bounded.
    while (i < n && string_byte_class[s[i]] == 0) ++i;
    return i;
}

// The rest of a string from its first byte that is not plain, at i.
[[gnu::noinline]] void write_string_from(Sink& out, std::string_view text, std::size_t i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    out.put('"');
    std::size_t run = 0;
    for (; i < n; i = skip_plain(s, i, n)) {
        if (string_byte_class[s[i]] == 2) {
            const unicode::Decoded d = unicode::decode_at(text, i);
            if (d.code_point != unicode::replacement_character) {
                i += d.size;
                continue;
            }
            out.put(text.substr(run, i - run));
            out.put("\xEF\xBF\xBD");
            i += d.size;
            run = i;
            continue;
        }
        out.put(text.substr(run, i - run));
        write_escape(out, s[i]);
        run = ++i;
    }
    out.put(text.substr(run));
    out.put('"');
}

[[gnu::always_inline]] inline void write_string(Sink& out, std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const std::size_t i = skip_plain(s, 0, n);
    if (i < n) return write_string_from(out, text, i);
    // Nothing to escape, the common case: one copy between the quotes.
    char* p = out.room(n + 2);
    p[0] = '"';
    std::memcpy(p + 1, text.data(), n);
    p[n + 1] = '"';
    out.commit(n + 2);
}

template <class T>
void write_integer(Sink& out, T value) {
    char* p = out.room(24);
    const auto res = std::to_chars(p, p + 24, value);
    out.commit(static_cast<std::size_t>(res.ptr - p));
}

// Shortest text that reads back to the same double; a whole number keeps a
// ".0" so that a reader sees a float, not an integer.
void write_double(Sink& out, double value) {
    if (!std::isfinite(value)) {
        out.put("null");
        return;
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out.put(text);
    if (text.find_first_of(".e") == std::string_view::npos) out.put(".0");
}

void write_scalar(Sink& out, const Value::Storage& data) {
    switch (data.index()) {
        case 0: out.put("null"); return;
        case 1: out.put(std::get<bool>(data) ? "true" : "false"); return;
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
    std::vector<Value> deeper;
    release_nested(data_, 0, deeper);
    while (!deeper.empty()) {
        Value v = std::move(deeper.back());
        deeper.pop_back();
        release_nested(v.data_, 0, deeper);
        v.data_.emplace<std::nullptr_t>();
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
    as_object().put(std::move(key), std::move(value));
}

Object::Object(std::initializer_list<value_type> members) {
    members_.reserve(members.size());
    for (const value_type& member : members) emplace(member.first, member.second);
}

const Value& Object::at(std::string_view key) const {
    auto it = find(key);
    if (it == end()) throw InternalError("JSON object has no member " + std::string(key));
    return it->second;
}

Value& Object::at(std::string_view key) {
    auto it = find(key);
    if (it == end()) throw InternalError("JSON object has no member " + std::string(key));
    return it->second;
}

Object::iterator Object::lower_bound(std::string_view key) {
    return std::lower_bound(members_.begin(), members_.end(), key,
                            [](const value_type& member, std::string_view k) { return member.first < k; });
}

Object::const_iterator Object::lower_bound(std::string_view key) const {
    return std::lower_bound(members_.begin(), members_.end(), key,
                            [](const value_type& member, std::string_view k) { return member.first < k; });
}

Object::iterator Object::find(std::string_view key) {
    auto it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
}

Object::const_iterator Object::find(std::string_view key) const {
    auto it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
}

std::pair<Object::iterator, bool> Object::emplace(std::string key, Value value) {
    auto it = lower_bound(key);
    if (it != end() && it->first == key) return {it, false};
    return {members_.emplace(it, std::move(key), std::move(value)), true};
}

Object::iterator Object::insert_or_assign(std::string key, Value value) {
    auto it = lower_bound(key);
    if (it != end() && it->first == key) {
        it->second = std::move(value);
        return it;
    }
    return members_.emplace(it, std::move(key), std::move(value));
}

void Object::put(std::string key, Value value) {
    if (members_.empty() || members_.back().first < key) {
        members_.emplace_back(std::move(key), std::move(value));
        return;
    }
    insert_or_assign(std::move(key), std::move(value));
}

void Value::push(Value value) {
    if (is_null()) data_ = Array{};
    as_array().push_back(std::move(value));
}

void write_compact(const Value& value, std::string& text) {
    Sink out(text);
    // The first levels of the stack live here, so a typical value is
    // written without allocating.
    constexpr std::size_t inline_frames = 16;
    alignas(Frame) std::array<std::byte, inline_frames * sizeof(Frame)> first_frames;
    std::pmr::monotonic_buffer_resource arena(first_frames.data(), first_frames.size());
    std::pmr::vector<Frame> stack(&arena);
    stack.reserve(inline_frames);
    const Value* next = &value;
    for (;;) {
        if (next != nullptr) {
            const Value::Storage& data = next->storage();
            if (const auto* a = std::get_if<Array>(&data)) {
                out.put('[');
                stack.push_back(Frame{a, 0, {}, {}});
            } else if (const auto* o = std::get_if<Object>(&data)) {
                out.put('{');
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
                out.put(']');
                stack.pop_back();
                continue;
            }
            if (top.index != 0) out.put(',');
            next = &(*top.array)[top.index++];
        } else {
            if (top.member == top.member_end) {
                out.put('}');
                stack.pop_back();
                continue;
            }
            if (top.index++ != 0) out.put(',');
            write_string(out, top.member->first);
            out.put(':');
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


// ---------------------------------------------------------------- arena values

// Nodes and members are plain bytes in the arena: copied freely, never destroyed.
static_assert(std::is_trivially_copyable_v<Node> && std::is_trivially_destructible_v<Node>);
static_assert(std::is_trivially_destructible_v<Member>);

struct Arena::Block {
    Block* next;
    std::size_t size;  // bytes after the header
};

namespace {

constexpr std::size_t first_block = std::size_t{16} << 10;
constexpr std::size_t largest_block = std::size_t{1} << 20;

}  // namespace

Arena::Arena(Arena&& other) noexcept
    : blocks_(std::exchange(other.blocks_, nullptr)),
      current_(std::exchange(other.current_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      size_(std::exchange(other.size_, 0)),
      total_(std::exchange(other.total_, 0)) {}

Arena& Arena::operator=(Arena&& other) noexcept {
    if (this != &other) {
        release();
        blocks_ = std::exchange(other.blocks_, nullptr);
        current_ = std::exchange(other.current_, nullptr);
        used_ = std::exchange(other.used_, 0);
        size_ = std::exchange(other.size_, 0);
        total_ = std::exchange(other.total_, 0);
    }
    return *this;
}

Arena::~Arena() { release(); }

void Arena::release() noexcept {
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        ::operator delete(blocks_);
        blocks_ = next;
    }
    current_ = nullptr;
    used_ = size_ = total_ = 0;
}

void* Arena::allocate_slow(std::size_t size, std::size_t align) {
    constexpr std::size_t block_header =
        (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    // Blocks double up to a bound; a larger request gets a block of its own.
    std::size_t capacity = size_ == 0 ? first_block : std::min(size_ * 2, largest_block);
    if (capacity < size + align) capacity = size + align;
    auto* block = static_cast<Block*>(::operator new(block_header + capacity));
    block->next = blocks_;
    block->size = capacity;
    blocks_ = block;
    total_ += block_header + capacity;
    current_ = reinterpret_cast<char*>(block) + block_header;
    size_ = capacity;
    used_ = 0;
    return allocate_bytes(size, align);
}

std::string_view Arena::copy(std::string_view text) {
    if (text.empty()) return {};
    char* out = allocate<char>(text.size());
    std::memcpy(out, text.data(), text.size());
    return {out, text.size()};
}

Node Node::array(Arena& arena, std::size_t size) {
    Node n(Kind::Array);
    n.size_ = size;
    n.items_ = size == 0 ? nullptr : arena.allocate<Node>(size);
    for (std::size_t i = 0; i < size; ++i) new (n.items_ + i) Node();
    return n;
}

Node Node::object(Arena& arena, std::size_t capacity) {
    if (capacity > std::numeric_limits<std::uint32_t>::max()) throw InternalError("JSON object too large");
    Node n(Kind::Object);
    n.capacity_ = static_cast<std::uint32_t>(capacity);
    n.members_ = capacity == 0 ? nullptr : arena.allocate<Member>(capacity);
    return n;
}

std::string_view Node::as_string() const {
    if (kind_ != Kind::String) wrong_kind("a string");
    return {text_, size_};
}

std::span<const Node> Node::as_array() const {
    if (kind_ != Kind::Array) wrong_kind("an array");
    return {items_, size_};
}

std::span<Node> Node::items() {
    if (kind_ != Kind::Array) wrong_kind("an array");
    return {items_, size_};
}

std::span<const Member> Node::as_object() const {
    if (kind_ != Kind::Object) wrong_kind("an object");
    return {members_, size_};
}

const Node* Node::find(std::string_view key) const noexcept {
    if (kind_ != Kind::Object) return nullptr;
    for (std::size_t i = 0; i < size_; ++i)
        if (members_[i].key == key) return &members_[i].value;
    return nullptr;
}

void Node::put(std::string_view key, Node value) {
    if (kind_ != Kind::Object) wrong_kind("an object");
    if (size_ == capacity_) throw InternalError("JSON object built past its room");
    new (members_ + size_) Member{key, value};
    ++size_;
}

namespace {

void write_node_scalar(Sink& out, const Node& node) {
    switch (node.kind()) {
        case Node::Kind::Null: out.put("null"); return;
        case Node::Kind::Bool: out.put(node.as_bool() ? "true" : "false"); return;
        case Node::Kind::Int: write_integer(out, node.as_int()); return;
        case Node::Kind::UInt: write_integer(out, node.as_uint()); return;
        case Node::Kind::Double: write_double(out, node.as_double()); return;
        case Node::Kind::String: write_string(out, node.as_string()); return;
        default: throw InternalError("JSON scalar expected");
    }
}

// One open array or object: its children and the next one to write.
struct NodeFrame {
    const Node* items = nullptr;
    const Member* members = nullptr;
    std::size_t size = 0;
    std::size_t index = 0;
    bool object = false;
};

NodeFrame open_frame(const Node& node) {
    if (node.is_array()) {
        const auto items = node.as_array();
        return {items.data(), nullptr, items.size(), 0, false};
    }
    const auto members = node.as_object();
    return {nullptr, members.data(), members.size(), 0, true};
}

}  // namespace

void write_compact(const Node& node, std::string& text) {
    Sink out(text);
    std::vector<NodeFrame> stack;
    const Node* next = &node;
    for (;;) {
        if (next != nullptr) {
            if (next->is_array() || next->is_object()) {
                out.put(next->is_array() ? '[' : '{');
                stack.push_back(open_frame(*next));
            } else {
                write_node_scalar(out, *next);
            }
            next = nullptr;
        }
        if (stack.empty()) return;
        NodeFrame& top = stack.back();
        if (top.index == top.size) {
            out.put(top.object ? '}' : ']');
            stack.pop_back();
            continue;
        }
        if (top.index != 0) out.put(',');
        if (top.object) {
            const Member& member = top.members[top.index++];
            write_string(out, member.key);
            out.put(':');
            next = &member.value;
        } else {
            next = &top.items[top.index++];
        }
    }
}

std::string to_compact(const Node& node) {
    std::string out;
    out.reserve(128);
    write_compact(node, out);
    return out;
}

Value to_value(const Node& node) {
    // Built with a work list: each container is made empty in its parent's
    // slot, then filled, so no depth reaches the call stack.
    auto scalar = [](const Node& n) -> Value {
        switch (n.kind()) {
            case Node::Kind::Null: return Value(nullptr);
            case Node::Kind::Bool: return Value(n.as_bool());
            case Node::Kind::Int: return Value(n.as_int());
            case Node::Kind::UInt: return Value(n.as_uint());
            case Node::Kind::Double: return Value(n.as_double());
            case Node::Kind::String: return Value(n.as_string());
            case Node::Kind::Array: return Value(Array(n.as_array().size()));
            case Node::Kind::Object: return Value(Object{});
        }
        return Value(nullptr);
    };
    Value root = scalar(node);
    std::vector<std::pair<const Node*, Value*>> work;
    if (node.is_array() || node.is_object()) work.emplace_back(&node, &root);
    while (!work.empty()) {
        const auto [source, target] = work.back();
        work.pop_back();
        if (source->is_array()) {
            Array& items = target->as_array();
            const auto children = source->as_array();
            for (std::size_t i = 0; i < children.size(); ++i) {
                items[i] = scalar(children[i]);
                if (children[i].is_array() || children[i].is_object()) work.emplace_back(&children[i], &items[i]);
            }
        } else {
            Object& members = target->as_object();
            const auto children = source->as_object();
            members.reserve(children.size());
            for (const Member& member : children) members.put(std::string(member.key), scalar(member.value));
            // Member values sit at their final places once every one is in.
            for (const Member& member : children)
                if (member.value.is_array() || member.value.is_object())
                    work.emplace_back(&member.value, &members.at(member.key));
        }
    }
    return root;
}

}  // namespace tessel::json
