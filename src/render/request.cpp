// Render requests: cites to driver requests, the driver run, and the
// outputs of its result.
#include "render/request.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "kestrine/csl/driver.hpp"
#include "kestrine/csl/locale.hpp"
#include "kestrine/csl/rendering/render.hpp"
#include "platform/unicode/utf8.hpp"
#include "render/html.hpp"
#include "style/archive.hpp"

namespace tessel::render {

namespace {

// The built-in locales a render of the document can look up (those of the
// codes its locale chain looks for), which live until the process ends: a
// handle that owns nothing.
engine::SharedLocales built_in_locales(const DocumentData& document) {
    // Builds a LocaleData holding only the document's locale and style, which is what
    // locale_file_codes needs to derive the codes the locale chain looks for.
    engine::LocaleData data;
    if (document.locale) data.locale = *document.locale;
    data.style = document.style.get();
    std::vector<std::size_t> indices;
    for (std::string_view code : engine::locale_file_codes(data))
        if (const std::optional<std::size_t> index = style::bundled_locale_by_code(code)) indices.push_back(*index);
    // bundled_locale_set compares index lists element by element, so one set of codes must always
    // give the same list to reuse the cached decode; for example, indices 7, 3, 7 become 3, 7.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // The shared_ptr is an empty owner; the pointer goes to the list that bundled_locale_set keeps
    // until the process ends.
    return engine::SharedLocales(std::shared_ptr<void>(), &style::bundled_locale_set(indices));
}

// Every request of a run carries the same style, locale and locale handle, so all citations and
// the bibliography resolve terms from one locale set.
engine::CitationRequest make_request(const DocumentData& document, const engine::SharedLocales& locales,
                                     std::vector<engine::CitationItem> items) {
    engine::CitationRequest request;
    request.items = std::move(items);
    request.locale = document.locale;
    request.style = document.style;
    request.locale_files = locales;
    return request;
}

}  // namespace

std::optional<csl::Locator> locator_kind_from_label(std::string_view label) { return csl::parse_locator(label); }

Result<engine::DriverResult, RenderError> run_citation_driver(const DocumentData& document,
                                                             std::span<const CitationCites> citations,
                                                             bool full_library, bool citations_wanted,
                                                             engine::BibliographySink* bibliography_sink) {
    // The locales are worked out once per run and shared by every request built below.
    const engine::SharedLocales locales = built_in_locales(document);
    engine::CitationDriver driver;
    driver.citations_wanted = citations_wanted;
    driver.bibliography_sink = bibliography_sink;
    // One request per citation, plus one per library entry when full_library is set.
    driver.requests.reserve(citations.size() + (full_library ? document.library->size() : 0));
    for (const CitationCites& cites : citations) {
        std::vector<engine::CitationItem> items;
        items.reserve(cites.size());
        for (const CiteInput& cite : cites) {
            const types::Entry* entry = document.library->find(cite.key);
            // The first missing key ends the run before the driver is finished, so no partial
            // result comes back.
            if (!entry) return Err{RenderError{RenderErrorKind::MissingReference, cite.key}};
            engine::CitationItem item;
            item.entry = entry;
            // The item's index is its 0-based position within its own citation.
            item.index = items.size();
            if (cite.locator) {
                // A label is looked at only when a locator is present; a label given without a
                // locator is never checked.
                const std::string_view label = cite.label ? std::string_view(*cite.label) : "page";
                const std::optional<csl::Locator> kind = locator_kind_from_label(label);
                // The label is checked before the locator is trimmed, so a blank locator such as "
                // " with an unknown label still fails here.
                if (!kind) return Err{RenderError{RenderErrorKind::UnknownLocatorLabel, std::string(label)}};
                // An empty locator is no locator: no label, no "ibid." with one.
                if (!unicode::trim(*cite.locator).empty()) item.locator = engine::CiteLocator{*kind, *cite.locator};
            }
            items.push_back(std::move(item));
        }
        driver.requests.push_back(make_request(document, locales, std::move(items)));
    }
    // Full-library requests come after the caller's citations, each a single item with no locator,
    // in the library's iteration order.
    if (full_library) {
        for (const auto& [key, entry] : *document.library) {
            engine::CitationItem item;
            item.entry = &entry;
            driver.requests.push_back(make_request(document, locales, {std::move(item)}));
        }
    }
    // The bibliography request takes the same style, locale and locale handle as the citation
    // requests.
    engine::BibliographyRequest bibliography;
    bibliography.style = document.style;
    bibliography.locale = document.locale;
    bibliography.locale_files = locales;
    // driver_finish consumes the driver together with all the requests queued in it.
    auto result = engine::driver_finish(std::move(driver), std::move(bibliography), engine::element_renderer());
    // The driver's error text becomes a Message error.
    if (!result) return Err{RenderError{RenderErrorKind::Message, std::move(result.error())}};
    return std::move(*result);
}

// The plain text and the HTML are written from citation.citation before it is moved into the tree;
// doing the move first would leave those writers with moved-from children.
Result<RenderedOutput, std::string> render_citation_texts(engine::RenderedCitation citation) {
    RenderedOutput out;
    engine::elem_children_append_plain_text(citation.citation, out.text);
    write_elem_children_html(citation.citation, out.html);
    out.tree.value = RenderedTree::Citation{std::move(citation.citation)};
    return out;
}

Result<DocumentOutput, RenderError> render_document(const DocumentData& document,
                                                   std::vector<CitationCites> citations) {
    BibliographyWriter bibliography;
    // The citations are wanted here, while the sink collects the bibliography items for the
    // writer.
    auto result = run_citation_driver(document, citations, false, true, &bibliography);
    if (!result) return Err{std::move(result.error())};
    DocumentOutput out;
    out.citations.reserve(result->citations.size());
    for (engine::RenderedCitation& citation : result->citations) {
        auto texts = render_citation_texts(std::move(citation));
        // An output failure is a plain string, so it is wrapped as a Message.
        if (!texts) return Err{RenderError{RenderErrorKind::Message, std::move(texts.error())}};
        out.citations.push_back(std::move(*texts));
    }
    // finish is told whether the driver produced a bibliography at all; the header gives an empty
    // tree when the style has none.
    out.bibliography = std::move(bibliography).finish(result->bibliography.has_value());
    return out;
}

Result<RenderedOutput, RenderError> render_cited_bibliography(const DocumentData& document,
                                                             std::vector<CitationCites> citations) {
    BibliographyWriter bibliography;
    // With citations not wanted, the driver run only feeds the bibliography sink.
    auto result = run_citation_driver(document, citations, false, false, &bibliography);
    if (!result) return Err{std::move(result.error())};
    return std::move(bibliography).finish(result->bibliography.has_value());
}

Result<RenderedOutput, RenderError> render_full_bibliography(const DocumentData& document) {
    BibliographyWriter bibliography;
    // The citation span is empty and full_library is set, so each library entry is cited exactly
    // once by a request of its own.
    auto result = run_citation_driver(document, {}, true, false, &bibliography);
    if (!result) return Err{std::move(result.error())};
    return std::move(bibliography).finish(result->bibliography.has_value());
}

}  // namespace tessel::render
