// The insert mode, the changed flag and the small helpers the editors share.
//
// Invariants: see edit_state.h.
#include "screen/edit_state.h"

namespace vdr::screen {
namespace {

// Keeps one program-wide pair of flags behind plain accessors, so a mode switched in one field is
// still in force in the next, and routes variable text through the field's own operand context.
struct EditState {
    bool insert = false;
    bool changed = false;
};

EditState& State() {
    static EditState state;
    return state;
}

OperandContext& ContextOf(EditField& field) {
    static OperandContext empty;
    return field.context ? *field.context : empty;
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

std::string VariableText(EditField& field, Operand& op) {
    return TextOf(ContextOf(field), op);
}

void StoreText(EditField& field, Operand& op, std::string_view text) {
    WriteText(ContextOf(field), op, text);
}

}  // namespace vdr::screen
