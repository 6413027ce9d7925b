// The number editor: key by key over the picture-formatted text of the value.
//
// Digit positions are the picture's digit and exponent-digit positions; a group
// is a run of consecutive digit positions. After every change the leading zeros
// are shown the way the picture shows them (blank where the picture blanks a
// leading zero, and for patterns "0" elsewhere), so the field always looks like
// the value it will be read back as. The sign of a numeric picture is held apart
// from the text and put on the value when it is read back.
#include "screen/edit_number.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "core/conversion.h"
#include "screen/display.h"
#include "screen/edit_buffer.h"
#include "screen/edit_entry.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"

namespace vdr::screen {
namespace {

bool IsDigitClass(int cls) {
    return cls == kPosDigit || cls == kPosExponentDigit;
}

bool IsSignClass(int cls) {
    return cls == kPosSign || cls == kPosTrailingSign;
}

class NumberEditor final : public BufferEditor {
  public:
    NumberEditor(EditField& field, PictureView picture) : BufferEditor(field), pic_(picture) {
        length_ = pic_.Length();
        for (int i = 0; i < length_; ++i)
            if (IsDigitClass(pic_.Position(i).Class())) digits_.push_back(i);
        calc_allowed_ = pic_.CalculatorMode() && !digits_.empty();
        std::string text;
        if (field.variable) {
            text = FormatPicture(VariableText(field, *field.variable), pic_);
        } else {
            text = ReadChars(field.row, field.column, length_);
        }
        if (text.find_first_not_of('*') == std::string::npos) text = FormatPicture("0", pic_);
        negative_ = DeformatPicture(text, pic_).starts_with('-');
        text.resize(static_cast<std::size_t>(length_), ' ');
        for (int p : digits_) {
            char& c = text[static_cast<std::size_t>(p)];
            if (!std::isdigit(static_cast<unsigned char>(c))) c = ' ';
        }
        buffer_ = text;
        Normalise();
        entry_negative_ = negative_;
        KeepEntryValue();
    }

    // The field must have a digit and end by the last column: with 80 columns, 10 positions fit
    // from column 71 but not from 72. Full, Digit(0) and the End key rely on there being a digit.
    bool Editable() const { return !digits_.empty() && f_.column + length_ - 1 <= kColumns; }

    bool Edit() override {
        // The mode is chosen once the field's insert or overwrite bit is in force.
        if (!started_) StartMode();
        started_ = true;
        for (;;) {
            const Step step = NextStep();
            if (step == Step::kStay) continue;
            if (step == Step::kComplete && RefuseZeroDate()) continue;
            ShowFieldText(f_, buffer_, f_.colour);
            SetCursorShape(CursorKind::kHidden);
            return step == Step::kComplete;
        }
    }

    void StoreCopy() override {
        if (!f_.value_copy) return;
        // A numeric copy gets the plain value text; any other type gets the text formatted by the
        // picture.
        const std::string value = ValueText();
        StoreText(f_, *f_.value_copy,
                  IsNumber(f_.value_copy->type) ? value : FormatPicture(value, pic_));
    }

    // Emptiness is judged by value, so a field showing only zeros is empty just like a blank one.
    bool Empty() const override { return TextToReal(ValueText()) == 0; }

    void StoreVariable() override {
        const std::string value = ValueText();
        std::string shown = FormatPicture(value, pic_);
        if (f_.variable) {
            StoreText(f_, *f_.variable, IsNumber(f_.variable->type) ? value : shown);
            // The variable is read back after the store, so the field shows what the variable now
            // holds, including any change made by the conversion.
            shown = FormatPicture(VariableText(f_, *f_.variable), pic_);
        }
        ShowFieldText(f_, shown, f_.colour);
    }

  private:
    // The sign is part of what the field holds.
    std::string Held() const override { return buffer_ + (negative_ ? '-' : '+'); }
    void Revert() override {
        buffer_ = entry_value_;
        negative_ = entry_negative_;
    }
    void Restart() override { StartMode(); }

    // The value text the field holds: the edit text read back, with the sign.
    std::string ValueText() const {
        // Works on a copy with the sign positions blanked, because the sign shown there may be
        // older than `negative_`.
        std::string text = buffer_;
        for (int i = 0; i < length_; ++i)
            if (IsSignClass(pic_.Position(i).Class())) text[static_cast<std::size_t>(i)] = ' ';
        std::string value = DeformatPicture(text, pic_);
        const bool signed_class =
            pic_.Class() == PictureClass::kNumeric || pic_.Class() == PictureClass::kScientific;
        // Zero never gets a minus, and a value that was read back with one does not get a second.
        if (negative_ && signed_class && !value.starts_with('-') && TextToReal(value) != 0)
            value.insert(0, 1, '-');
        return value;
    }

    // Date and time pictures do not complete a required field without a value.
    bool RefuseZeroDate() {
        const PictureClass cls = pic_.Class();
        if (cls != PictureClass::kDate && cls != PictureClass::kTime) return false;
        if (!(f_.behaviour & kFieldRequired) || !Empty()) return false;
        SoundBeep();
        // Without this the field would be completed again at once, still empty, and refused
        // without end.
        f_.pass_through = false;
        StartMode();
        return true;
    }

    void StartMode() {
        calc_ = calc_allowed_ && InsertMode();
        // Entering calculator mode arms `fresh_`, so the first digit typed replaces the old value
        // instead of extending it.
        fresh_ = calc_;
        MoveTo(calc_ ? pic_.CalcStart() : pic_.OverwriteStart());
    }

    void Draw() override {
        ShowFieldText(f_, buffer_, f_.select_colour);
        SetCursorShape(calc_ ? CursorKind::kInsert : CursorKind::kOverwrite);
        SetCursor(f_.row, f_.column + cursor_);
    }

    // Index of the cursor among the digit positions (the next one when the
    // cursor stands elsewhere).
    int DigitIndex() const {
        return static_cast<int>(std::lower_bound(digits_.begin(), digits_.end(), cursor_) -
                                digits_.begin());
    }
    // Groups are found by neighbouring positions: with digits at 0, 1, 3 and 4, index 3 belongs to
    // the group of indexes 2 to 3.
    int GroupStart(int index) const {
        while (index > 0 && digits_[static_cast<std::size_t>(index - 1)] ==
                                digits_[static_cast<std::size_t>(index)] - 1)
            --index;
        return index;
    }
    int GroupEnd(int index) const {
        const int count = static_cast<int>(digits_.size());
        while (index + 1 < count && digits_[static_cast<std::size_t>(index + 1)] ==
                                        digits_[static_cast<std::size_t>(index)] + 1)
            ++index;
        return index;
    }
    char& At(int position) { return buffer_[static_cast<std::size_t>(position)]; }
    char& Digit(int index) { return At(digits_[static_cast<std::size_t>(index)]); }

    // Puts the cursor on a digit position: the one asked for, else the next to the right, else the
    // last. With digits at 0, 1, 3 and 4, asking for 2 gives 3. It also ends the run of typed
    // digits, so a caller that continues a run must save `typed_` first.
    void MoveTo(int position) {
        cursor_ = std::clamp(position, 0, std::max(0, length_ - 1));
        if (!digits_.empty() && !std::binary_search(digits_.begin(), digits_.end(), cursor_))
            cursor_ = digits_[static_cast<std::size_t>(
                std::min<int>(DigitIndex(), static_cast<int>(digits_.size()) - 1))];
        typed_ = 0;
    }
    // Leaves the shared insert mode alone, so the next StartMode can return to calculator mode.
    void ToOverwrite() {
        calc_ = false;
        fresh_ = false;
    }

    // The first exponent digit position of a scientific picture, or -1.
    int ExponentStart() const {
        // An exponent digit counts only after the exponent mark has been passed.
        bool mark = false;
        for (int p = 0; p < length_; ++p) {
            const int cls = pic_.Position(p).Class();
            if (cls == kPosExponentMark) mark = true;
            if (mark && cls == kPosExponentDigit) return p;
        }
        return -1;
    }

    // Once the leftmost digit is significant, another shift to the left would lose it.
    bool Full() const {
        const char c = buffer_[static_cast<std::size_t>(digits_.front())];
        return c != ' ' && c != '0';
    }
    bool DigitsAfter(int index) const { return index + 1 < static_cast<int>(digits_.size()); }

    void Clear(int from_index) {
        for (int i = from_index; i < static_cast<int>(digits_.size()); ++i) Digit(i) = ' ';
    }

    // Shows the leading zeros the way the picture shows them.
    void Normalise() {
        const PictureClass cls = pic_.Class();
        if (cls == PictureClass::kPattern) {
            // Each literal starts a new group with its own leading zeros. In 00/05 the zeros
            // before the 5 are leading again, and show as blanks or zeros as each position asks. A
            // blank after a significant digit is left alone.
            bool leading = true;
            for (int i = 0; i < length_; ++i) {
                const PicturePosition pos = pic_.Position(i);
                if (!IsDigitClass(pos.Class())) {
                    leading = true;
                    continue;
                }
                char& c = At(i);
                if (leading && c >= '1' && c <= '9') leading = false;
                if (leading) c = pos.BlankZero() ? ' ' : '0';
            }
        } else if (cls == PictureClass::kNumeric || cls == PictureClass::kScientific) {
            bool seen = false;
            for (int i = 0; i < length_; ++i) {
                const PicturePosition pos = pic_.Position(i);
                const int pc = pos.Class();
                // Only the whole-number part has leading zeros, so decimals and exponent stay as
                // typed.
                if (pc == kPosPoint || pc == kPosExponentMark) break;
                char& c = At(i);
                if (pc == kPosGrouping) {
                    // A separator appears only after a significant digit, so 1,234 keeps its comma
                    // while 234 shows a blank there. With the fill flag set the separators are
                    // left untouched.
                    if (!(pic_.NumericFlags() & picture_layout::kFlagFill))
                        c = seen ? static_cast<char>(pos.character) : ' ';
                    continue;
                }
                if (pc != kPosDigit) continue;
                if (c >= '1' && c <= '9') seen = true;
                // A zero after a significant digit is part of the value and stays.
                if (!seen && c == '0' && pos.BlankZero()) c = ' ';
                if (c != ' ') seen = seen || c != '0';
            }
        }
    }

    Step AfterEnd() {
        if (f_.behaviour & kFieldAutoLeave) return Step::kComplete;
        SoundBeep();
        return Step::kStay;
    }

    Step TypeDigit(char d) {
        int index = DigitIndex();
        if (index >= static_cast<int>(digits_.size())) return AfterEnd();
        if (calc_) {
            if (fresh_) {
                Clear(0);
                Normalise();
                fresh_ = false;
            }
            if (Full()) {
                if (!DigitsAfter(index)) {
                    SoundBeep();
                    return Step::kStay;
                }
                ToOverwrite();
                MoveTo(digits_[static_cast<std::size_t>(index + 1)]);
                return TypeDigit(d);
            }
            for (int i = 0; i < index; ++i) Digit(i) = Digit(i + 1);
            Digit(index) = d;
            Normalise();
            if ((f_.behaviour & kFieldAutoLeave) && !DigitsAfter(index) && Full())
                return Step::kComplete;
            return Step::kStay;
        }
        const int typed = typed_;
        if (typed == 0) typed_from_ = index;
        Digit(index) = d;
        Normalise();
        if (!DigitsAfter(index)) {
            typed_ = typed + 1;
            return (f_.behaviour & kFieldAutoLeave) ? Step::kComplete : Step::kStay;
        }
        const int next = index + 1;
        const bool same_group = GroupStart(next) == GroupStart(index);
        MoveTo(digits_[static_cast<std::size_t>(next)]);
        typed_ = same_group ? typed + 1 : 0;
        moved_on_ = !same_group;
        return Step::kStay;
    }

    // Whether `c` is one of the literals between the group before the cursor's
    // and the cursor: the separator the cursor has just moved past.
    bool PassedLiteral(char c) const {
        const int index = DigitIndex();
        if (index <= 0 || index >= static_cast<int>(digits_.size())) return false;
        for (int p = digits_[static_cast<std::size_t>(index - 1)] + 1; p < cursor_; ++p)
            if (SameLiteral(pic_.Position(p), c)) return true;
        return false;
    }

    static bool SameLiteral(PicturePosition pos, char c) {
        if (IsDigitClass(pos.Class()) || pos.character == 0) return false;
        const char lit = static_cast<char>(pos.character);
        return lit == c || std::toupper(static_cast<unsigned char>(lit)) ==
                               std::toupper(static_cast<unsigned char>(c));
    }

    // A literal of the picture: the digits typed in this group go to its right
    // end, and the cursor to the group that follows the next such literal.
    // Typed right after a group that filled itself (the cursor moved past this
    // literal on its own, nothing typed since) it only confirms that move, so
    // "212-555-0100" and "2125550100" give the same number.
    Step TypeLiteral(char c, bool moved_on) {
        if (moved_on && PassedLiteral(c)) return Step::kStay;
        int target = -1;
        for (int p = cursor_ + 1; p < length_ && target < 0; ++p) {
            if (!SameLiteral(pic_.Position(p), c)) continue;
            for (int q = p + 1; q < length_; ++q)
                if (IsDigitClass(pic_.Position(q).Class())) {
                    target = q;
                    break;
                }
        }
        if (target < 0) {
            SoundBeep();
            return Step::kStay;
        }
        const int index = DigitIndex();
        if (!calc_ && typed_ > 0 && index < static_cast<int>(digits_.size())) {
            const int start = GroupStart(index);
            const int end = GroupEnd(index);
            std::string typed;
            for (int i = std::max(start, typed_from_); i < typed_from_ + typed_ && i <= end; ++i)
                typed.push_back(Digit(i));
            for (int i = start; i <= end; ++i) Digit(i) = ' ';
            int i = end - static_cast<int>(typed.size()) + 1;
            for (char t : typed) Digit(i++) = t;
            Normalise();
        }
        ToOverwrite();
        MoveTo(target);
        return Step::kStay;
    }

    // A character: a digit (a blank types 0), the sign of a numeric or
    // scientific picture, the exponent's mark or sign, or one of the picture's
    // literals.
    Step TypeCharacter(char c, bool moved_on) {
        if (c == ' ') c = '0';
        if (c >= '0' && c <= '9') return TypeDigit(c);
        const PictureClass cls = pic_.Class();
        if (cls == PictureClass::kNumeric && (c == '+' || c == '-')) return TypeSign(c);
        if (cls == PictureClass::kScientific) {
            const int exponent = ExponentStart();
            if (c == 'E' || c == 'e') {
                if (exponent < 0) return Refused();
                ToOverwrite();
                MoveTo(exponent);
                return Step::kStay;
            }
            if ((c == '+' || c == '-') && exponent >= 0 && cursor_ >= exponent) {
                // In the exponent the sign is the exponent's own.
                for (int p = 0; p < length_; ++p)
                    if (pic_.Position(p).Class() == kPosExponentSign) At(p) = c;
                return Step::kStay;
            }
            if (c == '+' || c == '-') return TypeSign(c);
        }
        return TypeLiteral(c, moved_on);
    }
    // The value's sign, which completes the field.
    Step TypeSign(char c) {
        negative_ = c == '-';
        return Step::kComplete;
    }

    // --- the keys' handlers ----------------------------------------------------
    int Count() const { return static_cast<int>(digits_.size()); }

    Step Left() {
        ToOverwrite();
        const int index = DigitIndex();
        if (index == 0) return Refused();
        MoveTo(digits_[static_cast<std::size_t>(index - 1)]);
        return Step::kStay;
    }
    Step Right() {
        ToOverwrite();
        const int index = DigitIndex();
        if (!DigitsAfter(index)) return AfterEnd();
        MoveTo(digits_[static_cast<std::size_t>(index + 1)]);
        return Step::kStay;
    }
    Step Home() {
        MoveTo(calc_ ? pic_.CalcStart() : pic_.OverwriteStart());
        return Step::kStay;
    }
    Step End() {
        ToOverwrite();
        MoveTo(digits_.back());
        return Step::kStay;
    }
    // Tab: the next group's first digit.
    Step NextGroup() {
        const int next = GroupEnd(std::min(DigitIndex(), Count() - 1)) + 1;
        if (next >= Count()) return Refused();
        MoveTo(digits_[static_cast<std::size_t>(next)]);
        return Step::kStay;
    }
    Step PreviousGroup() {
        const int start = GroupStart(std::min(DigitIndex(), Count() - 1));
        if (start == 0) return Refused();
        MoveTo(digits_[static_cast<std::size_t>(GroupStart(start - 1))]);
        return Step::kStay;
    }
    // Backspace: in calculator mode the digits move right; otherwise the digit
    // before the cursor is blanked and the cursor goes to it.
    Step Backspace() {
        const int index = DigitIndex();
        if (calc_) {
            for (int i = std::min(index, Count() - 1); i > 0; --i) Digit(i) = Digit(i - 1);
            Digit(0) = ' ';
            fresh_ = false;
        } else if (index == 0) {
            return Refused();
        } else {
            MoveTo(digits_[static_cast<std::size_t>(index - 1)]);
            Digit(index - 1) = ' ';
        }
        Normalise();
        return Step::kStay;
    }
    // Ins: calculator mode on or off, where the picture allows it.
    Step SwitchMode() {
        if (calc_allowed_) SetInsertMode(!calc_);
        StartMode();
        return Step::kStay;
    }
    Step ClearField() {
        Clear(0);
        Normalise();
        MoveTo(calc_ ? pic_.CalcStart() : pic_.OverwriteStart());
        fresh_ = false;
        return Step::kStay;
    }
    Step ClearToEnd() {
        Clear(DigitIndex());
        Normalise();
        return Step::kStay;
    }

    static constexpr KeyHandler<NumberEditor> kKeys[] = {
        {kKeyLeft, &NumberEditor::Left},           {kKeyRight, &NumberEditor::Right},
        {kKeyHome, &NumberEditor::Home},           {kKeyEnd, &NumberEditor::End},
        {kKeyTab, &NumberEditor::NextGroup},       {kKeyShiftTab, &NumberEditor::PreviousGroup},
        {kKeyBackspace, &NumberEditor::Backspace}, {kKeyIns, &NumberEditor::SwitchMode},
        {kKeyCtrlHome, &NumberEditor::ClearField}, {kKeyCtrlEnd, &NumberEditor::ClearToEnd},
        {kKeyEnter, &NumberEditor::Complete},      {kKeyDown, &NumberEditor::Complete},
        {kKeyUp, &NumberEditor::LeaveBackwards},   {kKeyEsc, &NumberEditor::Undo},
    };

    Step Dispatch(KeyCode key) override {
        const bool moved_on = std::exchange(moved_on_, false);
        if (key == kKeyPadPlus) key = '+';
        if (key == kKeyPadMinus) key = '-';
        if (key < 256) return TypeCharacter(static_cast<char>(key), moved_on);
        return Route(*this, kKeys, key);
    }

    PictureView pic_;
    std::vector<int> digits_;  // the digit positions, left to right
    bool calc_allowed_ = false;
    bool calc_ = false;
    bool fresh_ = false;  // calculator mode: the next digit clears the old value
    bool negative_ = false;
    bool entry_negative_ = false;
    int typed_ = 0;          // overwrite mode: digits typed in a run in this group
    int typed_from_ = 0;     // the digit index where that run began
    bool moved_on_ = false;  // the last key filled a group and the cursor moved on
    bool started_ = false;
};

}  // namespace

// A field that cannot be edited as a number is passed over as if completed, with nothing stored.
// The editor is built before RunEntry sets the field's insert mode, which is why its mode is
// chosen only in the first Edit.
int EditNumber(EditField& field, int n) {
    const PictureView picture = field.Picture();
    if (!picture.Valid() || picture.Class() == PictureClass::kString) return n + 1;
    // Set before the editor is used, because the required alarm in RunEntry takes its width from
    // this length.
    if (field.length <= 0) field.length = picture.Length();
    NumberEditor editor(field, picture);
    if (!editor.Editable()) return n + 1;
    return RunEntry(field, n, editor);
}

}  // namespace vdr::screen
