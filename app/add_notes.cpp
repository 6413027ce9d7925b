// ADD_NOTES: its window image and its loop.
#include "app/add_notes.h"

#include <string>

#include "app/vendor_file.h"
#include "app/vocabulary.h"
#include "core/symbol_builder.h"
#include "core/symbol_reference.h"
#include "screen/edit_state.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;
using screen::ImageBuilder;
using screen::ItemSpec;
using screen::RunCode;

namespace {

constexpr std::uint8_t kWindowColour = 0x1F;  // bright white on blue
constexpr std::uint8_t kLabelColour = 0x1E;   // yellow on blue
constexpr std::uint8_t kEditColour = 0x1C;    // light red on blue
constexpr std::uint8_t kHeight = 23;
constexpr std::uint8_t kWidth = 64;

constexpr int kStoreField = 3;
constexpr int kConfirmField = 4;

std::string Line(std::uint8_t c, int n) {
    return RunCode(c, static_cast<std::uint8_t>(n));
}

}  // namespace

AddNotesLocals BuildAddNotesLocals(const Globals& g, Symbol own) {
    AddNotesLocals l;
    SymbolBuilder t;
    t.ProcedureHeader(own.Number(), {});
    // The window's place is given by two symbols declared after the image.
    ImageBuilder b(l.pool, {.colour = kWindowColour, .height = kHeight, .width = kWidth});

    // The single frame, its top line with a gap for the title.
    const ItemSpec frame{
        .row = 1, .column = 1, .colour = kWindowColour, .display = screen::kDisplayRuns};
    b.String(frame, "\xDA" + Line(0xC4, 18) + Line(0x00, 26) + Line(0xC4, 18) + "\xBF");
    const auto sides =
        b.Repeat({.row = 2, .column = 1, .down = 21, .across = 1, .row_step = 1, .column_step = 1});
    ItemSpec side = frame;
    side.row = 2;
    side.repeat = sides;
    b.String(side, "\xB3" + Line(0x00, kWidth - 2) + "\xB3");
    ItemSpec bottom = frame;
    bottom.row = kHeight;
    b.String(bottom, "\xC0" + Line(0xC4, kWidth - 2) + "\xD9");
    b.String({.row = 1, .column = 21, .colour = kWindowColour}, "NOTES ON DATABASE RECORD ");
    b.String({.row = 2, .column = 3, .colour = kLabelColour}, "VENDOR: ");
    l.vendor = Symbol{b.StringVariable({.row = 2, .column = 11, .colour = kWindowColour}, 27)};

    // Field 1, the page, the store and the delete confirmation.
    b.Entry({.item = {.row = 2, .column = 38, .colour = kWindowColour}});
    const std::uint16_t page = b.Text({.item = {.row = 3,
                                                .column = 3,
                                                .colour = kWindowColour,
                                                .behaviour = screen::kFieldWordWrap},
                                       .select_colour = kEditColour},
                                      kVendorMemoLines, kVendorMemoLineWidth);
    b.Entry({.item = {.row = 3, .column = 63, .colour = kWindowColour}});
    const std::uint16_t confirm =
        b.Pause({.item = {.row = 3, .column = 63, .colour = kWindowColour}});
    const std::uint16_t image = t.Raw(b.Bytes());
    l.screen = Symbol{image};

    t.SetWord(image, screen::ScreenHeader::kHelpTopicAt, t.StringConst("Notes"));
    t.SetWord(image, screen::ScreenHeader::kRowSymbolAt, t.ShortConst(3));      // top row
    t.SetWord(image, screen::ScreenHeader::kColumnSymbolAt, t.ShortConst(17));  // left column
    t.SetWord(page, screen::item::kUseVariable, g.memo.Number());
    t.SetWord(confirm, screen::item::kPrompt, t.StringConst(""));

    l.texts = DeclareStoreTexts(t);
    l.ctrl_enter = Symbol{t.ShortConst(screen::kKeyCtrlEnter)};
    l.ctrl_esc = Symbol{t.ShortConst(screen::kKeyCtrlEsc)};
    l.this_field = Symbol{t.ShortConst(static_cast<std::int16_t>(FieldMove::kThisField))};
    l.store_field = Symbol{t.ShortConst(kStoreField)};
    l.confirm_field = Symbol{t.ShortConst(kConfirmField)};
    l.beep_frequency = Symbol{t.ShortConst(150)};
    l.beep_duration = Symbol{t.ShortConst(16)};
    l.space = t.Finish();
    return l;
}

void AddNotes(Globals& g, AddNotesLocals& l) {
    // 1.
    OpenScreen(l.screen);
    PlaceCursor(kNone, kNone);
    DisplayFields(kNone, kNone);
    for (;;) {
        // 2.1 The message centred; the vendor's name, except while the fields
        //     are passed through.
        CentreMessage(g, l.texts);
        if (!PassingThrough()) Assign(g.fields[kCompany - 1], l.vendor);
        // 2.2
        SetAlertKeys(kNone, kNone);
        SetAlertKeys(l.ctrl_enter, kNone);
        SetAlertKeys(l.ctrl_esc, kNone);
        Accept();
        // 2.3 Ctrl+Esc leaves at once.
        if (LastKeyIs(screen::kKeyCtrlEsc)) break;
        // 2.4
        SetMessageByMode(g, l.texts);
        // 2.5 Ctrl+Enter: the fields pass through to the store.
        if (LastKeyIs(screen::kKeyCtrlEnter)) {
            UpdateFields(kNone, kNone);
            SelectField(l.this_field);
            SelectField(kNone);
            continue;
        }
        // 2.6 By the completed field.
        FieldNumber();
        const int field = CaseJump(kIntegerTop, kConfirmField);
        if (field == 1) {
            if (LastKeyIs(screen::kKeyEsc)) break;
            if (ModeIs(g, 3)) SelectField(l.confirm_field);
        } else if (field == kStoreField) {
            StoreByMode(g, l.texts);
            AssignConst(0, g.entry_mode);
            break;
        } else if (field == kConfirmField) {
            // Enter confirms; so does Ctrl+Enter, which reaches this field
            // passing through (last key 0).
            if (LastKeyIs(screen::kKeyEnter) || LastKeyIs(0)) {
                SelectField(l.store_field);
            } else {
                Beep(l.beep_frequency, l.beep_duration);
            }
        }
    }
    ReturnFromProcedure();
}

}  // namespace vdr::app
