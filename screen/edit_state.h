// The state the field editors share: the program-wide insert mode, the changed
// flag, the behaviour bits of entry and text fields, and `EditField`, the
// description of one field as an editor sees it (its place at the current
// occurrence, colours, picture, use variable and value copy).
//
// Invariants: an `InsertModeScope` puts the insert mode back only when the field
// forced it (behaviour bit 0x40 or 0x20), so Ins pressed in an ordinary field
// stays in force for the fields after it; the changed flag is cleared when a
// field starts and set only by a key that changed what the field holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/conversion.h"
#include "core/operand.h"
#include "core/picture.h"

namespace vdr::screen {

// Behaviour bits of `Entry` and `Text` fields.
inline constexpr std::uint8_t kFieldRequired = 0x01;
inline constexpr std::uint8_t kFieldUpperCase = 0x02;
inline constexpr std::uint8_t kFieldLeftJustify = 0x04;  // Entry
inline constexpr std::uint8_t kFieldWordWrap = 0x04;     // Text
inline constexpr std::uint8_t kFieldNumLock = 0x08;
inline constexpr std::uint8_t kFieldAutoLeave = 0x10;
inline constexpr std::uint8_t kFieldOverwrite = 0x20;
inline constexpr std::uint8_t kFieldInsert = 0x40;

// The program-wide insert mode (Ins toggles it).
bool InsertMode();
void SetInsertMode(bool on);

// Set by every change the user makes in a field; Esc tests it.
bool EditChanged();
void SetEditChanged(bool on);

// Applies a field's insert or overwrite bit for as long as the field is edited
// and puts the previous mode back afterwards.
class InsertModeScope {
  public:
    explicit InsertModeScope(std::uint8_t behaviour);
    ~InsertModeScope();
    InsertModeScope(const InsertModeScope&) = delete;
    InsertModeScope& operator=(const InsertModeScope&) = delete;

  private:
    bool forced_ = false;
    bool previous_ = false;
};

// One field as the editors and the field range operations see it.
struct EditField {
    int row = 1;                        // display row of the current occurrence (1-25)
    int column = 1;                     // display column (1-80)
    int length = 0;                     // Entry and Menu: the display length of the field
    int height = 1;                     // Text: rows; Point: bar height
    int width = 0;                      // Text: columns; Point: bar width (others use length)
    std::uint8_t colour = 0x07;         // effective normal colour
    std::uint8_t select_colour = 0x70;  // effective select colour
    std::uint8_t behaviour = 0;
    std::span<const std::uint8_t> picture;  // the compiled picture; empty: none
    OperandContext* context = nullptr;
    std::optional<Operand> variable;    // the use variable at this occurrence
    std::optional<Operand> value_copy;  // the value copy's slot for this occurrence
    // The accept loop's pass-fields flag: read by the editors, switched off where
    // the user has to be asked after all.
    bool pass_through = false;
    // Given for a text field whose variable is a memo: told the field's width.
    std::function<void(int width)> set_memo_line_width;

    PictureView Picture() const { return PictureView(picture); }
    // The rectangle the field covers on the display.
    int AreaHeight() const { return height > 0 ? height : 1; }
    int AreaWidth() const { return width > 0 ? width : length; }
};

// The value's text as the conversion rules give it, fitted to `length`.
std::string FittedText(std::string_view text, std::size_t length);

// Reads and writes through the field's context (an empty context when none).
std::string VariableText(EditField& field, Operand& op);
void StoreText(EditField& field, Operand& op, std::string_view text);

}  // namespace vdr::screen
