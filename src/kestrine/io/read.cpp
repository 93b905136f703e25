#include "kestrine/io/read.hpp"

namespace tessel::io::detail {

Read<const Event*> peek_value(Reader& r) {
    auto followed = r.follow_alias();
    if (!followed) return Err{std::move(followed.error())};
    return r.peek();
}

Read<Key> read_key(Reader& r, const Path& map_path, std::string_view expected) {
    auto before = r.peek();
    if (!before) return Err{std::move(before.error())};
    Mark mark = (*before)->mark;
    bool direct = (*before)->kind != EventKind::Alias;
    auto event = r.next_value();
    if (!event) {
        yaml::fix(event.error(), mark, map_path);
        return Err{std::move(event.error())};
    }
    const Event& e = **event;
    if (e.kind == EventKind::Scalar) return Key{e.text(), direct};
    Error error = yaml::invalid_type(e.kind == EventKind::SequenceStart ? yaml::found_sequence : yaml::found_map, expected);
    yaml::fix(error, e.mark, map_path);
    return Err{std::move(error)};
}

std::string found(const Reader& r, const Event& event) { return yaml::found_event(r.document(), event); }

Error rejected(const Reader& r, const Event& event, std::string_view expected) {
    return yaml::invalid_type(found(r, event), expected);
}

Error rejected(Content content, std::string_view expected) {
    return yaml::invalid_type(yaml::found_content(content), expected);
}

types::ChunkedString single_chunk(std::string_view text, types::ChunkKind kind) {
    types::ChunkedString out;
    out.chunks.push_back(types::StringChunk{std::string(text), kind});
    return out;
}

}  // namespace tessel::io::detail
