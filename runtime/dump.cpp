// The diagnostic dump: its lines and the open-write-close passes that append them.
#include "runtime/dump.h"

#include <cinttypes>
#include <cstdio>

#include "core/symbol_table.h"
#include "platform/dos.h"
#include "runtime/context.h"
#include "runtime/runtime_state.h"

namespace vdr::runtime {
namespace {

// Composes the state part of a dump entry and appends text to the file named in the runtime state.
// WriteDumpState collects the machine facts, DOS version, memory figures and open-file table,
// DumpStateText turns them into lines, and AppendDumpText writes them in one open-write-close
// pass. Each open file is described by the registered describer or, without one, by
// DefaultDescription, and OpenFileLine formats the answer. The describer pointer lives in one
// static slot, defined at the end.
constexpr std::uint16_t kGlobalSymbol = 0x8000;

// Open-state bits of a data file as the dump reads them.
constexpr std::uint8_t kOpenBit = 0x01;
// Looked at only when kOpenBit is clear, so a state of 0x05 shows as 'O', not 'S'.
constexpr std::uint8_t kSharedBit = 0x04;
constexpr std::uint8_t kReadOnlyBit = 0x80;
constexpr std::uint16_t kLockedAttribute = 0x0001;

// Finds only the kind; the open state and attributes stay 0. Symbol 0x8012 is looked up at offset
// 0x12 of the global space, 0x0012 at the same offset of the local one. A symbol that is zero,
// negative or wider than 16 bits keeps kind 0.
OpenFileDescription DefaultDescription(const datafile::FileOpenTable::Entry& entry) {
    OpenFileDescription d;
    const int symbol = entry.symbol;
    if (symbol <= 0 || symbol > 0xFFFF) return d;
    OperandContext& context = Context();
    SymbolSpace* space = (symbol & kGlobalSymbol) != 0 ? context.global : context.local;
    const std::size_t offset = static_cast<std::size_t>(symbol & ~kGlobalSymbol);
    // The context may have no such space, and the offset may have no entry; both are checked
    // before KindAt, and either leaves the kind at 0.
    if (space != nullptr && space->table.HasEntry(offset)) d.kind = space->table.KindAt(offset);
    return d;
}

// The casts make the arguments match the %lu conversions, which a variadic call does not do by
// itself. Two 20-digit numbers with the 11-character label still fit in the 64 bytes.
void Line(std::string& out, const char* format, std::uint64_t a, std::uint64_t b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long>(a),
                  static_cast<unsigned long>(b));
    out += buffer;
}

}  // namespace

MachineFacts& Machine() {
    return RuntimeEngine().machine;
}

std::string_view MachineTypeName(std::uint8_t model_byte) {
    switch (model_byte) {
        case 0xFC:
            return "PC-AT";
        case 0xFD:
            return "PC-JR";
        case 0xFE:
            return "PC-XT";
        case 0xFF:
            return "PC";
        default:
            return "IBM comp(?)";
    }
}

// The registration is consulted on every call, so the answer follows whichever describer is
// current at the moment of the dump.
OpenFileDescription DescribeOpenFile(const datafile::FileOpenTable::Entry& entry) {
    const OpenFileDescriber* describer = OpenFileDescriberRegistration::Current();
    return describer != nullptr ? describer->Describe(entry) : DefaultDescription(entry);
}

std::string_view OpenFileKindText(int kind) {
    switch (kind) {
        case kKindFile:
            return "FILE";
        case kKindKey:
            return "KEY";
        case kKindIndex:
            return "INDX";
        case kKindMemo:
            return "MEMO";
        case kKindDosFile:
            return "DOS";
        case kKindReport:
            return "RPT";
        default:
            return "OTHR";
    }
}

std::string OpenFileLine(int number, int handle, const OpenFileDescription& file,
                         std::string_view path) {
    // The flags stay blank for every kind but a data file. For one with state 0x84 the result is
    // 'S' and 'R'; state 0 is tested first and gives 'C'.
    char state = ' ', locked = ' ', read_only = ' ';
    if (file.kind == kKindFile) {
        if (file.open_state == 0) {
            state = 'C';
        } else if ((file.open_state & kOpenBit) != 0) {
            state = 'O';
        } else if ((file.open_state & kSharedBit) != 0) {
            state = 'S';
        }
        if ((file.attributes & kLockedAttribute) != 0) locked = 'L';
        if ((file.open_state & kReadOnlyBit) != 0) read_only = 'R';
    }
    // The copy gives the path the terminating zero that %s needs and a string_view does not
    // promise.
    const std::string name(path.substr(0, 78));
    const std::string kind(OpenFileKindText(file.kind));
    char buffer[160];
    // Number 1, handle 5 and an open data file A.DAT give "  1: 05 FILE O   A.DAT". Shorter kind
    // texts are padded on the left to four columns.
    std::snprintf(buffer, sizeof buffer, "%3d: %02X %4.4s %c%c%c %-.78s", number,
                  static_cast<unsigned>(handle) & 0xFF, kind.c_str(), state, locked, read_only,
                  name.c_str());
    std::string line(buffer);
    // The colon from the format stands at index 3 for numbers up to 999 and becomes the bar here.
    if (line.size() > 3) line[3] = '|';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string DumpStateText(const MachineFacts& machine, int dos_major, int dos_minor,
                          const MemoryStatistics& memory, const datafile::FileOpenTable& files) {
    std::string out;
    char buffer[96];
    const std::string type(MachineTypeName(machine.model_byte));
    // With the default facts this reads "COMPUTER  :PC-AT 80386 8087"; without a coprocessor a
    // blank takes the place of the last word.
    std::snprintf(buffer, sizeof buffer, "COMPUTER  :%s 80%u %s\r\n", type.c_str(),
                  machine.processor, machine.coprocessor ? "8087" : " ");
    out += buffer;
    std::snprintf(buffer, sizeof buffer, "OPER. SYS.:%u.%u\r\n", static_cast<unsigned>(dos_major),
                  static_cast<unsigned>(dos_minor));
    out += buffer;
    Line(out, "CONV MEM  :%7lu %7lu\r\n", memory.conventional.largest, memory.conventional.total);
    Line(out, "RAM VM    :%7lu %7lu\r\n", memory.fast.largest, memory.fast.total);
    Line(out, "DISK VM   :%7lu %7lu\r\n", memory.disk.largest, memory.disk.total);
    Line(out, "ALL       :%7lu %7lu\r\n", memory.all.largest, memory.all.total);
    const auto& entries = files.Entries();
    // An empty table drops the heading too; the dash line that ends the entry is written
    // regardless.
    if (!entries.empty()) {
        out += "OPEN FILES:\r\n";
        int number = 0;
        for (const auto& entry : entries) {
            out += OpenFileLine(++number, entry.handle, DescribeOpenFile(entry), entry.path);
            out += "\r\n";
        }
    }
    out += "-------------------\r\n";
    return out;
}

// An empty file name in the runtime state turns the dump off before DOS is asked for anything.
void AppendDumpText(std::string_view text) {
    const std::string& name = State().dump_file_name;
    if (name.empty()) return;
    const dos::Version version = dos::DosVersion();
    // The deny-none sharing mode is added only from DOS 3 on, where file sharing exists.
    const std::uint8_t mode =
        version.major >= 3 ? dos::kWrite | dos::kDenyNone : static_cast<std::uint8_t>(dos::kWrite);
    // Opening is tried first so that earlier entries are kept; Create is reached only when the
    // open fails.
    dos::Handle h = -1;
    // Never appended through a link someone planted at the name, nor into a FIFO.
    if (dos::Open(name, mode, &h, dos::Links::kRefuse) != dos::kOk &&
        dos::Create(name, &h, dos::Links::kRefuse) != dos::kOk)
        return;
    std::uint32_t position = 0;
    // A newly opened file is positioned at its start, so without this seek the write would
    // overwrite the oldest entry.
    dos::Seek(h, 0, dos::Whence::kEnd, &position);
    std::size_t done = 0;
    // A failed or short write is let go: the dump only ever helps, it never stops
    // the report.
    if (!text.empty()) dos::Write(h, text.data(), text.size(), &done);
    dos::Close(h);
}

void WriteDumpState() {
    const dos::Version version = dos::DosVersion();
    AppendDumpText(DumpStateText(Machine(), version.major, version.minor, VirtualMemoryStatistics(),
                                 datafile::OpenFiles()));
}

}  // namespace vdr::runtime

template <>
const vdr::runtime::OpenFileDescriber*&
vdr::platform::Registration<const vdr::runtime::OpenFileDescriber>::Slot() {
    // Null until a describer is registered, which DescribeOpenFile takes as the sign to use its
    // default. Returning a reference lets the registration change the pointer itself.
    static const vdr::runtime::OpenFileDescriber* describer = nullptr;
    return describer;
}
