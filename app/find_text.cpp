// FIND_TEXT: its window image, its loop and the search.
#include "app/find_text.h"

#include "app/browse.h"
#include "app/record_find.h"
#include "app/vocabulary.h"
#include "runtime/context.h"
#include "screen/image_builder.h"
#include "screen/key_code.h"

namespace vdr::app {

using namespace vdr::runtime;
using screen::ImageBuilder;

namespace {

constexpr std::uint8_t kHeight = 4;
constexpr std::uint8_t kWidth = 40;
// The browses' colours; the text being typed in the bar's reverse colours.
constexpr std::uint8_t kColour = kBrowseColour;
constexpr std::uint8_t kEditColour = Attribute(kBlue, kLightGrey);
constexpr std::uint8_t kMessageColour = Attribute(kLightRed, kBlue);
constexpr std::uint8_t kTextColumn = 9;

// Whether the record in the buffer holds the text.
bool RecordHolds(Globals& g, const RecordFind& find) {
    return Condition(find.Matches(g.RecordBuffer().data(), g.MemoBuffer().data()));
}

// Reads on in the key order until a record holds the text (true, the file
// standing on it) or the order ends; in the wrapped pass, also stops after the
// record the search started from.
bool ReadOnUntilFound(Globals& g, FindTextLocals& l, const RecordFind& find, bool wrapped) {
    while (!AtEndOf(g.file)) {
        NextRecord(g.file);
        if (!ErrorIs(kNoError)) return false;
        if (RecordHolds(g, find)) return true;
        if (wrapped) {
            RecordNumberInto(g.file, l.record_read);
            if (SameValue(l.record_read, g.find_record)) return false;
        }
    }
    return false;
}

// One search for the text the window holds; true with the found record's number
// in the global record number.
bool Search(Globals& g, FindTextLocals& l) {
    const RecordFind find(TextOfOperand(g.find_text));
    if (find.Empty()) return false;
    Assign(l.searching, l.message);
    bool found = ReadOnUntilFound(g, l, find, false);
    if (!found) {
        // From the start of the order round to the record it started from.
        SetPosition(g.keys[static_cast<std::size_t>(LongOf(g.find_key))]);
        found = ReadOnUntilFound(g, l, find, true);
    }
    if (found) {
        RecordNumberInto(g.file, g.find_record);
        return true;
    }
    BeepOnce();
    Assign(l.not_found, l.message);
    return false;
}

}  // namespace

FindTextLocals BuildFindTextLocals(const Globals& g, Symbol own) {
    FindTextLocals l;
    LocalTable t(own);
    // No fixed place: the window opens beside the highlighted record.
    ImageBuilder b(l.pool, {.colour = kColour, .height = kHeight, .width = kWidth});
    FrameItems(b, kSingleFrame, kBrowseFrameColour, kHeight, kWidth);
    b.String({.row = 2, .column = 3, .colour = kBrowseLabelColour}, "FIND:");
    l.message =
        Symbol{b.StringVariable({.row = 3, .column = kTextColumn, .colour = kMessageColour}, 30)};
    // Fields 1 and 3 frame the text: entries without picture that complete at once.
    b.Entry({.item = {.row = 2, .column = kWidth - 1, .colour = kColour}});
    const Symbol text{b.Entry({.item = {.row = 2, .column = kTextColumn, .colour = kColour},
                               .select_colour = kEditColour})};
    b.Entry({.item = {.row = 3, .column = kWidth - 1, .colour = kColour}});
    l.screen = t.Screen(b.Bytes(), "Data");
    t.Link(text, screen::item::kPicture, t.Picture("@S30"));
    t.Link(text, screen::item::kUseVariable, g.find_text);

    l.searching = t.Text("Searching...");
    l.not_found = t.Text("Not found");
    l.ctrl_esc = t.Number(screen::kKeyCtrlEsc);
    l.ctrl_enter = t.Number(screen::kKeyCtrlEnter);
    l.this_field = t.Move(FieldMove::kThisField);
    l.text_field = t.Number(2);
    l.zero = t.Number(0);
    l.record_read = t.LongVar();
    l.space = t.Finish();
    return l;
}

void FindText(Globals& g, FindTextLocals& l) {
    // The window with the text of the last find.
    OpenScreen(l.screen);
    DisplayFields(kNone, kNone);
    // F3: the same text again at once; the window stays only when it is not found.
    if (ValueIs(g.find_again, 1) && Search(g, l)) return ReturnFromProcedure();
    for (;;) {
        AcceptWithAlertKeys({l.ctrl_enter, l.ctrl_esc});
        if (LastKeyIs(screen::kKeyCtrlEsc)) break;
        if (LastKeyIs(screen::kKeyCtrlEnter)) {
            PassFieldsThrough(l.this_field);
            continue;
        }
        const int field = CompletedField(3);
        // Left backwards out of the text: nothing found.
        if (field == 1 && LastKeyIs(screen::kKeyEsc)) break;
        if (field == 3) {
            if (Search(g, l)) return ReturnFromProcedure();
            SelectField(l.text_field);
        }
    }
    Assign(l.zero, g.find_record);
    ReturnFromProcedure();
}

}  // namespace vdr::app
