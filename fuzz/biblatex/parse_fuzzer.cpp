// Parses arbitrary bytes and checks what must hold for every text: both
// steps end in a value or one error whose span lies inside the text; a
// parse with abbreviations left unresolved never fails where the full parse
// succeeds, and the literal reading agrees with it; every chunk and field
// span lies inside; values hold white space as BibTeX reads it; and every
// typed read of every field, by its own name and by the aliased names, runs
// without fault, its errors pointing inside. The value parsers also get the
// raw bytes.
//
// Run: biblatex_parse_fuzzer -max_len=65536 -timeout=5 -dict=fuzz/biblatex/biblatex.dict fuzz/biblatex/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/biblatex/biblatex.hpp"
#include "platform/biblatex/fields.hpp"
#include "platform/biblatex/value.hpp"

namespace {

using namespace tessel;
using namespace tessel::biblatex;

#define FUZZ_CHECK(cond)                                                           \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

bool inside(std::string_view text, Span span) { return span.start <= span.end && span.end <= text.size(); }

constexpr std::string_view aliased[] = {"journaltitle", "location", "institution", "annotation", "eprinttype"};

bool is_tex_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Outside verbatim fields a value holds no tab or line end and no two blanks
// in a row, also across chunks (math counts on its own), and none at its
// ends; verbatim fields hold no line end.
void check_white_space(const Field& field) {
    const bool verbatim = detail::is_verbatim_field(field.name);
    bool after_space = true;  // the value's start counts as a blank
    for (const Chunk& chunk : field.value) {
        if (verbatim) {
            FUZZ_CHECK(chunk.text.find_first_of("\n\r") == std::string::npos);
            continue;
        }
        const bool math = chunk.kind == ChunkKind::Math;
        if (math) after_space = false;
        for (char c : chunk.text) {
            FUZZ_CHECK(c != '\t' && c != '\n' && c != '\r');
            if (c == ' ') FUZZ_CHECK(!after_space);
            after_space = c == ' ';
        }
        if (math) after_space = false;
    }
    if (!verbatim && !field.value.empty() && field.value.back().kind != ChunkKind::Math)
        FUZZ_CHECK(field.value.back().text.back() != ' ');
}

void check_reads(std::string_view text, const Entry& entry) {
    FUZZ_CHECK(inside(text, entry.span));
    FUZZ_CHECK(inside(text, entry.key_span));
    auto read_all = [&](std::string_view name) {
        (void)read_names(entry, name);
        (void)read_list(entry, name);
        (void)read_text(entry, name);
        (void)read_integer_or_chunks(entry, name);
        (void)read_page_ranges(entry, name);
        (void)read_language_list(entry, name);
        (void)read_language(entry, name);
        if (auto integer = read_integer(entry, name); !integer) FUZZ_CHECK(inside(text, integer.error().span));
    };
    for (const Field& field : entry.fields) {
        FUZZ_CHECK(inside(text, field.span));
        for (const Chunk& chunk : field.value) {
            FUZZ_CHECK(inside(text, chunk.span));
            FUZZ_CHECK(!chunk.text.empty());
        }
        check_white_space(field);
        read_all(field.name);
    }
    for (std::string_view name : aliased) read_all(name);
    (void)read_editors(entry);
    for (DateField which : {DateField::Date, DateField::Event, DateField::Url})
        if (auto date = read_date(entry, which); !date) FUZZ_CHECK(inside(text, date.error().span));
    (void)entry_kind(entry.kind);
    Entry copy = entry;
    while (!copy.fields.empty()) FUZZ_CHECK(remove_field(copy, copy.fields.front().name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto syntax = parse_raw_bibliography(text);
    auto unresolved = parse_raw_bibliography(text, SyntaxOptions{.resolve_abbreviations = false});
    auto validated = validate_entry_syntax(text);
    FUZZ_CHECK(validated.ok() == unresolved.ok());
    // The literal reading accepts what the unresolved parse accepts, entry
    // for entry.
    auto literal = read_literally(text);
    FUZZ_CHECK(literal.ok() == unresolved.ok());
    if (literal) FUZZ_CHECK(literal->entries.size() == unresolved->entries.size());
    if (!unresolved) {
        FUZZ_CHECK(inside(text, unresolved.error().span));
        FUZZ_CHECK(!unresolved.error().display().empty());
    }
    // Resolving abbreviations only adds failures.
    if (syntax) FUZZ_CHECK(unresolved.ok());
    if (!syntax) {
        FUZZ_CHECK(inside(text, syntax.error().span));
    } else {
        auto resolved = resolve_bibliography(std::move(*syntax));
        if (!resolved) {
            FUZZ_CHECK(inside(text, resolved.error().span));
            (void)resolved.error().display();
        } else {
            for (const Entry& entry : resolved->entries) check_reads(text, entry);
        }
    }

    // The value parsers on the raw bytes, and the name splitter on one chunk.
    (void)parse_date(text);
    (void)parse_integer(text);
    (void)parse_page_ranges(text);
    (void)parse_language(text);
    (void)parse_editor_type(text);
    const Chunks chunks = {Chunk{std::string(text), Span{0, size}, ChunkKind::Normal}};
    (void)parse_names(chunks);
    (void)verbatim_text(chunks);
    return 0;
}
