// The fields and symbols of a lettered menu.
#include "app/letter_menu.h"

#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;

void AddMenuFields(screen::ImageBuilder& b, const screen::ItemSpec& at, int choices,
                   MenuSymbols& m) {
    b.Entry({.item = at});
    b.Entry({.item = at});
    screen::ItemSpec menu = at;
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

void RunLetterMenu(const MenuSymbols& m, std::span<const MenuChoice> choices,
                   const std::function<bool(const char* procedure)>& call,
                   const std::function<void()>& each_pass, const Globals* watch) {
    const int count = 2 * static_cast<int>(choices.size());
    RunMenuLoop({.alert_keys = {m.ctrl_esc, m.ctrl_enter},
                 .this_field = m.this_field,
                 .fields = kLetterMenuFields,
                 .each_pass = each_pass,
                 .watch = watch,
                 .by_field = [&](int field) {
                     if (field == kMenuEntryField) {
                         SelectField(LastKeyIs(screen::kKeyEsc) ? m.field_before : m.field_after);
                     } else if (field == kMenuField) {
                         const int choice = Choice(count);
                         if (choice > count) return MenuStep::kAgain;
                         const char* procedure =
                             choices[static_cast<std::size_t>((choice - 1) / 2)].procedure;
                         if (procedure == nullptr) return MenuStep::kLeave;
                         if (call(procedure)) {
                             SelectField(m.this_field);
                         } else {
                             BeepOnce();
                         }
                     }
                     return MenuStep::kAgain;
                 }});
}

}  // namespace vdr::app
