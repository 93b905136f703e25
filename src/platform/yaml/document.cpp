// Loading the first document from libyaml's event parser.
//
// libyaml hands out one event at a time and frees its texts with the event,
// so each event is copied into a compact record. A scalar whose value is the
// source text unchanged is not copied: its record points into the source.
// libyaml counts positions in characters; to compare a scalar with its
// source, a cursor converts character indices into byte offsets, moving
// forward as the events do (ASCII text skips the conversion).
#include "platform/yaml/document.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/base/hash.hpp"
#include "platform/unicode/utf8.hpp"

namespace tessel::yaml {
namespace {

constexpr std::size_t block_size = 64 * 1024;

std::uint32_t checked_u32(std::size_t n) {
    if (n >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    return static_cast<std::uint32_t>(n);
}

Mark to_mark(const yaml_mark_t& mark) { return Mark{checked_u32(mark.line), checked_u32(mark.column)}; }

TagKind classify_tag(std::string_view tag) noexcept {
    if (tag.empty()) return TagKind::None;
    if (tag[0] == '!') return TagKind::Local;
    if (tag == "tag:yaml.org,2002:null") return TagKind::Null;
    if (tag == "tag:yaml.org,2002:bool") return TagKind::Bool;
    if (tag == "tag:yaml.org,2002:int") return TagKind::Int;
    if (tag == "tag:yaml.org,2002:float") return TagKind::Float;
    return TagKind::Other;
}

// Character index to byte offset over UTF-8 text.
class CharCursor {
public:
    explicit CharCursor(std::string_view text)
        : text_(text), ascii_(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {}

    std::size_t byte_at(std::size_t char_index) noexcept {
        if (ascii_) return std::min(char_index, text_.size());
        // Runs of ASCII at once, then one character at a time.
        if (chars_ < char_index) {
            const std::size_t limit = std::min(text_.size(), bytes_ + (char_index - chars_));
            const std::size_t ascii_end = unicode::skip_ascii(text_.substr(0, limit), bytes_);
            chars_ += ascii_end - bytes_;
            bytes_ = ascii_end;
        }
        while (chars_ < char_index && bytes_ < text_.size()) {
            ++bytes_;
            while (bytes_ < text_.size() && (static_cast<unsigned char>(text_[bytes_]) & 0xC0) == 0x80) ++bytes_;
            ++chars_;
        }
        while (chars_ > char_index && bytes_ > 0) {
            --bytes_;
            while (bytes_ > 0 && (static_cast<unsigned char>(text_[bytes_]) & 0xC0) == 0x80) --bytes_;
            --chars_;
        }
        return bytes_;
    }

private:
    std::string_view text_;
    bool ascii_;
    std::size_t chars_ = 0;
    std::size_t bytes_ = 0;
};

std::string position_text(const yaml_mark_t& mark) {
    return "line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

// libyaml's problem, where it happened, and what it was parsing.
Error parser_error(const yaml_parser_t& parser) {
    std::string message = parser.problem != nullptr ? parser.problem : "unknown YAML error";
    const yaml_mark_t& at = parser.problem_mark;
    if (at.line != 0 || at.column != 0) {
        message += " at ";
        message += position_text(at);
    } else if (parser.problem_offset != 0) {
        message += " at position ";
        message += std::to_string(parser.problem_offset);
    }
    if (parser.context != nullptr) {
        message += ", ";
        message += parser.context;
        const yaml_mark_t& ctx = parser.context_mark;
        if ((ctx.line != 0 || ctx.column != 0) && (ctx.line != at.line || ctx.column != at.column)) {
            message += " at ";
            message += position_text(ctx);
        }
    }
    Error error = custom_error(std::move(message));
    error.complete = true;
    return error;
}

class ParserGuard {
public:
    explicit ParserGuard(yaml_parser_t& parser) : parser_(parser) {}
    ~ParserGuard() { yaml_parser_delete(&parser_); }
    ParserGuard(const ParserGuard&) = delete;
    ParserGuard& operator=(const ParserGuard&) = delete;

private:
    yaml_parser_t& parser_;
};

class EventGuard {
public:
    explicit EventGuard(yaml_event_t& event) : event_(event) {}
    ~EventGuard() { yaml_event_delete(&event_); }
    EventGuard(const EventGuard&) = delete;
    EventGuard& operator=(const EventGuard&) = delete;

private:
    yaml_event_t& event_;
};

}  // namespace

class Loader {
public:
    // libyaml strips a byte order mark only when it detects the encoding
    // itself, and it must not: the text is UTF-8 whatever its first bytes.
    static std::string_view without_bom(std::string_view text) noexcept {
        return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
    }

    Loader(Document& doc, std::string_view text, std::size_t max_depth)
        : doc_(doc), text_(without_bom(text)), cursor_(text_), max_depth_(max_depth) {}

    void run() {
        yaml_parser_t parser;
        if (yaml_parser_initialize(&parser) == 0) throw std::bad_alloc();
        ParserGuard parser_guard(parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
        yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
        doc_.tags_.emplace_back();
        doc_.events_.reserve(std::min<std::size_t>(text_.size() / 8 + 16, 1u << 20));

        int documents = 0;
        for (bool more = true; more;) {
            yaml_event_t event;
            if (yaml_parser_parse(&parser, &event) == 0) {
                if (parser.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
                doc_.error_ = parser_error(parser);
                break;
            }
            EventGuard event_guard(event);
            switch (event.type) {
            case YAML_NO_EVENT:
            case YAML_STREAM_END_EVENT:
                more = false;
                break;
            case YAML_STREAM_START_EVENT:
            case YAML_DOCUMENT_END_EVENT:
                break;
            case YAML_DOCUMENT_START_EVENT:
                if (++documents == 2) {
                    doc_.more_documents_ = true;
                    more = false;
                }
                break;
            case YAML_ALIAS_EVENT:
                more = add_alias(event);
                break;
            case YAML_SCALAR_EVENT:
                add_scalar(event);
                break;
            case YAML_SEQUENCE_START_EVENT:
                if (!(more = can_open(event))) break;
                open_.push_back(add_start(EventKind::SequenceStart, event, event.data.sequence_start.tag,
                                          event.data.sequence_start.anchor));
                break;
            case YAML_MAPPING_START_EVENT:
                if (!(more = can_open(event))) break;
                open_.push_back(add_start(EventKind::MappingStart, event, event.data.mapping_start.tag,
                                          event.data.mapping_start.anchor));
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                add_end(event);
                break;
            }
        }
        // Collections left open by an error end with the list.
        for (std::uint32_t start : open_) doc_.events_[start].link = checked_u32(doc_.events_.size());
    }

private:
    // One more level of nesting, or the end of the document: no event past
    // the first collection too deep is ever pulled from libyaml.
    bool can_open(const yaml_event_t& event) {
        if (open_.size() < max_depth_) return true;
        doc_.error_ = recursion_limit_exceeded(to_mark(event.start_mark));
        return false;
    }

    Event& push(EventKind kind, const yaml_event_t& event) {
        checked_u32(doc_.events_.size() + 1);
        Event& e = doc_.events_.emplace_back();
        e.kind = kind;
        e.mark = to_mark(event.start_mark);
        return e;
    }

    std::uint32_t index_of_last() const { return static_cast<std::uint32_t>(doc_.events_.size() - 1); }

    void set_tag(Event& e, const yaml_char_t* tag) {
        if (tag == nullptr) return;
        std::string_view text(reinterpret_cast<const char*>(tag));
        e.tag_kind = classify_tag(text);
        if (e.tag_kind == TagKind::None) return;
        e.tag = checked_u32(doc_.tags_.size());
        doc_.tags_.push_back(copy(text));
    }

    void set_anchor(const yaml_char_t* anchor) {
        if (anchor == nullptr) return;
        // A later anchor of the same name hides the earlier one.
        anchors_.insert_or_assign(std::string(reinterpret_cast<const char*>(anchor)), index_of_last());
    }

    bool add_alias(const yaml_event_t& event) {
        std::string_view name(reinterpret_cast<const char*>(event.data.alias.anchor));
        auto it = anchors_.find(name);
        if (it == anchors_.end()) {
            Error error = custom_error("unknown anchor");
            error.mark = to_mark(event.start_mark);
            doc_.error_ = std::move(error);
            return false;
        }
        Event& e = push(EventKind::Alias, event);
        e.link = it->second;
        return true;
    }

    void add_scalar(const yaml_event_t& event) {
        const auto& scalar = event.data.scalar;
        Event& e = push(EventKind::Scalar, event);
        switch (scalar.style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE: e.style = ScalarStyle::SingleQuoted; break;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE: e.style = ScalarStyle::DoubleQuoted; break;
        case YAML_LITERAL_SCALAR_STYLE: e.style = ScalarStyle::Literal; break;
        case YAML_FOLDED_SCALAR_STYLE: e.style = ScalarStyle::Folded; break;
        default: e.style = ScalarStyle::Plain; break;
        }
        std::string_view value(reinterpret_cast<const char*>(scalar.value), scalar.length);
        e.size = checked_u32(value.size());
        e.data = nullptr;
        if (e.style == ScalarStyle::Plain || e.style == ScalarStyle::SingleQuoted ||
            e.style == ScalarStyle::DoubleQuoted) {
            std::size_t start = cursor_.byte_at(event.start_mark.index);
            std::size_t end = cursor_.byte_at(event.end_mark.index);
            if (e.style != ScalarStyle::Plain && end > start) --end;  // the closing quote
            if (end >= start + value.size() && std::memcmp(text_.data() + end - value.size(), value.data(), value.size()) == 0) {
                e.data = text_.data() + end - value.size();
                e.source_unchanged = true;
            }
        }
        if (e.data == nullptr) e.data = copy(value).data();
        set_tag(e, scalar.tag);
        set_anchor(scalar.anchor);
    }

    std::uint32_t add_start(EventKind kind, const yaml_event_t& event, const yaml_char_t* tag, const yaml_char_t* anchor) {
        Event& e = push(kind, event);
        set_tag(e, tag);
        set_anchor(anchor);
        return index_of_last();
    }

    void add_end(const yaml_event_t& event) {
        push(event.type == YAML_SEQUENCE_END_EVENT ? EventKind::SequenceEnd : EventKind::MappingEnd, event);
        if (!open_.empty()) {
            doc_.events_[open_.back()].link = checked_u32(doc_.events_.size());
            open_.pop_back();
        }
    }

    std::string_view copy(std::string_view text) {
        if (text.empty()) return {"", 0};
        if (text.size() > block_size / 4) {
            auto& block = doc_.blocks_.emplace_back(new char[text.size()]);
            std::memcpy(block.get(), text.data(), text.size());
            return {block.get(), text.size()};
        }
        if (doc_.free_ < text.size()) {
            doc_.cursor_ = doc_.blocks_.emplace_back(new char[block_size]).get();
            doc_.free_ = block_size;
        }
        char* out = doc_.cursor_;
        std::memcpy(out, text.data(), text.size());
        doc_.cursor_ += text.size();
        doc_.free_ -= text.size();
        return {out, text.size()};
    }

    Document& doc_;
    std::string_view text_;
    CharCursor cursor_;
    std::size_t max_depth_;
    std::vector<std::uint32_t> open_;  // the collections open at this point, outermost first
    std::unordered_map<std::string, std::uint32_t, SeededHash, std::equal_to<>> anchors_;
};

Document::~Document() = default;

Document Document::load(std::string_view text, std::size_t max_depth) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    Document doc;
    Loader(doc, text, max_depth).run();
    return doc;
}

std::size_t count_events(std::string_view text) {
    yaml_parser_t parser;
    if (yaml_parser_initialize(&parser) == 0) throw std::bad_alloc();
    ParserGuard parser_guard(parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    std::size_t count = 0;
    for (;;) {
        yaml_event_t event;
        if (yaml_parser_parse(&parser, &event) == 0) break;
        EventGuard event_guard(event);
        ++count;
        if (event.type == YAML_STREAM_END_EVENT) break;
    }
    return count;
}

}  // namespace tessel::yaml
