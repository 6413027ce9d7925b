// A menu of lettered choices laid out as the main menu and the reports menu have
// it: two entries that complete at once (so Esc in the menu lands on the first
// and leaves, and Up on the second comes back), then the menu field, whose
// selectors are each choice's letter and then its text, so choices 2k-1 and 2k
// are row k of the choice table. The symbols the menu's loop needs come with it.
#pragma once

#include <cstdint>

#include "app/vocabulary.h"
#include "screen/image_builder.h"

namespace vdr::app {

// One row of a lettered menu; `procedure` is what the choice calls, none for the
// way out.
struct MenuChoice {
    std::uint8_t row;
    const char* letter;
    const char* text;
    const char* procedure;
};

// What a lettered menu's loop names: the menu field and its use variable, the
// alert keys Ctrl+Esc and Ctrl+Enter, and the three field moves.
struct MenuSymbols {
    Symbol menu;
    Symbol choice;  // the menu's use variable: 32 characters
    Symbol ctrl_esc, ctrl_enter;
    Symbol this_field, field_before, field_after;
};

// The two entries and the menu field of `choices` selectors, all at `at`; fills
// `m.menu`.
void AddMenuFields(screen::ImageBuilder& b, const screen::ItemSpec& at, int choices,
                   MenuSymbols& m);

// After the screen: the use variable linked to the menu, the keys and the moves.
void AddMenuSymbols(LocalTable& t, MenuSymbols& m);

}  // namespace vdr::app
