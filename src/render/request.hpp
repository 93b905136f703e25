// Document render requests: the citations of a document, each a list of
// cites given by key, locator and locator label, turned into the citation
// driver's requests; the driver run; and the plain text, HTML and tree of
// every citation and of the bibliography.
//
// A run reads the library, the style and the built-in locales and changes
// none of them, so several threads may render from one document at once;
// it touches no Python object. Failures are RenderError values: a cited key
// the library lacks, a locator label that names no locator kind (the first
// failing cite, in citation and cite order, decides; within a cite the key
// is checked before the label), and, as a Message, an item that needs more
// elements than the renderer's budget allows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrine/csl/records.hpp"
#include "kestrine/types/entry.hpp"
#include "platform/base/result.hpp"
#include "platform/csl/taxonomy.hpp"
#include "render/output.hpp"

namespace tessel::render {

// One cite as the caller gives it.
struct CiteInput {
    std::string key;
    std::optional<std::string> locator;
    std::optional<std::string> label;  // a locator label; "page" when absent
};

// The cites of one citation, in order.
using CitationCites = std::vector<CiteInput>;

enum class RenderErrorKind : std::uint8_t {
    MissingReference,     // `text` is the key
    UnknownLocatorLabel,  // `text` is the label as given
    Message,              // `text` is an English message
};

struct RenderError {
    RenderErrorKind kind = RenderErrorKind::Message;
    std::string text;

    friend bool operator==(const RenderError&, const RenderError&) = default;
};

// What a document renders from: its library (borrowed for the call), its
// style and its optional locale code.
struct DocumentData {
    const types::Library* library = nullptr;  // never null
    engine::SharedStyle style;                // never null
    std::optional<std::string> locale;
};

// The locator kind a label names, exactly as written (case matters, no
// trimming): the 29 kind names, and "sub verbo" beside "sub-verbo".
std::optional<csl::Locator> locator_kind_from_label(std::string_view label);

// Builds one request per citation (and, with full_library, one more per
// library entry in library order, a single cite without locator) and runs
// the driver; without citations_wanted the result holds no citations.
// Errors: MissingReference, UnknownLocatorLabel; the driver's
// failure as Message.
// With a sink, the bibliography's items go to it (see CitationDriver).
[[nodiscard]] Result<engine::DriverResult, RenderError> run_citation_driver(
    const DocumentData& document, std::span<const CitationCites> citations, bool full_library,
    bool citations_wanted = true, engine::BibliographySink* bibliography_sink = nullptr);

// The outputs of one rendered citation: its plain text, HTML and tree (the
// citation's own, moved in rather than copied).
[[nodiscard]] Result<RenderedOutput, std::string> render_citation_texts(engine::RenderedCitation citation);

struct DocumentOutput {
    RenderedOutput bibliography;          // Empty tree when the style has no bibliography
    std::vector<RenderedOutput> citations;  // one per citation, in the caller's order
};

// The citations and the bibliography. Errors: those of run_citation_driver;
// a failure of an output as Message.
[[nodiscard]] Result<DocumentOutput, RenderError> render_document(const DocumentData& document,
                                                                 std::vector<CitationCites> citations);

// The bibliography of the cited entries only.
[[nodiscard]] Result<RenderedOutput, RenderError> render_cited_bibliography(const DocumentData& document,
                                                                          std::vector<CitationCites> citations);

// The bibliography of every library entry, each cited once by a citation
// of its own (none of which is kept), in library order.
[[nodiscard]] Result<RenderedOutput, RenderError> render_full_bibliography(const DocumentData& document);

}  // namespace tessel::render
