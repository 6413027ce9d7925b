// What every command of the data tool shares: the exit codes, the vendor file with
// its buffers, opening it for reading or writing, the command-line options of a
// command, record numbers, and writing to the standard output with its errors.
//
// Invariants: every failure is one message on the standard error starting with
// "vdr1-tool: " and one exit code of `Exit`; a command that writes refuses a file
// set another program has open, instead of failing record by record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/vendor_file.h"
#include "datafile/data_file.h"
#include "datafile/set_sharing.h"
#include "tools/common/command_line.h"

namespace vdr::tool {

// One exit code per kind of failure.
enum Exit : int {
    kOk = 0,
    kRefused = 1,      // refused input: rows, values, a record that is not there;
                       // and problems found by check
    kFileTrouble = 2,  // a file could not be read, written or used, or is in use
    kWrongCommandLine = cli::kExitWrongCommandLine,  // the same 2: an unknown command or
                                                     // option, a missing or malformed operand
    kInterrupted = 130,                              // stopped by Ctrl+C (the shell's 128 + SIGINT)
};

// The vendor file with its own record and memo buffers.
struct VendorData {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    datafile::DataFile file{app::VendorFile(), record, memo};
    // The engine keeps a pointer to an open file until CLOSE.
    ~VendorData();
};

// While it lives, the programs that share the set hold off their writes, so a
// command that reads the files directly (check) sees one state of the set. A
// set the engine cannot open (a damaged one) is read as it is, unheld.
class ReadingHold {
  public:
    ReadingHold();
    ~ReadingHold();
    ReadingHold(const ReadingHold&) = delete;
    ReadingHold& operator=(const ReadingHold&) = delete;
    // Whether changes made durable wait in the set's commit log, with no
    // program that has the set open to hold them: the files may lack them.
    bool LogWaits() const { return log_waits_; }

  private:
    VendorData set_;  // its path only: the set is joined, not opened
    std::unique_ptr<datafile::SetShare> share_;
    bool log_waits_ = false;
};

enum class Access {
    kRead,     // read-only is good enough (another program may have it open)
    kRecords,  // as kRead, for reading in file order: when a key file cannot be
               // opened, the set is opened without its keys (and that is said)
    kWrite,    // must be writable
    kCreate,   // must be writable; created when missing
    kAlone,    // must be writable, with no other program that has the set open
};

// Opens the file set; false after a message. A set a restore left unfinished is
// finished by the opens that write and refused by those that only read.
bool Open(VendorData& v, Access access);
// For a walk in the order of key `key` of a set opened with kRecords: false after
// a message naming the key file that `doing` needs, when it is not open.
bool NeedKey(VendorData& v, int key, const std::string& doing);
// False after a message when the data file holds other whole records than its
// header counts (the readers show only those counted; rebuild counts again).
bool CountHolds(const VendorData& v);
// Takes the open set to this program alone, for a command that replaces its
// files (other programs that open it meanwhile wait); false, after "in use by
// N other programs; close them first", while others have it open.
bool TakeSetWhole(VendorData& v);
// "VDR1.DAT: in use by N other programs; close them first"
void FailInUse(int others);
// One sync at the end of a command: data, memo and key files on the disk itself.
void SyncAll(VendorData& v);

// "35 RECORD NOT FOUND"
std::string Describe(int number);
void Fail(const std::string& message);  // "vdr1-tool: message" on the standard error
// What the commands that read say of a set whose commit log holds changes.
extern const char* const kLogWaits;

// A command's options and operands, as the shared command-line reader gives them
// (options by their long name, without the dashes).
using Options = cli::Parsed;

bool ParseRecordNumber(const std::string& text, std::uint32_t* n);
// Reads live record `n` into the buffers; false after saying that it is missing
// or deleted.
bool ReadLiveRecord(VendorData& v, std::uint32_t n);

bool IsNotes(const std::string& name);
// The key of this name (BY_PRODUCT or VDR:BY_PRODUCT, any case), -1 after a
// message listing the keys.
int FindKey(const std::string& name);

// Writes all of `text` to the standard output; false after a message naming why
// it could not (a closed pipe, a full disk).
bool WriteOut(const std::string& text);

// The set read as one state: while it lives, other programs' writes wait (a
// statement that reads, held for the command's whole read, as backup holds it).
// End gives it up early, before output that may wait on its reader.
class OneState {
  public:
    explicit OneState(VendorData& v) { reading_.emplace(v.file, false); }
    void End() { reading_.reset(); }

  private:
    std::optional<datafile::SetStatement> reading_;
};

// The standard output written as it is made, a block at a time, so that a long
// listing starts at once and holds one block of memory whatever its length.
// After a write fails the rest is dropped (the message is given once).
//
// The rows are written while the set is held for the read (OneState), so the
// output must never wait on its reader then: a pipe or a terminal is given what
// it takes at once, and what it does not take is kept in a file of its own
// (unnamed, in TMPDIR or /tmp) until Finish, which writes it out, waiting as long
// as the reader takes, once the set is given up. A regular file is written
// straight.
class StreamedOutput {
  public:
    StreamedOutput();
    ~StreamedOutput();
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;
    // False once a write has failed.
    bool Write(std::string_view text);
    // Writes what is held and kept; false when any write failed. Called once the
    // set is given up.
    bool Finish();

  private:
    bool Put(std::string_view text);
    // Writes what the output takes without waiting; the bytes written.
    std::size_t WriteNow(std::string_view text);
    bool DrainKept(bool wait);

    std::string held_;
    std::size_t block_ = 4096;  // the first block is small, so the first rows show at once
    bool failed_ = false;
    bool waits_ = false;        // the output may wait on its reader (not a regular file)
    std::size_t piece_ = 4096;  // what one write without waiting may give it
    int kept_fd_ = -1;          // what the output did not take yet
    std::uint64_t kept_end_ = 0, kept_at_ = 0;
};

// Reads a whole file, or the standard input for "-"; false after a message.
bool ReadInput(const std::string& path, std::string* text);
// Reads a whole file of the set as it is on disk; false after a message. Anything
// but a regular file in its place (a FIFO, a device) is refused without waiting.
bool ReadSetFile(const std::string& path, std::string* bytes);

// A whole input as one text, for reading it more than once: a regular file (the
// standard input too, when it is one) is mapped, so its pages are the kernel's
// and not the tool's own memory; anything else (a pipe) is read into memory.
class InputText {
  public:
    InputText() = default;
    ~InputText();
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
    // The file, or the standard input for "-"; false after a message.
    bool Load(const std::string& path);
    std::string_view View() const;

  private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::string held_;
};

}  // namespace vdr::tool
