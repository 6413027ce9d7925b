// The browse screens SHO_PRODUCT, SHO_CLASS, SHO_COMPANY, SHO_CONTACT, SHO_CITY
// and SHO_STATE: the directory listed ten records at a time in one key order, a
// highlight bar moved a row, a page or to either end at a time, LOCATE by typing
// the start of the key field, and the update form and the notes page reached from
// the highlighted record.
//
// One body serves all six; each browse's row of the table (app/browse_layouts.h)
// gives its own local symbol table: the screen image, the page table of the rows
// on the screen and the local variables.
//
// Invariants: only the rows on the screen are held (the page table keeps at most
// ten entries, in key order, each with its record number); the key cache given at
// the start is released on every way out; the entry mode the browse was called
// with is put back before every accept.
#pragma once

#include <array>
#include <cstdint>

#include "app/browse_layouts.h"
#include "app/globals.h"
#include "core/symbol_table.h"
#include "screen/image_text_pool.h"

namespace vdr::app {

inline constexpr int kPageRows = 10;
inline constexpr int kMaxListColumns = 5;

struct BrowseLocals {
    SymbolSpace space;
    screen::TextPool pool;
    const BrowseLayout* layout = nullptr;

    // Screen items.
    std::uint16_t locate_text = 0;                       // the screen string after "LOCATE:"
    std::uint16_t list = 0;                              // the repeat of the list rows
    std::uint16_t point = 0;                             // the list field (field 3)
    std::array<std::uint16_t, kMaxListColumns> shown{};  // a list row's columns

    // The page table and its entry variables, in the layout's column order.
    std::uint16_t page = 0;
    std::array<std::uint16_t, kMaxListColumns> entry{};
    std::uint16_t entry_record = 0;

    // Local variables.
    std::uint16_t current_row = 0, list_top = 0, list_left = 0;
    std::uint16_t page_size = 0, list_height = 0, list_width = 0;
    std::uint16_t found = 0, target = 0, saved_mode = 0, locate_length = 0, empty_list = 0;
    std::uint16_t locate_row = 0, locate_column = 0;  // where the locate text starts
    std::uint16_t remembered_row = 0, kept_row = 0;   // rows put back after a redraw
    std::uint16_t row = 0;                            // the counter of the page loops
    std::uint16_t entries = 0;  // the page table's count while a page is shown

    // Constants.
    std::uint16_t ctrl_esc = 0, ctrl_enter = 0, ctrl_n = 0;
    std::uint16_t this_field = 0, field_before = 0, list_field = 0, first_field = 0;
    std::uint16_t zero = 0, one = 0, minus_one = 0, eleven = 0, cache_share = 0;
};

// The procedures a browse calls by name through the procedure table.
struct BrowseCalls {
    std::uint16_t update_form = 0xFFFF;  // UPD_VDR1
    std::uint16_t notes_page = 0xFFFF;   // ADD_NOTES
};

BrowseLocals BuildBrowseLocals(const BrowseLayout& layout, std::uint16_t own_symbol);
void Browse(Globals& g, BrowseLocals& l, const BrowseCalls& calls);

}  // namespace vdr::app
