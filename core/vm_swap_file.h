// Swap files of the virtual-memory areas: making one under a fresh name and
// giving it its size.
//
// Invariants:
// - A swap file is created under a name nobody else holds: the name is claimed
//   exclusively (never an existing file, never through a symbolic link) and the
//   file is readable by its owner only, since it holds the program's records and
//   screens. A name that is taken is skipped for the next random number.
// - A swap file that is given its size has that many bytes really written, so a
//   full disk shows at start-up, where the area can shrink, and not in the middle
//   of a transfer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dos.h"

namespace vdr::vm {

// Creates "<base><number>" (the number from `random`, 0-32767, as decimal text)
// and opens it read-write. Returns 0 and sets `path` and `handle`, or the DOS
// error that stopped it.
int CreateSwapFile(const std::string& base, const std::function<unsigned()>& random,
                   std::string* path, dos::Handle* handle);

// Makes the file `requested` bytes long; while the disk cannot hold that, 10240
// bytes less. Returns 0 and sets `size` (at least 1), or -1 when the area must be
// given up (a DOS error, or no size of at least 1 byte fits).
int SizeSwapFile(dos::Handle handle, std::uint32_t requested, std::uint32_t* size);

}  // namespace vdr::vm
