// The six browses as data: one row per browse order (its key, its locate field,
// its title, its list columns, its window and bar, its help texts). The browse's
// loop, keys and routines are one body for all six (app/browse.h); each browse's
// local symbol table and screen image are built from its row.
//
// Invariants: columns are listed in the order the page table holds them and the
// list shows them, at window columns that do not overlap; every component of the
// row's key is among its columns (so a row's key value can be rebuilt from the
// page table alone); the locate field is the key's first component.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vdr::app {

struct TitleWord {
    std::string_view text;
    std::uint8_t column;
};

struct ListColumn {
    int field;  // a VendorField
    std::uint8_t column;
};

struct BrowseLayout {
    std::string_view name;  // the procedure: "SHO_PRODUCT"
    int key;                // a VendorKey
    int locate_field;       // a VendorField, the key's first component
    std::uint8_t locate_length;
    std::uint8_t locate_label_column;  // "LOCATE:"; the locate text follows it
    std::span<const TitleWord> title;
    std::span<const ListColumn> columns;
    std::uint8_t window_column;
    std::uint8_t window_width;
    std::uint8_t bar_width;
    std::string_view notes_help;  // the text after "CTRL + N "
    std::string_view fill_help;   // the last line of the multiple-products note
};

// The six, in main menu order: SHO_PRODUCT, SHO_CLASS, SHO_COMPANY, SHO_CONTACT,
// SHO_CITY, SHO_STATE.
std::span<const BrowseLayout> BrowseLayouts();

// The heading a list column shows on row 4 over the field's column.
std::string_view ColumnHeading(int field);

}  // namespace vdr::app
