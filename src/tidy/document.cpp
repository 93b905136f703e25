#include "tidy/document.hpp"

namespace tessel::tidy {

namespace {

// Texts are copied field by field (most are short and stay inline in their
// strings); entry sources are views into the kept parsed document, so the
// copy costs about one allocation per field.
TidyDocument copy_from(std::shared_ptr<const raw::RawDocument> parsed) {
    const raw::RawDocument& document = *parsed;
    const std::string_view text = document.text();
    TidyDocument out;
    out.blocks = document.blocks();
    out.entries.reserve(document.entry_count());
    for (std::size_t i = 0; i < document.entry_count(); ++i) {
        const raw::RawEntry entry = document.entry(i);
        TidyEntry& copy = out.entries.emplace_back();
        copy.key = entry.key();
        copy.kind = entry.kind();
        copy.span = entry.span();
        copy.source = text.substr(copy.span.start, copy.span.end - copy.span.start);
        copy.index = i;
        copy.fields.reserve(entry.field_count());
        for (std::size_t j = 0; j < entry.field_count(); ++j) {
            const raw::RawField field = entry.field(j);
            TidyField& f = copy.fields.emplace_back();
            f.name = field.name();
            f.value = field.value();
            f.value_kind = field.value_kind();
            if (f.value_kind == raw::RawValueKind::Concatenated) f.parts = field.parts();
            f.index = j;
            f.content_span = field.content_span();
            f.value_span = field.value_span();
        }
    }
    out.parsed = std::move(parsed);
    return out;
}

}  // namespace

TidyDocument tidy_document_from_raw(const raw::RawDocument& document) {
    return copy_from(std::make_shared<const raw::RawDocument>(document));
}

TidyDocument tidy_document_from_raw(raw::RawDocument&& document) {
    return copy_from(std::make_shared<const raw::RawDocument>(std::move(document)));
}

}  // namespace tessel::tidy
