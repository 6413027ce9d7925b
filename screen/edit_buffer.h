// What the string, text and number editors share: an edit buffer with a cursor,
// the value it held when the field was entered, the keys that leave, undo or
// toggle the insert mode, and the routing of each key to a named handler through
// a table of the editor's own.
//
// `CharacterEditor` adds what the string and text editors share beyond that:
// typing a character (in insert or overwrite mode), the cursor and word moves,
// the keypad's characters, opening a blank and swapping a letter's case.
//
// Invariants: a key that only undoes (Esc, Up) never counts as a change; any
// other key that changed what the field holds sets the changed flag; a refused
// key beeps and changes nothing; the cursor never leaves the buffer's typeable
// cells except where an editor says so (the text editor's shaded last line).
#pragma once

#include <cctype>
#include <span>
#include <string>

#include "screen/display.h"
#include "screen/edit_entry.h"
#include "screen/edit_state.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"

namespace vdr::screen {

class BufferEditor : public EntryEditor {
  protected:
    enum class Step { kStay, kComplete, kBack };

    // One row of an editor's key table.
    template <typename Editor>
    struct KeyHandler {
        KeyCode key;
        Step (Editor::*handle)();
    };

    explicit BufferEditor(EditField& field) : f_(field) {}

    // The key's handler from `table`; a key the table lacks is refused.
    template <typename Editor, std::size_t N>
    static Step Route(Editor& editor, const KeyHandler<Editor> (&table)[N], KeyCode key) {
        for (const KeyHandler<Editor>& row : table)
            if (row.key == key) return (editor.*row.handle)();
        return editor.Refused();
    }

    // The key handled, the changed flag set when it changed the field.
    Step Key(KeyCode key) {
        // Undoing is not a change: the next Esc has to leave.
        if (key == kKeyEsc || key == kKeyUp) return Dispatch(key);
        const std::string before = Held();
        const Step step = Dispatch(key);
        if (Held() != before) {
            SetEditChanged(true);
            AfterChange();
        }
        return step;
    }

    // One pass of an editor's loop: while the fields are passed through the field
    // completes at once; otherwise it is drawn and the next key read and handled.
    Step NextStep() {
        if (f_.pass_through) {
            SetAlertFlag(false);
            return Step::kComplete;
        }
        Draw();
        return Handle(ReadKey());
    }

    // Draws the field as it is being edited, the cursor in its place.
    virtual void Draw() = 0;
    // The key read by `NextStep`.
    virtual Step Handle(KeyCode key) { return Key(key); }
    virtual Step Dispatch(KeyCode key) = 0;
    // What the field holds, as the changed flag compares it.
    virtual std::string Held() const { return buffer_; }
    // Runs after every key that changed the field.
    virtual void AfterChange() {}
    // Back to the value the field was entered with.
    virtual void Revert() { buffer_ = entry_value_; }
    // Where the cursor goes when Esc has undone the changes.
    virtual void Restart() { cursor_ = 0; }

    void Refuse() { SoundBeep(); }

  public:
    // --- handlers every editor routes to ---------------------------------------
    Step Refused() {
        Refuse();
        return Step::kStay;
    }
    Step Complete() { return Step::kComplete; }
    // Up: the field is left backwards with its entry value.
    Step LeaveBackwards() {
        Revert();
        return Step::kBack;
    }
    // Esc: undoes the changes, or leaves backwards when there are none.
    Step Undo() {
        const bool changed = EditChanged() || Held() != entry_held_;
        Revert();
        if (!changed) return Step::kBack;
        SetEditChanged(false);
        Restart();
        return Step::kStay;
    }
    Step ToggleInsert() {
        SetInsertMode(!InsertMode());
        return Step::kStay;
    }

  protected:
    // The buffer as the field was entered: the value to undo to.
    void KeepEntryValue() {
        entry_value_ = buffer_;
        entry_held_ = Held();
        SetEditChanged(false);
    }

    EditField& f_;
    std::string buffer_;
    std::string entry_value_;
    std::string entry_held_;
    int cursor_ = 0;
    int length_ = 0;  // the cells that can be typed into
};

class CharacterEditor : public BufferEditor {
  protected:
    explicit CharacterEditor(EditField& field) : BufferEditor(field) {}

    bool Blank(int i) const { return i >= length_ || buffer_[static_cast<std::size_t>(i)] == ' '; }
    bool WordStart(int i) const { return !Blank(i) && (LineStart(i) || Blank(i - 1)); }

    // Whether `c` may be typed at the cursor.
    virtual bool Accepts(unsigned char c) const = 0;
    // Opens a blank at `at` by moving the text after it right; false when there
    // is no room.
    virtual bool OpenAt(int at) = 0;
    // Whether a word starting at `i` starts at the beginning of a line.
    virtual bool LineStart(int i) const = 0;
    // The cells the word moves look at.
    virtual int WordFloor() const = 0;
    virtual int WordCeiling() const = 0;

  public:
    // --- handlers the string and text editors route to --------------------------
    Step Type(unsigned char c) {
        if (f_.behaviour & kFieldUpperCase) c = static_cast<unsigned char>(std::toupper(c));
        if (!Accepts(c) || (InsertMode() && !OpenAt(cursor_))) return Refused();
        buffer_[static_cast<std::size_t>(cursor_)] = static_cast<char>(c);
        return Right();
    }
    Step TypePlus() { return Type('+'); }
    Step TypeMinus() { return Type('-'); }
    Step TypeBlank() { return Type(' '); }
    Step Right() {
        if (cursor_ + 1 < length_) {
            ++cursor_;
            return Step::kStay;
        }
        if (f_.behaviour & kFieldAutoLeave) return Step::kComplete;
        return Refused();
    }
    Step Left() {
        if (cursor_ == 0) return Refused();
        --cursor_;
        return Step::kStay;
    }
    Step WordLeft() {
        int i = cursor_ - 1;
        while (i >= WordFloor() && !WordStart(i)) --i;
        if (i < WordFloor()) return Refused();
        cursor_ = i;
        return Step::kStay;
    }
    Step WordRight() {
        int i = cursor_ + 1;
        while (i <= WordCeiling() && !WordStart(i)) ++i;
        if (i > WordCeiling()) return Refused();
        cursor_ = i;
        return Step::kStay;
    }
    // The keypad's *: a blank opened at the cursor.
    Step OpenBlank() {
        if (!OpenAt(cursor_)) Refuse();
        return Step::kStay;
    }
    // Ctrl+\: the letter at the cursor in the other case, and the cursor on.
    Step SwapCase() {
        if (cursor_ < length_) {
            char& cell = buffer_[static_cast<std::size_t>(cursor_)];
            const auto c = static_cast<unsigned char>(cell);
            if (std::islower(c)) {
                cell = static_cast<char>(std::toupper(c));
            } else if (std::isupper(c)) {
                cell = static_cast<char>(std::tolower(c));
            }
        }
        return Right();
    }
};

}  // namespace vdr::screen
