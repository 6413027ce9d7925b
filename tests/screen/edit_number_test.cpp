// The number editor through pictures, key by key: the vendor file's pattern
// fields typed in both modes and read back as the numbers it stores, the
// calculator and overwrite rules, groups and literals, signs, the full field,
// blanks typed as 0, overflow, and the date rule for required fields.
#include "screen/edit_number.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "edit_test_support.h"
#include "platform/video.h"
#include "screen/edit_alarm.h"

namespace vdr::screen::testing {
namespace {

// Runs EditNumber on the headless display with keys queued in advance, then checks the code it
// returns, the number left in the variable, the text on the screen and the beeps. The two tables
// go through Edit, which builds a new variable and field for each row. The later tests build the
// field by hand, because they need a hook through OnWait to look at the screen while the editor is
// waiting. Keys or a hook must be in place before EditNumber is called: a wait with neither throws
// OutOfKeys.
class EditNumberTest : public EditTest {
  protected:
    // Feeds keys written as names separated by blanks ("8 0 0 Enter").
    void Script(const std::string& keys) {
        // Extraction splits at white space, so a key name cannot contain a blank and the space bar
        // is written as "Space".
        std::istringstream in(keys);
        std::string name;
        while (in >> name) Keys({name});
    }

    // What one edit leaves behind. The value is read back from the variable and not parsed from
    // the screen, so fixed digits in a picture show up in `shown` but not in `value`.
    struct Run {
        int result;
        double value;
        std::string shown;
        int beeps;
    };
    // Edits a field of `written` picture whose variable starts at `initial`.
    Run Edit(const char* written, double initial, bool insert, std::uint8_t behaviour,
             const std::string& keys, int digits = 11, int places = 2) {
        // The compiled picture gives both the bytes the field edits with and the width used for
        // the field and for reading it back.
        const CompiledPicture picture = CompilePicture(written);
        EXPECT_TRUE(picture.Valid()) << written;
        // This is the general mode. The kFieldInsert and kFieldOverwrite bits of `behaviour` win
        // over it, as the two rows about those bits show.
        SetInsertMode(insert);
        // The default size holds a ten-digit phone number as well as a value with two decimals
        // such as 12.34.
        Var var = DecimalVar(digits, places);
        WriteReal(context_, var.op, initial);
        EditField f = Field(8, 20, picture.View().Length());
        f.picture = picture.Bytes();
        f.behaviour = behaviour;
        f.variable = var.op;
        // The whole script is queued before the editor starts and no hook is set, so a script that
        // fails to end the edit throws instead of hanging.
        Script(keys);
        // The rows of a table share one fixture and its running beep count, so the count before
        // the edit is subtracted afterwards.
        const int beeps = Beeps();
        // The 5 is the field's number, and the result is relative to it: 6 when the field
        // completes and 4 when Up leaves it backwards.
        const int result = EditNumber(f, 5);
        // The edit must end on the last key of the script. An auto-leave or a sign that completed
        // too early would leave keys behind, and they would run into the next row.
        EXPECT_EQ(headless_->Waiting(), 0u) << "keys left over";
        // The cells are read after the editor has returned, so this is the final drawing: "7 Up"
        // on an old 5 shows "  5" again.
        return {result, ReadReal(context_, var.op), Cells(8, 20, picture.View().Length()),
                Beeps() - beeps};
    }
};

// One table row: the starting state, the keys, and the four things Edit reports. `value` and
// `shown` can differ in digits: the toll-free picture stores 5550012 and shows 800-555-0012, as
// its 800 is literal text.
struct NumberCase {
    const char* name;
    const char* picture;
    double initial;
    bool insert;  // calculator mode where the picture allows it
    std::uint8_t behaviour;
    const char* keys;
    double value;
    const char* shown;
    int result;
    int beeps;
};

// Typing a pattern's digits should store the same number in both modes; the modes part at
// separators. In overwrite "1 / 5 / 9 3" fills one place of the month, right-aligns it to 01 at
// the slash, does the same for 05, and ends as 10593. "Right 5 - 2" puts 5 in the middle of the
// first group, aligns it to 005, and starts the next group with 2, giving 005-200-0000. In
// calculator mode the phone number's two separators beep, yet the stored number is the same.
TEST_F(EditNumberTest, VendorPatternsTypedInBothModes) {
    // clang-format off
    const std::vector<NumberCase> cases = {
        {"phone, overwrite", "@P###-###-####P", 0, false, 0, "8 0 0 5 5 5 0 0 1 2 Enter",
         8005550012.0, "800-555-0012", 6, 0},
        {"phone, calculator", "@P###-###-####P", 0, true, 0, "8 0 0 5 5 5 0 0 1 2 Enter",
         8005550012.0, "800-555-0012", 6, 0},
        {"phone over an old number, calculator", "@P###-###-####P", 2125551234.0, true, 0,
         "3 1 0 5 5 5 0 1 9 9 Enter", 3105550199.0, "310-555-0199", 6, 0},
        {"phone, an eleventh digit is refused", "@P###-###-####P", 0, true, 0,
         "8 0 0 5 5 5 0 0 1 2 9 Enter", 8005550012.0, "800-555-0012", 6, 1},
        {"toll-free, overwrite", "@P800-###-####P", 0, false, 0, "5 5 5 0 0 1 2 Enter",
         5550012.0, "800-555-0012", 6, 0},
        {"toll-free, calculator", "@P800-###-####P", 0, true, 0, "5 5 5 0 0 1 2 Enter",
         5550012.0, "800-555-0012", 6, 0},
        {"zip, overwrite", "@P#####-####P", 0, false, 0, "1 2 3 4 5 6 7 8 9 Enter",
         123456789.0, "12345-6789", 6, 0},
        {"zip, calculator", "@P#####-####P", 0, true, 0, "1 2 3 4 5 6 7 8 9 Enter",
         123456789.0, "12345-6789", 6, 0},
        {"zip, auto-leave when full", "@P#####-####P", 0, true, kFieldAutoLeave,
         "1 2 3 4 5 6 7 8 9", 123456789.0, "12345-6789", 6, 0},
        {"date as typed, overwrite", "@P##/##/##P", 0, false, 0, "1 2 2 5 9 3 Enter",
         122593.0, "12/25/93", 6, 0},
        {"date as typed, calculator", "@P##/##/##P", 0, true, 0, "1 2 2 5 9 3 Enter",
         122593.0, "12/25/93", 6, 0},
        {"date as typed with separators", "@P##/##/##P", 0, false, 0, "1 / 5 / 9 3 Enter",
         10593.0, "01/05/93", 6, 0},
        {"separator after a group begun at its start", "@P##/##/##P", 122593.0, false, 0,
         "Tab 7 / Enter", 120793.0, "12/07/93", 6, 0},
        {"separator after digits typed inside a group", "@P###-###-####P", 0, false, 0,
         "Right 5 - 2 Enter", 52000000.0, "005-200-0000", 6, 0},
        // A separator typed right after a group that filled itself only
        // confirms the move the cursor made; after a short group it still
        // right-aligns. In calculator mode the digits enter at the end, so a
        // separator there has no group after it and beeps.
        {"phone with separators, overwrite", "@P###-###-####P", 0, false, 0,
         "2 1 2 - 5 5 5 - 0 1 0 0 Enter", 2125550100.0, "212-555-0100", 6, 0},
        {"phone with separators, calculator", "@P###-###-####P", 0, true, 0,
         "2 1 2 - 5 5 5 - 0 1 0 0 Enter", 2125550100.0, "212-555-0100", 6, 2},
        {"phone, a short group right-aligned", "@P###-###-####P", 0, false, 0,
         "2 1 2 - 5 5 - 1 0 0 Enter", 2120551000.0, "212-055-1000", 6, 0},
        {"toll-free with a separator, overwrite", "@P800-###-####P", 0, false, 0,
         "5 5 5 - 0 1 9 9 Enter", 5550199.0, "800-555-0199", 6, 0},
        {"zip with a separator, overwrite", "@P#####-####P", 0, false, 0,
         "1 2 3 4 5 - 6 7 8 9 Enter", 123456789.0, "12345-6789", 6, 0},
        {"zip with a separator, calculator", "@P#####-####P", 0, true, 0,
         "1 2 3 4 5 - 6 7 8 9 Enter", 123456789.0, "12345-6789", 6, 1},
        {"date with separators, overwrite", "@P##/##/##P", 0, false, 0,
         "0 1 / 0 5 / 2 6 Enter", 10526.0, "01/05/26", 6, 0},
        {"date with separators, calculator", "@P##/##/##P", 0, true, 0,
         "0 1 / 0 5 / 2 6 Enter", 10526.0, "01/05/26", 6, 2},
        {"date, short and full groups mixed", "@P##/##/##P", 0, false, 0,
         "1 2 / 5 / 2 6 Enter", 120526.0, "12/05/26", 6, 0},
        {"a second separator after a filled group moves on", "@P###-###-####P", 0, false, 0,
         "2 1 2 - - 4 Enter", 2120004000.0, "212-000-4000", 6, 0},
        {"a separator after a filled group and a move right", "@P###-###-####P", 0, false, 0,
         "2 1 2 Left Right - 4 Enter", 2120004000.0, "212-000-4000", 6, 0},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        // All rows fail at the same source lines, so the name is what tells them apart.
        SCOPED_TRACE(c.name);
        const Run run = Edit(c.picture, c.initial, c.insert, c.behaviour, c.keys);
        EXPECT_EQ(run.result, c.result);
        // These values are whole numbers of at most ten digits, which a double holds exactly.
        EXPECT_DOUBLE_EQ(run.value, c.value);
        EXPECT_EQ(run.shown, c.shown);
        EXPECT_EQ(run.beeps, c.beeps);
    }
}

// Some rows depend on where the cursor starts. With "@N###" at 120 in calculator mode the entry
// position is the last digit, so Left 9 changes the tens and gives 190. With the overwrite bit and
// an old 5, the digits 1 2 land in the first two places and the 5 stays, giving 125; the insert
// bit on the same field replaces the 5 and gives 12. In "@N-##.##" the keys 1 2 fill the whole
// part and 3 4 carry on into the decimals as 12.34.
TEST_F(EditNumberTest, EditingRules) {
    // clang-format off
    const std::vector<NumberCase> cases = {
        {"calculator shifts digits left", "@N###,###", 5, true, 0, "1 2 3 4 Enter", 1234,
         "  1,234", 6, 0},
        {"overwrite replaces from the first position", "@N###,###", 0, false, 0,
         "Right Right Right 1 2 3 Enter", 123, "    123", 6, 0},
        {"full: switches to the decimals", "@N-##.##", 0, true, 0, "1 2 3 4 Enter", 12.34,
         " 12.34", 6, 0},
        {"full with no positions after the entry beeps", "@N###", 0, true, 0,
         "1 2 3 4 Enter", 123, "123", 6, 1},
        {"the point jumps to the decimals", "@N-##.##", 0, true, 0, "5 . 2 5 Enter", 5.25,
         "  5.25", 6, 0},
        {"a literal not in the picture beeps", "@N-##.##", 0, true, 0, "5 / Enter", 5,
         "  5.00", 6, 1},
        {"minus completes with the sign", "@N-##.##", 0, true, 0, "1 2 -", -12, "-12.00", 6, 0},
        {"plus completes positive", "@N-##.##", -3, true, 0, "4 +", 4, "  4.00", 6, 0},
        {"a blank is typed as 0", "@P###-###-####P", 0, false, 0, "8 Space 1 Enter",
         8010000000.0, "801-000-0000", 6, 0},
        {"calculator backspace shifts right", "@N###,###", 0, true, 0,
         "1 2 3 Backspace Enter", 12, "     12", 6, 0},
        {"overwrite backspace clears the previous digit", "@P##/##/##P", 0, false, 0,
         "1 2 Backspace 5 Enter", 150000, "15/00/00", 6, 0},
        {"overwrite backspace at the start beeps", "@P##/##/##P", 0, false, 0,
         "Backspace Enter", 0, "00/00/00", 6, 1},
        {"tab to the next group", "@P###-###-####P", 0, false, 0, "Tab 5 Tab 9 Enter",
         5009000.0, "000-500-9000", 6, 0},
        {"tab past the last group beeps", "@P###-###-####P", 0, false, 0,
         "Tab Tab Tab Enter", 0, "000-000-0000", 6, 1},
        {"shift+tab to the previous group", "@P###-###-####P", 0, false, 0,
         "Tab Tab Shift+Tab 7 Enter", 7000000.0, "000-700-0000", 6, 0},
        {"shift+tab in the first group beeps", "@P###-###-####P", 0, false, 0,
         "Shift+Tab Enter", 0, "000-000-0000", 6, 1},
        {"left and right switch to overwrite", "@N###", 120, true, 0, "Left 9 Enter", 190,
         "190", 6, 0},
        {"right at the end beeps", "@N###", 0, false, 0, "End Right Enter", 0, "  0", 6, 1},
        {"right at the end completes with auto-leave", "@N###", 7, false, kFieldAutoLeave,
         "End Right", 7, "  7", 6, 0},
        {"overwrite auto-leaves after the last digit", "@P##/##/##P", 0, false,
         kFieldAutoLeave, "1 2 3 1 9 9", 123199, "12/31/99", 6, 0},
        {"end goes to the last digit in overwrite", "@N###", 100, true, 0, "End 5 Enter", 105,
         "105", 6, 0},
        {"ctrl+home clears", "@P###-###-####P", 2125551234.0, false, 0, "Ctrl+Home Enter", 0,
         "000-000-0000", 6, 0},
        {"ctrl+end clears from the cursor", "@P###-###-####P", 2125551234.0, false, 0,
         "Tab Ctrl+End Enter", 2120000000.0, "212-000-0000", 6, 0},
        {"ins goes to calculator mode", "@N###", 5, false, 0, "Ins 4 2 Enter", 42, " 42", 6, 0},
        {"time pictures edit in overwrite only", "@T3", 0, true, 0, "Ins Enter", 0,
         "  :   M", 6, 0},
        {"keys above 255 beep", "@N###", 5, false, 0, "F2 PgDn Enter", 5, "  5", 6, 2},
        {"up leaves with the old value", "@N###", 5, true, 0, "7 Up", 5, "  5", 4, 0},
        {"down completes", "@N###", 5, true, 0, "7 Down", 7, "  7", 6, 0},
        {"the insert bit gives calculator mode", "@N###", 5, false, kFieldInsert, "1 2 Enter",
         12, " 12", 6, 0},
        {"the overwrite bit gives overwrite mode", "@N###", 5, true, kFieldOverwrite,
         "1 2 Enter", 125, "125", 6, 0},
        {"scientific: E moves to the exponent", "@E-#.##E+##", 0, false, 0,
         "1 2 E 0 3 Enter", 1200, " 1.20E+03", 6, 0},
        {"scientific: a sign in the exponent", "@E-#.##E+##", 0, false, 0,
         "2 5 E - 0 1 Enter", 0.25, " 2.50E-01", 6, 0},
        {"scientific: minus in the mantissa completes negative", "@E-#.##E+##", 0, false, 0,
         "4 -", -4, "-4.00E+00", 6, 0},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Run run = Edit(c.picture, c.initial, c.insert, c.behaviour, c.keys);
        EXPECT_EQ(run.result, c.result);
        // Values such as 12.34 have no exact binary form, so a small tolerance replaces the
        // equality used for the vendor patterns.
        EXPECT_NEAR(run.value, c.value, 1e-9);
        EXPECT_EQ(run.shown, c.shown);
        EXPECT_EQ(run.beeps, c.beeps);
    }
}

// Looks at the field between keys, which the tables cannot do because they see it only after the
// edit has ended.
TEST_F(EditNumberTest, CalculatorShowsTheDigitsAsTheyShift) {
    const CompiledPicture picture = CompilePicture("@P###-###-####P");
    SetInsertMode(true);
    Var var = DecimalVar(11, 0);
    EditField f = Field(3, 1, 12);
    f.picture = picture.Bytes();
    f.variable = var.op;
    Script("8 0 0");
    // The hook runs when the three digits are used up. It can install another hook from inside
    // because the fixture clears the old one before calling it.
    OnWait([&] {
        // The digits enter at the right end and push each other left, so 8 0 0 reads as 800 in the
        // last places.
        EXPECT_EQ(Cells(3, 1, 12), "000-000-0800");
        EXPECT_EQ(video::Screen().CursorCol(), 11);  // the entry position
        // Row 3 is index 2 here, since At counts from 0. The select colour shows that the field is
        // still being edited.
        EXPECT_EQ(video::Screen().At(2, 0).attr, 0x71);
        Keys({"Esc"});
        // The first Esc takes the typed 800 away but stays in the field, so the editor waits once
        // more; the second Esc leaves it.
        OnWait([&] {
            EXPECT_EQ(Cells(3, 1, 12), "000-000-0000");
            Keys({"Esc"});
        });
    });
    // Leaving field 2 backwards gives 1.
    EXPECT_EQ(EditNumber(f, 2), 1);
    EXPECT_EQ(ReadReal(context_, var.op), 0);
}

// 1234567 has seven digits and the picture has places for six, so the editor begins from 0 instead
// of showing a cut number.
TEST_F(EditNumberTest, OverflowStartsFromZero) {
    const CompiledPicture picture = CompilePicture("@N###,###");
    Var var = LongVar(1234567);
    EditField f = Field(3, 1, 7);
    f.picture = picture.Bytes();
    f.variable = var.op;
    OnWait([&] {
        EXPECT_EQ(Cells(3, 1, 7), "      0");
        Keys({"Up"});
    });
    EXPECT_EQ(EditNumber(f, 2), 1);
    // Showing 0 must not write it: leaving with Up keeps the number that did not fit.
    EXPECT_EQ(ReadLong(context_, var.op), 1234567);
}

// No key is fed before the call. The pass-through field tries to complete by itself, is refused
// because its date is 0, and only then waits for a key.
TEST_F(EditNumberTest, RequiredDateRefusesZeroAndSwitchesPassThroughOff) {
    const CompiledPicture picture = CompilePicture("@D1");
    Var var = LongVar(0);
    EditField f = Field(3, 1, 8);
    f.picture = picture.Bytes();
    f.variable = var.op;
    f.behaviour = kFieldRequired;
    f.pass_through = true;
    OnWait([&] {
        // Refused with a beep, not the alarm: the field is shown, the cursor at the start.
        EXPECT_EQ(Beeps(), 1);
        // The alarm would have put its block in this first cell.
        EXPECT_EQ(video::Screen().At(2, 0).ch, ' ');
        EXPECT_EQ(video::Screen().CursorCol(), 0);
        Script("0 1 0 5 9 3 Enter");
    });
    EXPECT_EQ(EditNumber(f, 2), 3);
    // The editor clears the flag in the caller's field, so the refused field is not passed through
    // again.
    EXPECT_FALSE(f.pass_through);
    EXPECT_EQ(ReadLong(context_, var.op), DateToDayNumber(1, 5, 1993));
    // The month was typed as 01, but this picture shows its leading zero as a blank.
    EXPECT_EQ(Cells(3, 1, 8), " 1/05/93");
}

// The counterpart of the date rule: a plain number that is still 0 at Enter gets the alarm block
// in its first cell, and the editor goes on waiting.
TEST_F(EditNumberTest, RequiredZeroNumberSoundsTheAlarm) {
    const CompiledPicture picture = CompilePicture("@N###");
    Var var = LongVar(0);
    EditField f = Field(3, 1, 3);
    f.picture = picture.Bytes();
    f.variable = var.op;
    f.behaviour = kFieldRequired;
    Keys({"Enter"});
    OnWait([&] {
        EXPECT_EQ(video::Screen().At(2, 0).ch, kAlarmBlock);
        // End moves to the last digit, so the 7 lands in the units place.
        Script("End 7 Enter");
    });
    EXPECT_EQ(EditNumber(f, 2), 3);
    EXPECT_EQ(ReadLong(context_, var.op), 7);
}

// An alert key ends the edit without storing. The typed digits go to the copy as formatted text,
// and reading that text back through its picture gives 123450000, while the variable stays 0.
TEST_F(EditNumberTest, AlertKeyKeepsTheVariableAndFillsTheValueCopy) {
    const CompiledPicture picture = CompilePicture("@P#####-####P");
    Var var = DecimalVar(9, 0);
    Var copy = PictureCopy(picture);
    EditField f = Field(3, 1, 10);
    f.picture = picture.Bytes();
    f.variable = var.op;
    f.value_copy = copy.op;
    // Without this F2 would be refused with a beep, as it is in the editing table.
    AddAlertKeys(FunctionKey(2), FunctionKey(2));
    Script("1 2 3 4 5 F2");
    EXPECT_EQ(EditNumber(f, 2), 3);
    EXPECT_EQ(ReadReal(context_, var.op), 0);
    EXPECT_EQ(Text(copy), "12345-0000");
    EXPECT_EQ(ReadReal(context_, copy.op), 123450000);
}

// Three fields that cannot be edited: one too wide for its place, one with a text picture and one
// with no picture. No keys are fed, so an editor that waited would throw; completing gives 5 for
// field 4.
TEST_F(EditNumberTest, UnusablePicturesCompleteAtOnce) {
    const CompiledPicture phone = CompilePicture("@P###-###-####P");
    const CompiledPicture text = CompilePicture("@S10");
    Var var = DecimalVar(11, 0);
    // Twelve cells from column 75 would end at column 86.
    EditField f = Field(3, 75, 12);  // runs past column 80
    f.picture = phone.Bytes();
    f.variable = var.op;
    EXPECT_EQ(EditNumber(f, 4), 5);
    f = Field(3, 1, 10);
    f.picture = text.Bytes();
    f.variable = var.op;
    EXPECT_EQ(EditNumber(f, 4), 5);
    f.picture = {};
    EXPECT_EQ(EditNumber(f, 4), 5);
    EXPECT_EQ(Beeps(), 0);
}

}  // namespace
}  // namespace vdr::screen::testing
