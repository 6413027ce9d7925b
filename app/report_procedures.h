// RPT_PRODUCT, RPT_CLASS, RPT_COMPANY, RPT_CITY, RPT_ZIP and RPT_MAIL: one
// procedure body for the five listings and the mailing labels, each given its own
// key, selection field and reports.
//
// The body asks where to send the report, remembers the record in the buffer,
// empties (or creates) the destination with a one-CR test report, then walks the
// whole key order once and prints every record whose selection field equals the
// selection value, appending to what the test left (a START of "*" prints every
// record; one ending in "*" walks the key from its first record starting with the
// text before the star to its last, app/start_selection.h); Ctrl+Esc typed while it prints
// stops it after the current line with the page footer printed. The record buffer
// holds the remembered record again at the end, however the report ended.
#pragma once

#include <functional>

#include "app/globals.h"
#include "app/listing_layouts.h"
#include "app/procedure.h"
#include "app/vocabulary.h"

namespace vdr::app {

// Each symbol is declared with what makes it, in the order of the local table.
struct ReportLocals : ProcedureLocals {
    // The report's sections, built into the table by the listing's or the
    // labels' builder.
    using BuildReports = std::function<ReportSymbols(SymbolBuilder&, const ReportVariables&)>;
    ReportLocals(const Globals& g, Symbol own, VendorKey walked, VendorField field,
                 const BuildReports& build_reports);

    LocalTable t;
    Symbol key;           // the global key the report walks
    VendorKey key_place;  // the same key, among the file's keys
    Symbol selected;      // the global record field compared with the selection
    ReportSymbols reports;
    Symbol done = t.ShortVar();   // the key order is used up
    Symbol record = t.LongVar();  // the record number to read back at the end
    Symbol plus = t.Text("+");
    Symbol lowest = t.Number(-1);  // ClearVariable's mode: lowest values
    OperandNumbers number = t.Numbers({0, 1});
};

// Listing n (0-4) of the table, and the labels.
ReportLocals BuildListingLocals(const Globals& g, Symbol own, int n);
template <int n>
ReportLocals BuildListing(const Globals& g, Symbol own) {
    return BuildListingLocals(g, own, n);
}
ReportLocals BuildLabelLocals(const Globals& g, Symbol own);

void PrintReport(Globals& g, ReportLocals& l);

}  // namespace vdr::app
