// The data watch of the browses and the main menu (see data_watch.h).
#include "app/data_watch.h"

#include "datafile/data_file.h"
#include "datafile/set_sharing.h"
#include "runtime/file_statements.h"
#include "screen/edit_state.h"

namespace vdr::app {

DataWatch::DataWatch(const Globals& g) : file_(runtime::BoundFile(g.file)) {}

bool DataWatch::Changed() {
    if (file_ == nullptr || !file_->share || !file_->share->HasPage()) return false;
    const std::uint64_t now = file_->share->Counter();
    if (now == file_->share->Seen() || now == told_) return false;
    told_ = now;
    return true;
}

bool UntypedDataWatch::Changed() {
    return !screen::EditChanged() && DataWatch::Changed();
}

}  // namespace vdr::app
