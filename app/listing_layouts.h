// The printed layouts of the five listings and of the mailing labels: one row of
// data per listing (key, selection field, title, headings, detail columns, page
// length, footer columns) and the builders that turn a row, or the label layout,
// into the compiled reports of the procedure's table.
//
// Every report procedure has the same two reports: an opening test report (the
// destination, no counters, one section of a single CR) that creates or empties
// the destination, and the report proper, printed to the same destination with
// the append mark, so that it adds to what the test left.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/vendor_file.h"
#include "core/symbol_builder.h"
#include "core/symbol_reference.h"

namespace vdr::app {

// The global variables a report prints with.
struct ReportVariables {
    Symbol destination;  // string 30, the test report's destination
    Symbol line_counter;
    Symbol page_counter;
    const Symbol* fields = nullptr;  // the record fields' symbols, by field number - 1
};

struct ListingColumn {
    VendorField field;
    std::uint8_t column;
};

struct ListingLayout {
    std::string_view name;
    VendorKey key;
    VendorField selection;
    std::string_view title;
    std::uint8_t title_column;
    std::uint8_t page_length;
    std::uint8_t heading_column;
    std::string_view headings;
    ListingColumn columns[9];
    std::uint8_t column_count;
    std::uint8_t line_length;  // before the detail's CR, LF, CR
    std::uint8_t page_column, number_column;
    // The short frame: the header ends with one line feed less and the footer has
    // no leading line feed.
    bool short_frame;
};

// RPT_PRODUCT, RPT_CLASS, RPT_COMPANY, RPT_CITY, RPT_ZIP.
inline constexpr int kListingCount = 5;
const ListingLayout& Listing(int n);

// The symbols of a report procedure's reports.
struct ReportSymbols {
    Symbol test, test_line;  // the opening test report and its CR
    Symbol report, detail, end;
    Symbol marked_destination;  // the report's destination: "+" and the name
};

// Appends the two reports of a listing (or of the labels) to a procedure's table.
ReportSymbols BuildListingReports(SymbolBuilder& table, const ListingLayout& layout,
                                  const ReportVariables& v);
ReportSymbols BuildLabelReports(SymbolBuilder& table, const ReportVariables& v);

}  // namespace vdr::app
