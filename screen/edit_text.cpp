// The text editor: the variable's characters laid out as lines of the field's
// width.
//
// Insert typing, Del and Backspace work on the stretch of text up to the next
// place holding two blanks (or a blank at the very end): that is the end of a
// sentence or paragraph, so typing into a line pushes only its own words along
// and the text further down stays where it is. Word wrap runs after every
// change and uses the same rule to push a word that crosses a line end onto the
// next line.
#include "screen/edit_text.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include "core/runtime_error.h"
#include "screen/display.h"
#include "screen/edit_buffer.h"
#include "screen/edit_entry.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/screen_state.h"

namespace vdr::screen {
namespace {

class TextEditor final : public CharacterEditor {
  public:
    TextEditor(EditField& field, Operand& variable) : CharacterEditor(field) {
        width_ = field.width;
        height_ = field.height;
        try {
            std::string text = VariableText(field, variable);
            length_ = static_cast<int>(variable.length);
            text = FittedText(text, static_cast<std::size_t>(length_));
            std::replace(text.begin(), text.end(), '\0', ' ');
            lines_ = (length_ + width_ - 1) / width_;
            buffer_ = text;
        } catch (const std::bad_alloc&) {
            throw RuntimeError(kErrInsufficientMemory);
        }
        KeepEntryValue();
        GoOnFromKeptPlace();
    }

    // Edits until the field is left; true when it was completed.
    bool Edit() override {
        const InsertModeScope mode(f_.behaviour);
        for (;;) {
            const Step step = NextStep();
            if (step == Step::kStay) continue;
            top_ = std::min(top_, std::max(0, lines_ - height_));
            if (step == Step::kBack) top_ = 0;
            Show(f_.colour, false);
            SetCursorShape(CursorKind::kHidden);
            return step == Step::kComplete;
        }
    }

    void StoreCopy() override {
        if (f_.value_copy) StoreText(f_, *f_.value_copy, buffer_);
    }
    bool Empty() const override { return buffer_.find_first_not_of(' ') == std::string::npos; }
    // The text stays as the editor last showed it.
    void StoreVariable() override { StoreText(f_, *f_.variable, buffer_); }
    // Num Lock is an entry field's.
    bool HoldsNumLock() const override { return false; }

  private:
    int Line() const { return cursor_ / width_; }
    int Column() const { return cursor_ % width_; }
    int LineStartOf(int line) const { return line * width_; }
    int LastCell() const { return lines_ * width_ - 1; }

    // Draws the visible lines: the text in `colour`, the cells past the text
    // shaded while editing and blank otherwise.
    void Show(std::uint8_t colour, bool editing) {
        for (int r = 0; r < height_; ++r) {
            std::string row(static_cast<std::size_t>(width_), ' ');
            for (int c = 0; c < width_; ++c) {
                const int i = (top_ + r) * width_ + c;
                if (i < length_) {
                    row[static_cast<std::size_t>(c)] = buffer_[static_cast<std::size_t>(i)];
                } else if (editing) {
                    row[static_cast<std::size_t>(c)] = kTextShade;
                }
            }
            WriteCells(row, f_.row + r, f_.column, width_, colour, kUseColour | kZeroBlank);
        }
    }

    // An alert key completes the text wherever the cursor is (it arrives as Enter,
    // which would only move to the next line).
    Step Handle(KeyCode key) override {
        if (!AlertFlag()) return Key(key);
        if (LastKeyCode() == kKeyDataChanged) KeepPlace();
        return Step::kComplete;
    }

    // The data-changed key ends the field so that the procedure can show the
    // file as it is now and enter the field again; the reader goes on where the
    // cursor stood, not at the top of the text.
    void KeepPlace() {
        ScreenEngine().editing.text_place =
            TextPlace{.row = f_.row, .column = f_.column, .cursor = cursor_, .top = top_};
    }
    void GoOnFromKeptPlace() {
        std::optional<TextPlace>& kept = ScreenEngine().editing.text_place;
        if (kept && LastKeyCode() == kKeyDataChanged && kept->row == f_.row &&
            kept->column == f_.column) {
            cursor_ = std::clamp(kept->cursor, 0, std::max(0, LastCell()));
            top_ = std::clamp(kept->top, 0, std::max(0, lines_ - height_));
        }
        kept.reset();
    }

    void Draw() override {
        if (Line() < top_) top_ = Line();
        if (Line() >= top_ + height_) top_ = Line() - height_ + 1;
        Show(f_.select_colour, true);
        SetCursorShape(InsertMode() ? CursorKind::kInsert : CursorKind::kOverwrite);
        SetCursor(f_.row + Line() - top_, f_.column + Column());
    }

    // The place from `from` on where the text ends for insert and delete: the
    // first blank followed by another blank (or standing last); -1 when none.
    int NextGap(int from) const {
        for (int j = std::max(from, 0); j < length_; ++j)
            if (Blank(j) && (j + 1 >= length_ || Blank(j + 1))) return j;
        return -1;
    }

    // Opens a blank at `at`, moving the text up to the next gap (searched from
    // `search_from` on) one place right.
    bool OpenAt(int at, int search_from) {
        if (at >= length_) return false;
        const int gap = NextGap(std::max(at, search_from));
        if (gap < 0) return false;
        for (int i = gap; i > at; --i)
            buffer_[static_cast<std::size_t>(i)] = buffer_[static_cast<std::size_t>(i - 1)];
        buffer_[static_cast<std::size_t>(at)] = ' ';
        return true;
    }

    // Removes the character at `at`, closing up the text up to the next gap.
    void CloseAt(int at) {
        int gap = NextGap(at + 1);
        if (gap < 0) gap = length_;
        for (int i = at; i + 1 < gap && i + 1 < length_; ++i)
            buffer_[static_cast<std::size_t>(i)] = buffer_[static_cast<std::size_t>(i + 1)];
        buffer_[static_cast<std::size_t>(std::min(gap, length_) - 1)] = ' ';
    }

    bool Accepts(unsigned char) const override { return cursor_ < length_; }
    bool OpenAt(int at) override { return OpenAt(at, -1); }
    bool LineStart(int i) const override { return i % width_ == 0; }
    int WordFloor() const override { return 0; }
    int WordCeiling() const override { return length_ - 1; }

    // Word wrap: pushes every word that runs over a line end onto the next line.
    void AfterChange() override {
        if (!(f_.behaviour & kFieldWordWrap) || width_ <= 1) return;
        for (int line = 0; line + 1 < lines_; ++line) {
            const int end = (line + 1) * width_;  // first cell of the next line
            if (Blank(end - 1) || Blank(end)) continue;
            int start = end - 1;
            while (start > line * width_ && !Blank(start - 1)) --start;
            if (start == line * width_) continue;  // a word longer than the line
            const std::string before = buffer_;
            int pushed = 0;
            // The gap is looked for behind the word, never in the blanks just
            // opened in front of it.
            while (pushed < end - start && OpenAt(start, start + pushed)) ++pushed;
            if (pushed < end - start) {
                buffer_ = before;  // no room to push the whole word
                continue;
            }
            if (cursor_ >= start) cursor_ = std::min(cursor_ + pushed, LastCell());
        }
    }

    void Restart() override {
        cursor_ = 0;
        top_ = 0;
    }

    // --- the keys' handlers ----------------------------------------------------
    // Shift+keypad +: the character above the cursor typed again.
    Step TypeAbove() {
        return Type(cursor_ < width_ ? ' '
                                     : static_cast<unsigned char>(
                                           buffer_[static_cast<std::size_t>(cursor_ - width_)]));
    }
    Step Up() {
        if (Line() == 0) return Refused();
        cursor_ -= width_;
        return Step::kStay;
    }
    // Down and Enter on the last line complete the field from its first column,
    // and otherwise go there first (Down refusing).
    Step Down() {
        if (Line() + 1 < lines_) {
            cursor_ += width_;
            return Step::kStay;
        }
        if (Column() == 0) return Step::kComplete;
        Refuse();
        cursor_ = LineStartOf(Line());
        return Step::kStay;
    }
    Step NextLine() {
        if (Line() + 1 < lines_) {
            cursor_ = LineStartOf(Line() + 1);
            return Step::kStay;
        }
        if (Column() == 0) return Step::kComplete;
        cursor_ = LineStartOf(Line());
        return Step::kStay;
    }
    // Tab stops every 10 columns of the line.
    Step NextTab() {
        const int next = (Column() / 10 + 1) * 10;
        if (next >= width_) return Refused();
        cursor_ = LineStartOf(Line()) + next;
        return Step::kStay;
    }
    Step PreviousTab() {
        if (Column() == 0) return Refused();
        cursor_ = LineStartOf(Line()) + ((Column() - 1) / 10) * 10;
        return Step::kStay;
    }
    // Home: the line's first character, then its first column.
    Step Home() {
        const int start = LineStartOf(Line());
        int first = start;
        while (first < start + width_ - 1 && Blank(first)) ++first;
        if (Blank(first) || first == cursor_) first = start;
        cursor_ = first;
        return Step::kStay;
    }
    // End: past the line's last character, then its last column.
    Step End() {
        const int start = LineStartOf(Line());
        int end = start + width_;
        while (end > start && Blank(end - 1)) --end;
        end = std::min(end, start + width_ - 1);
        if (end == cursor_) end = start + width_ - 1;
        cursor_ = end;
        return Step::kStay;
    }
    Step PageUp() {
        if (top_ == 0 && Line() == 0) return Refused();
        const int line = std::max(0, Line() - height_);
        top_ = std::max(0, top_ - height_);
        cursor_ = LineStartOf(line) + Column();
        return Step::kStay;
    }
    Step PageDown() {
        if (Line() + 1 >= lines_) return Refused();
        const int line = std::min(lines_ - 1, Line() + height_);
        top_ = std::min(std::max(0, lines_ - height_), top_ + height_);
        cursor_ = LineStartOf(line) + Column();
        return Step::kStay;
    }
    Step FirstLine() {
        top_ = 0;
        cursor_ = 0;
        return Step::kStay;
    }
    Step LastLine() {
        cursor_ = LineStartOf(lines_ - 1);
        return Step::kStay;
    }
    Step Backspace() {
        if (cursor_ == 0) return Refused();
        --cursor_;
        if (cursor_ < length_) {
            if (InsertMode()) {
                CloseAt(cursor_);
            } else {
                buffer_[static_cast<std::size_t>(cursor_)] = ' ';
            }
        }
        return Step::kStay;
    }
    Step Delete() {
        bool only_blanks = true;
        for (int i = cursor_; i < length_ && only_blanks; ++i) only_blanks = Blank(i);
        if (only_blanks) return Refused();
        CloseAt(cursor_);
        return Step::kStay;
    }
    // Blanks the line from `start` on.
    Step BlankLineFrom(int start) {
        for (int i = start; i < std::min(length_, LineStartOf(Line() + 1)); ++i)
            buffer_[static_cast<std::size_t>(i)] = ' ';
        return Step::kStay;
    }
    Step ClearLine() { return BlankLineFrom(LineStartOf(Line())); }
    Step ClearToLineEnd() { return BlankLineFrom(cursor_); }

    static constexpr KeyHandler<TextEditor> kKeys[] = {
        {kKeyPadPlus, &TextEditor::TypePlus},
        {kKeyPadMinus, &TextEditor::TypeMinus},
        {kKeyShiftSpace, &TextEditor::TypeBlank},
        {kKeyShiftPadPlus, &TextEditor::TypeAbove},
        {kKeyRight, &TextEditor::Right},
        {kKeyLeft, &TextEditor::Left},
        {kKeyUp, &TextEditor::Up},
        {kKeyDown, &TextEditor::Down},
        {kKeyEnter, &TextEditor::NextLine},
        {kKeyTab, &TextEditor::NextTab},
        {kKeyShiftTab, &TextEditor::PreviousTab},
        {kKeyHome, &TextEditor::Home},
        {kKeyEnd, &TextEditor::End},
        {kKeyPgUp, &TextEditor::PageUp},
        {kKeyPgDn, &TextEditor::PageDown},
        {kKeyCtrlPgUp, &TextEditor::FirstLine},
        {kKeyCtrlPgDn, &TextEditor::LastLine},
        {kKeyCtrlLeft, &TextEditor::WordLeft},
        {kKeyCtrlRight, &TextEditor::WordRight},
        {kKeyBackspace, &TextEditor::Backspace},
        {kKeyDel, &TextEditor::Delete},
        {kKeyPadStar, &TextEditor::OpenBlank},
        {kKeyCtrlHome, &TextEditor::ClearLine},
        {kKeyCtrlEnd, &TextEditor::ClearToLineEnd},
        {CtrlKey('\\'), &TextEditor::SwapCase},
        {kKeyIns, &TextEditor::ToggleInsert},
        {kKeyEsc, &TextEditor::Undo},
    };

    Step Dispatch(KeyCode key) override {
        if (key < 256) return Type(static_cast<unsigned char>(key));
        return Route(*this, kKeys, key);
    }

    int width_ = 1;
    int height_ = 1;
    int lines_ = 0;
    int top_ = 0;  // first visible line
};

}  // namespace

int EditText(EditField& field, int n) {
    if (!field.variable || field.variable->length == 0 || field.width < 1 || field.height < 1 ||
        field.row + field.height - 1 > kRows || field.column + field.width - 1 > kColumns)
        return n + 1;
    if (field.set_memo_line_width) field.set_memo_line_width(field.width);
    TextEditor editor(field, *field.variable);
    return RunEntry(field, n, editor);
}

}  // namespace vdr::screen
