// MAIN_MENU: its screen image and its loop.
#include "app/main_menu.h"

#include <string>

#include "core/picture_compiler.h"
#include "core/runtime_error.h"
#include "core/symbol_builder.h"
#include "core/symbol_reference.h"
#include "runtime/statements.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;
using screen::ImageBuilder;
using screen::ItemSpec;
using screen::RunCode;

namespace {

constexpr std::uint8_t kScreenColour = 0x1F;  // bright white on blue
constexpr std::uint8_t kBarColour = 0x4E;     // yellow on red
constexpr std::uint8_t kNoteColour = 0x4F;    // bright white on red
constexpr std::uint8_t kNoteWordColour = 0x4E;

struct Choice {
    std::uint8_t row;
    const char* letter;
    const char* text;
};
constexpr Choice kChoices[] = {
    {8, "A", "Show Database By Product"},
    {9, "B", "Show Database By Classification"},
    {10, "C", "Show Database By Vendor"},
    {11, "D", "Show Database By Contact"},
    {12, "E", "Show Database By City"},
    {13, "F", "Show Database By State"},
    {15, "R", "Reports Menu"},
    {17, "Q", "Quit, Exit To DOS"},
};

// A frame line: `left`, 78 x `fill`, `right`, run coded.
std::string FrameLine(std::uint8_t left, std::uint8_t fill, std::uint8_t right) {
    return std::string(1, static_cast<char>(left)) + RunCode(fill, 78) +
           std::string(1, static_cast<char>(right));
}

}  // namespace

MainMenuLocals BuildMainMenuLocals(std::uint16_t own_symbol) {
    MainMenuLocals l;
    SymbolBuilder t;
    t.ProcedureHeader(own_symbol, {});
    ImageBuilder b(l.pool, {.colour = kScreenColour});
    const ItemSpec frame{
        .row = 1, .column = 1, .colour = kScreenColour, .display = screen::kDisplayRuns};
    b.String(frame, FrameLine(0xC9, 0xCD, 0xBB));
    // The side lines, with a transparent middle so what the rows hold stays.
    for (auto [row, down] : {std::pair<int, int>{2, 2}, {5, 16}, {22, 3}}) {
        const auto sides = b.Repeat({.row = static_cast<std::uint8_t>(row),
                                     .column = 1,
                                     .display = 0x41,
                                     .down = static_cast<std::uint8_t>(down),
                                     .across = 1,
                                     .row_step = 1,
                                     .column_step = 1});
        ItemSpec side = frame;
        side.row = static_cast<std::uint8_t>(row);
        side.repeat = sides;
        b.String(side, FrameLine(0xBA, 0x00, 0xBA));
    }
    for (std::uint8_t row : {4, 21}) {
        ItemSpec separator = frame;
        separator.row = row;
        b.String(separator, FrameLine(0xCC, 0xCD, 0xB9));
    }
    ItemSpec bottom = frame;
    bottom.row = 25;
    b.String(bottom, FrameLine(0xC8, 0xCD, 0xBC));

    b.String({.row = 2, .column = 37, .colour = kScreenColour}, "MAIN MENU");
    b.String({.row = 3, .column = 31, .colour = kScreenColour}, "TOTAL RECORDS");
    l.date = b.Display({.row = 3, .column = 7, .colour = kScreenColour}, screen::kNoSymbol);
    l.count = b.Display({.row = 3, .column = 45, .colour = kScreenColour}, screen::kNoSymbol);
    l.time = b.Display({.row = 3, .column = 68, .colour = kScreenColour}, screen::kNoSymbol);

    // The instructions.
    b.String({.row = 22, .column = 10, .colour = kNoteColour},
             "Select the option of your choice by entering the ");
    b.String({.row = 22, .column = 59, .colour = kNoteWordColour}, "letter");
    b.String({.row = 22, .column = 65, .colour = kNoteColour}, " to the");
    b.String({.row = 23, .column = 18, .colour = kNoteColour},
             "side of the menu item you want and press ");
    b.String({.row = 23, .column = 59, .colour = kNoteWordColour}, "ENTER");
    b.String({.row = 23, .column = 64, .colour = kNoteColour}, ".");
    b.Paint({.row = 24, .column = 2, .colour = kNoteColour}, 1, 79);
    b.String({.row = 24, .column = 10, .display = screen::kDisplayInherit},
             "You can update the database from any of the above show screens.");

    // The fields: two entries that complete at once, then the menu.
    b.Entry({.item = {.row = 3, .column = 75, .colour = kScreenColour}});
    b.Entry({.item = {.row = 3, .column = 75, .colour = kScreenColour}});
    l.menu = b.Menu(
        {.item = {.row = 3, .column = 75, .colour = kScreenColour, .behaviour = screen::kMenuWrap}},
        16);
    for (const Choice& c : kChoices) {
        b.Selector({.item = {.row = c.row, .column = 30, .colour = kScreenColour},
                    .select_colour = kBarColour,
                    .text = c.letter});
        b.Selector({.item = {.row = c.row, .column = 34, .colour = kScreenColour},
                    .select_colour = kBarColour,
                    .text = c.text});
    }
    t.Raw(b.Bytes());

    t.SetWord(7, 11, t.StringConst("Help1"));  // the screen's help topic
    t.SetWord(l.date, screen::item::kDisplayPicture, t.Picture(CompilePicture("@D1").Bytes()));
    t.SetWord(l.count, screen::item::kDisplayPicture,
              t.Picture(CompilePicture("@N###,###").Bytes()));
    t.SetWord(l.time, screen::item::kDisplayPicture, t.Picture(CompilePicture("@T3").Bytes()));
    l.choice = t.StringVar(32);
    t.SetWord(l.menu, screen::item::kUseVariable, l.choice);
    l.ctrl_esc = t.ShortConst(screen::kKeyCtrlEsc);
    l.ctrl_enter = t.ShortConst(screen::kKeyCtrlEnter);
    l.this_field = t.ShortConst(-16384);
    l.field_before = t.ShortConst(-16385);
    l.field_after = t.ShortConst(-16383);
    l.space = t.Finish();
    return l;
}

namespace {

// Whether the last key is `code`.
bool LastKeyIs(int code) {
    LastKey();
    CompareTopConst(code);
    PushIfEqual();
    return !JumpUnlessTrue();
}

}  // namespace

void MainMenu(Globals& g, MainMenuLocals& l) {
    // 1.
    OpenScreen(7);
    PlaceCursor(kOperandNone, kOperandNone);
    ClearVariable(l.choice);
    for (;;) {
        // 2.1 The date, the record count and the time, current on every pass.
        Today();
        Assign(kOperandIntegerTop, l.date);
        RecordCount(g.file);
        Assign(kOperandIntegerTop, l.count);
        Clock();
        Assign(kOperandIntegerTop, l.time);
        // 2.2-2.3
        SetAlertKeys(kOperandNone, kOperandNone);
        SetAlertKeys(l.ctrl_esc, kOperandNone);
        SetAlertKeys(l.ctrl_enter, kOperandNone);
        Accept();
        // 2.4 Ctrl+Esc leaves.
        if (LastKeyIs(screen::kKeyCtrlEsc)) break;
        // 2.5 Ctrl+Enter acts as Enter: the fields pass through to the menu, which
        //     chooses its current selector.
        if (LastKeyIs(screen::kKeyCtrlEnter)) {
            UpdateFields(kOperandNone, kOperandNone);
            SelectField(l.this_field);
            SelectField(kOperandNone);
            continue;
        }
        // 2.6 By the completed field.
        FieldNumber();
        const int field = CaseJump(kOperandIntegerTop, 3);
        if (field == 1) {
            if (LastKeyIs(screen::kKeyEsc)) break;
        } else if (field == 2) {
            SelectField(LastKeyIs(screen::kKeyEsc) ? l.field_before : l.field_after);
        } else if (field == 3) {
            ChoiceNumber();
            const int choice = CaseJump(kOperandIntegerTop, 16);
            if (choice == 15 || choice == 16) break;
            if (choice >= 1 && choice <= 12) {
                // A letter and its text call the same browse. The menu is taken up
                // again at once: the key that ended the browse (Esc, Ctrl+Esc) is
                // still the last key and must not end the menu through field 1.
                CallProcedure(g.browse_procs[static_cast<std::size_t>((choice - 1) / 2)], 0);
                SelectField(l.this_field);
            } else if (choice <= 14) {
                // The reports menu comes with its own steps: until then a choice
                // of it is refused with a beep.
                Beep(kOperandNone, kOperandNone);
            }
        }
    }
    ReturnFromProcedure();
}

}  // namespace vdr::app
