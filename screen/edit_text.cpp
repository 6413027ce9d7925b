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
#include "screen/edit_alarm.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"

namespace vdr::screen {
namespace {

class TextEditor {
  public:
    TextEditor(EditField& field, Operand& variable) : f_(field) {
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
        entry_value_ = buffer_;
        SetEditChanged(false);
    }

    // Edits until the field is left; true when it was completed.
    bool Edit() {
        const InsertModeScope mode(f_.behaviour);
        for (;;) {
            Step step = Step::kComplete;
            if (f_.pass_through) {
                SetAlertFlag(false);
            } else {
                Draw();
                const KeyCode key = ReadKey();
                // An alert key completes the text wherever the cursor is (it
                // arrives as Enter, which would only move to the next line).
                step = AlertFlag() ? Step::kComplete : Key(key);
            }
            if (step == Step::kStay) continue;
            top_ = std::min(top_, std::max(0, lines_ - height_));
            if (step == Step::kBack) top_ = 0;
            Show(f_.colour, false);
            SetCursorShape(CursorKind::kHidden);
            return step == Step::kComplete;
        }
    }

    const std::string& Text() const { return buffer_; }
    bool Empty() const { return buffer_.find_first_not_of(' ') == std::string::npos; }

  private:
    enum class Step { kStay, kComplete, kBack };

    int Line() const { return cursor_ / width_; }
    int Column() const { return cursor_ % width_; }
    int LastCell() const { return lines_ * width_ - 1; }
    bool Blank(int i) const { return i >= length_ || buffer_[static_cast<std::size_t>(i)] == ' '; }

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

    void Draw() {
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
    bool OpenAt(int at, int search_from = -1) {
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

    void Refuse() { SoundBeep(); }

    Step Right() {
        if (cursor_ + 1 < length_) {
            ++cursor_;
            return Step::kStay;
        }
        if (f_.behaviour & kFieldAutoLeave) return Step::kComplete;
        Refuse();
        return Step::kStay;
    }

    Step Type(unsigned char c) {
        if (f_.behaviour & kFieldUpperCase) c = static_cast<unsigned char>(std::toupper(c));
        if (cursor_ >= length_ || (InsertMode() && !OpenAt(cursor_))) {
            Refuse();
            return Step::kStay;
        }
        buffer_[static_cast<std::size_t>(cursor_)] = static_cast<char>(c);
        return Right();
    }

    bool WordStart(int i) const { return !Blank(i) && (i % width_ == 0 || Blank(i - 1)); }

    // Pushes every word that runs over a line end onto the next line.
    void Wrap() {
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

    Step Key(KeyCode key) {
        if (key == kKeyEsc) return Dispatch(key);
        const std::string before = buffer_;
        const Step step = Dispatch(key);
        if (buffer_ != before) {
            SetEditChanged(true);
            Wrap();
        }
        return step;
    }

    Step Dispatch(KeyCode key) {
        if (key < 256) return Type(static_cast<unsigned char>(key));
        switch (key) {
            case kKeyPadPlus:
                return Type('+');
            case kKeyPadMinus:
                return Type('-');
            case kKeyShiftSpace:
                return Type(' ');
            case kKeyShiftPadPlus:
                return Type(cursor_ < width_
                                ? ' '
                                : static_cast<unsigned char>(
                                      buffer_[static_cast<std::size_t>(cursor_ - width_)]));
            case kKeyRight:
                return Right();
            case kKeyLeft:
                if (cursor_ == 0) {
                    Refuse();
                } else {
                    --cursor_;
                }
                return Step::kStay;
            case kKeyUp:
                if (Line() == 0) {
                    Refuse();
                } else {
                    cursor_ -= width_;
                }
                return Step::kStay;
            case kKeyDown:
                if (Line() + 1 < lines_) {
                    cursor_ += width_;
                    return Step::kStay;
                }
                if (Column() == 0) return Step::kComplete;
                Refuse();
                cursor_ = Line() * width_;
                return Step::kStay;
            case kKeyEnter:
                if (Line() + 1 < lines_) {
                    cursor_ = (Line() + 1) * width_;
                    return Step::kStay;
                }
                if (Column() == 0) return Step::kComplete;
                cursor_ = Line() * width_;
                return Step::kStay;
            case kKeyTab: {
                const int next = (Column() / 10 + 1) * 10;
                if (next >= width_) {
                    Refuse();
                } else {
                    cursor_ = Line() * width_ + next;
                }
                return Step::kStay;
            }
            case kKeyShiftTab:
                if (Column() == 0) {
                    Refuse();
                } else {
                    cursor_ = Line() * width_ + ((Column() - 1) / 10) * 10;
                }
                return Step::kStay;
            case kKeyHome: {
                const int start = Line() * width_;
                int first = start;
                while (first < start + width_ - 1 && Blank(first)) ++first;
                if (Blank(first) || first == cursor_) first = start;
                cursor_ = first;
                return Step::kStay;
            }
            case kKeyEnd: {
                const int start = Line() * width_;
                int end = start + width_;
                while (end > start && Blank(end - 1)) --end;
                end = std::min(end, start + width_ - 1);
                if (end == cursor_) end = start + width_ - 1;
                cursor_ = end;
                return Step::kStay;
            }
            case kKeyPgUp:
                if (top_ == 0 && Line() == 0) {
                    Refuse();
                } else {
                    const int line = std::max(0, Line() - height_);
                    top_ = std::max(0, top_ - height_);
                    cursor_ = line * width_ + Column();
                }
                return Step::kStay;
            case kKeyPgDn:
                if (Line() + 1 >= lines_) {
                    Refuse();
                } else {
                    const int line = std::min(lines_ - 1, Line() + height_);
                    top_ = std::min(std::max(0, lines_ - height_), top_ + height_);
                    cursor_ = line * width_ + Column();
                }
                return Step::kStay;
            case kKeyCtrlPgUp:
                top_ = 0;
                cursor_ = 0;
                return Step::kStay;
            case kKeyCtrlPgDn:
                cursor_ = (lines_ - 1) * width_;
                return Step::kStay;
            case kKeyCtrlLeft: {
                int i = cursor_ - 1;
                while (i >= 0 && !WordStart(i)) --i;
                if (i < 0) {
                    Refuse();
                } else {
                    cursor_ = i;
                }
                return Step::kStay;
            }
            case kKeyCtrlRight: {
                int i = cursor_ + 1;
                while (i < length_ && !WordStart(i)) ++i;
                if (i >= length_) {
                    Refuse();
                } else {
                    cursor_ = i;
                }
                return Step::kStay;
            }
            case kKeyBackspace:
                if (cursor_ == 0) {
                    Refuse();
                    return Step::kStay;
                }
                --cursor_;
                if (cursor_ < length_) {
                    if (InsertMode()) {
                        CloseAt(cursor_);
                    } else {
                        buffer_[static_cast<std::size_t>(cursor_)] = ' ';
                    }
                }
                return Step::kStay;
            case kKeyDel: {
                bool only_blanks = true;
                for (int i = cursor_; i < length_ && only_blanks; ++i) only_blanks = Blank(i);
                if (only_blanks) {
                    Refuse();
                } else {
                    CloseAt(cursor_);
                }
                return Step::kStay;
            }
            case kKeyPadStar:
                if (!OpenAt(cursor_)) Refuse();
                return Step::kStay;
            case kKeyCtrlEnd:
            case kKeyCtrlHome: {
                const int start = key == kKeyCtrlHome ? Line() * width_ : cursor_;
                for (int i = start; i < std::min(length_, (Line() + 1) * width_); ++i)
                    buffer_[static_cast<std::size_t>(i)] = ' ';
                return Step::kStay;
            }
            case CtrlKey('\\'): {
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
            case kKeyIns:
                SetInsertMode(!InsertMode());
                return Step::kStay;
            case kKeyEsc:
                if (EditChanged() || buffer_ != entry_value_) {
                    buffer_ = entry_value_;
                    SetEditChanged(false);
                    cursor_ = 0;
                    top_ = 0;
                    return Step::kStay;
                }
                return Step::kBack;
            default:
                Refuse();
                return Step::kStay;
        }
    }

    EditField& f_;
    int width_ = 1;
    int height_ = 1;
    int length_ = 0;  // the variable's length: the cells that can be typed into
    int lines_ = 0;
    std::string buffer_;
    std::string entry_value_;
    int cursor_ = 0;  // cell index in the text
    int top_ = 0;     // first visible line
};

}  // namespace

int EditText(EditField& field, int n) {
    if (!field.variable || field.variable->length == 0 || field.width < 1 || field.height < 1 ||
        field.row + field.height - 1 > kRows || field.column + field.width - 1 > kColumns)
        return n + 1;
    if (field.set_memo_line_width) field.set_memo_line_width(field.width);
    TextEditor editor(field, *field.variable);
    for (;;) {
        if (!editor.Edit()) return n - 1;
        if (field.value_copy) StoreText(field, *field.value_copy, editor.Text());
        if (AlertFlag()) return n + 1;
        if ((field.behaviour & kFieldRequired) && editor.Empty()) {
            field.pass_through = false;
            RequiredAlarm(field.row, field.column, field.height, field.width, field.select_colour);
            continue;
        }
        StoreText(field, *field.variable, editor.Text());
        return n + 1;
    }
}

}  // namespace vdr::screen
