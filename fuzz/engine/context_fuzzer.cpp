// Drives a rendering context with a write sequence decoded from the input:
// texts, prefixes, suffixes, formats, text cases, quotes, strip-periods,
// chunks. Every push is paired with its pop, so no sequence may break an
// invariant: an InternalError is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/csl/context.hpp"

using namespace tessel;
using namespace tessel::engine;

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string_view text() {
        std::size_t n = byte() % 12;
        if (n > size - pos) n = size - pos;
        std::string_view out(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return out;
    }
};

enum class Frame : std::uint8_t { Elem, Format, Case };
struct Open {
    Frame kind;
    ElemLocation location;
    std::size_t position;
};

csl::LocaleTerm quote(csl::Term term, const char* text) {
    csl::LocaleTerm t;
    t.term = term;
    t.single = text;
    return t;
}

void close(RenderContext& ctx, const Open& open, Reader& in) {
    switch (open.kind) {
        case Frame::Elem:
            if (in.byte() & 1) {
                std::string_view suffix = in.text();
                context_commit_with_suffix(ctx, suffix, open.location);
            } else {
                writing_commit_elem(ctx.writing, open.location, std::nullopt, ElemMeta::of(ElemMetaKind::Text));
            }
            break;
        case Frame::Format: writing_pop_format(ctx.writing, open.position); break;
        case Frame::Case: writing_pop_case(ctx.writing, open.position); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const csl::IndependentStyle style;
    static const std::vector<csl::Locale> files = [] {
        csl::Locale en;
        en.lang = "en-US";
        en.terms = {quote(csl::Term::CloseQuote, "\u201D"), quote(csl::Term::CloseInnerQuote, "'")};
        return std::vector<csl::Locale>{en};
    }();
    static const types::Entry entry("k", types::EntryType::Book);

    LocaleData locale_data;
    locale_data.style = &style;
    locale_data.locale_files = files;
    Reader in{data, size};
    try {
        RenderContext ctx(locale_data, entry, CiteInfo{}, std::nullopt, std::nullopt);
        std::vector<Open> open;
        while (!in.done() && open.size() < 64) {
            switch (in.byte() % 11) {
                case 0: case 1: context_push_str(ctx, in.text()); break;
                case 2: {
                    std::string_view prefix = in.text();
                    open.push_back({Frame::Elem, writing_push_elem(ctx.writing, prefix), 0});
                    break;
                }
                case 3:
                    if (!open.empty()) {
                        close(ctx, open.back(), in);
                        open.pop_back();
                    }
                    break;
                case 4: {
                    csl::Formatting f;
                    const std::uint8_t b = in.byte();
                    if (b & 1) f.font_style = csl::FontStyle::Italic;
                    if (b & 2) f.font_weight = csl::FontWeight::Bold;
                    open.push_back({Frame::Format, {}, writing_push_format(ctx.writing, f)});
                    break;
                }
                case 5: {
                    const std::uint8_t b = in.byte() % 7;
                    std::optional<csl::TextCase> text_case;
                    if (b < 6) text_case = static_cast<csl::TextCase>(b);
                    open.push_back({Frame::Case, {}, writing_push_case(ctx.writing, text_case)});
                    break;
                }
                case 6: ctx.writing.punctuation_in_quote = true; break;
                case 7: ctx.writing.strip_periods = !ctx.writing.strip_periods; break;
                case 8: {
                    types::ChunkedString s;
                    const std::uint8_t kind = in.byte() % 3;
                    types::chunked_string_push_str(s, in.text(), static_cast<types::ChunkKind>(kind));
                    context_push_chunked(ctx, s);
                    break;
                }
                case 9: writing_ensure_space(ctx.writing); break;
                case 10:
                    (void)writing_has_content_since(ctx.writing, open.empty() || open.back().kind != Frame::Elem
                                                                     ? ElemLocation{}
                                                                     : open.back().location);
                    break;
            }
        }
        while (!open.empty()) {
            close(ctx, open.back(), in);
            open.pop_back();
        }
        (void)writing_finish(std::move(ctx.writing));
    } catch (const InternalError& e) {
        std::fprintf(stderr, "internal error: %s\n", e.what());
        std::abort();
    }
    return 0;
}
