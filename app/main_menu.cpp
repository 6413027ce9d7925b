// MAIN_MENU: its screen image and its loop.
#include "app/main_menu.h"

#include <iterator>
#include <string>

#include "app/calls.h"
#include "app/letter_menu.h"
#include "app/vocabulary.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;
using screen::ImageBuilder;

namespace {

constexpr std::uint8_t kScreenColour = Attribute(kBrightWhite, kBlue);
constexpr std::uint8_t kBarColour = Attribute(kYellow, kRed);
constexpr std::uint8_t kNoteColour = Attribute(kBrightWhite, kRed);
constexpr std::uint8_t kNoteWordColour = Attribute(kYellow, kRed);

// The choices in menu order; `procedure` is what they call, none for quit.
constexpr MenuChoice kChoices[] = {
    {8, "A", "Show Database By Product", "SHO_PRODUCT"},
    {9, "B", "Show Database By Classification", "SHO_CLASS"},
    {10, "C", "Show Database By Vendor", "SHO_COMPANY"},
    {11, "D", "Show Database By Contact", "SHO_CONTACT"},
    {12, "E", "Show Database By City", "SHO_CITY"},
    {13, "F", "Show Database By State", "SHO_STATE"},
    {15, "R", "Reports Menu", "REPORTS"},
    {17, "Q", "Quit, Exit To DOS", nullptr},
};
constexpr int kChoiceCount = 2 * static_cast<int>(std::size(kChoices));

}  // namespace

namespace {

MainMenuWindow BuildWindow(LocalTable& t, screen::TextPool& pool) {
    MainMenuWindow w;
    ImageBuilder b(pool, {.colour = kScreenColour});
    FrameItems(b, kDoubleFrame, kScreenColour, 25, 80, {4, 21});

    b.String({.row = 2, .column = 37, .colour = kScreenColour}, "MAIN MENU");
    b.String({.row = 3, .column = 31, .colour = kScreenColour}, "TOTAL RECORDS");
    w.date = Symbol{b.Display({.row = 3, .column = 7, .colour = kScreenColour}, screen::kNoSymbol)};
    w.count =
        Symbol{b.Display({.row = 3, .column = 45, .colour = kScreenColour}, screen::kNoSymbol)};
    w.time =
        Symbol{b.Display({.row = 3, .column = 68, .colour = kScreenColour}, screen::kNoSymbol)};

    // The instructions.
    b.String({.row = 22, .column = 10, .colour = kNoteColour},
             "Select the option of your choice by entering the ");
    b.String({.row = 22, .column = 59, .colour = kNoteWordColour}, "letter");
    b.String({.row = 22, .column = 65, .colour = kNoteColour}, " to the");
    b.String({.row = 23, .column = 18, .colour = kNoteColour},
             "side of the menu item you want and press ");
    b.String({.row = 23, .column = 59, .colour = kNoteWordColour}, "ENTER");
    b.String({.row = 23, .column = 64, .colour = kNoteColour}, ".");
    // Row 24's text is stored from the painted band's first column, with the
    // eight blanks before its words: the stored image pools it so (the texts
    // after it, the selectors', stand at the offsets the stored image gives).
    b.Paint({.row = 24, .column = 2, .colour = kNoteColour}, 1, 79);
    b.String({.row = 24, .column = 2, .display = screen::kDisplayInherit},
             "        You can update the database from any of the above show screens.");

    // The fields: two entries that complete at once, then the menu.
    w.menu = AddMenuFields(b, {.row = 3, .column = 75, .colour = kScreenColour}, kChoiceCount);
    for (const MenuChoice& c : kChoices) {
        b.Selector({.item = {.row = c.row, .column = 30, .colour = kScreenColour},
                    .select_colour = kBarColour,
                    .text = c.letter});
        b.Selector({.item = {.row = c.row, .column = 34, .colour = kScreenColour},
                    .select_colour = kBarColour,
                    .text = c.text});
    }
    // The band of row 24 reaches column 80, where the frame's side line stands:
    // the side lines are drawn after every paint, in the frame's colour, so the
    // character is written once more in the colour painted under it. It stands
    // last, so the texts before it keep the offsets the stored image gives.
    b.String({.row = 24, .column = 80, .display = screen::kDisplayInherit},
             std::string(1, static_cast<char>(kDoubleFrame.vertical)));

    // The screen comes first after the header: the image builder numbers its items
    // from there.
    w.screen = t.Screen(b.Bytes(), "Help1");
    t.Link(w.date, screen::item::kDisplayPicture, t.Picture("@D1"));
    t.Link(w.count, screen::item::kDisplayPicture, t.Picture("@N###,###"));
    t.Link(w.time, screen::item::kDisplayPicture, t.Picture("@T3"));
    return w;
}

}  // namespace

MainMenuLocals::MainMenuLocals(Symbol own) : t(own), window(BuildWindow(t, pool)) {
    space = t.Finish();
}

void MainMenu(Globals& g, MainMenuLocals& l) {
    // 1. Open the screen; hide the cursor; a blank choice.
    OpenScreen(l.window.screen);
    HideCursor();
    ClearVariable(l.menu.choice);
    // 2. The menu's loop (Ctrl+Esc and Ctrl+Enter its alert keys; Ctrl+Enter acts
    //    as Enter, passing the fields through to the menu, which chooses its
    //    current selector). A choice whose procedure the program does not have yet
    //    is refused with a beep.
    RunLetterMenu(
        l.menu, kChoices, [&g](const char* procedure) { return CallIfRegistered(g, procedure); },
        [&] {
            // 2.1 The date, the record count and the time, current on every pass.
            Today();
            Assign(kIntegerTop, l.window.date);
            RecordCount(g.file);
            Assign(kIntegerTop, l.window.count);
            Clock();
            Assign(kIntegerTop, l.window.time);
        },
        &g);
}

}  // namespace vdr::app
