#include "tidy/document.hpp"

namespace tessel::tidy {

TidyDocument tidy_document_from_raw(const raw::RawDocument& document) {
    TidyDocument out;
    out.blocks = document.blocks();
    out.entries.reserve(document.entry_count());
    for (std::size_t i = 0; i < document.entry_count(); ++i) {
        const raw::RawEntry entry = document.entry(i);
        TidyEntry& copy = out.entries.emplace_back();
        copy.key = entry.key();
        copy.kind = entry.kind();
        copy.source = entry.source();
        copy.index = out.entries.size() - 1;
        copy.span = entry.span();
        copy.fields.reserve(entry.field_count());
        for (std::size_t j = 0; j < entry.field_count(); ++j) {
            const raw::RawField field = entry.field(j);
            TidyField& f = copy.fields.emplace_back();
            f.name = field.name();
            f.value = field.value();
            f.parts = field.parts();
            f.index = copy.fields.size() - 1;
            f.content_span = field.content_span();
            f.value_span = field.value_span();
            f.value_kind = field.value_kind();
        }
    }
    return out;
}

}  // namespace tessel::tidy
