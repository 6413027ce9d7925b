// UPD_VDR1: its screen image and its loop.
#include "app/upd_vdr1.h"

#include <iterator>

#include "app/calls.h"
#include "app/vendor_file.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;
using screen::ImageBuilder;
using screen::ItemSpec;

namespace {

constexpr std::uint8_t kScreenColour = Attribute(kBrightWhite, kRed);
constexpr std::uint8_t kLabelColour = Attribute(kLightCyan, kRed);
constexpr std::uint8_t kHintColour = Attribute(kYellow, kRed);        // the capitals of "Yes or No"
constexpr std::uint8_t kSelectColour = Attribute(kYellow, kBlue);     // the field being edited
constexpr std::uint8_t kBandColour = Attribute(kBrightWhite, kBlue);  // the key help band
constexpr std::uint8_t kKeyColour = Attribute(kYellow, kBlue);        // key names on it

struct Label {
    std::uint8_t row, column;
    const char* text;
};
constexpr Label kLabels[] = {
    {5, 3, "PRODUCT"},
    {5, 12, ":"},
    {5, 49, "USER CLASS"},
    {5, 60, ":"},
    {7, 3, "VENDOR   :"},
    {7, 49, "CONTACT"},
    {7, 60, ":"},
    {8, 3, "VOICE #:"},
    {8, 27, "FAX #:"},
    {8, 49, "TOLL FREE #:"},
    {10, 3, "MAIN ADDRESS  :"},
    {11, 3, "OTHER ADDRESS :"},
    {12, 3, "CITY :"},
    {12, 33, "STATE :"},
    {12, 51, "ZIP CODE :"},
    {14, 3, "CATALOG AVAILABLE :"},
    {14, 39, "DATE OF LAST CONTACT :"},
    {15, 3, "COMMENTS"},
};

// Fields 2-18: the record's fields in form order, with their pictures.
struct FormField {
    std::uint8_t row, column;
    VendorField field;
    const char* picture;
    std::uint8_t behaviour = 0;
    std::uint8_t display = 0;
};
constexpr FormField kFields[] = {
    {5, 14, kProduct, "@S23", screen::kEntryRequired},
    {5, 62, kClass, "@S5"},
    {7, 14, kCompany, "@S27"},
    {7, 62, kContact, "@S16"},
    {8, 12, kPhone, "@P###-###-####P"},
    {8, 34, kFax, "@P###-###-####P"},
    {8, 62, kToll, "@P800-###-####P"},
    {10, 19, kAddress, "@S27"},
    {11, 19, kAddress2, "@S27"},
    {12, 10, kCity, "@S15"},
    {12, 41, kState, "@S2", screen::kEntryUpperCase},
    {12, 62, kZip, "@P#####-####P"},
    {14, 23, kCat, "@S1", screen::kEntryLeftJustify, screen::kDisplaySelectReverse},
    {14, 62, kDate, "@P##/##/##P", 0, screen::kDisplaySelectReverse},
    {15, 13, kComments1, "@S65"},
    {16, 13, kComments2, "@S65"},
    {17, 13, kComments3, "@S65"},
};

// The hint beside CAT, the key help on the blue band and the instructions.
struct Hint {
    std::uint8_t row, column, colour;
    const char* text;
};
constexpr Hint kHints[] = {
    {14, 25, kHintColour, "Y"},
    {14, 26, kScreenColour, "es or "},
    {14, 32, kHintColour, "N"},
    {14, 33, kScreenColour, "o"},
    {19, 4, kKeyColour, "\x19"},  // the down arrow
    {19, 6, kBandColour, "for next field"},
    {19, 44, kKeyColour, "CTL+ESC "},
    {19, 52, kBandColour, "to ABORT changes"},
    {20, 4, kKeyColour, "\x18"},  // the up arrow
    {20, 6, kBandColour, "for previous field"},
    {20, 44, kKeyColour, "CTL+ENTER"},
    {20, 54, kBandColour, "to SAVE changes"},
    {21, 4, kKeyColour, "CTRL + N "},
    {21, 13, kBandColour, "to view or edit the notes page for this record"},
    {23, 7, kScreenColour, "To enter MULTIPLE products, enter the first record, then CTL+ENTER,"},
    {24, 10, kScreenColour, "then the ENTER key, then the ESCAPE key, then the INSERT"},
    {24, 67, kScreenColour, "key."},
};

}  // namespace

namespace {

UpdVdr1Window BuildWindow(const Globals& g, LocalTable& t, screen::TextPool& pool) {
    UpdVdr1Window w;
    // A window of the whole display, not a full screen: a full screen would
    // discard the calling browse's screen, which must come back on return.
    ImageBuilder b(pool, {.colour = kScreenColour, .height = 25, .width = 80});
    FrameItems(b, kDoubleFrame, kScreenColour, 25, 80, {4, 18});
    b.String({.row = 2, .column = 29, .colour = kScreenColour}, "EDIT THE DATABASE RECORDS");
    w.message_line =
        Symbol{b.StringVariable({.row = 3, .column = 26, .colour = kScreenColour}, 30)};
    for (const Label& label : kLabels) {
        b.String({.row = label.row, .column = label.column, .colour = kLabelColour}, label.text);
    }
    b.Paint({.row = 19, .column = 2, .colour = kBandColour}, 3, 78);
    for (const Hint& hint : kHints) {
        b.String({.row = hint.row, .column = hint.column, .colour = hint.colour}, hint.text);
    }

    // Field 1, the record's fields 2-18, the store (19) and the delete
    // confirmation (20).
    b.Entry({.item = {.row = 3, .column = 56, .colour = kScreenColour}});
    Symbol entries[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const FormField& f = kFields[i];
        entries[i] = Symbol{b.Entry({.item = {.row = f.row,
                                              .column = f.column,
                                              .colour = kScreenColour,
                                              .display = f.display,
                                              .behaviour = f.behaviour},
                                     .select_colour = kSelectColour})};
    }
    b.Entry({.item = {.row = 17, .column = 78, .colour = kScreenColour}});
    const Symbol confirm{b.Pause({.item = {.row = 17, .column = 78, .colour = kScreenColour}})};

    w.screen = t.Screen(b.Bytes(), "Help");
    t.Link(w.screen, screen::ScreenHeader::kRowSymbolAt, t.Number(1));
    t.Link(w.screen, screen::ScreenHeader::kColumnSymbolAt, t.Number(1));
    const Symbol field_help = t.Text("Vdr1.hlp");
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        t.Link(entries[i], screen::item::kHelpTopic, field_help);
        t.Link(entries[i], screen::item::kPicture, t.Picture(kFields[i].picture));
        t.Link(entries[i], screen::item::kUseVariable, g.fields[kFields[i].field - 1]);
    }
    t.Link(confirm, screen::item::kPrompt, t.Text(""));

    return w;
}

}  // namespace

UpdVdr1Locals::UpdVdr1Locals(const Globals& g, Symbol own)
    : t(own), window(BuildWindow(g, t, pool)) {
    space = t.Finish();
}

namespace {

// Leaves the form. Once the notes page has stored the record, the record is in
// the file whichever way the form is left, and the browse is told so.
void Leave(Globals& g, UpdVdr1Locals& l) {
    if (ValueIs(l.notes_stored, 1)) AssignConst(kStored, g.entry_mode);
    EndEditing(g);
    ReturnFromProcedure();
}

// Step 3, Ctrl+N: the notes page of the record, and back to the field the user
// was in with what was typed kept. When the notes page has stored the record (it
// comes back with the mode 0 and no error), the form takes it as stored: an add
// goes on as a change of the record it added, a change stays a change, and a
// delete is done. Returns true when the form is to end.
bool NotesPage(Globals& g, UpdVdr1Locals& l) {
    UpdateFields(l.steps.this_field, kNone);
    Assign(g.entry_mode, l.saved_mode);
    Call(g, "ADD_NOTES");
    const bool stored = EntryModeIs(g, kStored) && ErrorTextIsBlank();
    Assign(l.saved_mode, g.entry_mode);
    if (stored) {
        AssignConst(1, l.notes_stored);
        if (EntryModeIs(g, kDelete)) return true;
        AssignConst(kChange, g.entry_mode);
        SetMessageByMode(g, l.steps);
        CentreMessage(g, l.steps);
        Assign(g.message, l.window.message_line);
    }
    SelectField(l.steps.this_field);
    return false;
}

}  // namespace

void UpdVdr1(Globals& g, UpdVdr1Locals& l) {
    // The record to change or delete is this clerk's until the form is left.
    if (!HoldForEditing(g, l.steps)) return ReturnFromProcedure();
    // 1. Open the screen; hide the cursor; show the record buffer in every field.
    OpenScreen(l.window.screen);
    HideCursor();
    DisplayFields(kNone, kNone);
    AssignConst(0, l.notes_stored);
    for (;;) {
        // 2.1 The message, centred, on the message line, except while the
        //     fields are passed through.
        CentreMessage(g, l.steps);
        if (!PassingThrough(l.steps)) Assign(g.message, l.window.message_line);
        // 2.2 The alert keys; accept.
        AcceptWithAlertKeys({l.ctrl_enter, l.ctrl_esc, l.ctrl_n});
        // 2.3 Ctrl+N: the notes page.
        if (LastKeyIs(screen::CtrlKey('N'))) {
            if (NotesPage(g, l)) return Leave(g, l);
            continue;
        }
        // 2.4 Ctrl+Esc leaves without storing.
        if (LastKeyIs(screen::kKeyCtrlEsc)) return Leave(g, l);
        // 2.5 The message by the entry mode.
        SetMessageByMode(g, l.steps);
        // 2.6 Ctrl+Enter: the fields pass through to the store.
        if (LastKeyIs(screen::kKeyCtrlEnter)) {
            PassFieldsThrough(l.steps);
            continue;
        }
        // 2.7 By the completed field.
        //     Esc (in PRODUCT) leaves; stored, or failed and continued, the
        //     browse goes on as stored.
        switch (ByCompletedField(g, l.steps)) {
            case StoreStep::kAgain:
                break;
            case StoreStep::kLeave:
                return Leave(g, l);
            case StoreStep::kStored:
                EndEditing(g);
                return ReturnFromProcedure();
        }
    }
}

}  // namespace vdr::app
