// The diagnostic dump "VORTAIN.DMP": on every fatal error the report text, then a
// description of the machine, the memory situation and the files that were open,
// appended to a plain text file that the runtime never truncates or reads.
//
// Invariants:
// - Each entry is written in two passes (the report text; the machine and file
//   state), each of which opens the file, appends at its end and closes it again.
// - A dump file that can be neither opened nor created, or a write that fails,
//   changes nothing else: the report and the halt go on as usual.
// - Every line ends with carriage return and line feed; each entry ends with the
//   line of 19 dashes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/virtual_memory.h"
#include "datafile/file_open_table.h"
#include "platform/registration.h"

namespace vdr::runtime {

// What the dump says about the machine. This platform has no BIOS model byte
// or processor flags to probe, so it reports a fixed machine: an AT-class model
// byte and the 386 line (every processor this runs on is at least that), with a
// numeric coprocessor (floating point is always done in hardware here).
struct MachineFacts {
    std::uint8_t model_byte = 0xFC;
    unsigned processor = 386;  // printed after "80"
    bool coprocessor = true;
};
MachineFacts& Machine();

// The machine type a BIOS model byte names.
std::string_view MachineTypeName(std::uint8_t model_byte);

// What the dump shows of one open file: the kind of the symbol that owns it and,
// for data files, its open-state flags and attribute word.
struct OpenFileDescription {
    int kind = 0;  // symbol kind; 0 for a file without owner
    std::uint8_t open_state = 0;
    std::uint16_t attributes = 0;
};
// What whoever holds the data files (the application, above the runtime) knows of
// the entries of the open-file table.
class OpenFileDescriber {
  public:
    virtual OpenFileDescription Describe(const datafile::FileOpenTable::Entry& entry) const = 0;

  protected:
    ~OpenFileDescriber() = default;
};

// Makes a describer the dump's for as long as it lives (platform/registration.h).
using OpenFileDescriberRegistration = platform::Registration<const OpenFileDescriber>;

// Describes an entry of the open-file table through the registered describer.
// Without one it resolves the owning symbol's kind in the current procedure
// context (global symbols have the top bit set) and knows no data file state.
OpenFileDescription DescribeOpenFile(const datafile::FileOpenTable::Entry& entry);

// The kind text of a symbol kind: "FILE", "KEY", "INDX", "MEMO", "DOS", "RPT" or
// "OTHR".
std::string_view OpenFileKindText(int kind);

// One "OPEN FILES:" line, without its line end: the running number, the handle,
// the kind, the three flag characters and the name, with the bar after the number
// and no trailing blanks.
std::string OpenFileLine(int number, int handle, const OpenFileDescription& file,
                         std::string_view path);

// Items 2-9 of an entry: machine, DOS version, memory, open files, dash line.
std::string DumpStateText(const MachineFacts& machine, int dos_major, int dos_minor,
                          const MemoryStatistics& memory, const datafile::FileOpenTable& files);

// Appends `text` to the dump file (one open-write-close pass).
void AppendDumpText(std::string_view text);
// Appends the machine and file state as they are now.
void WriteDumpState();

}  // namespace vdr::runtime

template <>
const vdr::runtime::OpenFileDescriber*&
vdr::platform::Registration<const vdr::runtime::OpenFileDescriber>::Slot();
