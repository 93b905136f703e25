// Folds arbitrary bytes under every case setting, pushed whole and in two
// pieces across a setting switch. Checks that folding never faults, that
// Unchanged gives its input back, that the folder is empty afterwards, and
// that outside the three plain settings pushing the decoded characters one
// by one gives what pushing the text whole gives (the whole-text loop takes
// shortcuts the single-character path does not). Raw code points, invalid
// ones included, are pushed too.
//
// Run: case_fold_fuzzer -max_len=4096
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrine/lang/case_folder.hpp"
#include "platform/unicode/utf8.hpp"

namespace {

using namespace tessel::lang;

#define FUZZ_CHECK(cond)                                                           \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the switches and the split point.
    const unsigned flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const CaseSetting settings[] = {
        CaseSetting::title(),
        CaseSetting::title({.capitalize_first_word = (flags & 1) != 0,
                            .capitalize_last_word = (flags & 2) != 0,
                            .hyphen_splits_words = (flags & 4) != 0,
                            .keep_all_caps = (flags & 8) != 0,
                            .lowercase_minor_words = (flags & 16) != 0,
                            .trim_leading_space = (flags & 32) != 0,
                            .trim_trailing_space = (flags & 64) != 0,
                            .minor_word_length_limit = (flags & 128) ? std::optional<std::size_t>(3) : std::nullopt}),
        CaseSetting::sentence(),
        CaseSetting::sentence({.capitalize_mixed_case = (flags & 1) != 0,
                               .keep_after_punctuation = (flags & 2) != 0,
                               .keep_all_caps = (flags & 4) != 0,
                               .capitalize_proper_nouns = (flags & 8) != 0,
                               .trim_leading_space = (flags & 16) != 0,
                               .trim_trailing_space = (flags & 32) != 0}),
        CaseSetting::uppercase(),
        CaseSetting::lowercase(),
        CaseSetting::unchanged(),
        CaseSetting::capitalize_first(),
        CaseSetting::capitalize_all(),
    };
    const std::size_t split = text.empty() ? 0 : flags % (text.size() + 1);
    CaseFolder folder;
    for (const CaseSetting& setting : settings) {
        folder.reconfigure(setting);
        folder.push_str(text);
        const std::string whole = folder.finish();
        if (setting == CaseSetting::unchanged()) FUZZ_CHECK(whole == text);
        FUZZ_CHECK(folder.buffer().empty() && folder.at_start());

        const CaseKind kind = setting.kind();
        if (kind != CaseKind::Uppercase && kind != CaseKind::Lowercase && kind != CaseKind::Unchanged) {
            folder.reconfigure(setting);
            for (std::size_t pos = 0; pos < text.size();) folder.push_char(tessel::unicode::decode_utf8(text, pos));
            FUZZ_CHECK(folder.finish() == whole);
        }

        for (const CaseSetting& other : settings) {
            folder.reconfigure(setting);
            folder.push_str(text.substr(0, split));
            folder.reconfigure(other);
            folder.push_str(text.substr(split));
            (void)folder.finish();
        }
    }
    // The same bytes as raw code points, four at a time.
    for (const CaseSetting& setting : settings) {
        folder.reconfigure(setting);
        for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
            char32_t c = 0;
            for (std::size_t k = 0; k < 4; ++k) c = (c << 8) | static_cast<unsigned char>(text[i + k]);
            folder.push_char(c % 0x110100);
        }
        (void)folder.finish();
    }
    return 0;
}
