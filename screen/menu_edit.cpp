// The menu editor: the bar over the selectors, the keys that move it, hot keys,
// and the menu's own area that shows the value under the bar.
//
// A move that lands on a blank selector goes on in the same direction; when no
// non-blank selector lies that way the move counts as having found none, so the
// key then acts as it does at the edge of the menu.
#include "screen/menu_edit.h"

#include <cctype>

#include "core/conversion.h"
#include "screen/display.h"
#include "screen/edit_entry.h"
#include "screen/field_position.h"
#include "screen/help_topic.h"
#include "screen/image_layout.h"
#include "screen/image_text_pool.h"
#include "screen/key_code.h"
#include "screen/key_wait.h"
#include "screen/mouse_target.h"

namespace vdr::screen {
namespace {

constexpr int kNone = SelectorRecord::kNone;

const std::uint8_t* SelectorItem(const LoopField& menu, const SelectorRecord& s) {
    SymbolSpace* space = menu.screen->image_space;
    if (space == nullptr || !space->table.HasEntry(s.item)) return nullptr;
    return space->table.Entry(s.item);
}

// Selectors and picture selectors carry a select colour, help topic, shown value
// and hot key; a repeat standing among the selectors has none of them.
bool HasSelectorBytes(const std::uint8_t* p) {
    return p && (p[item::kKind] == kItemSelector || p[item::kKind] == kItemPictureSelector);
}

class MenuEditor final : public MouseTarget {
  public:
    MenuEditor(LoopField& menu, int n)
        : m_(menu),
          n_(n),
          list_(menu.record->selectors),
          outer_(MouseTargetRegistration::Current()) {
        if (menu.Word(item::kPicture) != kNoSymbol) area_ = menu.edit.length;
        wrap_ = (menu.item[item::kBehaviour] & kMenuWrap) != 0;
        hot_select_ = (menu.item[item::kBehaviour] & kMenuHotSelect) != 0;
    }

    int Run() {
        const int count = static_cast<int>(list_.size());
        entry_value_ = VariableValue();
        int start = 0;
        bool matched = false;
        if (m_.edit.variable) {
            const std::size_t length = m_.edit.variable->length;
            const std::string value = FittedText(entry_value_, length);
            // A blank selector is never the one the value names: it is passed over.
            for (int i = 0; i < count; ++i) {
                if (!Blank(i) && FittedText(SelectorText(m_, At(i)), length) == value) {
                    start = i;
                    matched = true;
                    break;
                }
            }
        }
        cur_ = Forward(start, true);
        // What Esc shows again: the value of the selector the variable named.
        if (matched && cur_ == start) entry_value_ = ShownValue(start);
        if (cur_ == kNone) {
            // Nothing to choose from.
            m_.record->visited = false;
            if (m_.edit.variable) StoreText(m_.edit, *m_.edit.variable, "");
            return n_ + 1;
        }
        Moved();
        for (;;) {
            const KeyCode key = ReadOnBar();
            if (auto result = Act(key)) return *result;
        }
    }

  private:
    const SelectorRecord& At(int i) const { return list_[static_cast<std::size_t>(i)]; }
    int Count() const { return static_cast<int>(list_.size()); }

    bool Blank(int i) const {
        const SelectorRecord& s = At(i);
        return s.width <= 0 || IsBlankRect(s.row, s.column, 1, s.width);
    }

    // The first non-blank selector from `i` on (wrapping when `wrap`).
    int Forward(int i, bool wrap) const {
        for (int step = 0; step < Count(); ++step) {
            if (i >= Count()) {
                if (!wrap) return kNone;
                i = 0;
            }
            if (!Blank(i)) return i;
            ++i;
        }
        return kNone;
    }
    int Backward(int i, bool wrap) const {
        for (int step = 0; step < Count(); ++step) {
            if (i < 0) {
                if (!wrap) return kNone;
                i = Count() - 1;
            }
            if (!Blank(i)) return i;
            --i;
        }
        return kNone;
    }
    // Follows one neighbour link from the current selector past blank ones.
    template <typename Link>
    int Follow(Link link) const {
        int i = link(At(cur_));
        for (int step = 0; i != kNone && step < Count(); ++step) {
            if (!Blank(i)) return i == cur_ ? kNone : i;
            i = link(At(i));
        }
        return kNone;
    }
    // Left or right without a neighbour: the far end of the row the other way.
    template <typename Link>
    int FarEnd(Link link) const {
        int i = cur_;
        for (int step = 0; step < Count(); ++step) {
            const int next = link(At(i));
            if (next == kNone || next == cur_) break;
            i = next;
        }
        if (i != cur_ && Blank(i)) return kNone;
        return i == cur_ ? kNone : i;
    }

    std::string VariableValue() {
        return m_.edit.variable ? VariableText(m_.edit, *m_.edit.variable) : std::string();
    }

    std::string ShownValue(int i) {
        const std::uint8_t* p = SelectorItem(m_, At(i));
        if (HasSelectorBytes(p) && Word(p, item::kShownValue) != kNoSymbol) {
            return SymbolText(*m_.context, Word(p, item::kShownValue));
        }
        return SelectorText(m_, At(i));
    }

    void ShowArea(const std::string& text, std::uint8_t colour) {
        if (area_ <= 0) return;
        ShowFieldText(m_.edit, FittedText(text, static_cast<std::size_t>(area_)), colour);
    }

    // The bar moved: the choice number follows it and the area shows its value.
    void Moved() {
        SetChoiceNumber(cur_ + 1);
        ShowArea(ShownValue(cur_), m_.edit.select_colour);
    }

    KeyCode ReadOnBar() {
        const SelectorRecord& s = At(cur_);
        const std::uint8_t* p = SelectorItem(m_, s);
        std::uint16_t topic = m_.Word(item::kHelpTopic);
        if (HasSelectorBytes(p) && Word(p, item::kHelpTopic) != kNoSymbol) {
            topic = Word(p, item::kHelpTopic);
        }
        SetFieldHelpTopic(*m_.screen, *m_.context, topic);
        SetFieldPosition(s.row, s.column, 1, s.width);
        if (m_.edit.pass_through) return kKeyEnter;
        const std::uint8_t under = ReadColour(s.row, s.column);
        const std::uint8_t select =
            HasSelectorBytes(p) ? p[item::kEffectiveSelect] : m_.edit.select_colour;
        PaintRect(s.row, s.column, 1, s.width, select);
        const MouseTargetRegistration clicks(*this);
        const KeyCode key = ReadKey();
        PaintRect(s.row, s.column, 1, s.width, under);
        return key;
    }

    int Backwards() {
        ShowArea(entry_value_, m_.edit.colour);
        SetChoiceNumber(0);
        return n_ - 1;
    }
    int NoChoice() {
        ShowArea(VariableValue(), m_.edit.colour);
        SetChoiceNumber(0);
        return n_ + 1;
    }
    // Enter: the selector under the bar is shown and goes into the value copy;
    // unless the alert flag is set it is also the choice and the variable's value.
    // A later `UpdateFields` can so store what an alert key left in the copy.
    int Choose() {
        const std::string text = SelectorText(m_, At(cur_));
        if (AlertFlag()) {
            SetChoiceNumber(0);
        } else {
            SetChoiceNumber(cur_ + 1);
            if (m_.edit.variable) StoreText(m_.edit, *m_.edit.variable, text);
            SetEditChanged(true);
        }
        ShowArea(ShownValue(cur_), m_.edit.colour);
        if (m_.edit.value_copy) StoreText(m_.edit, *m_.edit.value_copy, text);
        return n_ + 1;
    }

    // The hot key of selector `i` in upper case, or 0 when it has none.
    unsigned char HotKey(int i) {
        const std::uint8_t* p = SelectorItem(m_, At(i));
        if (HasSelectorBytes(p) && Word(p, item::kHotKey) != kNoSymbol) {
            Operand op = ResolveOperand(*m_.context, Word(p, item::kHotKey), true);
            if (IsNumber(op.type)) {
                const std::int32_t code = ReadLong(*m_.context, op);
                return code > 0 && code < 256 ? static_cast<unsigned char>(std::toupper(code)) : 0;
            }
            const std::string text = TextOf(*m_.context, op);
            return text.empty() ? 0 : static_cast<unsigned char>(std::toupper(text[0]));
        }
        const std::string text = SelectorText(m_, At(i));
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos) return 0;
        return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[first])));
    }

    // Moves to `to` (kNone: stays).
    bool MoveTo(int to) {
        if (to == kNone) return false;
        cur_ = to;
        Moved();
        return true;
    }

    // A click on a selector takes the bar there, as its letter would (and chooses
    // it where the letter does); a double click chooses it, as Enter.
    KeyCode OnClick(const kbd::MouseClick& click) override {
        for (int i = 0; i < Count(); ++i) {
            const SelectorRecord& s = At(i);
            if (!ClickIn(click, s.row, s.column, 1, s.width)) continue;
            if (Blank(i)) return kNoKey;
            MoveTo(i);
            return click.twice || hot_select_ ? kKeyEnter : kMouseMoved;
        }
        return outer_ != nullptr ? outer_->OnClick(click) : kNoKey;
    }

    std::optional<int> Act(KeyCode key) {
        switch (key) {
            case kMouseMoved:
                return std::nullopt;
            case kKeyEsc:
                return Backwards();
            case kKeyEnter:
                return Choose();
            case kKeyHome:
                MoveTo(Forward(0, false));
                return std::nullopt;
            case kKeyEnd:
                MoveTo(Backward(Count() - 1, false));
                return std::nullopt;
            case kKeyTab: {
                const int to = Forward(cur_ + 1, wrap_);
                if (to == kNone || (to <= cur_ && !wrap_)) return NoChoice();
                MoveTo(to);
                return std::nullopt;
            }
            case kKeyShiftTab: {
                const int to = Backward(cur_ - 1, wrap_);
                if (to == kNone || (to >= cur_ && !wrap_)) return Backwards();
                MoveTo(to);
                return std::nullopt;
            }
            case kKeyUp:
                if (!MoveTo(Follow([](const SelectorRecord& s) { return s.up; }))) {
                    return Backwards();
                }
                return std::nullopt;
            case kKeyDown:
                if (!MoveTo(Follow([](const SelectorRecord& s) { return s.down; }))) {
                    return wrap_ ? Choose() : NoChoice();
                }
                return std::nullopt;
            case kKeyLeft:
                if (!MoveTo(Follow([](const SelectorRecord& s) { return s.left; }))) {
                    MoveTo(FarEnd([](const SelectorRecord& s) { return s.right; }));
                }
                return std::nullopt;
            case kKeyRight:
                if (!MoveTo(Follow([](const SelectorRecord& s) { return s.right; }))) {
                    MoveTo(FarEnd([](const SelectorRecord& s) { return s.left; }));
                }
                return std::nullopt;
            default:
                break;
        }
        if (key >= 256) {
            SoundBeep();
            return std::nullopt;
        }
        const unsigned char wanted = static_cast<unsigned char>(std::toupper(key));
        for (int step = 1; step <= Count(); ++step) {
            const int i = (cur_ + step) % Count();
            if (Blank(i) || HotKey(i) != wanted) continue;
            MoveTo(i);
            if (hot_select_) return Choose();
            return std::nullopt;
        }
        SoundBeep();
        return std::nullopt;
    }

    LoopField& m_;
    int n_;
    const std::vector<SelectorRecord>& list_;
    MouseTarget* outer_;  // the form's, for clicks beside the menu
    int area_ = 0;
    bool wrap_ = false;
    bool hot_select_ = false;
    int cur_ = kNone;
    std::string entry_value_;
};

}  // namespace

std::string SelectorText(const LoopField& menu, const SelectorRecord& selector) {
    const std::uint8_t* p = SelectorItem(menu, selector);
    if (p && p[item::kKind] == kItemSelector && (p[item::kDisplay] & kDisplayHasText) &&
        menu.screen->text_pool != nullptr) {
        const auto* pool = static_cast<const TextPool*>(menu.screen->text_pool);
        return ExpandText(
            pool->At(ReadPoolOffset(p + item::kSelectorText), p[item::kSelectorLength]),
            (p[item::kDisplay] & kDisplayRuns) != 0);
    }
    if (selector.width <= 0) return {};
    return ReadChars(selector.row, selector.column, selector.width);
}

void ShowMenuValue(LoopField& menu, const std::string& value) {
    const std::vector<SelectorRecord>& list = menu.record->selectors;
    std::string shown;
    bool found = false;
    for (const SelectorRecord& s : list) {
        const std::uint8_t* p = SelectorItem(menu, s);
        if (p && p[item::kKind] == kItemSelector && (p[item::kDisplay] & kDisplayHasText)) {
            const std::string text = SelectorText(menu, s);
            WriteCells(text, s.row, s.column, static_cast<int>(text.size()),
                       p[item::kEffectiveColour], kUseColour | kTransparent);
        }
    }
    const std::size_t length = menu.edit.variable ? menu.edit.variable->length : value.size();
    for (const SelectorRecord& s : list) {
        if (FittedText(SelectorText(menu, s), length) != FittedText(value, length)) continue;
        const std::uint8_t* p = SelectorItem(menu, s);
        shown = HasSelectorBytes(p) && Word(p, item::kShownValue) != kNoSymbol
                    ? SymbolText(*menu.context, Word(p, item::kShownValue))
                    : SelectorText(menu, s);
        found = true;
        break;
    }
    if (menu.Word(item::kPicture) == kNoSymbol || menu.edit.length <= 0) return;
    if (!found) shown.clear();
    ShowFieldText(menu.edit, FittedText(shown, static_cast<std::size_t>(menu.edit.length)),
                  menu.edit.colour);
}

int EditMenu(LoopField& menu, int n) {
    return MenuEditor(menu, n).Run();
}

}  // namespace vdr::screen
