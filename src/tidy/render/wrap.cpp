// Line wrapping.
//
// Words are packed greedily: a word joins the current line while the line
// with one space after each word stays within the width; a line is cut once
// per word, so a word longer than the width stands alone and is never broken.
// Paragraphs (split at "\n\n") are wrapped independently.
#include "tidy/render/wrap.hpp"

#include "platform/unicode/unicode.hpp"
#include "tidy/render/text.hpp"

namespace tessel::tidy {

void append_wrapped_paragraph(std::string& out, std::string_view paragraph, const WrapLayout& layout) {
    if (!layout.wrap) {
        out += paragraph;
        return;
    }
    const std::uint64_t width = saturating_sub(*layout.wrap, layout.double_indent.size());
    // The buffer is paragraph[line_start, line_end) plus one space: words are
    // contiguous in the paragraph, so a line is always a slice of it.
    std::size_t line_start = 0;
    std::uint64_t buffer_length = 0;
    bool first_line = true;
    auto finish_line = [&](std::size_t end) {
        if (!first_line) {
            out += '\n';
            out += layout.double_indent;
        }
        first_line = false;
        out += unicode::trim(paragraph.substr(line_start, end - line_start));
    };
    std::size_t pos = 0;
    bool first_word = true;
    for (;;) {
        std::size_t space = paragraph.find(' ', pos);
        std::size_t word_end = space == std::string_view::npos ? paragraph.size() : space;
        std::uint64_t word_length = word_end - pos;
        if (!first_word && saturating_add(saturating_add(buffer_length, word_length), 1) > width) {
            finish_line(pos);
            line_start = pos;
            buffer_length = 0;
        }
        first_word = false;
        buffer_length += word_length + 1;
        if (space == std::string_view::npos) break;
        pos = space + 1;
    }
    finish_line(paragraph.size());
}

void append_braced_value(std::string& out, std::string_view value, std::uint64_t line_length,
                         const WrapLayout& layout) {
    const std::uint64_t one_line = saturating_add(saturating_add(line_length, value.size()), 2);
    const bool has_break = value.find("\n\n") != std::string_view::npos;
    if (!has_break && !(layout.wrap && one_line > *layout.wrap)) {
        out += '{';
        out += value;
        out += '}';
        return;
    }
    out += "{\n";
    out += layout.double_indent;
    std::size_t pos = 0;
    for (;;) {
        std::size_t brk = value.find("\n\n", pos);
        std::size_t end = brk == std::string_view::npos ? value.size() : brk;
        append_wrapped_paragraph(out, value.substr(pos, end - pos), layout);
        if (brk == std::string_view::npos) break;
        out += "\n\n";
        out += layout.double_indent;
        pos = brk + 2;
    }
    out += '\n';
    out += layout.indent;
    out += '}';
}

}  // namespace tessel::tidy
