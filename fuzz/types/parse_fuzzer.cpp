// Feeds arbitrary bytes to the value parsers of the entry model. The first
// byte picks the parser, the rest is the text. Besides running without
// faults, an accepted text must give a text form that parses back to an
// equal value (within the shapes whose text form is known to be lossless)
// and the orderings must be antisymmetric.
//
// Run: types_parse_fuzzer -max_len=4096 -timeout=5 fuzz/types/corpus
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrine/types/date.hpp"
#include "kestrine/types/format_string.hpp"
#include "kestrine/types/numeric.hpp"

namespace {

using namespace tessel::types;

#define FUZZ_CHECK(cond)                                                           \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

void fuzz_date(std::string_view text) {
    auto date = parse_date(text);
    if (!date) {
        FUZZ_CHECK(!date.error().message().empty());
        return;
    }
    FUZZ_CHECK(!date->day || date->month);
    FUZZ_CHECK(!date->month || *date->month < 12);
    if (date->year < 0 && date->year > -1000) return;  // written with three digits
    auto back = parse_date(date_to_string(*date));
    FUZZ_CHECK(back && *back == *date);
}

void fuzz_numeric(std::string_view text) {
    auto numeric = parse_numeric(text);
    if (!numeric) {
        FUZZ_CHECK(numeric.error() == NumericErrorKind::NoNumber ||
                   numeric.error() == NumericErrorKind::UnexpectedAfterSuffix);
        return;
    }
    FUZZ_CHECK(numeric->is_single() || numeric->set().size() >= 2);
    FUZZ_CHECK(numeric_cmp(*numeric, *numeric) == 0);
    std::string written = numeric_to_string(*numeric);
    if (numeric->is_single()) {
        auto back = parse_numeric(written);
        FUZZ_CHECK(back && *back == *numeric);
    }
}

void fuzz_page_ranges(std::string_view text) {
    auto ranges = parse_page_ranges(text);
    if (!ranges) return;
    for (std::size_t i = 0; i + 1 < ranges->parts.size(); ++i) {
        auto forward = compare_page_range_parts(ranges->parts[i], ranges->parts[i + 1]);
        auto backward = compare_page_range_parts(ranges->parts[i + 1], ranges->parts[i]);
        FUZZ_CHECK((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0));
    }
    (void)page_ranges_is_plural(*ranges);
    std::string written = page_ranges_to_string(*ranges);
    FUZZ_CHECK(written.size() <= 4 * text.size() + 16);
}

void fuzz_chunked_string(std::string_view text) {
    auto parsed = parse_chunked_string(text);
    if (!parsed) {
        FUZZ_CHECK(parsed.error().byte_offset < text.size() && text[parsed.error().byte_offset] == '}');
        return;
    }
    for (std::size_t i = 0; i + 1 < parsed->chunks.size(); ++i)
        FUZZ_CHECK(parsed->chunks[i].kind != parsed->chunks[i + 1].kind);
    auto back = parse_chunked_string(chunked_string_to_formattable(*parsed));
    FUZZ_CHECK(back && *back == *parsed);
    (void)chunked_string_to_display(*parsed);
}

void fuzz_durations(std::string_view text) {
    if (auto d = parse_duration_text(text)) {
        auto back = parse_duration_text(duration_to_string(*d));
        FUZZ_CHECK(back && *back == *d);
    }
    if (auto r = parse_duration_range(text)) {
        auto back = parse_duration_range(duration_range_to_string(*r));
        FUZZ_CHECK(back && *back == *r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0: fuzz_date(text); break;
        case 1: fuzz_numeric(text); break;
        case 2: fuzz_page_ranges(text); break;
        case 3: fuzz_chunked_string(text); break;
        case 4: fuzz_durations(text); break;
    }
    return 0;
}
