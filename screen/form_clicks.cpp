// Clicks on the fields of a form (see form_clicks.h).
#include "screen/form_clicks.h"

#include <algorithm>

#include "screen/accept_fields.h"
#include "screen/image_layout.h"

namespace vdr::screen {
namespace {

// The BIOS keystrokes of Down and Up.
constexpr kbd::Keystroke kDownKeystroke{0x5000, 0};
constexpr kbd::Keystroke kUpKeystroke{0x4800, 0};

}  // namespace

bool FormClicks::Visited(int number) const {
    const FieldRecord* record = screen_.fields ? screen_.fields->Field(number) : nullptr;
    return record != nullptr && record->visited;
}

bool FormClicks::TakesKeys(int number) {
    const LoopField f = ResolveLoopField(screen_, context_, number);
    // An entry field without a picture is never edited: it completes at once.
    return f.Kind() != kItemEntry || f.Word(item::kPicture) != kNoSymbol;
}

bool FormClicks::Under(int number, const kbd::MouseClick& click) {
    const LoopField f = ResolveLoopField(screen_, context_, number);
    if (f.Kind() == kItemEntry && f.Word(item::kPicture) != kNoSymbol)
        return ClickIn(click, f.edit.row, f.edit.column, 1, std::max(1, f.edit.length));
    if (f.Kind() == kItemText)
        return ClickIn(click, f.edit.row, f.edit.column, std::max(1, f.edit.height),
                       std::max(1, f.edit.width));
    return false;
}

KeyCode FormClicks::OnClick(const kbd::MouseClick& click) {
    const int count = screen_.fields ? static_cast<int>(screen_.fields->fields.size()) : 0;
    int target = 0;
    for (int i = 1; i <= count && target == 0; ++i)
        if (Under(i, click)) target = i;
    if (target == 0 || target == current_) return kNoKey;
    int moves = 0;
    if (target > current_) {
        for (int i = current_; i < target; ++i) moves += TakesKeys(i) ? 1 : 0;
    } else {
        if (!Visited(target)) return kNoKey;
        for (int i = target; i < current_; ++i) moves += Visited(i) ? 1 : 0;
    }
    if (moves == 0) return kNoKey;
    // The first key now, the others next, ahead of anything typed meanwhile.
    const bool forward = target > current_;
    for (int i = 1; i < moves; ++i) kbd::Keys().PushFront(forward ? kDownKeystroke : kUpKeystroke);
    return forward ? kKeyDown : kKeyUp;
}

}  // namespace vdr::screen
