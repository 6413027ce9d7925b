// The watch of a screen that shows the vendor file's data: while a `DataWatch`
// lives (around one accept of a browse, the main menu or the notes page shown
// from a browse), the key wait ends with kKeyDataChanged within half a second
// of another program's change to the file (screen/key_wait.h), once per change,
// so that the screen shows the file as it is now without a key. A program
// alone, or a file without a share page, is never told: there nothing changes
// behind it, or the next key reads again.
#pragma once

#include <cstdint>
#include <optional>

#include "app/globals.h"
#include "screen/key_wait.h"

namespace vdr::datafile {
struct DataFile;
}

namespace vdr::app {

// The state of the file as this program's last statement found it (the share
// page's change counter; 0 without a share page). A screen notes it when it
// draws what it read, so that its watch also tells of a change that a later
// statement took in without drawing it (a form opened on a record and left).
std::uint64_t DataSeen(const Globals& g);

class DataWatch : public screen::KeyWaitWatch {
  public:
    // Tells of the changes after this program's last statement.
    explicit DataWatch(const Globals& g);
    // Tells of the changes after `shown`, a `DataSeen` the screen noted.
    DataWatch(const Globals& g, std::uint64_t shown);
    bool Changed() override;

  private:
    datafile::DataFile* file_;
    std::optional<std::uint64_t> shown_;
    std::uint64_t told_ = 0;
    screen::KeyWaitWatchRegistration registration_{*this};
};

// The watch of a page the user may type on (the notes page shown from a
// browse): as `DataWatch`, but only while the user has not changed the field
// being edited. A change that comes after the user typed is told once the
// typing is undone (Esc), or not at all.
class UntypedDataWatch final : public DataWatch {
  public:
    using DataWatch::DataWatch;
    bool Changed() override;
};

}  // namespace vdr::app
