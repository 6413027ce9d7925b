// What one synced write costs on the disk the benchmark runs on.
//
// A durable change can cost no less than the disk takes to make one write
// lasting, so the durable add is judged against that figure, measured beside
// the runs in the same folder: an append of one record's bytes followed by
// fdatasync (the file grows, so its size must reach the disk too), and an
// overwrite in place followed by fdatasync.
#pragma once

#include <cstdint>
#include <string>

namespace vdr::bench {

struct DiskSync {
    double append_us = 0;     // one append and fdatasync, microseconds
    double overwrite_us = 0;  // one overwrite in place and fdatasync
    std::string failure;      // the folder could not be written: why
};

// Times `operations` appends and as many overwrites in a scratch file of
// `folder`, which it removes again.
DiskSync MeasureDiskSync(const std::string& folder, std::uint64_t operations);

}  // namespace vdr::bench
