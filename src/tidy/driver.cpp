// The tidy driver.
//
// Pass order: line ends, parse, working document, syntax check, missing-key
// warnings, keys, duplicates, block order, writing, final line feed. Only
// the writer sees generated keys; every earlier pass and the sort see the
// keys as written in the source.
#include "tidy/driver.hpp"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/unicode/unicode.hpp"
#include "raw/document.hpp"
#include "tidy/document.hpp"
#include "tidy/duplicates.hpp"
#include "tidy/keys.hpp"
#include "tidy/render/layout.hpp"
#include "tidy/render/sort.hpp"

namespace tessel::tidy {

namespace {

// "\r\n" and then every lone "\r" become "\n".
std::string normalize_line_ends(std::string_view source) {
    std::string text;
    text.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '\r') {
            text += source[i];
            continue;
        }
        text += '\n';
        if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
    }
    return text;
}

[[gnu::cold]] TidyFailure syntax_failure(std::string_view text, const raw::RawBlock& block) {
    const std::uint64_t byte = block.span().start;
    const std::string_view before = text.substr(0, std::min<std::size_t>(byte, text.size()));
    std::uint64_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    const std::uint64_t column = unicode::count_chars(before.substr(line_start)) + 1;
    std::optional<char32_t> character;
    const std::string_view failed = block.text();
    if (!failed.empty()) {
        std::size_t pos = 0;
        character = unicode::decode_utf8(failed, pos);
    }
    return TidyFailure::syntax(std::string(block.message()), line, column, byte, character);
}

Result<TidyReport, TidyFailure> tidy(std::string_view source, const TidyOptions& options) {
    // 1-3: line ends, parse, working document.
    std::string normalized;
    std::string_view text = source;
    if (source.find('\r') != std::string_view::npos) {
        normalized = normalize_line_ends(source);
        text = normalized;
    }
    const TidyDocument document = tidy_document_from_raw(raw::parse_bibtex_document(text));

    // 4: the first failed block ends the call.
    for (const raw::RawBlock& block : document.blocks)
        if (block.kind() == raw::BlockKind::Failed) return Err(syntax_failure(text, block));

    // 5: missing keys.
    TidyReport report;
    for (const TidyEntry& entry : document.entries) {
        if (unicode::trim(entry.key).empty())
            report.warnings.push_back({TidyWarningKind::missing_key(),
                                       entry.kind + " entry does not have a citation key."});
    }

    // 6: generated keys, used by the writer only.
    GeneratedKeyMap keys;
    if (options.generate_keys) {
        auto generated = assign_citation_keys(document.entries, *options.generate_keys);
        if (!generated) return Err(TidyFailure::with_message(std::move(generated).error()));
        keys.swap(*generated);
    }

    // 7-8: duplicates.
    DuplicateOutcome duplicates = detect_duplicates(document.entries, options);
    report.warnings.insert(report.warnings.end(), duplicates.warnings.begin(), duplicates.warnings.end());

    // 9: block order.
    std::vector<std::size_t> order;
    if (options.sort) order = sorted_block_order(document, duplicates, *options.sort);

    // 10-11: writing, and the last line feed.
    const TidyRenderInputs inputs{document, options, duplicates, keys};
    BlockWriteState state;
    // Tidied text is usually a little longer than its source (alignment,
    // escapes); one reservation avoids copying it while it grows.
    report.bibtex.reserve(text.size() + text.size() / 2 + 1);
    if (options.sort) {
        for (std::size_t b : order) render_tidy_block(report.bibtex, document.blocks[b], inputs, state);
    } else {
        for (const raw::RawBlock& block : document.blocks) render_tidy_block(report.bibtex, block, inputs, state);
    }
    if (report.bibtex.empty() || report.bibtex.back() != '\n') report.bibtex += '\n';

    report.count = document.entries.size();
    return report;
}

}  // namespace

Result<TidyReport, TidyFailure> run_tidy(std::string_view source, const TidyOptions& options) {
    try {
        return tidy(source, options);
    } catch (const std::length_error&) {
        // A text beyond what std::string can hold is the same outcome as
        // running out of memory.
        throw std::bad_alloc();
    }
}

}  // namespace tessel::tidy
