// The fields and symbols of a lettered menu.
#include "app/letter_menu.h"

#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;

// Two entries and the menu share one place on the screen. Their order here fixes the field numbers
// that RunLetterMenu tests, and only the menu's symbol is returned, for MenuSymbols to link.
Symbol AddMenuFields(screen::ImageBuilder& b, const screen::ItemSpec& at, int choices) {
    b.Entry({.item = at});
    b.Entry({.item = at});
    screen::ItemSpec menu = at;
    menu.behaviour = screen::kMenuWrap;
    return Symbol{b.Menu({.item = menu}, choices)};
}

MenuSymbols::MenuSymbols(LocalTable& t, Symbol menu_field)
    : menu(menu_field),
      choice(t.StringVar(32)),
      ctrl_esc(t.Number(screen::kKeyCtrlEsc)),
      ctrl_enter(t.Number(screen::kKeyCtrlEnter)),
      this_field(t.Move(FieldMove::kThisField)),
      field_before(t.Move(FieldMove::kFieldBefore)),
      field_after(t.Move(FieldMove::kFieldAfter)) {
    // The link needs both symbols, so it waits until `choice` has been made.
    t.Link(menu, screen::item::kUseVariable, choice);
}

void RunLetterMenu(const MenuSymbols& m, std::span<const MenuChoice> choices,
                   const std::function<bool(const char* procedure)>& call,
                   const std::function<void()>& each_pass, const Globals* watch) {
    // Each choice takes two menu items, so three choices give a count of 6.
    const int count = 2 * static_cast<int>(choices.size());
    RunMenuLoop({.alert_keys = {m.ctrl_esc, m.ctrl_enter},
                 .this_field = m.this_field,
                 .fields = kLetterMenuFields,
                 .each_pass = each_pass,
                 .watch = watch,
                 .by_field = [&](int field) {
                     if (field == kMenuEntryField) {
                         // Esc steps back a field; any other completion goes on to the menu.
                         SelectField(LastKeyIs(screen::kKeyEsc) ? m.field_before : m.field_after);
                     } else if (field == kMenuField) {
                         const int choice = Choice(count);
                         // A number past the count picks nothing and must be turned away before it
                         // is used as an index.
                         if (choice > count) return MenuStep::kAgain;
                         // Items 1 and 2 give index 0, items 3 and 4 index 1.
                         const char* procedure =
                             choices[static_cast<std::size_t>((choice - 1) / 2)].procedure;
                         // A choice without a procedure is the one that leaves the menu.
                         if (procedure == nullptr) return MenuStep::kLeave;
                         if (call(procedure)) {
                             // After a call that was made, the menu field is selected again; when
                             // `call` gives false there is only a beep, and the loop goes on.
                             SelectField(m.this_field);
                         } else {
                             BeepOnce();
                         }
                     }
                     return MenuStep::kAgain;
                 }});
}

}  // namespace vdr::app
