// REPORTS: its screen image and its loop.
#include "app/reports_menu.h"

#include <iterator>
#include <string>
#include <string_view>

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
constexpr std::uint8_t kFrameColour = Attribute(kLightBlue, kRed);
constexpr std::uint8_t kBandColour = Attribute(kBrightWhite, kRed);
constexpr std::uint8_t kBarColour = Attribute(kYellow, kRed);
constexpr std::uint8_t kLabelsBarColour = Attribute(kYellow, kBlue);
constexpr std::uint8_t kNoteColour = Attribute(kBrightWhite, kRed);
constexpr std::uint8_t kNoteWordColour = Attribute(kYellow, kRed);

// The choices in menu order; `procedure` is what they call, none for the way back.
constexpr MenuChoice kChoices[] = {
    {4, "A", "Print Database By Product", "RPT_PRODUCT"},
    {6, "B", "Print Database By Class", "RPT_CLASS"},
    {8, "C", "Print Database By Vendor", "RPT_COMPANY"},
    {10, "D", "Print Database By City", "RPT_CITY"},
    {12, "E", "Print Database By Zip Codes", "RPT_ZIP"},
    {14, "F", "Print Mailing Labels", "RPT_MAIL"},
    {18, "Q", "Quit, Return To Main Menu", nullptr},
};
constexpr int kChoiceCount = 2 * static_cast<int>(std::size(kChoices));
// The labels' text is highlighted yellow on blue and takes its normal colour from
// the screen under it.
constexpr std::string_view kLabels = "Print Mailing Labels";

// The instruction lines, each centred: pieces, the middle one highlighted.
struct Note {
    std::uint8_t row;
    const char* pieces[3];
};
constexpr Note kNotes[] = {
    {21, {"Select the report of your choice by entering one of the above ", "letters", " and"}},
    {22, {"pressing the ", "ENTER", " key."}},
    {23, {"Reports will be sent to ", "LPT1", " unless you specify another destination"}},
    {24, {"on the ", "TELL ME WHERE TO SEND IT", " screen that follows this menu."}},
};

void Frame(ImageBuilder& b) {
    FrameItems(b, kDoubleFrame, kFrameColour, 25, 80, {20});
    // The red band inside both side lines, and the instructions' rows.
    b.Paint({.row = 2, .column = 2, .colour = kBandColour}, 18, 1);
    b.Paint({.row = 2, .column = 79, .colour = kBandColour}, 18, 1);
    b.Paint({.row = 21, .column = 2, .colour = kNoteColour}, 4, 78);
}

}  // namespace

namespace {

ReportsMenuWindow BuildWindow(LocalTable& t, screen::TextPool& pool) {
    ReportsMenuWindow w;
    // A window the size of the display (it lands at row 1, column 1), so that the
    // main menu stays open beneath it and is current again on the return.
    ImageBuilder b(pool, {.colour = kScreenColour, .height = 25, .width = 80});
    Frame(b);
    b.String({.row = 2, .column = 34, .colour = kScreenColour}, "Menu of Reports");
    for (const Note& n : kNotes) {
        std::size_t length = 0;
        for (const char* p : n.pieces) length += std::string_view(p).size();
        auto column = static_cast<std::uint8_t>((80 - length) / 2 + 1);
        for (int i = 0; i < 3; ++i) {
            const std::string_view piece = n.pieces[i];
            b.String(
                {.row = n.row, .column = column, .colour = i == 1 ? kNoteWordColour : kNoteColour},
                piece);
            column = static_cast<std::uint8_t>(column + piece.size());
        }
    }

    // The fields: two entries that complete at once, then the menu.
    w.menu = AddMenuFields(b, {.row = 24, .column = 75, .colour = kNoteColour}, kChoiceCount);
    for (const MenuChoice& c : kChoices) {
        b.Selector({.item = {.row = c.row, .column = 27, .colour = kScreenColour},
                    .select_colour = kBarColour,
                    .text = c.letter});
        const bool labels = c.text == kLabels;
        b.Selector({.item = {.row = c.row,
                             .column = 32,
                             .colour = kScreenColour,
                             .display = labels ? screen::kDisplayInherit : std::uint8_t{0}},
                    .select_colour = labels ? kLabelsBarColour : kBarColour,
                    .text = c.text});
    }
    w.screen = t.Screen(b.Bytes(), "Reports");
    return w;
}

}  // namespace

ReportsMenuLocals::ReportsMenuLocals(Symbol own) : t(own), window(BuildWindow(t, pool)) {
    space = t.Finish();
}

void ReportsMenu(Globals& g, ReportsMenuLocals& l) {
    // 1. Open the screen; hide the cursor; a blank choice.
    OpenScreen(l.window.screen);
    HideCursor();
    ClearVariable(l.menu.choice);
    // 2. The menu's loop. Back in the menu itself after the report: its last key
    //    (Esc or Ctrl+Esc in the destination window, Ctrl+Esc to stop it) must not
    //    reach the two entries before the menu, which would leave.
    RunLetterMenu(l.menu, kChoices, [&g](const char* procedure) {
        Call(g, procedure);
        return true;
    });
}

}  // namespace vdr::app
