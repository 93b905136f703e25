// Parses arbitrary bytes and checks what must hold for every text: the blocks
// tile it, every block's text is its source, entries and the two indexes
// agree, an unedited write gives the text back, and queries, edits, the
// writer and the pre-filter run without faults. Small texts are also
// compared with the slow literal parser of the tests (reference.hpp).
//
// Run: raw_parse_fuzzer -max_len=65536 -timeout=5 fuzz/raw/corpus
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "raw/document.hpp"
#include "raw/edit.hpp"
#include "raw/query.hpp"
#include "raw/sanitize.hpp"
#include "raw/write.hpp"
#include "dump.hpp"
#include "reference.hpp"

namespace {

using namespace tessel;
using namespace tessel::raw;

#define FUZZ_CHECK(cond)                                                         \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                        \
        }                                                                        \
    } while (0)

void check_document(std::string_view text, const RawDocument& document) {
    std::uint64_t pos = 0;
    std::uint64_t entries = 0;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        const RawBlock block = document.block(i);
        FUZZ_CHECK(block.span().start == pos);
        FUZZ_CHECK(block.span().end > pos);
        pos = block.span().end;
        const std::string_view source = text.substr(block.span().start, block.span().size());
        if (block.kind() == BlockKind::Entry) {
            FUZZ_CHECK(block.index() == entries);
            const RawEntry entry = document.entry(entries++);
            FUZZ_CHECK(entry.source() == source);
            FUZZ_CHECK(entry.key() == block.key());
            FUZZ_CHECK(entry.span() == block.span());
            std::uint64_t last = entry.span().start;
            for (RawField field : entry.fields()) {
                FUZZ_CHECK(!field.name().empty());
                FUZZ_CHECK(field.value_span().start >= last && field.value_span().end <= entry.span().end);
                FUZZ_CHECK(field.content_span().start >= field.value_span().start);
                FUZZ_CHECK(field.content_span().end <= field.value_span().end);
                last = field.value_span().start;
                const auto positions = entry.field_positions(field.name());
                bool listed = false;
                for (std::uint64_t p : positions) listed = listed || p == field.index();
                FUZZ_CHECK(listed);
            }
            std::size_t indexed = 0;
            for (const RawIndexGroup& group : entry.field_index()) indexed += group.positions.size();
            FUZZ_CHECK(indexed == entry.field_count());
        } else {
            FUZZ_CHECK(block.text() == source);
        }
        if (block.kind() == BlockKind::Failed) FUZZ_CHECK(source[0] == '@' && !block.message().empty());
    }
    FUZZ_CHECK(pos == text.size());
    FUZZ_CHECK(entries == document.entry_count());
    std::size_t indexed = 0;
    for (const RawIndexGroup& group : document.key_index()) {
        indexed += group.positions.size();
        for (std::uint64_t p : group.positions) FUZZ_CHECK(document.entry(p).key() == group.name);
        const RawLookup found = raw_entry_index_by_key(document, group.name);
        FUZZ_CHECK(found.ok() == (group.positions.size() == 1));
    }
    FUZZ_CHECK(indexed == document.entry_count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RawDocument document = parse_bibtex_document(text);
    check_document(text, document);
    // The reference follows "%" comments by recursion: keep it to small texts.
    if (size <= 1024 && std::count(text.begin(), text.end(), '%') <= 6) {
        const std::string mine = testing::dump_document(document);
        const std::string expected = reference::dump_reference(text);
        if (mine != expected) {
            std::fprintf(stderr, "parser:    %s\nreference: %s\n", mine.c_str(), expected.c_str());
            std::abort();
        }
    }

    auto written = write_raw_document(document);
    FUZZ_CHECK(written.ok() && *written == text);

    (void)raw_string_definitions(document);
    (void)raw_comments(document);
    (void)raw_preamble_text(document);
    (void)failed_block_snapshots(document);

    // Edit every field with a value taken from the text; accepted edits must
    // keep the document writable.
    RawDocument edited = clone_raw_document(document);
    for (std::size_t e = 0; e < edited.entry_count(); ++e) {
        const std::size_t fields = edited.entry(e).field_count();
        for (std::size_t f = 0; f < fields; ++f) {
            const std::size_t from = (e * 7 + f * 13) % (size + 1);
            std::string value(text.substr(from, (e + f) % 9));
            (void)set_raw_field_value(edited, e, f, std::move(value));
            (void)raw_field_snapshot(edited, e, f);
        }
        (void)raw_field_index_by_name(edited, e, "title");
    }
    FUZZ_CHECK(set_raw_field_value(edited, edited.entry_count(), 0, "x").error().kind ==
               RawEditError::Kind::NotFound);
    FUZZ_CHECK(write_raw_document(edited).ok());
    auto again = write_raw_document(document);
    FUZZ_CHECK(again.ok() && *again == text);

    const EntryValidator odd_keys = [](std::string_view source) -> Result<BlockReading, std::string> {
        if (source.size() % 2 == 1) return Err{std::string("odd: 0-1")};
        BlockReading reading{{std::string(source.substr(0, source.size() % 5))}, {}};
        if (source.size() % 3 == 0) reading.abbreviations.emplace_back(source.substr(0, 2));
        return reading;
    };
    (void)prefilter_bibtex_for_recovery(text, false, true, odd_keys);
    (void)prefilter_bibtex_for_recovery(text, true, true, odd_keys);
    return 0;
}
