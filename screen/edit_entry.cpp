// The entry rules around the string, number and text editors.
//
// A required field that is completed empty while the fields are passed through
// switches the pass-through off before the alarm: the alarm waits for a key and
// the field is edited again, so staying in pass-through would complete the same
// empty field for ever.
#include "screen/edit_entry.h"

#include <algorithm>
#include <string>

#include "screen/display.h"
#include "screen/edit_alarm.h"
#include "screen/key_wait.h"
#include "screen/num_lock.h"

namespace vdr::screen {
namespace {

// Num Lock on for the time of a field with bit 0x08.
class NumLockScope {
  public:
    explicit NumLockScope(bool on) : on_(on) {
        if (on_) PushNumLock(true);
    }
    ~NumLockScope() {
        if (on_) PopNumLock();
    }
    NumLockScope(const NumLockScope&) = delete;
    NumLockScope& operator=(const NumLockScope&) = delete;

  private:
    bool on_;
};

}  // namespace

void ShowFieldText(const EditField& field, std::string_view text, std::uint8_t colour) {
    const int visible = std::min<int>(static_cast<int>(text.size()), kColumns + 1 - field.column);
    if (visible <= 0) return;
    WriteCells(text.substr(0, static_cast<std::size_t>(visible)), field.row, field.column, visible,
               colour, kUseColour | kZeroBlank);
}

int RunEntry(EditField& field, int n, EntryEditor& editor) {
    InsertModeScope mode(field.behaviour);
    NumLockScope num_lock((field.behaviour & kFieldNumLock) != 0 && editor.HoldsNumLock());
    for (;;) {
        if (!editor.Edit()) return n - 1;
        editor.StoreCopy();
        if (AlertFlag()) return n + 1;
        if ((field.behaviour & kFieldRequired) && editor.Empty()) {
            field.pass_through = false;
            RequiredAlarm(field.row, field.column, field.AreaHeight(),
                          std::min(field.AreaWidth(), kColumns + 1 - field.column),
                          field.select_colour);
            continue;
        }
        editor.StoreVariable();
        return n + 1;
    }
}

}  // namespace vdr::screen
