// JSON values and their compact text.
//
// The model holds UTF-8 text. Object members are kept sorted by the bytes of
// their keys, and setting a key that is present replaces its value, so every
// dictionary built from a value lists its keys in byte order. Values are
// plain data: copyable, movable, safe to read from several threads. Values
// built in bulk and dropped together (an export) are arena nodes instead
// (Node, below), which copy into this model with to_value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessel::json {

class Value;
using Array = std::vector<Value>;

// Members in one vector sorted by key (unsigned bytes, as std::string
// compares), each key once. Objects here are small and mostly built in key
// order, so appending and a binary search beat a node per member.
class Object {
public:
    using value_type = std::pair<std::string, Value>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    Object() = default;
    // As a map would take them: sorted, the first of a repeated key kept.
    Object(std::initializer_list<value_type> members);

    // Defined below Value, which the members need whole.
    std::size_t size() const noexcept;
    bool empty() const noexcept;
    void reserve(std::size_t n);
    iterator begin() noexcept;
    iterator end() noexcept;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    // The first member whose key is not below key.
    iterator lower_bound(std::string_view key);
    const_iterator lower_bound(std::string_view key) const;
    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    bool contains(std::string_view key) const;
    std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
    // The value of the key; an InternalError when it is absent.
    const Value& at(std::string_view key) const;
    Value& at(std::string_view key);

    // Inserts the member unless its key is present; the member with that key
    // and whether it was inserted.
    std::pair<iterator, bool> emplace(std::string key, Value value);
    // Inserts the member, or replaces the value of the member with its key.
    iterator insert_or_assign(std::string key, Value value);
    // As insert_or_assign; one comparison when the key sorts after every
    // member, the case of objects built in key order.
    void put(std::string key, Value value);

    friend bool operator==(const Object&, const Object&);

private:
    std::vector<value_type> members_;
};

class Value {
public:
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double,
                                 std::string, Array, Object>;

    Value() noexcept : data_(nullptr) {}
    Value(std::nullptr_t) noexcept : data_(nullptr) {}
    Value(bool b) noexcept : data_(b) {}
    Value(int i) noexcept : data_(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) noexcept : data_(i) {}
    Value(std::uint64_t u) noexcept : data_(u) {}
    Value(double d) noexcept : data_(d) {}
    Value(std::string s) noexcept : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) noexcept : data_(std::move(a)) {}
    Value(Object o) noexcept : data_(std::move(o)) {}

    // Copying and comparing descend by recursion: values built from input
    // of unbounded depth are moved, not copied.
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) noexcept = default;
    // Destroys nested arrays and objects by recursion to a fixed depth and
    // with a work list below it, so a deeply nested value cannot exhaust the
    // stack.
    ~Value();

    bool is_null() const noexcept { return std::holds_alternative<std::nullptr_t>(data_); }
    bool is_string() const noexcept { return std::holds_alternative<std::string>(data_); }
    bool is_array() const noexcept { return std::holds_alternative<Array>(data_); }
    bool is_object() const noexcept { return std::holds_alternative<Object>(data_); }

    // Checked accessors: the wrong alternative is an InternalError.
    const std::string& as_string() const;
    const Array& as_array() const;
    Array& as_array();
    const Object& as_object() const;
    Object& as_object();

    // Object helpers: a null value becomes an empty object first; an existing
    // key's value is replaced.
    void set(std::string key, Value value);
    // Array helper: a null value becomes an empty array first.
    void push(Value value);

    const Storage& storage() const noexcept { return data_; }
    Storage& storage() noexcept { return data_; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage data_;
};

inline std::size_t Object::size() const noexcept { return members_.size(); }
inline bool Object::empty() const noexcept { return members_.empty(); }
inline void Object::reserve(std::size_t n) { members_.reserve(n); }
inline Object::iterator Object::begin() noexcept { return members_.begin(); }
inline Object::iterator Object::end() noexcept { return members_.end(); }
inline Object::const_iterator Object::begin() const noexcept { return members_.begin(); }
inline Object::const_iterator Object::end() const noexcept { return members_.end(); }
inline bool Object::contains(std::string_view key) const { return find(key) != end(); }
inline bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

// Compact JSON text (no spaces). Strings are escaped for every input: '"',
// '\\', control characters as \b, \f, \n, \r, \t or \u00XX; bytes that are
// not valid UTF-8 become U+FFFD (one per maximal subpart); other characters
// are copied. Doubles take their shortest round-trip form, with ".0" added to
// a whole number so it reads back as a float; non-finite doubles are null.
// Nesting is walked with an explicit stack, so any depth is written.
void write_compact(const Value& value, std::string& out);
std::string to_compact(const Value& value);


// ---------------------------------------------------------------- arena values

// Values built for one purpose and dropped together (an export's
// dictionaries): every string, array and object lives in one arena, so
// building a value costs bumps of a pointer and dropping them all frees a
// few large blocks. A Node is 24 plain bytes and views its texts and
// children; it stays valid while its arena lives, and texts it was given as
// views (static names) while they live. Members keep the order they were
// put in; builders put them in key order.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&& other) noexcept;
    Arena& operator=(Arena&& other) noexcept;
    ~Arena();

    // Uninitialised room for n objects of T (trivially destructible).
    template <class T>
    T* allocate(std::size_t n) {
        return static_cast<T*>(allocate_bytes(n * sizeof(T), alignof(T)));
    }
    // A copy of the text in the arena.
    std::string_view copy(std::string_view text);
    // Bytes taken from the system so far.
    std::size_t block_bytes() const noexcept { return total_; }

private:
    void* allocate_bytes(std::size_t size, std::size_t align) {
        const std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (at + size > size_) return allocate_slow(size, align);
        used_ = at + size;
        return current_ + at;
    }
    void* allocate_slow(std::size_t size, std::size_t align);
    void release() noexcept;

    struct Block;
    Block* blocks_ = nullptr;  // newest first
    char* current_ = nullptr;
    std::size_t used_ = 0;
    std::size_t size_ = 0;
    std::size_t total_ = 0;
};

struct Member;

class Node {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Double, String, Array, Object };

    Node() noexcept : int_(0) {}
    static Node boolean(bool b) noexcept { Node n(Kind::Bool); n.bool_ = b; return n; }
    static Node integer(std::int64_t i) noexcept { Node n(Kind::Int); n.int_ = i; return n; }
    static Node unsigned_integer(std::uint64_t u) noexcept { Node n(Kind::UInt); n.uint_ = u; return n; }
    static Node number(double d) noexcept { Node n(Kind::Double); n.double_ = d; return n; }
    // The text as it is: it must outlive the node (a static name, or text
    // already in the arena).
    static Node view(std::string_view text) noexcept {
        Node n(Kind::String);
        n.size_ = text.size();
        n.text_ = text.data();
        return n;
    }
    // The text copied into the arena.
    static Node string(Arena& arena, std::string_view text) { return view(arena.copy(text)); }
    // An array of size elements, to be filled in place through items().
    static Node array(Arena& arena, std::size_t size);
    // An object with room for capacity members; put() fills it.
    static Node object(Arena& arena, std::size_t capacity);

    Kind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == Kind::Null; }
    bool is_string() const noexcept { return kind_ == Kind::String; }
    bool is_array() const noexcept { return kind_ == Kind::Array; }
    bool is_object() const noexcept { return kind_ == Kind::Object; }
    bool as_bool() const noexcept { return bool_; }
    std::int64_t as_int() const noexcept { return int_; }
    std::uint64_t as_uint() const noexcept { return uint_; }
    double as_double() const noexcept { return double_; }

    // Checked accessors: the wrong kind is an InternalError.
    std::string_view as_string() const;
    std::span<const Node> as_array() const;
    std::span<Node> items();
    std::span<const Member> as_object() const;
    // The member with this key, or nullptr.
    const Node* find(std::string_view key) const noexcept;

    // Appends a member to an object made by object(); the key must outlive
    // the node like a view's text. Beyond the room asked for is an
    // InternalError.
    void put(std::string_view key, Node value);

private:
    explicit Node(Kind kind) noexcept : kind_(kind), int_(0) {}

    Kind kind_ = Kind::Null;
    std::uint32_t capacity_ = 0;  // objects: the room for members
    std::size_t size_ = 0;        // string bytes, array elements, object members
    union {
        bool bool_;
        std::int64_t int_;
        std::uint64_t uint_;
        double double_;
        const char* text_;
        Node* items_;
        Member* members_;
    };
};

struct Member {
    std::string_view key;
    Node value;
};

void write_compact(const Node& node, std::string& out);
std::string to_compact(const Node& node);
// The same value in the owning model (members in the node's order, which
// builders keep sorted).
Value to_value(const Node& node);

}  // namespace tessel::json
