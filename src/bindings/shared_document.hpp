// SharedDocument: the single-thread cell behind a BibDocument and its views.
//
// The count is not atomic: every object holding a handle is bound to one
// thread, and handles are only copied or dropped with the interpreter lock
// held. Claims keep readers apart from the one writer (BibField.value); a
// conflict can't happen on one thread, so it is a broken invariant.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/base/internal_error.hpp"
#include "raw/document.hpp"

namespace tessel::bindings {

class SharedDocument {
    struct Cell;

public:
    explicit SharedDocument(raw::RawDocument document) : cell_(new Cell{1, 0, std::move(document)}) {}
    SharedDocument(const SharedDocument& other) noexcept : cell_(other.cell_) { ++cell_->count; }
    SharedDocument(SharedDocument&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    SharedDocument& operator=(const SharedDocument&) = delete;
    SharedDocument& operator=(SharedDocument&&) = delete;
    ~SharedDocument() {
        if (cell_ && --cell_->count == 0) delete cell_;
    }

    // Read access for the length of the returned guard's life.
    class Reader {
    public:
        explicit Reader(const SharedDocument& handle) : cell_(handle.cell_) {
            if (cell_->claims < 0) throw InternalError("Already mutably borrowed");
            ++cell_->claims;
        }
        ~Reader() { --cell_->claims; }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const raw::RawDocument& operator*() const noexcept { return cell_->document; }
        const raw::RawDocument* operator->() const noexcept { return &cell_->document; }

    private:
        Cell* cell_;
    };

    class Writer {
    public:
        explicit Writer(const SharedDocument& handle) : cell_(handle.cell_) {
            if (cell_->claims != 0) throw InternalError("Already borrowed");
            cell_->claims = -1;
        }
        ~Writer() { cell_->claims = 0; }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        raw::RawDocument& operator*() const noexcept { return cell_->document; }

    private:
        Cell* cell_;
    };

    Reader read() const { return Reader(*this); }
    Writer write() const { return Writer(*this); }

private:
    struct Cell {
        std::size_t count;
        std::ptrdiff_t claims;  // n > 0 readers, -1 the writer
        raw::RawDocument document;
    };
    Cell* cell_;
};

}  // namespace tessel::bindings
