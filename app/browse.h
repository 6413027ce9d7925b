// The browse screens SHO_PRODUCT, SHO_CLASS, SHO_COMPANY, SHO_CONTACT, SHO_CITY
// and SHO_STATE: the directory listed ten records at a time in one key order, a
// highlight bar moved a row, a page or to either end at a time, LOCATE by typing
// the start of the key field, Ctrl+F (F3 again) to find a text anywhere on a
// record, and the update form and the notes page reached from the highlighted
// record.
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
#include "app/procedure.h"
#include "app/vocabulary.h"

namespace vdr::app {

inline constexpr int kPageRows = 10;

// The browses' colours (the find window takes them too): bright white on blue, the
// frame bright white on red, "LOCATE:" and the key names yellow on blue.
inline constexpr std::uint8_t kBrowseColour = Attribute(kBrightWhite, kBlue);
inline constexpr std::uint8_t kBrowseFrameColour = Attribute(kBrightWhite, kRed);
inline constexpr std::uint8_t kBrowseLabelColour = Attribute(kYellow, kBlue);
inline constexpr int kMaxListColumns = 5;

// The browse window's fields: two entries that complete at once (Esc in the first
// leaves the browse, in the second goes back to the first; completing the second
// goes on to the list), then the list.
enum BrowseField : int { kExitField = 1, kLocateField = 2, kListField = 3 };
inline constexpr int kBrowseFields = 3;

struct BrowseLocals : ProcedureLocals {
    const BrowseLayout* layout = nullptr;
    Symbol screen;  // the browse window

    // Screen items.
    Symbol locate_text;                           // the screen string after "LOCATE:"
    Symbol list;                                  // the repeat of the list rows
    Symbol point;                                 // the list field (field 3)
    std::array<Symbol, kMaxListColumns> shown{};  // a list row's columns

    // The page table and its entry variables, in the layout's column order.
    Symbol page;
    std::array<Symbol, kMaxListColumns> entry{};
    Symbol entry_record;

    // Local variables.
    Symbol current_row, list_top, list_left;
    Symbol page_size, list_height, list_width;
    Symbol found, target, saved_mode, locate_length, empty_list;
    Symbol locate_row, locate_column;  // where the locate text starts
    Symbol remembered_row, kept_row;   // rows put back after a redraw
    Symbol row;                        // the counter of the page loops
    Symbol entries;                    // the page table's count while a page is shown

    // Constants.
    Symbol ctrl_esc, ctrl_enter, ctrl_n, ctrl_f, f3;
    Symbol key_place;  // the browse's key among the global keys, for FIND_TEXT
    Symbol this_field, field_before, list_field, first_field;
    Symbol zero, one, minus_one, eleven, cache_share;
};

BrowseLocals BuildBrowseLocals(const BrowseLayout& layout, Symbol own);
// The browse of layout row `I`, as the procedure registry builds it.
template <std::size_t I>
BrowseLocals BuildBrowse(Symbol own) {
    return BuildBrowseLocals(BrowseLayouts()[I], own);
}
// The browse calls UPD_VDR1, ADD_NOTES and FIND_TEXT by name, and beeps while the
// program does not have them.
void Browse(Globals& g, BrowseLocals& l);

}  // namespace vdr::app
