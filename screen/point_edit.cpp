// The point editor. Occurrences are numbered down each column first (D rows per
// column, A columns); a move that lands on blank rows is repeated in the same
// direction, and a move that would leave the bar where it is becomes Tab or
// Shift+Tab.
#include "screen/point_edit.h"

#include <optional>
#include <string>

#include "core/conversion.h"
#include "screen/display.h"
#include "screen/field_position.h"
#include "screen/help_topic.h"
#include "screen/image_layout.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/mouse_target.h"

namespace vdr::screen {
namespace {

enum class Move { kUp, kDown, kLeft, kRight, kTab, kShiftTab };

class PointEditor final : public MouseTarget {
  public:
    PointEditor(LoopField& point, int n)
        : f_(point), n_(n), outer_(MouseTargetRegistration::Current()) {
        if (point.repeat) {
            down_ = point.repeat->down;
            across_ = point.repeat->across;
        }
        count_ = down_ * across_;
        height_ = std::max(1, point.edit.height);
        width_ = std::max(1, point.edit.width);
        wrap_ = (point.item[item::kBehaviour] & kPointWrap) != 0;
    }

    int Run() {
        SetChoiceNumber(0);
        SetEditChanged(false);
        int k = f_.repeat ? RepeatIndex(*f_.context, *f_.repeat) : 1;
        if (k < 1 || k > count_) k = 1;
        if (Blank(k)) {
            k = 0;
            for (int i = 1; i <= count_ && k == 0; ++i)
                if (!Blank(i)) k = i;
            if (k == 0) {
                f_.record->visited = false;
                return n_ + 1;
            }
        }
        k_ = k;
        SetFieldHelpTopic(*f_.screen, *f_.context, f_.Word(item::kHelpTopic));
        for (;;) {
            if (auto result = Act(ReadOnBar())) return *result;
        }
    }

  private:
    CellPlace Place(int k) const {
        return OccurrencePlace(f_.screen->top, f_.screen->left, f_.item, f_.repeat, k);
    }
    bool Blank(int k) const {
        const CellPlace at = Place(k);
        return IsBlankRect(at.row, at.column, height_, width_);
    }

    KeyCode ReadOnBar() {
        const CellPlace at = Place(k_);
        SetFieldPosition(at.row, at.column, height_, width_);
        if (f_.edit.pass_through) return kKeyEnter;
        const SavedArea saved = SaveRect(at.row, at.column, height_, width_);
        PaintRect(at.row, at.column, height_, width_, f_.edit.select_colour);
        const MouseTargetRegistration clicks(*this);
        const KeyCode key = ReadKey();
        RestoreRect(saved);
        return key;
    }

    void StoreIndex() {
        if (f_.repeat && f_.repeat->index != kNoSymbol) {
            Operand op = ResolveOperand(*f_.context, f_.repeat->index, false);
            WriteLong(*f_.context, op, k_);
        }
        if (f_.edit.value_copy) StoreText(f_.edit, *f_.edit.value_copy, std::to_string(k_));
    }

    int Complete() {
        StoreIndex();
        if (!AlertFlag()) {
            SetChoiceNumber(k_);
            SetEditChanged(true);
        }
        return n_ + 1;
    }
    // Beyond the ends without wrap: the procedure gets the key.
    int Beyond() {
        StoreIndex();
        SetChoiceNumber(0);
        return n_ + 1;
    }

    int Row(int k) const { return (k - 1) % down_; }     // 0-based row in its column
    int Column(int k) const { return (k - 1) / down_; }  // 0-based column

    // One step from `k`; nullopt: beyond the ends (the caller wraps or completes).
    std::optional<int> Step(Move move, int k) const {
        switch (move) {
            case Move::kUp:
                if (Row(k) == 0) return std::nullopt;
                return k - 1;
            case Move::kDown:
                if (Row(k) == down_ - 1) return std::nullopt;
                return k + 1;
            case Move::kLeft:
                return Column(k) > 0 ? k - down_ : k + down_ * (across_ - 1);
            case Move::kRight:
                return Column(k) < across_ - 1 ? k + down_ : Row(k) + 1;
            case Move::kTab:
                if (k >= count_) return std::nullopt;
                return k + 1;
            case Move::kShiftTab:
                return k - 1;  // k > 1 here: from 1 the caller wraps or leaves
        }
        return k;
    }
    int Wrapped(Move move, int k) const {
        switch (move) {
            case Move::kUp:
                return Column(k) * down_ + down_;
            case Move::kDown:
                return Column(k) * down_ + 1;
            default:
                return 1;
        }
    }

    // Moves the bar; returns a result when the move completed or left the field.
    std::optional<int> Go(Move move) {
        int k = k_;
        for (int tries = 0; tries <= count_; ++tries) {
            if (move == Move::kShiftTab && k == 1) {
                if (!wrap_) return n_ - 1;
                k = count_;
            } else if (const auto next = Step(move, k)) {
                k = *next;
            } else {
                if (!wrap_) return Beyond();
                k = Wrapped(move, k);
            }
            if (k == k_) {
                // The move cannot take the bar anywhere in its direction.
                if (move == Move::kUp || move == Move::kLeft) return Go(Move::kShiftTab);
                if (move == Move::kDown || move == Move::kRight) return Go(Move::kTab);
                return std::nullopt;
            }
            if (!Blank(k)) {
                k_ = k;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A click on a row of the list puts the bar on it; a double click also
    // chooses it, as Enter. Elsewhere the click is the form's.
    KeyCode OnClick(const kbd::MouseClick& click) override {
        for (int k = 1; k <= count_; ++k) {
            const CellPlace at = Place(k);
            if (!ClickIn(click, at.row, at.column, height_, width_)) continue;
            if (Blank(k)) return kNoKey;
            k_ = k;
            return click.twice ? kKeyEnter : kMouseMoved;
        }
        return outer_ != nullptr ? outer_->OnClick(click) : kNoKey;
    }

    std::optional<int> Act(KeyCode key) {
        switch (key) {
            case kMouseMoved:
                return std::nullopt;
            case kKeyEsc:
                return n_ - 1;
            case kKeyEnter:
            case kKeyBackspace:
            case kKeyPgUp:
            case kKeyPgDn:
            case kKeyIns:
            case kKeyDel:
            case kKeyCtrlPgUp:
            case kKeyCtrlPgDn:
                return Complete();
            case kKeyTab:
                return Go(Move::kTab);
            case kKeyShiftTab:
                return Go(Move::kShiftTab);
            case kKeyHome:
                return Jump(1, Move::kTab);
            case kKeyEnd:
                return Jump(count_, Move::kShiftTab);
            case kKeyUp:
                return Go(Move::kUp);
            case kKeyDown:
                return Go(Move::kDown);
            case kKeyLeft:
                return Go(Move::kLeft);
            case kKeyRight:
                return Go(Move::kRight);
            default:
                break;
        }
        if (key >= 32 && key <= 255) return Complete();
        SoundBeep();
        return std::nullopt;
    }

    // Home and End: to an end of the list, then on past blank rows as Tab or
    // Shift+Tab would go.
    std::optional<int> Jump(int k, Move then) {
        if (!Blank(k)) {
            k_ = k;
            return std::nullopt;
        }
        const int kept = k_;
        k_ = k;
        const auto result = Go(then);
        if (Blank(k_)) k_ = kept;
        return result;
    }

    LoopField& f_;
    int n_;
    MouseTarget* outer_;  // the form's, for clicks beside the list
    int down_ = 1;
    int across_ = 1;
    int count_ = 1;
    int height_ = 1;
    int width_ = 1;
    bool wrap_ = false;
    int k_ = 1;
};

}  // namespace

int EditPoint(LoopField& point, int n) {
    return PointEditor(point, n).Run();
}

}  // namespace vdr::screen
