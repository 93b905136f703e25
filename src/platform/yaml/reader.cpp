// The event cursor and the buffering of values.
//
// Following an alias pushes a return record (where to resume, where the
// anchored value ends); every step forward pops the records whose value has
// been read. Buffering walks the value with an explicit stack of open
// collections, so input nesting never reaches the C++ stack; its depth is
// bounded by the reader's remaining nesting budget.
#include "platform/yaml/reader.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include "platform/base/internal_error.hpp"

namespace tessel::yaml {
namespace {

const Event void_event{};

bool is_start(EventKind kind) noexcept { return kind == EventKind::SequenceStart || kind == EventKind::MappingStart; }
bool is_end(EventKind kind) noexcept { return kind == EventKind::SequenceEnd || kind == EventKind::MappingEnd; }

std::uint32_t checked_u32(std::size_t n) {
    if (n >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    return static_cast<std::uint32_t>(n);
}

ContentNode node_of(ContentKind kind, std::uint64_t bits = 0, std::uint32_t end = 0) {
    ContentNode node;
    node.kind = kind;
    node.bits = bits;
    node.end = end;
    return node;
}

double to_double(const Scalar& s) noexcept {
    switch (s.kind) {
    case ScalarKind::Unsigned: return static_cast<double>(s.unsigned_value);
    case ScalarKind::Signed: return static_cast<double>(s.signed_value);
    case ScalarKind::BigUnsigned: return static_cast<double>(s.big_magnitude);
    case ScalarKind::BigSigned: return -static_cast<double>(s.big_magnitude);
    default: return s.float_value;
    }
}

// A scalar as a buffered node.
Result<ContentNode, Error> scalar_node(const Event& event) {
    auto resolved = resolve_scalar(event);
    if (!resolved) return Err{std::move(resolved.error())};
    const Scalar& s = *resolved;
    switch (s.kind) {
    case ScalarKind::Null: return node_of(ContentKind::Null);
    case ScalarKind::Bool: return node_of(ContentKind::Bool, s.boolean ? 1 : 0);
    case ScalarKind::Unsigned: return node_of(ContentKind::Unsigned, s.unsigned_value);
    case ScalarKind::Signed: return node_of(ContentKind::Signed, static_cast<std::uint64_t>(s.signed_value));
    case ScalarKind::BigUnsigned:
    case ScalarKind::BigSigned: return Err{invalid_type(found_scalar(s, event.text()), "any value")};
    case ScalarKind::Float: return node_of(ContentKind::Float, std::bit_cast<std::uint64_t>(s.float_value));
    case ScalarKind::Text: break;
    }
    ContentNode node = node_of(ContentKind::Text);
    node.text = event.text();
    node.source_unchanged = event.source_unchanged;
    return node;
}

}  // namespace

Result<Scalar, Error> resolve_scalar(const Event& event) {
    std::string_view text = event.text();
    Scalar s;
    switch (event.tag_kind) {
    case TagKind::None:
        if (event.style == ScalarStyle::Plain) return resolve_plain(text);
        return s;
    case TagKind::Null:
        if (!is_null_word(text)) return Err{invalid_value(found_string(text), "null")};
        s.kind = ScalarKind::Null;
        return s;
    case TagKind::Bool:
        if (auto b = parse_bool(text)) {
            s.kind = ScalarKind::Bool;
            s.boolean = *b;
            return s;
        }
        return Err{invalid_value(found_string(text), "a boolean")};
    case TagKind::Int:
        if (auto i = parse_integer(text)) return *i;
        return Err{invalid_value(found_string(text), "an integer")};
    case TagKind::Float:
        if (auto f = parse_float(text)) {
            s.float_value = *f;
        } else if (auto i = parse_integer(text)) {
            s.float_value = to_double(*i);
        } else {
            return Err{invalid_value(found_string(text), "a float")};
        }
        s.kind = ScalarKind::Float;
        return s;
    case TagKind::Local:
    case TagKind::Other:
        break;
    }
    return s;
}

std::string found_event(const Document& document, const Event& event) {
    switch (event.kind) {
    case EventKind::Void: return std::string(found_option);
    case EventKind::Alias: return found_event(document, document.events()[event.link]);
    case EventKind::Scalar: break;
    case EventKind::SequenceStart: return std::string(event.tag_kind == TagKind::Local ? found_enum : found_sequence);
    case EventKind::MappingStart: return std::string(event.tag_kind == TagKind::Local ? found_enum : found_map);
    case EventKind::SequenceEnd:
    case EventKind::MappingEnd: throw InternalError("found_event on the end of a collection");
    }
    if (event.tag_kind == TagKind::Local) return std::string(found_enum);
    auto resolved = resolve_scalar(event);
    if (!resolved) return found_string(event.text());
    return found_scalar(*resolved, event.text());
}

std::string found_content(Content content) {
    switch (content.kind()) {
    case ContentKind::Null: return std::string(found_unit);
    case ContentKind::Bool: return found_bool(content.boolean());
    case ContentKind::Unsigned: return found_unsigned(content.unsigned_value());
    case ContentKind::Signed: return found_integer(content.signed_value());
    case ContentKind::Float: return found_float(content.float_value());
    case ContentKind::Text: return found_string(content.text());
    case ContentKind::Sequence: return std::string(found_sequence);
    case ContentKind::Mapping: return std::string(found_map);
    }
    return {};
}

Reader::Reader(const Document& document, ReaderLimits limits)
    : doc_(document),
      remaining_depth_(limits.max_depth),
      replay_limit_(limits.replay_factor * std::max<std::uint64_t>(document.events().size(), 1)) {}

Result<const Event*, Error> Reader::past_end() const {
    if (doc_.error()) return Err{*doc_.error()};
    return &void_event;
}

void Reader::settle() noexcept {
    while (!returns_.empty() && pos_ >= returns_.back().end) {
        pos_ = returns_.back().resume;
        returns_.pop_back();
    }
}

Result<Unit, Error> Reader::follow_alias() {
    auto event = peek();
    if (!event) return Err{std::move(event.error())};
    const Event& alias = **event;
    if (alias.kind != EventKind::Alias) return Unit{};
    const Event& target = doc_.events()[alias.link];
    std::uint32_t end = is_start(target.kind) ? target.link : alias.link + 1;
    replayed_ += end - alias.link;
    if (replayed_ > replay_limit_) return Err{repetition_limit_exceeded()};
    returns_.push_back(Return{pos_ + 1, end});
    pos_ = alias.link;
    return Unit{};
}

Result<const Event*, Error> Reader::next_value() {
    auto followed = follow_alias();
    if (!followed) return Err{std::move(followed.error())};
    return next();
}

void Reader::skip() noexcept {
    auto events = doc_.events();
    if (pos_ >= events.size()) return;
    const Event& event = events[pos_];
    pos_ = is_start(event.kind) ? event.link : pos_ + 1;
    settle();
}

Result<Reader::DepthGuard, Error> Reader::enter(Mark mark) {
    if (remaining_depth_ == 0) return Err{recursion_limit_exceeded(mark)};
    --remaining_depth_;
    return DepthGuard(this);
}

Result<bool, Error> Reader::take_null() {
    auto followed = follow_alias();
    if (!followed) return Err{std::move(followed.error())};
    auto peeked = peek();
    if (!peeked) return Err{std::move(peeked.error())};
    const Event& event = **peeked;
    if (event.kind == EventKind::Void) return true;
    if (event.kind != EventKind::Scalar || event.style != ScalarStyle::Plain) return false;
    std::string_view text = event.text();
    if (event.tag_kind == TagKind::None) {
        if (!text.empty() && !is_null_word(text)) return false;
    } else if (event.tag_kind == TagKind::Null) {
        if (!is_null_word(text)) return Err{invalid_value(found_string(text), "null")};
    } else {
        return false;
    }
    (void)next();
    return true;
}

Result<BufferedContent, Error> Reader::buffer(const Path& path) {
    std::vector<ContentNode> nodes;
    // Paths of open collections point at their parents' paths: the frames
    // must never move, and there are at most remaining_depth_ of them.
    std::vector<BufferFrame>& frames = frames_;
    frames.clear();
    frames.reserve(remaining_depth_ + 1);

    auto note_child = [](BufferFrame& f, std::string_view key, bool key_is_scalar) {
        if (f.mapping && f.children % 2 == 0) {
            f.key = key;
            f.key_is_scalar = key_is_scalar;
        }
        ++f.children;
    };

    for (;;) {
        if (!frames.empty()) {
            auto peeked = peek();
            if (!peeked) return Err{std::move(peeked.error())};
            if (is_end((*peeked)->kind)) {
                (void)next();
                BufferFrame& f = frames.back();
                nodes[f.node].end = checked_u32(nodes.size());
                nodes[f.node].count = f.mapping ? f.children / 2 : f.children;
                frames.pop_back();
                if (frames.empty()) break;
                note_child(frames.back(), {}, false);
                continue;
            }
        }

        Path node_path = path;
        if (!frames.empty()) {
            const BufferFrame& f = frames.back();
            if (!f.mapping) node_path = f.path.index(f.children);
            else if (f.children % 2 == 0) node_path = f.path;  // a key is read under its mapping's path
            else node_path = f.key_is_scalar ? f.path.key(f.key) : f.path.unknown();
        }

        auto peeked = peek();
        if (!peeked) return Err{std::move(peeked.error())};
        bool via_alias = (*peeked)->kind == EventKind::Alias;
        if (via_alias) {
            Mark alias_mark = (*peeked)->mark;
            auto followed = follow_alias();
            if (!followed) {
                fix(followed.error(), alias_mark, node_path);
                return Err{std::move(followed.error())};
            }
        }
        auto taken = next();
        if (!taken) return Err{std::move(taken.error())};
        const Event& event = **taken;

        if (event.tag_kind == TagKind::Local) {
            Error error = custom_error("untagged and internally tagged enums do not support enum input");
            fix(error, event.mark, node_path);
            return Err{std::move(error)};
        }
        if (is_start(event.kind)) {
            if (frames.size() >= remaining_depth_) return Err{recursion_limit_exceeded(event.mark)};
            frames.push_back(BufferFrame{node_path, checked_u32(nodes.size()), 0, event.kind == EventKind::MappingStart, false, {}});
            nodes.push_back(node_of(event.kind == EventKind::MappingStart ? ContentKind::Mapping : ContentKind::Sequence));
            continue;
        }
        if (event.kind == EventKind::Scalar) {
            auto node = scalar_node(event);
            if (!node) {
                fix(node.error(), event.mark, node_path);
                return Err{std::move(node.error())};
            }
            if (frames.empty()) {
                node->end = 1;
                return BufferedContent(*node);
            }
            nodes.push_back(*node);
        } else if (event.kind == EventKind::Void) {
            return BufferedContent(node_of(ContentKind::Null, 0, 1));
        } else {
            throw InternalError("buffering started at the end of a collection");
        }
        nodes.back().end = checked_u32(nodes.size());
        if (frames.empty()) break;
        note_child(frames.back(), event.text(), !via_alias);
    }
    return BufferedContent(std::move(nodes));
}

}  // namespace tessel::yaml
