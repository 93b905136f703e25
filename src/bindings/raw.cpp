// The BibTeX document classes.
#include "bindings/pending.hpp"

namespace tessel::bindings {

namespace {

template <const char* Internal>
struct PendingBound {
    using Value = PendingValue;
    static constexpr bool thread_bound = true;
    static constexpr const char* internal_name = Internal;
};

constexpr char bib_document_internal[] = "_tessel_core::raw::BibDocument";
constexpr char bib_entry_map_internal[] = "_tessel_core::raw::BibEntryMap";
constexpr char bib_entry_internal[] = "_tessel_core::raw::BibEntry";
constexpr char bib_field_map_internal[] = "_tessel_core::raw::BibFieldMap";
constexpr char bib_field_internal[] = "_tessel_core::raw::BibField";

py::ClassDef bib_document_definition() { return {"tessel_core.BibDocument", nullptr, {}}; }
py::ClassDef bib_entry_map_definition() { return {"tessel_core.BibEntryMap", nullptr, {}}; }
py::ClassDef bib_entry_definition() { return {"tessel_core.BibEntry", nullptr, {}}; }
py::ClassDef bib_field_map_definition() { return {"tessel_core.BibFieldMap", nullptr, {}}; }
py::ClassDef bib_field_definition() { return {"tessel_core.BibField", nullptr, {}}; }

}  // namespace

py::TypeCell& bib_document_cell() {
    static py::TypeCell cell = py::make_cell<PendingBound<bib_document_internal>>("BibDocument", &bib_document_definition);
    return cell;
}
py::TypeCell& bib_entry_map_cell() {
    static py::TypeCell cell = py::make_cell<PendingBound<bib_entry_map_internal>>("BibEntryMap", &bib_entry_map_definition);
    return cell;
}
py::TypeCell& bib_entry_cell() {
    static py::TypeCell cell = py::make_cell<PendingBound<bib_entry_internal>>("BibEntry", &bib_entry_definition);
    return cell;
}
py::TypeCell& bib_field_map_cell() {
    static py::TypeCell cell = py::make_cell<PendingBound<bib_field_map_internal>>("BibFieldMap", &bib_field_map_definition);
    return cell;
}
py::TypeCell& bib_field_cell() {
    static py::TypeCell cell = py::make_cell<PendingBound<bib_field_internal>>("BibField", &bib_field_definition);
    return cell;
}

}  // namespace tessel::bindings
