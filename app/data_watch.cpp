// The data watch of the browses and the main menu (see data_watch.h).
#include "app/data_watch.h"

#include "datafile/data_file.h"
#include "datafile/set_sharing.h"
#include "runtime/file_statements.h"
#include "screen/edit_state.h"

namespace vdr::app {

namespace {

// DataSeen and Changed both ask this before they touch `file->share`; without a share page there
// is no counter to compare.
bool Watched(const datafile::DataFile* file) {
    return file != nullptr && file->share && file->share->HasPage();
}

}  // namespace

std::uint64_t DataSeen(const Globals& g) {
    const datafile::DataFile* file = runtime::BoundFile(g.file);
    return Watched(file) ? file->share->Seen() : 0;
}

DataWatch::DataWatch(const Globals& g) : file_(runtime::BoundFile(g.file)) {}

DataWatch::DataWatch(const Globals& g, std::uint64_t shown)
    : file_(runtime::BoundFile(g.file)), shown_(shown) {}

bool DataWatch::Changed() {
    if (!Watched(file_)) return false;
    const std::uint64_t now = file_->share->Counter();
    // With no `shown_`, the base is Seen() read afresh at each call. `told_` keeps one change from
    // being told twice: shown 5 and counter 7 gives true once, then false until the counter moves
    // again.
    if (now == shown_.value_or(file_->share->Seen()) || now == told_) return false;
    told_ = now;
    return true;
}

bool UntypedDataWatch::Changed() {
    // The edit test comes first, so a change met while the user types is not marked as told.
    return !screen::EditChanged() && DataWatch::Changed();
}

}  // namespace vdr::app
