// The table of the six browses. Columns are window columns; each title and the
// "LOCATE:" line stand centred in the browse's window.
#include "app/browse_layouts.h"

#include <utility>

#include "app/vendor_file.h"

namespace vdr::app {

namespace {

// Holds the fixed data of the six browses as constant tables and hands it out read-only. A row of
// kLayouts ties a procedure name to its key, locate line, window and help texts, and points by
// span at the title and column arrays defined before it. A list column carries just a field number
// and a position; its heading text is found by that number through ColumnHeading.
constexpr TitleWord kProductTitle[] = {
    {"Show", 22}, {"Database", 27}, {"By Product", 36}, {"Description", 47}};
// The pieces join without a gap: "Database " ends in column 37 and "By Class" in 45, so
// "ification" at 46 completes the word.
constexpr TitleWord kClassTitle[] = {
    {"Show", 24}, {"Database ", 29}, {"By Class", 38}, {"ification", 46}};
constexpr TitleWord kCompanyTitle[] = {
    {"Show", 26}, {"Database", 31}, {"By", 40}, {"Vendor Name", 43}};
constexpr TitleWord kContactTitle[] = {
    {"Show", 26}, {"Database", 31}, {"By Contact", 40}, {"Name", 51}};
constexpr TitleWord kCityTitle[] = {{"Show", 30}, {"Database", 35}, {"By City", 44}};
constexpr TitleWord kStateTitle[] = {{"Show", 29}, {"Database", 34}, {"By State", 43}};

constexpr ListColumn kProductColumns[] = {
    {kProduct, 4}, {kClass, 29}, {kCompany, 36}, {kPhone, 65}};
constexpr ListColumn kClassColumns[] = {{kClass, 4}, {kProduct, 11}, {kCompany, 36}, {kPhone, 64}};
constexpr ListColumn kCompanyColumns[] = {
    {kCompany, 4}, {kProduct, 33}, {kClass, 58}, {kPhone, 65}};
constexpr ListColumn kContactColumns[] = {
    {kContact, 4}, {kProduct, 21}, {kClass, 45}, {kCompany, 51}};
constexpr ListColumn kCityColumns[] = {{kCity, 3}, {kProduct, 20}, {kCompany, 45}, {kClass, 74}};
constexpr ListColumn kStateColumns[] = {
    {kState, 4}, {kProduct, 7}, {kClass, 31}, {kCompany, 37}, {kPhone, 65}};

constexpr std::string_view kNotesHighlighted =
    "to look at the notes page of the highlighted record";
constexpr std::string_view kNotesView = "to view the notes page for the highlighted record";

// Rows are filled by position and neighbouring numbers share a type, so a swapped pair still
// compiles. In the first row 23 is the locate length and 25 the label column; then 2, 78 and 73
// are window column, window width and bar width, so that window covers columns 2 to 79.
constexpr BrowseLayout kLayouts[] = {
    {"SHO_PRODUCT", kByProduct, kProduct, 23, 25, kProductTitle, kProductColumns, 2, 78, 73,
     kNotesHighlighted, "This will fill in all fields but the PRODUCT field from this view."},
    {"SHO_CLASS", kByClass, kClass, 5, 34, kClassTitle, kClassColumns, 2, 78, 74,
     "to look at the notes page of the highleted record",
     "This will fill in all fields but the CLASS field from this view."},
    {"SHO_COMPANY", kByCompany, kCompany, 27, 23, kCompanyTitle, kCompanyColumns, 2, 78, 73,
     kNotesView, "This will fill in all fields but the VENDOR field from this view."},
    {"SHO_CONTACT", kByContact, kContact, 16, 29, kContactTitle, kContactColumns, 1, 80, 74,
     kNotesView, "This will fill in all fields but the CONTACT field from this view."},
    {"SHO_CITY", kByCity, kCity, 15, 30, kCityTitle, kCityColumns, 1, 80, 76, kNotesView,
     "This will fill in all fields but the CITY field from this view."},
    {"SHO_STATE", kByState, kState, 2, 35, kStateTitle, kStateColumns, 2, 78, 73, kNotesView,
     "This will fill in allfields but the STATE field from this view."},
};

// The headings of row 4, by the field a column shows.
constexpr std::pair<int, std::string_view> kHeadings[] = {
    {kProduct, "PRODUCT"}, {kClass, "CLASS"},        {kCompany, "VENDOR NAME"},
    {kContact, "CONTACT"}, {kPhone, "VOICE NUMBER"}, {kCity, "CITY"},
    {kState, "ST"},
};

}  // namespace

std::span<const BrowseLayout> BrowseLayouts() {
    return kLayouts;
}

std::string_view ColumnHeading(int field) {
    for (const auto& [f, heading] : kHeadings)
        if (f == field) return heading;
    // A field without a heading gives empty text, not an error, so a new kind of list column needs
    // its entry in kHeadings too.
    return "";
}

}  // namespace vdr::app
