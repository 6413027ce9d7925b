// The string editor: key by key over an edit buffer of the field's length.
//
// The buffer starts as the use variable's text fitted to the variable's length
// and then to the field's (a field without variable starts from what its cells
// show). Only the visible window is drawn; after every key it is moved so the
// cursor stays in view. A string field edited for a numeric variable takes only
// the characters of a number.
#include "screen/edit_string.h"

#include <algorithm>
#include <cctype>

#include "screen/display.h"
#include "screen/edit_buffer.h"
#include "screen/edit_entry.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"

namespace vdr::screen {

// Turns key codes into changes of a fixed-length character buffer and reports whether the field
// was completed or left backwards. EditString builds a StringEditor, whose constructor loads the
// buffer, and hands it to RunEntry, which works through the EntryEditor overrides. Edit repeats
// drawing, reading a key and dispatching it, while Key compares the buffer before and after to
// raise the shared changed flag. Typing touches the buffer alone; the value copy and the variable
// are written by StoreCopy and StoreVariable.
int VisibleWidth(int column, int length) {
    // A field of 20 at column 70 shows 11 characters, columns 70 to 80; a start past the edge
    // gives 0 rather than a negative width.
    return std::max(0, std::min(length, kColumns + 1 - column));
}

// Moves the window no further than needed: with 10 visible from 0, cursor 10 gives 1; with the
// window at 5, cursor 3 gives 3.
int ScrollWindow(int first, int cursor, int visible) {
    if (visible <= 0) return 0;
    if (cursor < first) return cursor;
    if (cursor >= first + visible) return cursor - visible + 1;
    return first;
}

namespace {

// Plus and blank are not in the set, so a numeric field beeps at the keypad plus and at
// Shift+Space.
bool NumberCharacter(unsigned char c) {
    return std::isdigit(c) || c == '.' || c == '-' || c == 'e' || c == 'E';
}

class StringEditor final : public CharacterEditor {
  public:
    explicit StringEditor(EditField& field) : CharacterEditor(field) {
        length_ = std::max(1, field.length);
        visible_ = VisibleWidth(field.column, length_);
        numeric_ = field.variable && IsNumber(field.variable->type);
        std::string text;
        if (field.variable) {
            text = VariableText(field, *field.variable);
            if (IsText(field.variable->type)) text = FittedText(text, field.variable->length);
        } else {
            text = ReadChars(field.row, field.column, visible_);
        }
        for (char& c : text)
            if (c == '\0') c = ' ';
        buffer_ = FittedText(text, static_cast<std::size_t>(length_));
        KeepEntryValue();
    }

    bool Edit() override {
        if (f_.pass_through) {
            SetAlertFlag(false);
            return true;
        }
        for (;;) {
            const Step step = NextStep();
            if (step == Step::kStay) continue;
            first_ = 0;
            ShowFieldText(f_, Window(), f_.colour);
            SetCursorShape(CursorKind::kHidden);
            return step == Step::kComplete;
        }
    }

    void StoreCopy() override {
        if (f_.value_copy) StoreText(f_, *f_.value_copy, buffer_);
    }

    // Blank, or zero when the field edits a number.
    bool Empty() const override {
        if (numeric_) return TextToReal(buffer_) == 0;
        return buffer_.find_first_not_of(' ') == std::string::npos;
    }

    void StoreVariable() override {
        if (f_.behaviour & kFieldLeftJustify) {
            // An all-blank buffer gives npos, which min turns into the buffer size, so substr
            // yields an empty text instead of throwing. The copy is stored again so that it holds
            // the shifted text too.
            const std::size_t lead = std::min(buffer_.find_first_not_of(' '), buffer_.size());
            buffer_ = FittedText(std::string_view(buffer_).substr(lead), buffer_.size());
            StoreCopy();
        }
        std::string shown = buffer_;
        if (f_.variable) {
            StoreText(f_, *f_.variable, buffer_);
            // Reading the variable back shows what it actually kept after conversion, which may
            // differ from what was typed.
            shown = FittedText(VariableText(f_, *f_.variable), buffer_.size());
        }
        ShowFieldText(f_, shown.substr(0, static_cast<std::size_t>(visible_)), f_.colour);
    }

  private:
    std::string Window() const {
        return buffer_.substr(static_cast<std::size_t>(first_), static_cast<std::size_t>(visible_));
    }

    void Draw() override {
        first_ = ScrollWindow(first_, cursor_, visible_);
        ShowFieldText(f_, Window(), f_.select_colour);
        SetCursorShape(InsertMode() ? CursorKind::kInsert
                       : numeric_   ? CursorKind::kNumeric
                                    : CursorKind::kOverwrite);
        SetCursor(f_.row, f_.column + cursor_ - first_);
    }

    int Last() const { return length_ - 1; }
    int LastVisible() const { return first_ + visible_ - 1; }
    // One past the last non-blank character (0 when all are blank).
    int EndOfText() const {
        const std::size_t p = buffer_.find_last_not_of(' ');
        return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
    }

    bool Accepts(unsigned char c) const override { return !numeric_ || NumberCharacter(c); }
    bool OpenAt(int at) override {
        if (!Blank(Last())) return false;
        buffer_.insert(static_cast<std::size_t>(at), 1, ' ');
        buffer_.pop_back();
        return true;
    }
    bool LineStart(int i) const override { return i == 0; }
    // The word moves stay in the visible window.
    int WordFloor() const override { return first_; }
    int WordCeiling() const override { return LastVisible(); }

    // Removes the character at `at`; a blank enters at the end.
    void CloseUp(int at) {
        buffer_.erase(static_cast<std::size_t>(at), 1);
        buffer_.push_back(' ');
    }

    // --- the keys' handlers ----------------------------------------------------
    // Tab: to the next multiple of 8 (leaving an auto-leave field at its end).
    Step NextTab() {
        if (cursor_ >= Last()) return Refused();
        const int next = (cursor_ / 8 + 1) * 8;
        if (next > Last()) {
            if (f_.behaviour & kFieldAutoLeave) return Step::kComplete;
            cursor_ = Last();
        } else {
            cursor_ = next;
        }
        return Step::kStay;
    }
    Step PreviousTab() {
        if (cursor_ == 0) return Refused();
        cursor_ = cursor_ < 8 ? 0 : ((cursor_ - 1) / 8) * 8;
        return Step::kStay;
    }
    // Home: the window's first character, then the field's.
    Step Home() {
        cursor_ = cursor_ == first_ ? 0 : first_;
        return Step::kStay;
    }
    // End: the window's last character, then past the text's end.
    Step End() {
        const int end = EndOfText();
        if (cursor_ == LastVisible() || end - 1 < LastVisible()) {
            cursor_ = std::min(end, Last());
        } else {
            cursor_ = LastVisible();
        }
        return Step::kStay;
    }
    Step Backspace() {
        if (cursor_ == 0) return Step::kStay;
        if (InsertMode()) {
            CloseUp(cursor_ - 1);
        } else {
            buffer_[static_cast<std::size_t>(cursor_ - 1)] = ' ';
        }
        --cursor_;
        return Step::kStay;
    }
    Step Delete() {
        if (cursor_ >= EndOfText()) return Refused();
        CloseUp(cursor_);
        return Step::kStay;
    }
    Step ClearField() {
        buffer_.assign(buffer_.size(), ' ');
        cursor_ = 0;
        return Step::kStay;
    }
    Step ClearToEnd() {
        std::fill(buffer_.begin() + cursor_, buffer_.end(), ' ');
        return Step::kStay;
    }
    // An upper-case field has no lower case to swap to.
    Step SwapCaseUnlessUpper() {
        if (f_.behaviour & kFieldUpperCase) return Refused();
        return SwapCase();
    }

    static constexpr KeyHandler<StringEditor> kKeys[] = {
        {kKeyPadPlus, &StringEditor::TypePlus},
        {kKeyPadMinus, &StringEditor::TypeMinus},
        {kKeyShiftSpace, &StringEditor::TypeBlank},
        {kKeyRight, &StringEditor::Right},
        {kKeyLeft, &StringEditor::Left},
        {kKeyTab, &StringEditor::NextTab},
        {kKeyShiftTab, &StringEditor::PreviousTab},
        {kKeyHome, &StringEditor::Home},
        {kKeyEnd, &StringEditor::End},
        {kKeyBackspace, &StringEditor::Backspace},
        {kKeyDel, &StringEditor::Delete},
        {kKeyPadStar, &StringEditor::OpenBlank},
        {kKeyCtrlHome, &StringEditor::ClearField},
        {kKeyCtrlEnd, &StringEditor::ClearToEnd},
        {kKeyCtrlLeft, &StringEditor::WordLeft},
        {kKeyCtrlRight, &StringEditor::WordRight},
        {CtrlKey('\\'), &StringEditor::SwapCaseUnlessUpper},
        {kKeyIns, &StringEditor::ToggleInsert},
        {kKeyEnter, &StringEditor::Complete},
        {kKeyDown, &StringEditor::Complete},
        {kKeyUp, &StringEditor::LeaveBackwards},
        {kKeyEsc, &StringEditor::Undo},
    };

    Step Dispatch(KeyCode key) override {
        if (key < 256) return Type(static_cast<unsigned char>(key));
        return Route(*this, kKeys, key);
    }

    int visible_ = 0;
    bool numeric_ = false;
    int first_ = 0;
};

}  // namespace

int EditString(EditField& field, int n) {
    // A field of no length, or one that starts off the display, has nothing to edit.
    if (field.length <= 0 || VisibleWidth(field.column, field.length) <= 0) return n + 1;
    StringEditor editor(field);
    return RunEntry(field, n, editor);
}

}  // namespace vdr::screen
