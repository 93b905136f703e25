// Conformance cases that the system's ICU cannot pass: ICU 72 (Debian 12)
// carries the UTS #46 mapping data of Unicode 15.0, and the conformance data
// expects that of Unicode 16 and 17. Each row names the case by file and
// input and says which change of the data it depends on. The tables run
// these inputs too but do not compare their results; every row must still
// occur in its file, so that the list cannot go stale unnoticed.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessel::url::testing {

// Reason labels for the rows below. Neither lookup function compares them: they tell a reader why
// a row is listed and can be read through the pointer find_idna_data_gap returns. The values carry
// no explicit numbers and are never stored or compared as integers; a new kind of difference needs
// a new enumerator here before a row can name it.
enum class IdnaDataGap {
    GeorgianCapital,  // U+10A0..U+10CD map to lower case since Unicode 15.1; ICU 72 disallows them
    CapitalSharpS,    // U+1E9E maps to U+00DF since Unicode 15.1; ICU 72 maps it to "ss"
    NowIgnored,       // U+180E, U+206A..U+206F, Hangul fillers, U+17B4/5, U+1D173..A are ignored since 15.1/16
    NowMapped,        // U+04C0, U+2132, U+2183 and some CJK compatibility ideographs are mapped since 15.1
    NewerUnicode,     // CJK Extension J (Unicode 17) is unassigned for ICU 72
};

// One skipped conformance case, identified by the pair of file and input; the same input in two
// files needs two rows, one per file.
struct IdnaGapCase {
    // The file name as the test passes it, compared byte for byte, so "toascii.json" here must be
    // spelt exactly as in the test's call to find_idna_data_gap.
    std::string_view file;
    std::string_view input;
    // Read only by whoever holds the row; it has no effect on whether the case is skipped.
    IdnaDataGap gap;
};

// Inline constexpr gives one shared definition to every file that includes this header and builds
// the array at compile time. Row order carries no meaning, since both functions scan the whole
// array. Each row must match exactly one case: a row with no matching case, or the same row listed
// twice, makes count_idna_data_gaps differ from the number of cases the test actually skipped, and
// the test fails.
inline constexpr IdnaGapCase idna_data_gaps[] = {
    {"toascii.json", "look\xE1\xA0\x8Eout.net", IdnaDataGap::NowIgnored},
    {"toascii.json", "look\xE2\x81\xABout.net", IdnaDataGap::NowIgnored},
    {"toascii.json", "\xD3\x80.com", IdnaDataGap::NowMapped},
    {"toascii.json", "\xF0\xAF\xA1\xA8.com", IdnaDataGap::NowMapped},
    {"toascii.json", "\xE2\x86\x83.com", IdnaDataGap::NowMapped},
    {"toascii.json", "\xE1\xBA\x9E.com", IdnaDataGap::CapitalSharpS},
    {"toascii.json", "\xE1\xBA\x9E.foo.com", IdnaDataGap::CapitalSharpS},
    {"IdnaTestV2.json", "FA\xE1\xBA\x9E.de", IdnaDataGap::CapitalSharpS},
    {"IdnaTestV2.json", "FA\xE1\xBA\x9E.DE", IdnaDataGap::CapitalSharpS},
    {"IdnaTestV2.json", "\xEF\xA5\x91\xF0\xAF\xA1\xA8\xF0\xAF\xA1\xB4\xF0\xAF\xA4\x9F\xF0\xAF\xA5\x9F\xF0\xAF\xA6\xBF", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "=\xCC\xB8\xE1\xA2\x99>\xCC\xB8.\xE1\x84\x89\xE1\x85\xA9\xE1\x86\xBE-\xE1\xA1\xB4\xE1\x82\xA0", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE2\x89\xA0\xE1\xA2\x99\xE2\x89\xAF.\xEC\x86\xA3-\xE1\xA1\xB4\xE1\x82\xA0", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9E\xA4\xA5\xF3\xA0\x85\xAE\xEF\xBC\x8E\xE1\xA1\x84\xE1\x82\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9E\xA4\xA5\xF3\xA0\x85\xAE.\xE1\xA1\x84\xE1\x82\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9E\xA4\x83\xF3\xA0\x85\xAE.\xE1\xA1\x84\xE1\x82\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9E\xA4\x83.\xE1\xA1\x84\xE1\x82\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9E\xA4\x83\xF3\xA0\x85\xAE\xEF\xBC\x8E\xE1\xA1\x84\xE1\x82\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9E\xA4\xA5.\xE1\xA1\x84\xE1\x82\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xC3\x9F\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xC3\x9F\xE3\x80\x82\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "SS\xE3\x80\x82\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "Ss\xE3\x80\x82\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "SS.\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "Ss.\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "SS\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "Ss\xEF\xBD\xA1\xF0\x90\x8B\xB3\xE1\x82\xAC\xE0\xBE\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xBA\xF0\x90\x8B\xB8\xF3\xA0\x84\x84\xE3\x80\x82\xF0\x9D\x9F\x9D\xED\x9F\xB6\xE1\x80\xBA", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xBA\xF0\x90\x8B\xB8\xF3\xA0\x84\x84\xE3\x80\x82" "5\xED\x9F\xB6\xE1\x80\xBA", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xBA\xF0\x90\x8B\xB8.5\xED\x9F\xB6\xE1\x80\xBA", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xEA\xA1\x86\xE3\x80\x82\xE2\x86\x83\xE0\xBE\xB5\xEB\x86\xAE-", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xEA\xA1\x86\xE3\x80\x82\xE2\x86\x83\xE0\xBE\xB5\xE1\x84\x82\xE1\x85\xAA\xE1\x87\x81-", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xE2\x84\xB2\xE1\x9F\x92.=\xCC\xB8", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xE2\x84\xB2\xE1\x9F\x92.\xE2\x89\xA0", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xEA\xA7\x90\xD3\x80\xE1\xAE\xAA\xE0\xA3\xB6\xEF\xBC\x8E\xEB\x88\xB5", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xEA\xA7\x90\xD3\x80\xE1\xAE\xAA\xE0\xA3\xB6\xEF\xBC\x8E\xE1\x84\x82\xE1\x85\xAF\xE1\x86\xBC", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xEA\xA7\x90\xD3\x80\xE1\xAE\xAA\xE0\xA3\xB6.\xEB\x88\xB5", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xEA\xA7\x90\xD3\x80\xE1\xAE\xAA\xE0\xA3\xB6.\xE1\x84\x82\xE1\x85\xAF\xE1\x86\xBC", IdnaDataGap::NowMapped},
    {"IdnaTestV2.json", "\xE3\x80\x82\xE3\x80\x82\xE1\x82\xA3\xE2\x89\xAF", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE3\x80\x82\xE3\x80\x82\xE1\x82\xA3>\xCC\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xDA\xB9\xEF\xBC\x8E\xE1\xA1\xB3\xE1\x85\x9F", IdnaDataGap::NowIgnored},
    {"IdnaTestV2.json", "\xDA\xB9.\xE1\xA1\xB3\xE1\x85\x9F", IdnaDataGap::NowIgnored},
    {"IdnaTestV2.json", "SS\xEA\xAB\xB6\xE1\xA2\xA5.\xE2\x8A\xB6\xE1\x83\x81\xE1\x82\xB6", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "Ss\xEA\xAB\xB6\xE1\xA2\xA5.\xE2\x8A\xB6\xE1\x83\x81\xE2\xB4\x96", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xBA.\xCE\xA3", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xBA.\xCF\x82", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xBA.\xCF\x83", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xA1\xE7\x95\x9D.<\xCC\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xA1\xE7\x95\x9D.\xE2\x89\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9F\x95\xBC\xEF\xBC\x8E\xEF\xBE\xA0", IdnaDataGap::NowIgnored},
    {"IdnaTestV2.json", "\xF0\x9F\x95\xBC.\xE1\x85\xA0", IdnaDataGap::NowIgnored},
    {"IdnaTestV2.json", "\xCF\x82\xE1\x83\x85\xE3\x80\x82\xDD\x9A", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xCE\xA3\xE1\x83\x85\xE3\x80\x82\xDD\x9A", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xCE\xA3\xE1\x83\x85.\xDD\x9A", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x90\xA9\x97.\xE1\x82\xA9\xE1\x82\xB5", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x90\xA9\x97.\xE1\x82\xA9\xE2\xB4\x95", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\xB2\xA4\xB1" "20.\xE9\x9F\xB3.\xEA\xA1\xA6" "1.", IdnaDataGap::NewerUnicode},
    {"IdnaTestV2.json", "\xE1\x82\xB5\xE3\x80\x82\xDB\xB0\xE2\x89\xAE\xC3\x9F\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5\xE3\x80\x82\xDB\xB0<\xCC\xB8\xC3\x9F\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5\xE3\x80\x82\xDB\xB0\xE2\x89\xAESS\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5\xE3\x80\x82\xDB\xB0<\xCC\xB8SS\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5\xE3\x80\x82\xDB\xB0\xE2\x89\xAESs\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5\xE3\x80\x82\xDB\xB0<\xCC\xB8Ss\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5.\xDB\xB0<\xCC\xB8SS\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5.\xDB\xB0\xE2\x89\xAESS\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5.\xDB\xB0\xE2\x89\xAESs\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x82\xB5.\xDB\xB0<\xCC\xB8Ss\xDD\x85", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\xB2\xAE\x9A" "9\xEA\x8D\xA9\xE1\x9F\x93.ss", IdnaDataGap::NewerUnicode},
    {"IdnaTestV2.json", "\xF0\xB2\xAE\x9A" "9\xEA\x8D\xA9\xE1\x9F\x93.SS", IdnaDataGap::NewerUnicode},
    {"IdnaTestV2.json", "\xE1\x82\xB6\xCD\xA6.", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE0\xA2\xBB.\xE1\x82\xA3\xF0\x9E\x80\x92", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE6\x94\x8C\xEA\xAF\xAD.\xE1\xA2\x96-\xE1\x82\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9F\x82\xB4\xE1\x82\xAB.\xE2\x89\xAE", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9F\x82\xB4\xE1\x82\xAB.<\xCC\xB8", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xF0\x9D\x85\xB5\xE3\x80\x82" "9\xF0\x9E\x80\x88\xE4\xAC\xBA" "1.", IdnaDataGap::NowIgnored},
    {"IdnaTestV2.json", "\xE1\x9E\xB4.\xEC\xAE\x87-", IdnaDataGap::NowIgnored},
    {"IdnaTestV2.json", "\xE1\x9E\xB4.\xE1\x84\x8D\xE1\x85\xB0\xE1\x86\xAE-", IdnaDataGap::NowIgnored},
    {"IdnaTestV2.json", "\xE1\x83\x81\xE1\x82\xB1" "6\xCC\x98\xE3\x80\x82\xC3\x9F\xE1\xAC\x83", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x83\x81\xE1\x82\xB1" "6\xCC\x98\xE3\x80\x82SS\xE1\xAC\x83", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x83\x81\xE2\xB4\x91" "6\xCC\x98\xE3\x80\x82Ss\xE1\xAC\x83", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x83\x81\xE1\x82\xB1" "6\xCC\x98.SS\xE1\xAC\x83", IdnaDataGap::GeorgianCapital},
    {"IdnaTestV2.json", "\xE1\x83\x81\xE2\xB4\x91" "6\xCC\x98.Ss\xE1\xAC\x83", IdnaDataGap::GeorgianCapital},
};

// Scans the table from the start and returns the first row whose file and input both equal the
// arguments, or nullptr when none does. The pointer refers into the static array, so it stays
// valid for the whole run. Each call costs one pass over the table, and the conformance test makes
// one call per case, before it compares any result.
inline const IdnaGapCase* find_idna_data_gap(std::string_view file, std::string_view input) {
    // Equality of string_view compares bytes, so letter case and the exact form of each character
    // count: the two IdnaTestV2.json inputs that differ only in ".de" against ".DE" need a row
    // each.
    for (const IdnaGapCase& gap : idna_data_gaps)
        if (gap.file == file && gap.input == input) return &gap;
    // No row: the caller compares the case's results as usual.
    return nullptr;
}

// Counts the rows naming the file, whatever their reason. The conformance test compares this with
// the number of cases it skipped, which is how a stale row shows up. Example: toascii.json has
// seven rows; if the data drops one of those inputs, the test skips six and reports the mismatch.
// A duplicate row would likewise raise this count by one while the case is still skipped only
// once.
inline std::size_t count_idna_data_gaps(std::string_view file) {
    std::size_t count = 0;
    // The comparison yields a bool, which adds 1 on a match and 0 otherwise.
    for (const IdnaGapCase& gap : idna_data_gaps) count += gap.file == file;
    // Rows of other files, such as IdnaTestV2.json, are not part of this count.
    return count;
}

}  // namespace tessel::url::testing
