// The insert mode, the changed flag and the small helpers the editors share.
//
// Invariants: see edit_state.h.
#include "screen/edit_state.h"

#include "screen/screen_state.h"

namespace vdr::screen {
namespace {

EditState& State() {
    return ScreenEngine().editing;
}

}  // namespace

bool InsertMode() {
    return State().insert;
}

void SetInsertMode(bool on) {
    State().insert = on;
}

bool EditChanged() {
    return State().changed;
}

void SetEditChanged(bool on) {
    State().changed = on;
}

InsertModeScope::InsertModeScope(std::uint8_t behaviour) : previous_(InsertMode()) {
    // The insert bit is tested first and wins when both bits are set.
    if (behaviour & kFieldInsert) {
        forced_ = true;
        SetInsertMode(true);
    } else if (behaviour & kFieldOverwrite) {
        forced_ = true;
        SetInsertMode(false);
    }
}

InsertModeScope::~InsertModeScope() {
    if (forced_) SetInsertMode(previous_);
}

std::string FittedText(std::string_view text, std::size_t length) {
    // The two steps cover both directions: for length 3, "abcde" is cut to "abc" and "ab" gains
    // one blank.
    std::string out(text.substr(0, length));
    out.resize(length, ' ');
    return out;
}

// A field without a context reads and writes through an empty one.
std::string VariableText(EditField& field, Operand& op) {
    OperandContext none;
    return TextOf(field.context ? *field.context : none, op);
}

void StoreText(EditField& field, Operand& op, std::string_view text) {
    OperandContext none;
    WriteText(field.context ? *field.context : none, op, text);
}

}  // namespace vdr::screen
