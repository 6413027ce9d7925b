// ADD_NOTES: its window image and its loop.
#include "app/add_notes.h"

#include <string>

#include "app/data_watch.h"
#include "app/vendor_file.h"
#include "screen/edit_state.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;
using screen::ImageBuilder;
using screen::ItemSpec;

namespace {

constexpr std::uint8_t kWindowColour = Attribute(kBrightWhite, kBlue);
constexpr std::uint8_t kLabelColour = Attribute(kYellow, kBlue);
constexpr std::uint8_t kEditColour = Attribute(kLightRed, kBlue);
constexpr std::uint8_t kHeight = 23;
constexpr std::uint8_t kWidth = 64;

// The frame's top line: 18 lines either side of the gap the title stands in.
std::string TopWithGap() {
    const FrameStyle& f = kSingleFrame;
    return std::string(1, static_cast<char>(f.top_left)) + screen::RunCode(f.horizontal, 18) +
           screen::RunCode(0x00, kWidth - 2 - 2 * 18) + screen::RunCode(f.horizontal, 18) +
           std::string(1, static_cast<char>(f.top_right));
}

}  // namespace

namespace {

AddNotesWindow BuildWindow(const Globals& g, LocalTable& t, screen::TextPool& pool) {
    AddNotesWindow w;
    ImageBuilder b(pool, {.colour = kWindowColour, .height = kHeight, .width = kWidth});

    const ItemSpec frame{
        .row = 1, .column = 1, .colour = kWindowColour, .display = screen::kDisplayRuns};
    b.String(frame, TopWithGap());
    const auto sides = b.Repeat(
        {.row = 2, .column = 1, .down = kHeight - 2, .across = 1, .row_step = 1, .column_step = 1});
    ItemSpec side = frame;
    side.row = 2;
    side.repeat = sides;
    b.String(side, FrameSides(kSingleFrame, kWidth));
    ItemSpec bottom = frame;
    bottom.row = kHeight;
    b.String(bottom, FrameBottom(kSingleFrame, kWidth));
    b.String({.row = 1, .column = 21, .colour = kWindowColour}, "NOTES ON DATABASE RECORD ");
    b.String({.row = 2, .column = 3, .colour = kLabelColour}, "VENDOR: ");
    w.vendor = Symbol{b.StringVariable({.row = 2, .column = 11, .colour = kWindowColour}, 27)};
    w.deleted = Symbol{b.StringVariable({.row = 2, .column = 45, .colour = kEditColour}, 18)};

    // Field 1, the page, the store and the delete confirmation.
    b.Entry({.item = {.row = 2, .column = 38, .colour = kWindowColour}});
    const Symbol page{b.Text({.item = {.row = 3,
                                       .column = 3,
                                       .colour = kWindowColour,
                                       .behaviour = screen::kFieldWordWrap},
                              .select_colour = kEditColour},
                             kVendorMemoLines, kVendorMemoLineWidth)};
    b.Entry({.item = {.row = 3, .column = 63, .colour = kWindowColour}});
    const Symbol confirm{b.Pause({.item = {.row = 3, .column = 63, .colour = kWindowColour}})};

    w.screen = t.Screen(b.Bytes(), "Notes");
    t.Link(w.screen, screen::ScreenHeader::kRowSymbolAt, t.Number(3));
    t.Link(w.screen, screen::ScreenHeader::kColumnSymbolAt, t.Number(17));
    t.Link(page, screen::item::kUseVariable, g.memo);
    t.Link(confirm, screen::item::kPrompt, t.Text(""));

    return w;
}

}  // namespace

AddNotesLocals::AddNotesLocals(const Globals& g, Symbol own)
    : t(own), window(BuildWindow(g, t, pool)) {
    space = t.Finish();
}

namespace {

// Another program changed the file while the page shown from a browse was not
// typed on: its record read again, the page and the vendor's name shown as they
// are now. A record that is gone leaves the page as it was, says so, and is not
// followed any more (its number may be given to the next record added).
void ShowRecordAgain(Globals& g, AddNotesLocals& l) {
    GetRecord(g.file, l.shown);
    if (ErrorTextIsBlank()) {
        DisplayFields(kNone, kNone);
        return;
    }
    Assign(l.was_deleted, l.window.deleted);
    AssignConst(0, l.shown);
}

}  // namespace

void AddNotes(Globals& g, AddNotesLocals& l) {
    // 1. Open the window; hide the cursor; the record buffer's values in the
    //    fields (the page from the memo). From a browse (mode 0) the record
    //    shown is noted, to follow other programs' changes of it.
    ClearVariable(l.window.deleted);
    AssignConst(0, l.shown);
    if (EntryModeIs(g, kStored)) RecordNumberInto(g.file, l.shown);
    OpenScreen(l.window.screen);
    HideCursor();
    DisplayFields(kNone, kNone);
    for (;;) {
        // 2.1 The message centred; the vendor's name, except while the fields
        //     are passed through.
        CentreMessage(g, l.steps);
        if (!PassingThrough(l.steps)) Assign(g.fields[kCompany - 1], l.window.vendor);
        // 2.2 The alert keys; accept. A record followed is watched until the
        //     page is typed on: from then on the page is the user's.
        if (ValueAbove(l.shown, 0)) {
            const UntypedDataWatch watch(g);
            AcceptWithAlertKeys({l.ctrl_enter, l.ctrl_esc});
        } else {
            AcceptWithAlertKeys({l.ctrl_enter, l.ctrl_esc});
        }
        // Another program changed the file: the record as it is now, and back
        // to the page where the cursor was.
        if (LastKeyIs(screen::kKeyDataChanged)) {
            ShowRecordAgain(g, l);
            SelectField(l.steps.this_field);
            continue;
        }
        // 2.3 Ctrl+Esc leaves at once.
        if (LastKeyIs(screen::kKeyCtrlEsc)) break;
        // 2.4 The message by the entry mode.
        SetMessageByMode(g, l.steps);
        // 2.5 Ctrl+Enter: the fields pass through to the store.
        if (LastKeyIs(screen::kKeyCtrlEnter)) {
            PassFieldsThrough(l.steps);
            continue;
        }
        // 2.6 By the completed field.
        //     Esc (from an unchanged page) leaves; from a browse (mode 0) the
        //     store stores nothing.
        if (ByCompletedField(g, l.steps) != StoreStep::kAgain) break;
    }
    ReturnFromProcedure();
}

}  // namespace vdr::app
