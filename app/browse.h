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
#include "screen/image_text_pool.h"
#include "screen/key_code.h"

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

// The browse window: its image, and the items the body names.
struct BrowseWindow {
    Symbol screen;
    Symbol locate_text;                           // the screen string after "LOCATE:"
    Symbol list;                                  // the repeat of the list rows
    Symbol point;                                 // the list field (field 3)
    std::array<Symbol, kMaxListColumns> shown{};  // a list row's columns
};
BrowseWindow BuildBrowseWindow(const BrowseLayout& layout, LocalTable& t, screen::TextPool& pool);

// The page table and its entry variables, in the layout's column order.
struct BrowsePage {
    Symbol table;
    std::array<Symbol, kMaxListColumns> entry{};
    Symbol record;
};
BrowsePage BuildBrowsePage(const BrowseLayout& layout, LocalTable& t);

// Each symbol is declared with what makes it, in the order of the local table.
struct BrowseLocals : ProcedureLocals {
    BrowseLocals(const BrowseLayout& layout, Symbol own);

    const BrowseLayout* layout;
    LocalTable t;
    BrowseWindow window = BuildBrowseWindow(*layout, t, pool);
    BrowsePage page = BuildBrowsePage(*layout, t);

    // Local variables.
    Symbol current_row = t.ShortVar();
    Symbol list_top = t.ShortVar();
    Symbol list_left = t.ShortVar();
    Symbol page_size = t.Number(kPageRows);
    Symbol list_height = t.Number(kPageRows);
    Symbol list_width = t.Number(layout->bar_width);
    Symbol found = t.ShortVar();
    Symbol target = t.LongVar();
    Symbol saved_mode = t.ShortVar();
    Symbol locate_length = t.ShortVar();
    Symbol empty_list = t.ShortVar();
    Symbol locate_row = t.ShortVar();  // where the locate text starts
    Symbol locate_column = t.ShortVar();
    Symbol remembered_row = t.ShortVar();  // rows put back after a redraw
    Symbol kept_row = t.ShortVar();
    Symbol row = t.ShortVar();      // the counter of the page loops
    Symbol entries = t.ShortVar();  // the page table's count while a page is shown

    // Constants.
    Symbol ctrl_esc = t.Number(screen::kKeyCtrlEsc);
    Symbol ctrl_enter = t.Number(screen::kKeyCtrlEnter);
    Symbol ctrl_n = t.Number(screen::CtrlKey('N'));
    Symbol ctrl_f = t.Number(screen::CtrlKey('F'));
    Symbol f3 = t.Number(screen::FunctionKey(3));
    // The browse's key among the global keys, for FIND_TEXT.
    Symbol key_place = t.Number(static_cast<std::int16_t>(layout->key));
    Symbol this_field = t.Move(FieldMove::kThisField);
    Symbol field_before = t.Move(FieldMove::kFieldBefore);
    Symbol list_field = t.Number(kListField);
    Symbol first_field = t.Number(kExitField);
    OperandNumbers number = t.Numbers({0, 1, -1, kPageRows + 1});
    Symbol cache_share = Symbol{t.Builder().RealConst(0.25)};
};

// The browse of layout row `I`, as the procedure registry builds it.
template <std::size_t I>
BrowseLocals BuildBrowse(Symbol own) {
    return BrowseLocals(BrowseLayouts()[I], own);
}
// The browse calls UPD_VDR1, ADD_NOTES and FIND_TEXT by name, and beeps while the
// program does not have them.
void Browse(Globals& g, BrowseLocals& l);

}  // namespace vdr::app
