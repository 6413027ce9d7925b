// The application's vocabulary over the statement primitives.
#include "app/vocabulary.h"

#include "app/data_watch.h"

#include <stdexcept>

#include "core/picture_compiler.h"
#include "screen/key_code.h"
#include "screen/window_header.h"

namespace vdr::app {

using namespace vdr::runtime;

namespace {

// Compares the integer on top of the stack with `constant` and answers the
// conditional jump: true when the two are equal.
bool TopEquals(int constant) {
    // JumpUnlessTrue answers whether the jump is taken, which happens on false, so the result is
    // negated to give the condition itself. The compared integer must already be on the stack:
    // callers push it just before.
    CompareTopConst(constant);
    PushIfEqual();
    return !JumpUnlessTrue();
}

// Answers the conditional jump on the truth value on top of the stack.
bool Taken() {
    return !JumpUnlessTrue();
}

// Turns the key on top of the integer stack into whether it is a character
// (32-254).
void PushIsCharacter() {
    // The range test needs the key twice, and each compare uses up one copy. The two truth values
    // are then joined: 65 is not below 32 and not above 254, so it passes; 13 fails the first half
    // and 255 the second.
    DupInteger();
    CompareTopConst(32);
    PushIfLess();
    Not();
    CompareTopConst(254);
    PushIfNotGreater();
    And();
}

// `width` counts both end characters, so a width of 80 gives a run of 78 between them. The run
// length is cast to one byte, which keeps `width` within 2 to 257.
std::string Line(std::uint8_t left, std::uint8_t fill, std::uint8_t right, int width) {
    return std::string(1, static_cast<char>(left)) +
           screen::RunCode(fill, static_cast<std::uint8_t>(width - 2)) +
           std::string(1, static_cast<char>(right));
}

}  // namespace

bool LastKeyIs(int key_code) {
    // Asking does not use the key up: RunMenuLoop puts this question several times about the same
    // accept.
    LastKey();
    return TopEquals(key_code);
}

bool ErrorIs(int error_code) {
    ErrorCode();
    return TopEquals(error_code);
}

bool ErrorTextIsBlank() {
    ErrorText();
    TruthOfString();
    // Unlike the other conditions this one is not negated: the jump is taken when the text counts
    // as false, and that is the blank message looked for here.
    return JumpUnlessTrue();
}

bool CompletedFieldIs(int field) {
    FieldNumber();
    return TopEquals(field);
}

bool ChoiceIs(int choice) {
    ChoiceNumber();
    return TopEquals(choice);
}

bool LastKeyIsCharacter() {
    LastKey();
    PushIsCharacter();
    return Taken();
}

bool KeyWaits() {
    PendingKey();
    TruthOfInteger();
    return Taken();
}

bool TypingWaits() {
    PendingKey();
    // The key is copied because the Backspace compare uses up one copy and PushIsCharacter needs
    // the other. Backspace has to be asked for separately, as its code lies outside 32-254.
    DupInteger();
    CompareTopConst(screen::kKeyBackspace);
    PushIfEqual();
    PushIsCharacter();
    Or();
    return Taken();
}

bool AtEndOf(Symbol file) {
    AtEndOfFile(file);
    TruthOfInteger();
    return Taken();
}

bool AtStartOf(Symbol file) {
    AtStartOfFile(file);
    TruthOfInteger();
    return Taken();
}

bool TableIsEmpty(Symbol table) {
    TableCount(table);
    return TopEquals(0);
}

bool Condition(bool value) {
    // The C++ value goes onto the integer stack as 1 or 0 so that it can take the same path as a
    // value read by a statement.
    PushConst(value ? 1 : 0);
    TruthOfInteger();
    return Taken();
}

bool ValueIs(Symbol operand, int constant) {
    CompareConst(operand, constant);
    PushIfEqual();
    return !JumpUnlessTrue();
}

bool ValueAbove(Symbol operand, int constant) {
    CompareConst(operand, constant);
    PushIfGreater();
    return !JumpUnlessTrue();
}

bool ValueBelow(Symbol operand, int constant) {
    CompareConst(operand, constant);
    PushIfLess();
    return !JumpUnlessTrue();
}

bool SameValue(Symbol first, Symbol second) {
    Compare(first, second);
    PushIfEqual();
    return !JumpUnlessTrue();
}

int CompletedField(int count) {
    FieldNumber();
    // With a count of 5, field 3 answers 3, while field 9 answers 6; a switch on the result can
    // therefore treat count + 1 as its default.
    return CaseJump(kIntegerTop, count);
}

int Choice(int count) {
    ChoiceNumber();
    return CaseJump(kIntegerTop, count);
}

std::string FrameTop(const FrameStyle& style, int width) {
    return Line(style.top_left, style.horizontal, style.top_right, width);
}
std::string FrameSeparator(const FrameStyle& style, int width) {
    return Line(style.tee_left, style.horizontal, style.tee_right, width);
}
std::string FrameBottom(const FrameStyle& style, int width) {
    return Line(style.bottom_left, style.horizontal, style.bottom_right, width);
}
std::string FrameSides(const FrameStyle& style, int width) {
    // The 0x00 fill is the transparent run, so only the first and last columns are drawn.
    return Line(style.vertical, 0x00, style.vertical, width);
}

void FrameItems(screen::ImageBuilder& b, const FrameStyle& style, std::uint8_t colour, int height,
                int width, std::initializer_list<int> separators) {
    // Every line of the frame starts as a copy of this item, with only its row, and for the sides
    // its repeat, changed.
    const screen::ItemSpec line{
        .row = 1, .column = 1, .colour = colour, .display = screen::kDisplayRuns};
    b.String(line, FrameTop(style, width));
    // Each run of rows between two frame lines gets its side lines from a repeat.
    auto sides = [&](int first, int last) {
        // Nothing lies between two neighbouring frame lines, for example separators on rows 3 and
        // 4, so no repeat of zero rows is made.
        if (last < first) return;
        // One side-line text serves the whole run of rows: rows 4 to 9 become a repeat of 6 down
        // and 1 across, starting at row 4.
        const auto repeat = b.Repeat({.row = static_cast<std::uint8_t>(first),
                                      .column = 1,
                                      .display = 0x41,
                                      .down = static_cast<std::uint8_t>(last - first + 1),
                                      .across = 1,
                                      .row_step = 1,
                                      .column_step = 1});
        screen::ItemSpec side = line;
        side.row = static_cast<std::uint8_t>(first);
        side.repeat = repeat;
        b.String(side, FrameSides(style, width));
    };
    // `after` is the row of the last frame line drawn. With height 10 and a separator on row 3,
    // the sides cover row 2, then rows 4 to 9, and the bottom line takes row 10. Separators out of
    // ascending order would break this walk.
    int after = 1;
    for (int row : separators) {
        sides(after + 1, row - 1);
        screen::ItemSpec across = line;
        across.row = static_cast<std::uint8_t>(row);
        b.String(across, FrameSeparator(style, width));
        after = row;
    }
    sides(after + 1, height - 1);
    screen::ItemSpec bottom = line;
    bottom.row = static_cast<std::uint8_t>(height);
    b.String(bottom, FrameBottom(style, width));
}

void ShowCentred(Symbol row, Symbol column, Symbol width) {
    // The centred text replaces the one on top of the string stack, and ShowValue takes it from
    // there.
    Center(kStringTop, width);
    ShowValue(row, column, kStringTop, kNone);
}

void SetColours(Symbol foreground, Symbol background) {
    SetColour(foreground, background, kNone);
}

void ScreenColours() {
    SetColour(kNone, kNone, kNone);
}

void BlankScreen() {
    BlankArea(kNone, kNone, kNone, kNone);
}

void HideCursor() {
    PlaceCursor(kNone, kNone);
}

void BeepOnce() {
    Beep(kNone, kNone);
}

void AcceptWithAlertKeys(std::initializer_list<Symbol> keys) {
    // The call without operands clears the keys left from an earlier accept; without it they would
    // stay on beside the new ones.
    SetAlertKeys(kNone, kNone);
    for (Symbol key : keys) SetAlertKeys(key, kNone);
    Accept();
}

void PassFieldsThrough(Symbol this_field) {
    // The fields are copied to their variables before the selection changes and pass-through
    // starts. `this_field` must hold FieldMove::kThisField, and the selection without an operand
    // is what turns pass-through on.
    UpdateFields(kNone, kNone);
    SelectField(this_field);
    SelectField(kNone);
}

void RunMenuLoop(const MenuLoop& loop) {
    // The order of the tests matters: a data change and the two Ctrl keys are dealt with before
    // the completed field is looked at, so `by_field` never sees them. Esc leaves only from field
    // 1; on any other field it reaches `by_field`, which must be set, whereas `each_pass` may be
    // empty.
    for (;;) {
        if (loop.each_pass) loop.each_pass();
        if (loop.watch != nullptr) {
            // The watch lives only for this block, so it has ended before the keys are tested or
            // `by_field` runs.
            const DataWatch watch(*loop.watch);
            AcceptWithAlertKeys(loop.alert_keys);
        } else {
            AcceptWithAlertKeys(loop.alert_keys);
        }
        if (LastKeyIs(screen::kKeyDataChanged)) {
            // Selecting the same field keeps the user's place while the next pass runs `each_pass`
            // again.
            SelectField(loop.this_field);
            continue;
        }
        if (LastKeyIs(screen::kKeyCtrlEsc)) break;
        if (LastKeyIs(screen::kKeyCtrlEnter)) {
            PassFieldsThrough(loop.this_field);
            continue;
        }
        const int field = CompletedField(loop.fields);
        if (field == 1 && LastKeyIs(screen::kKeyEsc)) break;
        if (loop.by_field(field) == MenuStep::kLeave) break;
    }
    // The procedure's return is made here for every way out of the loop, so a caller does not make
    // it again.
    ReturnFromProcedure();
}

void RecordNumberInto(Symbol file, Symbol into) {
    RecordPointer(file);
    PopInteger(into);
}

void FieldPlaceInto(Symbol item, Symbol row, Symbol column) {
    FieldRow(item);
    PopInteger(row);
    FieldColumn(item);
    PopInteger(column);
}

void TableCountInto(Symbol table, Symbol into) {
    TableCount(table);
    PopInteger(into);
}

void TableGetLast(Symbol table, int before) {
    TableCount(table);
    // A table of 10 entries with `before` 2 gets entry 8. `before` must be smaller than the number
    // of entries, or the position falls below 1.
    if (before != 0) AddConstToTop(-before);
    TableGet(table, kIntegerTop);
}

void CutText(Symbol text, Symbol length) {
    Substring(text, kNone, length);
    PopString(text);
}

void AppendLastKey(Symbol text, Symbol length) {
    // The text is cut first so that nothing held beyond `length` comes between it and the new
    // character: "AB" with length 2 and key 67 becomes "ABC". `length` itself is not advanced
    // here.
    Substring(text, kNone, length);
    LastKey();
    CharOf(kIntegerTop);
    ConcatTopLast();
    PopString(text);
}

void PlaceCursorAfter(Symbol row, Symbol column, Symbol offset) {
    // The sum is formed on the integer stack, so `column` keeps its value: column 10 with offset 3
    // puts the cursor at 13.
    PushInteger(column);
    AddToTop(offset);
    PlaceCursor(row, kIntegerTop);
}

void ClipInto(Symbol text, Symbol into) {
    Clip(text);
    PopString(into);
}

void ShowCentredText(Symbol text, Symbol row, Symbol column, Symbol width) {
    PushString(text);
    ShowCentred(row, column, width);
}

void StopWithErrorText(Symbol text) {
    // `text` is pushed first so that the message follows it. The message belongs to the last error
    // code, so no other file statement may come between the failure and this call.
    PushString(text);
    ErrorText();
    ConcatTopLast();
    StopProgram(kStringTop);
}

void Concatenate(Symbol first, Symbol second, Symbol into) {
    PushString(first);
    ConcatOperand(second);
    Assign(kStringTop, into);
}

bool FirstCharacterIs(Symbol text, Symbol character) {
    PushString(text);
    // Without a start and a length, Substring gives just the first character.
    Substring(kStringTop, kNone, kNone);
    CompareStringTop(character);
    PushIfEqual();
    return !JumpUnlessTrue();
}

LocalTable::LocalTable(Symbol own) {
    // The header is made before anything else, so it stands ahead of all the constants and
    // variables the table hands out.
    builder_.ProcedureHeader(own.Number(), {});
}

Symbol LocalTable::Number(std::int16_t value) {
    // Colours and field moves come through here too, so Colour(kBlue) and Number(1) share one
    // entry. A symbol from here must therefore never be used as a variable to store into.
    const auto it = numbers_.find(value);
    if (it != numbers_.end()) return it->second;
    const Symbol s{builder_.ShortConst(value)};
    numbers_.emplace(value, s);
    return s;
}

OperandNumbers LocalTable::Numbers(std::initializer_list<std::int16_t> values) {
    OperandNumbers numbers;
    for (std::int16_t v : values) numbers.numbers_.emplace_back(v, Number(v));
    return numbers;
}

Symbol OperandNumbers::operator()(std::int16_t value) const {
    for (const auto& [v, symbol] : numbers_)
        if (v == value) return symbol;
    // A value missing from the list given to Numbers fails here at run time, when the body first
    // asks for it.
    throw std::out_of_range("a constant the procedure's table does not declare");
}

Symbol LocalTable::Text(std::string_view text) {
    return Symbol{builder_.StringConst(text)};
}

Symbol LocalTable::Picture(std::string_view picture) {
    return Symbol{builder_.Picture(CompilePicture(picture).Bytes())};
}

Symbol LocalTable::StringVar(std::uint8_t length) {
    return Symbol{builder_.StringVar(length)};
}

Symbol LocalTable::ShortVar() {
    return Symbol{builder_.ShortVar()};
}

Symbol LocalTable::LongVar() {
    return Symbol{builder_.LongVar()};
}

Symbol LocalTable::Screen(std::span<const std::uint8_t> bytes, std::string_view help_topic) {
    // The image must be added before its help topic, because its bytes were built for the next
    // free symbol number. The topic's text takes a later number, which is then written into the
    // image's header; an empty topic leaves that word as built.
    const Symbol screen{builder_.Raw(bytes)};
    if (!help_topic.empty()) {
        builder_.SetWord(screen.Number(), screen::ScreenHeader::kHelpTopicAt,
                         builder_.StringConst(help_topic));
    }
    return screen;
}

void LocalTable::Link(Symbol entry, std::size_t at, Symbol value) {
    // Only the number of `value` is stored, so both entries must already be in this table or, for
    // `value`, have a number of their own elsewhere, such as a global.
    builder_.SetWord(entry.Number(), at, value.Number());
}

}  // namespace vdr::app
