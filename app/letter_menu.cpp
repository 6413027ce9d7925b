// The fields and symbols of a lettered menu.
#include "app/letter_menu.h"

#include "screen/key_code.h"

namespace vdr::app {

// Builds a lettered menu in two steps: the fields go into the screen image first, then the symbols
// into the local table, where the use variable is linked to the menu field made in the first step.
void AddMenuFields(screen::ImageBuilder& b, const screen::ItemSpec& at, int choices,
                   MenuSymbols& m) {
    b.Entry({.item = at});
    b.Entry({.item = at});
    screen::ItemSpec menu = at;
    // Set on a copy, so the two entries keep the behaviour given in `at`.
    menu.behaviour = screen::kMenuWrap;
    m.menu = Symbol{b.Menu({.item = menu}, choices)};
}

void AddMenuSymbols(LocalTable& t, MenuSymbols& m) {
    m.choice = t.StringVar(32);
    t.Link(m.menu, screen::item::kUseVariable, m.choice);
    m.ctrl_esc = t.Number(screen::kKeyCtrlEsc);
    m.ctrl_enter = t.Number(screen::kKeyCtrlEnter);
    m.this_field = t.Move(FieldMove::kThisField);
    m.field_before = t.Move(FieldMove::kFieldBefore);
    m.field_after = t.Move(FieldMove::kFieldAfter);
}

}  // namespace vdr::app
