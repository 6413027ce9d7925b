// The listing rows and the label layout, and how they become report sections.
#include "app/listing_layouts.h"

#include "core/picture_compiler.h"
#include "report/report_builder.h"

namespace vdr::app {

using report::ReportBuilder;
using report::SectionText;

namespace {

// Turns layout data into the two reports each print procedure runs. Both builders first call
// TestReport, which declares the marked destination and the one-line test report, and then build
// the report proper on that marked destination with header, detail, end and footer. A listing
// takes its positions and texts from a row of kListings, while the labels are laid out in code.
// PutField serves both, so a field prints with the same picture and width in each.
constexpr ListingLayout kListings[kListingCount] = {
    {"RPT_PRODUCT",
     kByProduct,
     kProduct,
     "SUPPLYLINE DIRECTORY By Product",
     51,
     54,
     9,
     "PRODUCT         CLASS         VENDOR NAME           CONTACT NAME   VOICE NUMBER  FAX "
     "NUMBER   TOLL FREE #    CITY      STATE",
     {{kProduct, 1},
      {kClass, 25},
      {kCompany, 31},
      {kContact, 59},
      {kPhone, 76},
      {kFax, 89},
      {kToll, 102},
      {kCity, 115},
      {kState, 131}},
     9,
     132,
     38,
     43,
     false},
    {"RPT_CLASS",
     kByClass,
     kClass,
     "SUPPLYLINE DIRECTORY By Class",
     50,
     54,
     9,
     "PRODUCT         CLASS         VENDOR NAME          CONTACT NAME    VOICE NUMBER  FAX "
     "NUMBER  TOLL FREE #         CITY  STATE",
     {{kProduct, 1},
      {kClass, 25},
      {kCompany, 31},
      {kContact, 59},
      {kPhone, 76},
      {kFax, 89},
      {kToll, 102},
      {kCity, 115},
      {kState, 131}},
     9,
     132,
     38,
     43,
     false},
    {"RPT_COMPANY",
     kByCompany,
     kCompany,
     "SUPPLYLINE DIRECTORY By Vendor",
     54,
     54,
     9,
     "VENDOR NAME                  PRODUCT            CONTACT NAME    VOICE NUMBER   FAX "
     "NUMBER    TOLL FREE #      CITY    STATE",
     {{kCompany, 1},
      {kProduct, 30},
      {kContact, 55},
      {kPhone, 73},
      {kFax, 87},
      {kToll, 101},
      {kCity, 114},
      {kState, 130}},
     8,
     131,
     65,
     70,
     false},
    {"RPT_CITY",
     kByCity,
     kCity,
     "SUPPLYLINE DIRECTORY By City",
     51,
     54,
     9,
     "VENDOR NAME                 PRODUCT          CONTACT NAME    VOICE NUMBER  FAX NUMBER   "
     "TOLL FREE #      CITY    STATE",
     {{kCompany, 1},
      {kProduct, 29},
      {kContact, 53},
      {kPhone, 70},
      {kFax, 83},
      {kToll, 96},
      {kCity, 109},
      {kState, 125}},
     8,
     126,
     61,
     66,
     false},
    {"RPT_ZIP",
     kByZip,
     kZip,
     "SUPPLYLINE DIRECTORY Zip Codes",
     52,
     56,
     8,
     "VENDOR NAME                  MAIN ADDRESS               ALTERNATE ADDRESS           CITY  "
     "   STATE   ZIP CODE",
     {{kCompany, 1}, {kAddress, 30}, {kAddress2, 59}, {kCity, 88}, {kState, 104}, {kZip, 108}},
     6,
     117,
     62,
     67,
     true},
};

// A record field at the current place of a section: a string field as its
// characters, a number through its picture.
void PutField(SymbolBuilder& table, SectionText& text, const ReportVariables& v,
              VendorField field) {
    // Field numbers start at 1, so both the symbol array and the declaration's field list are read
    // at field - 1.
    const std::uint16_t source = v.fields[field - 1].Number();
    const CompiledPicture picture = CompilePicture(VendorFieldPicture(field));
    // The compiled picture's second byte is used as the printed width, for string fields as well
    // as numbers.
    const std::uint8_t width = picture.Bytes()[1];
    if (VendorFile().fields[static_cast<std::size_t>(field - 1)].type == datafile::kFieldDecimal) {
        text.Picture(source, table.Picture(picture.Bytes()), width);
    } else {
        text.Field(source, width);
    }
}

// The opening test report, and the marked destination the report proper uses.
ReportSymbols TestReport(SymbolBuilder& table, const ReportVariables& v, std::uint8_t length) {
    // The returned symbols are only partly filled: the report, detail and end symbols are set by
    // the calling builder.
    ReportSymbols s;
    // One character longer than the 30-character destination, to leave room for the "+" in front
    // of the name.
    s.marked_destination = Symbol{table.StringVar(31)};
    ReportBuilder test(table, {.destination = v.destination.Number(), .page_length = length});
    s.test = Symbol{test.Symbol()};
    s.test_line = Symbol{test.Section(SectionText("\r"))};
    return s;
}

}  // namespace

// There is no range check: n must be from 0 to kListingCount - 1.
const ListingLayout& Listing(int n) {
    return kListings[n];
}

// Builds the test report, then header, detail, end line and footer of the listing. All symbols go
// into the caller's table, and `v.fields` must point at the full set of record fields, since
// columns are looked up there by number.
ReportSymbols BuildListingReports(SymbolBuilder& table, const ListingLayout& layout,
                                  const ReportVariables& v) {
    ReportSymbols s = TestReport(table, v, 60);
    ReportBuilder r(table, {.line_counter = v.line_counter.Number(),
                            .page_counter = v.page_counter.Number(),
                            .destination = s.marked_destination.Number(),
                            .page_length = layout.page_length});
    s.report = Symbol{r.Symbol()};

    SectionText header;
    header.Column(layout.title_column).Text(layout.title).Text("\n\n\r");
    header.Column(layout.heading_column).Text(layout.headings);
    // The short frame saves one line feed here and one in the footer: the header and footer feed 3
    // + 1 lines instead of 4 + 2. Its row has page length 56 where the others have 54, so the two
    // settings belong together.
    header.Text(layout.short_frame ? "\r\n\r" : "\r\n\n\r");
    r.Header(header);

    SectionText detail;
    // Rows with fewer than nine columns leave the rest of the array zeroed, so column_count, not
    // the array size, must end the loop.
    for (int i = 0; i < layout.column_count; ++i) {
        detail.Column(layout.columns[i].column);
        PutField(table, detail, v, layout.columns[i].field);
    }
    // The line ending goes just past the last printed column: a line length of 132 puts it at
    // column 133.
    detail.Column(layout.line_length + 1).Text("\r\n\r");
    s.detail = Symbol{r.Section(detail)};
    s.end = Symbol{r.Section(SectionText("\r"))};

    SectionText footer(layout.short_frame ? "" : "\n\r");
    // In every row the number column is the page column plus 5, for example 38 and 43: "PAGE"
    // fills 38 to 41, a blank follows, and the three digits take 43 to 45.
    footer.Column(layout.page_column).Constant("PAGE").Column(layout.number_column);
    const CompiledPicture number = CompilePicture("@N###");
    footer.Picture(v.page_counter.Number(), table.Picture(number.Bytes()), 3).Text("\r\n\r\f\r");
    r.Footer(footer);
    return s;
}

// Three lines of name and addresses, then one line of city, state and zip. The header, end and
// footer are a bare CR without a line feed, so only the label itself moves the paper, by four line
// feeds.
ReportSymbols BuildLabelReports(SymbolBuilder& table, const ReportVariables& v) {
    ReportSymbols s = TestReport(table, v, 6);
    ReportBuilder r(table, {.line_counter = v.line_counter.Number(),
                            .page_counter = v.page_counter.Number(),
                            .destination = s.marked_destination.Number(),
                            .page_length = 6});
    s.report = Symbol{r.Symbol()};
    r.Header(SectionText("\r"));
    SectionText label;
    for (VendorField line : {kCompany, kAddress, kAddress2}) {
        PutField(table, label, v, line);
        label.Text("\n\r");
    }
    PutField(table, label, v, kCity);
    // Fixed columns keep the last line aligned whatever the city's length: the comma and blank
    // take 16 and 17, the state starts at 18 and the zip at 22.
    label.Column(16).Text(", ");
    PutField(table, label, v, kState);
    label.Column(22);
    PutField(table, label, v, kZip);
    label.Text("\r\n\r");
    s.detail = Symbol{r.Section(label)};
    s.end = Symbol{r.Section(SectionText("\r"))};
    r.Footer(SectionText("\r"));
    return s;
}

}  // namespace vdr::app
