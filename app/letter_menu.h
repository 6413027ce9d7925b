// A menu of lettered choices laid out as the main menu and the reports menu have
// it: two entries that complete at once (so Esc in the menu lands on the first
// and leaves, and Up on the second comes back), then the menu field, whose
// selectors are each choice's letter and then its text, so choices 2k-1 and 2k
// are row k of the choice table. The symbols the menu's loop needs come with it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "app/vocabulary.h"
#include "screen/image_builder.h"

namespace vdr::app {

struct Globals;

// The fields of a lettered menu: the entry that leaves, the entry before the
// menu, the menu.
enum LetterMenuField : int { kMenuExitField = 1, kMenuEntryField = 2, kMenuField = 3 };
inline constexpr int kLetterMenuFields = 3;

// One row of a lettered menu; `procedure` is what the choice calls, none for the
// way out.
struct MenuChoice {
    std::uint8_t row;
    const char* letter;
    const char* text;
    const char* procedure;
};

// The two entries and the menu field of `choices` selectors, all at `at`; answers
// the menu field.
Symbol AddMenuFields(screen::ImageBuilder& b, const screen::ItemSpec& at, int choices);

// What a lettered menu's loop names, declared after the screen in this order: the
// menu's use variable (linked to `menu`), the alert keys Ctrl+Esc and Ctrl+Enter,
// and the three field moves.
struct MenuSymbols {
    MenuSymbols(LocalTable& t, Symbol menu_field);

    Symbol menu;
    Symbol choice;  // the menu's use variable: 32 characters
    Symbol ctrl_esc, ctrl_enter;
    Symbol this_field, field_before, field_after;
};

// The menu's loop (RunMenuLoop): Esc or Up in the second entry moves back to the
// first (which leaves) or on to the menu; a choice calls its procedure through
// `call`, which answers whether it did, and the menu is taken up again at once
// (the key that ended the callee, Esc or Ctrl+Esc, is still the last key and
// must not end the menu through field 1); a refused call beeps; the choice
// without a procedure leaves. `each_pass` runs before every accept.
void RunLetterMenu(const MenuSymbols& m, std::span<const MenuChoice> choices,
                   const std::function<bool(const char* procedure)>& call,
                   const std::function<void()>& each_pass = {}, const Globals* watch = nullptr);

}  // namespace vdr::app
