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

class StringEditor : public EntryEditor {
  public:
    explicit StringEditor(EditField& field) : f_(field) {
        length_ = std::max(1, field.length);
        visible_ = VisibleWidth(field.column, length_);
        numeric_ = field.variable && IsNumber(field.variable->type);
        std::string text;
        if (field.variable) {
            text = VariableText(field, *field.variable);
            if (IsText(field.variable->type)) text = FittedText(text, field.variable->length);
        } else {
            // Only the visible cells can be read back; the fitting below fills the rest of the
            // buffer with blanks.
            text = ReadChars(field.row, field.column, visible_);
        }
        // Zero bytes become blanks because the end-of-text, word and emptiness tests look for ' '
        // alone.
        for (char& c : text)
            if (c == '\0') c = ' ';
        buffer_ = FittedText(text, static_cast<std::size_t>(length_));
        // Taken after fitting, so it compares like for like with the buffer. It is set only here,
        // so undo returns to this text even if Edit runs more than once.
        entry_value_ = buffer_;
        SetEditChanged(false);
    }

    bool Edit() override {
        if (f_.pass_through) {
            SetAlertFlag(false);
            return true;
        }
        for (;;) {
            Draw();
            const Step step = Key(ReadKey());
            if (step == Step::kStay) continue;
            // The field left behind shows its beginning again. The cursor keeps its place, so
            // another Edit call resumes there and Draw scrolls back to it.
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
    enum class Step { kStay, kComplete, kBack };

    std::string Window() const {
        return buffer_.substr(static_cast<std::size_t>(first_), static_cast<std::size_t>(visible_));
    }

    void Draw() {
        // The window has to move before Window and SetCursor use it. At column 70 with 11 visible,
        // cursor 15 moves it to 5 and lands on display column 80.
        first_ = ScrollWindow(first_, cursor_, visible_);
        ShowFieldText(f_, Window(), f_.select_colour);
        SetCursorShape(InsertMode() ? CursorKind::kInsert
                       : numeric_   ? CursorKind::kNumeric
                                    : CursorKind::kOverwrite);
        SetCursor(f_.row, f_.column + cursor_ - first_);
    }

    int Last() const { return length_ - 1; }
    // One past the last non-blank character (0 when all are blank).
    int EndOfText() const {
        const std::size_t p = buffer_.find_last_not_of(' ');
        return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
    }
    bool Blank(int i) const { return buffer_[static_cast<std::size_t>(i)] == ' '; }
    // Position 0 is settled before the left neighbour is looked at, so the index never becomes -1.
    bool WordStart(int i) const { return !Blank(i) && (i == 0 || Blank(i - 1)); }

    void Refuse() { SoundBeep(); }

    // A character typed into the last cell is already stored when this runs; the field then
    // completes with the auto-leave bit, or beeps and keeps the cursor there.
    Step Right() {
        if (cursor_ < Last()) {
            ++cursor_;
            return Step::kStay;
        }
        if (f_.behaviour & kFieldAutoLeave) return Step::kComplete;
        Refuse();
        return Step::kStay;
    }

    Step Type(unsigned char c) {
        if (f_.behaviour & kFieldUpperCase) c = static_cast<unsigned char>(std::toupper(c));
        if (numeric_ && !NumberCharacter(c)) {
            Refuse();
            return Step::kStay;
        }
        if (InsertMode()) {
            // Inserting pushes the last cell out, so it must be blank or text would be lost. With
            // "abc " and the cursor at 1, typing x gives "axbc".
            if (!Blank(Last())) {
                Refuse();
                return Step::kStay;
            }
            buffer_.insert(static_cast<std::size_t>(cursor_), 1, ' ');
            buffer_.pop_back();
        }
        buffer_[static_cast<std::size_t>(cursor_)] = static_cast<char>(c);
        return Right();
    }

    // Removes the character at `at`; a blank enters at the end.
    void CloseUp(int at) {
        buffer_.erase(static_cast<std::size_t>(at), 1);
        buffer_.push_back(' ');
    }

    Step Key(KeyCode key) {
        // Undoing is not a change: the next Esc has to leave.
        if (key == kKeyEsc || key == kKeyUp) return Dispatch(key);
        // Comparing whole buffers means cursor moves, refused keys and retyping the same character
        // do not count as changes.
        const std::string before = buffer_;
        const Step step = Dispatch(key);
        if (buffer_ != before) SetEditChanged(true);
        return step;
    }

    Step Dispatch(KeyCode key) {
        // Codes below 256 are typed as characters and never reach the switch, so a key with its
        // own case must have a code of 256 or more.
        if (key < 256) return Type(static_cast<unsigned char>(key));
        switch (key) {
            case kKeyPadPlus:
                return Type('+');
            case kKeyPadMinus:
                return Type('-');
            case kKeyShiftSpace:
                return Type(' ');
            case kKeyRight:
                return Right();
            case kKeyLeft:
                if (cursor_ > 0) {
                    --cursor_;
                } else {
                    Refuse();
                }
                return Step::kStay;
            case kKeyTab: {
                if (cursor_ >= Last()) {
                    Refuse();
                    return Step::kStay;
                }
                // Stops lie at multiples of 8: cursor 3 goes to 8, and 8 to 16. In a field of 10,
                // cursor 8 has no further stop and goes to 9 or completes the field.
                const int next = (cursor_ / 8 + 1) * 8;
                if (next > Last()) {
                    if (f_.behaviour & kFieldAutoLeave) return Step::kComplete;
                    cursor_ = Last();
                } else {
                    cursor_ = next;
                }
                return Step::kStay;
            }
            case kKeyShiftTab:
                if (cursor_ == 0) {
                    Refuse();
                } else {
                    // Subtracting 1 first makes a cursor on a stop go to the one before: 17 gives
                    // 16, and 16 gives 8.
                    cursor_ = cursor_ < 8 ? 0 : ((cursor_ - 1) / 8) * 8;
                }
                return Step::kStay;
            case kKeyHome:
                // The first press goes to the window's left edge, a second to the start of the
                // text.
                cursor_ = cursor_ == first_ ? 0 : first_;
                return Step::kStay;
            case kKeyEnd: {
                const int last_visible = first_ + visible_ - 1;
                const int end = EndOfText();
                // Text running past the window takes two presses: with 11 visible from 0 and 30
                // characters in a field of 40, the cursor goes to 10, then to 30. In a full buffer
                // the end lies one past the last cell, hence the min.
                if (cursor_ == last_visible || end - 1 < last_visible) {
                    cursor_ = std::min(end, Last());
                } else {
                    cursor_ = last_visible;
                }
                return Step::kStay;
            }
            case kKeyBackspace:
                if (cursor_ == 0) return Step::kStay;
                // Insert mode closes the gap; overwrite mode blanks the cell so the text to the
                // right keeps its place.
                if (InsertMode()) {
                    CloseUp(cursor_ - 1);
                } else {
                    buffer_[static_cast<std::size_t>(cursor_ - 1)] = ' ';
                }
                --cursor_;
                return Step::kStay;
            case kKeyDel:
                // Blanks in front of remaining text can be deleted, which pulls that text left;
                // with only blanks from the cursor on, the key is refused.
                if (cursor_ >= EndOfText()) {
                    Refuse();
                } else {
                    CloseUp(cursor_);
                }
                return Step::kStay;
            // Opens a blank at the cursor in either mode, without moving the cursor.
            case kKeyPadStar:
                if (!Blank(Last())) {
                    Refuse();
                } else {
                    buffer_.insert(static_cast<std::size_t>(cursor_), 1, ' ');
                    buffer_.pop_back();
                }
                return Step::kStay;
            case kKeyCtrlHome:
                // Overwrites rather than clears, because the cell indexes rely on the buffer
                // keeping its length.
                buffer_.assign(buffer_.size(), ' ');
                cursor_ = 0;
                return Step::kStay;
            case kKeyCtrlEnd:
                std::fill(buffer_.begin() + cursor_, buffer_.end(), ' ');
                return Step::kStay;
            // The search stops at the window's left edge, so a word scrolled out of view is not
            // reached; Ctrl+Right stops likewise at the right edge.
            case kKeyCtrlLeft: {
                int i = cursor_ - 1;
                while (i >= first_ && !WordStart(i)) --i;
                if (i < first_) {
                    Refuse();
                } else {
                    cursor_ = i;
                }
                return Step::kStay;
            }
            case kKeyCtrlRight: {
                const int last_visible = first_ + visible_ - 1;
                int i = cursor_ + 1;
                while (i <= last_visible && !WordStart(i)) ++i;
                if (i > last_visible) {
                    Refuse();
                } else {
                    cursor_ = i;
                }
                return Step::kStay;
            }
            case CtrlKey('\\'): {
                if (f_.behaviour & kFieldUpperCase) {
                    Refuse();
                    return Step::kStay;
                }
                char& cell = buffer_[static_cast<std::size_t>(cursor_)];
                // The character functions need a non-negative value, and a plain char above 127
                // may be negative.
                const auto c = static_cast<unsigned char>(cell);
                if (std::islower(c)) {
                    cell = static_cast<char>(std::toupper(c));
                } else if (std::isupper(c)) {
                    cell = static_cast<char>(std::tolower(c));
                }
                return Right();
            }
            case kKeyIns:
                SetInsertMode(!InsertMode());
                return Step::kStay;
            case kKeyEnter:
            case kKeyDown:
                return Step::kComplete;
            case kKeyUp:
                buffer_ = entry_value_;
                return Step::kBack;
            case kKeyEsc: {
                // The flag counts even when the user has typed the old text back. The first Esc
                // then restores and stays; clearing the flag lets the second one leave.
                const bool changed = EditChanged() || buffer_ != entry_value_;
                buffer_ = entry_value_;
                if (!changed) return Step::kBack;
                SetEditChanged(false);
                cursor_ = 0;
                return Step::kStay;
            }
            default:
                Refuse();
                return Step::kStay;
        }
    }

    // Held by reference, so the field must outlive the editor.
    EditField& f_;
    int length_ = 1;
    int visible_ = 0;
    bool numeric_ = false;
    std::string buffer_;
    std::string entry_value_;
    // Counted from the start of the buffer, not of the window.
    int cursor_ = 0;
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
