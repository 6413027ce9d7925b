// The DOS layer's state for one run of the program, in one place.
//
// Everything the file and device services keep between calls: the handle
// table (each entry the open file it stands for, shared by the handles
// duplicated from it), whether the standard handles are made, the extended
// error of the last failing call and why the last short write came back short,
// the bytes a printer device keeps for its next job, and the mapped reads'
// setting with their counts. Two things that belong to the layer live apart,
// each a registration the layer asks: the critical-error handler (dos.h) and
// the fault injection a test installs around the file services
// (fault_injection.h). Caches of facts about the machine (which disks write in
// place, dos_sync.cpp) are not state of a run.
//
// Invariants:
// - handles 0-4 are filled exactly while `standard_ready`; files take 5 and up;
// - an open file lives as long as a handle of the table holds it;
// - `mapped_files` counts the files read through a mapping now;
// - `CloseAllFiles` (dos.h) brings all of it back to a fresh run's, the
//   mapped reads' setting (read once from VDR_BUFFERS, or set by a test) and the
//   last print failure (named after the run) aside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/dos.h"

namespace vdr::dos::detail {

struct OpenFile;  // dos_files.cpp

struct DosState {
    std::array<std::shared_ptr<OpenFile>, kMaxHandles> table;
    bool standard_ready = false;
    int extended = 0;
    ShortWrite short_write = ShortWrite::kNone;
    // Carriage returns a device's job ended with, by device, kept for its next
    // job (dos_devices.cpp).
    std::map<std::string, std::string> waiting_returns;
    // The first message of the last print command that failed (dos_devices.h),
    // kept past CloseAllFiles so that the program can name it once it has ended.
    std::string last_print_failure;
    // The mapped reads (dos_buffers.h): whether VDR_BUFFERS was read, whether
    // they are on, the files mapped now, and the times the program waited for
    // its user.
    bool mapping_known = false;
    bool mapping_on = true;
    std::size_t mapped_files = 0;
    std::uint32_t pauses = 0;
};

// The layer's one state.
DosState& Dos();

}  // namespace vdr::dos::detail
