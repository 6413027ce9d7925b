// The application's own vocabulary: what its procedures say in their steps,
// written once over the statement primitives.
//
// - Conditions (`LastKeyIs`, `ErrorIs`, `CompletedFieldIs`, `ChoiceIs`,
//   `ErrorTextIsBlank`, the typing and the file's ends) are plain `bool`s that still go through the
//   statement layer's compare, boolean and conditional jump, so every condition a procedure tests
//   is also where Ctrl-Break is noticed. `CompletedField` and `Choice` are the case jumps over the
//   field number and the choice number.
// - Field moves name the values -16384, -16385 and -16383 that count from the
//   last completed field.
// - Colours are the 16 colours of the text palette; `Attribute` makes the byte a
//   screen image stores.
// - Frame lines are run-coded texts of the box-drawing characters.
// - `LocalTable` builds a procedure's local symbol table and hands out `Symbol`s;
//   its numbers are kept once each, so `Number(15)` named twice is one constant.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/symbol_builder.h"
#include "core/symbol_reference.h"
#include "core/symbol_table.h"
#include "runtime/statements.h"
#include "screen/image_builder.h"
#include "screen/image_text_pool.h"

namespace vdr::app {

struct Globals;

// ---- conditions -----------------------------------------------------------

bool LastKeyIs(int key_code);
// The error code of the last file (or memory table) statement.
bool ErrorIs(int error_code);
// Whether the message of the last error code is blank: the last statement worked.
bool ErrorTextIsBlank();
bool CompletedFieldIs(int field);
bool ChoiceIs(int choice);
// The last key is a character (32-254).
bool LastKeyIsCharacter();
// A key waits in the keyboard buffer.
bool KeyWaits();
// A character or Backspace waits in the keyboard buffer: the user is typing ahead.
bool TypingWaits();
// The file's position has no record left forwards (backwards) in its order.
bool AtEndOf(Symbol file);
bool AtStartOf(Symbol file);
// The memory table holds no entry.
bool TableIsEmpty(Symbol table);
// A test the application makes in its own code, answered through the statement
// layer's conditional jump like every other condition.
bool Condition(bool value);
// An operand's value against a constant, and two operands' values.
bool ValueIs(Symbol operand, int constant);
bool ValueAbove(Symbol operand, int constant);
bool ValueBelow(Symbol operand, int constant);
bool SameValue(Symbol first, Symbol second);
// The completed field / the menu choice as a case jump over 1..count: the number,
// or count + 1 for any other value.
int CompletedField(int count);
int Choice(int count);

// ---- field moves ------------------------------------------------------------

enum class FieldMove : std::int16_t {
    kThisField = -16384,  // the last completed field itself
    kFieldBefore = -16385,
    kFieldAfter = -16383,
};

// ---- colours ----------------------------------------------------------------

enum Colour : std::uint8_t {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kLightGrey = 7,
    kDarkGrey = 8,
    kLightBlue = 9,
    kLightGreen = 10,
    kLightCyan = 11,
    kLightRed = 12,
    kLightMagenta = 13,
    kYellow = 14,
    kBrightWhite = 15,
};

// The attribute byte of `foreground` on `background` (background in bits 4-6).
constexpr std::uint8_t Attribute(Colour foreground, Colour background) {
    return static_cast<std::uint8_t>(((background & 0x07) << 4) | (foreground & 0x0F));
}

// ---- frames -----------------------------------------------------------------

// The characters of a frame in the PC character set.
struct FrameStyle {
    std::uint8_t top_left, top_right, bottom_left, bottom_right;
    std::uint8_t horizontal, vertical, tee_left, tee_right;
};
inline constexpr FrameStyle kDoubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCC, 0xB9};
inline constexpr FrameStyle kSingleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC3, 0xB4};

// The run-coded lines of a frame `width` columns wide (corners included).
std::string FrameTop(const FrameStyle& style, int width);
std::string FrameSeparator(const FrameStyle& style, int width);
std::string FrameBottom(const FrameStyle& style, int width);
// The two side lines with a transparent middle, so what the rows hold stays.
std::string FrameSides(const FrameStyle& style, int width);
// The items of a whole frame in `colour` around an image `height` x `width`: the
// top line on row 1, separators across the rows of `separators` (ascending), the
// bottom line on row `height`, and the side lines on every row between them.
void FrameItems(screen::ImageBuilder& b, const FrameStyle& style, std::uint8_t colour, int height,
                int width, std::initializer_list<int> separators = {});

// ---- statements in the application's words ------------------------------------

// Shows the text on top of the string stack centred in `width` columns at `row`,
// `column` (the centring rule of the statement layer).
void ShowCentred(Symbol row, Symbol column, Symbol width);
// The colour override on and off.
void SetColours(Symbol foreground, Symbol background);
void ScreenColours();
// The whole display blanked in the current colour.
void BlankScreen();
void HideCursor();
void BeepOnce();
// Accept, with the alert keys set to exactly `keys` (constants of key codes).
void AcceptWithAlertKeys(std::initializer_list<Symbol> keys);
// Ctrl+Enter in a menu or a form: every field copied to its variable, the last
// completed field selected and pass-through on, so the next accept completes the
// rest of the fields as if Enter had been pressed in each.
void PassFieldsThrough(Symbol this_field);

// The loop of a menu or a window of fields: on each pass `each_pass` (when
// given), then accept with the alert keys `alert_keys`; Ctrl+Esc leaves, Ctrl+Enter
// passes the fields through; Esc completing field 1 leaves backwards; otherwise
// `by_field` acts on the completed field (1..fields, fields + 1 for any other) and
// answers whether to leave. The procedure returns when the loop ends.
enum class MenuStep { kAgain, kLeave };
struct MenuLoop {
    std::initializer_list<Symbol> alert_keys;
    Symbol this_field;
    int fields = 0;
    std::function<void()> each_pass;
    // When set, the accept is watched (data_watch.h): another program's change
    // to the file starts the next pass at once, which shows it.
    const Globals* watch = nullptr;
    std::function<MenuStep(int field)> by_field;
};
void RunMenuLoop(const MenuLoop& loop);

// ---- what the stack does, said once ---------------------------------------------
// The record number of the file's current record into `into`.
void RecordNumberInto(Symbol file, Symbol into);
// Where a screen item stands on the display: its row and its column.
void FieldPlaceInto(Symbol item, Symbol row, Symbol column);
// The memory table's number of entries into `into`.
void TableCountInto(Symbol table, Symbol into);
// The entry `before` places before the table's last made current (0: the last).
void TableGetLast(Symbol table, int before = 0);
// `text` cut to its first `length` characters.
void CutText(Symbol text, Symbol length);
// `text` cut to its first `length` characters and the last key's character after them.
void AppendLastKey(Symbol text, Symbol length);
// The cursor at `row`, `offset` columns right of `column`.
void PlaceCursorAfter(Symbol row, Symbol column, Symbol offset);
// `text` without its trailing blanks into `into`.
void ClipInto(Symbol text, Symbol into);
// `text` shown centred in `width` columns at `row`, `column`.
void ShowCentredText(Symbol text, Symbol row, Symbol column, Symbol width);
// The stop prompt with `text` followed by the last error code's message.
void StopWithErrorText(Symbol text);
// `first` followed by `second`, into `into`.
void Concatenate(Symbol first, Symbol second, Symbol into);
// Whether `text` begins with the character `character` holds.
bool FirstCharacterIs(Symbol text, Symbol character);

// ---- a procedure's local table --------------------------------------------------

// The constants a procedure's body passes as operands only because a statement
// takes an operand (0, 1, -1 ...): declared in the table where its builder names
// them (`LocalTable::Numbers`), then taken by value, `number(-1)`.
class OperandNumbers {
  public:
    // The constant of `value`; a value the builder did not declare is a fault of
    // the program (std::out_of_range).
    Symbol operator()(std::int16_t value) const;

  private:
    friend class LocalTable;
    std::vector<std::pair<std::int16_t, Symbol>> numbers_;
};

class LocalTable {
  public:
    // Starts the table of the procedure whose global entry is `own`.
    explicit LocalTable(Symbol own);

    // A short constant, one entry per value.
    Symbol Number(std::int16_t value);
    // Several constants at once (each still one entry per value), for the body.
    OperandNumbers Numbers(std::initializer_list<std::int16_t> values);
    Symbol Colour(app::Colour colour) { return Number(colour); }
    Symbol Move(FieldMove move) { return Number(static_cast<std::int16_t>(move)); }
    Symbol Text(std::string_view text);
    Symbol Picture(std::string_view picture);
    Symbol StringVar(std::uint8_t length);
    Symbol ShortVar();
    Symbol LongVar();
    // A compiled screen image (`bytes` from an ImageBuilder started at the next
    // symbol) with its help topic.
    Symbol Screen(std::span<const std::uint8_t> bytes, std::string_view help_topic);
    // Stores `value` in the word at `at` of the entry of `entry` (an image item's
    // picture or use variable).
    void Link(Symbol entry, std::size_t at, Symbol value);
    // The builder, for entries the calls above do not cover.
    SymbolBuilder& Builder() { return builder_; }

    SymbolSpace Finish() { return builder_.Finish(); }

  private:
    SymbolBuilder builder_;
    std::map<std::int16_t, Symbol> numbers_;
};

}  // namespace vdr::app
