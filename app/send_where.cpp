// SEND_WHERE: its window image and its loop.
#include "app/send_where.h"

#include "app/store_steps.h"
#include "app/vocabulary.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

// The window's fields: an entry that completes at once, the destination, the
// selection, and another entry that completes at once and goes back to the report.
constexpr int kSendWhereFields = 4;

using namespace vdr::runtime;
using screen::ImageBuilder;

namespace {

constexpr std::uint8_t kHeight = 11;
constexpr std::uint8_t kWidth = 44;
constexpr std::uint8_t kColour = Attribute(kBrightWhite, kBrown);
constexpr std::uint8_t kFrameColour = Attribute(kYellow, kBrown);
constexpr std::uint8_t kEditColour = Attribute(kYellow, kBlue);  // the field being edited

}  // namespace

namespace {

SendWhereWindow BuildWindow(const Globals& g, LocalTable& t, screen::TextPool& pool) {
    SendWhereWindow w;
    // No fixed place: the window opens beside the field the user was in.
    ImageBuilder b(pool, {.colour = kColour, .height = kHeight, .width = kWidth});
    FrameItems(b, kSingleFrame, kFrameColour, kHeight, kWidth);

    b.String({.row = 2, .column = 11, .colour = kColour}, "TELL ME WHERE TO SEND IT");
    w.message = Symbol{b.StringVariable({.row = 3, .column = 8, .colour = kColour}, 30)};
    b.String({.row = 5, .column = 6, .colour = kColour}, "Enter the FILENAME or PRINTER PORT");
    b.String({.row = 6, .column = 3, .colour = kColour},
             "below for the destination of this report");
    b.String({.row = 9, .column = 6, .colour = kColour}, "Enter the range of records to print");
    b.String({.row = 10, .column = 5, .colour = kColour}, "START:");

    // Fields 1 and 4 frame the two that are edited: entries without picture that
    // complete at once.
    b.Entry({.item = {.row = 3, .column = 38, .colour = kColour}});
    w.destination_field = Symbol{b.Entry(
        {.item = {.row = 7, .column = 8, .colour = kColour}, .select_colour = kEditColour})};
    w.selection_field = Symbol{b.Entry({.item = {.row = 10,
                                                 .column = 11,
                                                 .colour = kColour,
                                                 .behaviour = screen::kEntryLeftJustify},
                                        .select_colour = kEditColour})};
    b.Entry({.item = {.row = 10, .column = 41, .colour = kColour}});
    w.screen = t.Screen(b.Bytes(), "Help1");

    const Symbol thirty = t.Picture("@S30");
    for (auto [field, variable] :
         {std::pair{w.destination_field, g.destination}, {w.selection_field, g.selection}}) {
        t.Link(field, screen::item::kPicture, thirty);
        t.Link(field, screen::item::kUseVariable, variable);
    }
    return w;
}

}  // namespace

SendWhereLocals::SendWhereLocals(const Globals& g, Symbol own)
    : t(own), window(BuildWindow(g, t, pool)) {
    space = t.Finish();
}

void SendWhere(Globals& g, SendWhereLocals& l) {
    // 1. The window, the current destination and selection, the message.
    OpenScreen(l.window.screen);
    HideCursor();
    DisplayFields(kNone, kNone);
    Assign(g.message, l.window.message);
    // 2. The alert keys Ctrl+Enter and Ctrl+Esc. Ctrl+Esc goes back at once (the
    //    report sees the key and does not print); Ctrl+Enter stores the fields and
    //    passes the rest through to field 4, the window's last, which goes back.
    RunMenuLoop({.alert_keys = {l.ctrl_enter, l.ctrl_esc},
                 .this_field = l.this_field,
                 .fields = kSendWhereFields,
                 .each_pass = {},
                 .by_field = [&](int field) {
                     if (field != kSendWhereFields) return MenuStep::kAgain;
                     SetEntryMode(g, kStored);
                     return MenuStep::kLeave;
                 }});
}

}  // namespace vdr::app
