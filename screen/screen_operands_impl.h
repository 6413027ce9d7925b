// The screen engine's side of screen items used as operands: named screen
// variables (`String` without text), display fields (`Display`) and the other items
// the value system reads and writes on the display.
//
// Invariants: only the current screen's own items (those its image drawing
// registered, see image_draw.h) are on the screen; an item's place is its current
// occurrence (its repeat's index variable, 0 or out of range meaning 1) and its
// colour the effective colour filled in when the screen was opened; a write never
// reaches outside the display, and a multi-line text item is read and written one
// row of its width at a time.
#pragma once

#include "core/operand.h"
#include "core/screen_operands.h"

namespace vdr::screen {

class ImageScreenOperands : public ScreenOperands {
  public:
    // `context` resolves repeat index variables; it must outlive this object.
    explicit ImageScreenOperands(OperandContext& context) : context_(context) {}

    bool OnCurrentScreen(const SymbolSpace& space, std::uint16_t offset) const override;
    ScreenItemPlace PlaceOf(const SymbolSpace& space, std::uint16_t offset) const override;
    std::string ReadItem(const Operand& item) override;
    void WriteItem(const Operand& item, std::string_view text) override;

  private:
    OperandContext& context_;
};

// The screen engine serves `context`'s screen operands for as long as this object
// lives: it registers itself as the context's `screen` and takes that back when
// it goes (unless another has taken its place meanwhile). The start-up holds one
// for the run.
class ScreenItemOperands {
  public:
    explicit ScreenItemOperands(OperandContext& context);
    ~ScreenItemOperands();
    ScreenItemOperands(const ScreenItemOperands&) = delete;
    ScreenItemOperands& operator=(const ScreenItemOperands&) = delete;

  private:
    OperandContext& context_;
    ScreenOperands* previous_;
    ImageScreenOperands operands_;
};

}  // namespace vdr::screen
