// vdr1-tool: moves vendor records in and out of the VDR1 file set, checks it and
// rebuilds its keys, through the same data file engine as the program.
//
//   vdr1-tool [-C DIR] COMMAND [OPTIONS]   (vdr1-tool --help lists the commands)
//
// This file reads the command line (each command's options come with it) and holds the commands
// that look at the file set as a whole (info, check, rebuild); the others have files of their own.
// Every failure prints a message on the standard error and ends with one exit
// code per kind of failure (tool_common.h).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/date_time.h"
#include "core/language_block.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_names.h"
#include "datafile/file_statements.h"
#include "datafile/memo_check.h"
#include "datafile/rebuild.h"
#include "datafile/restore_finish.h"
#include "datafile/set_sharing.h"
#include "platform/fault_injection.h"
#include "runtime/options_file.h"
#include "tools/vdr1-tool/commands.h"
#include "tools/vdr1-tool/escaped_output.h"
#include "tools/vdr1-tool/file_check.h"
#include "tools/vdr1-tool/tool_common.h"

namespace vdr::tool {
namespace {

using namespace vdr::datafile;

int Info() {
    VendorData v;
    if (!Open(v, Access::kRead)) return kFileTrouble;
    // The header, the file's length and the keys' headers of one state.
    OneState state(v);
    const DataFile& f = v.file;
    std::cout << "file:            " << Escaped(f.path) << "\n"
              << "records:         " << f.LiveRecords() << " live, " << f.deleted_count
              << " deleted, " << f.record_count << " in all\n"
              << "live records:    " << f.lowest_live << " to " << f.highest_live << "\n"
              << "deleted chain:   "
              << (f.chain_head ? "starts at " + std::to_string(f.chain_head) : std::string("empty"))
              << "\n"
              << "record length:   " << f.record_length << " bytes from offset " << f.data_offset
              << "\n";
    if (f.count_mismatch)
        std::cout << "warning:         the file does not hold exactly the records its header "
                     "counts; rebuild counts them again\n";
    const bool counted = CountHolds(v);
    if (f.rollback_pending)
        std::cout << "warning:         an unfinished transaction waits for its rollback\n";
    // The stamp: day number since 28 December 1800, hundredths since midnight + 1.
    if (f.change_date == 0) {
        std::cout << "last change:     none\n";
    } else {
        CalendarDate date;
        TimeParts time;
        DayNumberToDate(static_cast<std::int32_t>(f.change_date), date);
        TimeValueToParts(static_cast<std::int32_t>(f.change_time), time);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d", date.year, date.month,
                      date.day, time.hours, time.minutes, time.seconds, time.hundredths);
        std::cout << "last change:     " << buf << "\n";
    }
    for (const KeyControl& k : f.keys) {
        const std::string file = k.path.substr(k.path.find_last_of('/') + 1);
        std::cout << "key " << k.declaration.name << ":"
                  << std::string(
                         k.declaration.name.size() < 16 ? 16 - k.declaration.name.size() : 1, ' ');
        if (!k.open) {
            std::cout << "not open (" << file << ")\n";
            continue;
        }
        std::cout << k.header.entries << " entries, " << k.header.node_count << " nodes, "
                  << k.header.levels << (k.header.levels == 1 ? " level" : " levels") << " ("
                  << file << ")\n";
    }
    CloseFile(v.file);
    return counted ? kOk : kRefused;
}

// Checks the file set without changing it; 1 when anything is wrong.
int Check() {
    std::string path;
    BuildDataFilePath(app::VendorFile().name, &path);
    { const SetGate restore_done(path); }  // a restore under way is no cut one
    const std::string unfinished = UnfinishedRestore(path);
    if (!unfinished.empty()) {
        std::cout << "VDR1.DAT: a restore was cut short (" << unfinished
                  << " holds it); the program or a command that writes finishes it\n";
        return kRefused;
    }
    CheckResult result;
    {
        const ReadingHold hold;
        if (hold.LogWaits()) {
            std::cout << kLogWaits << "\n";
            return kRefused;
        }
        result = CheckFileSet(app::VendorFile());
    }
    if (result.unusable) {
        for (const std::string& p : result.problems) std::cerr << "vdr1-tool: " << p << "\n";
        return kFileTrouble;
    }
    for (const std::string& p : result.problems) std::cout << p << "\n";
    for (const std::string& n : result.notes) std::cout << "checked " << n << "\n";
    if (result.problems.empty()) {
        std::cout << "no problems found\n";
        return 0;
    }
    std::cout << result.problems.size()
              << (result.problems.size() == 1 ? " problem found" : " problems found");
    if (result.key_problems > 0)
        std::cout << "; " << result.key_problems << " in key files, which rebuild makes anew";
    std::cout << "\n";
    return kRefused;
}

// BUILD of the file: every key file made anew from the live records.
int Rebuild() {
    VendorData v;
    std::string path;
    dos::FindResult found;
    if (BuildDataFilePath(app::VendorFile().name, &path) != 0 ||
        dos::FindFirst(path, &found) != 0 || !found.exists) {
        std::cerr << "vdr1-tool: no VDR1.DAT here\n";
        return kFileTrouble;
    }
    // The keys are made anew in place: no other program may have them open.
    if (OpenFile(v.file, kOpenForBuild) == 0 && !TakeSetWhole(v)) return kFileTrouble;
    std::cout << "REBUILDING KEY FILES FOR Vdr1\n"
                 "PLEASE BE PATIENT WHILE INDEXES ARE REBUILT.\n";
    std::cout.flush();
    const int err = BuildKeys(v.file);
    for (const KeyControl& k : v.file.keys)
        std::cout << "key " << k.declaration.name << ": " << k.header.entries << " entries\n";
    // Broken notes chains are cut where they break and the blocks no memo names
    // go back to the free list, so that check is clean again.
    if (!v.file.IsReadOnly())
        for (const std::string& line : RepairMemoFile(v.file)) std::cout << line << "\n";
    SyncAll(v);
    CloseFile(v.file);
    if (err == kErrDuplicateKey) {
        std::cerr << "vdr1-tool: " << Describe(err) << ": the records are listed in "
                  << CompanionPath(path, ".BLD") << "\n";
        return kRefused;
    }
    return 0;
}

// Commands whose arguments are none at all.
int NoArguments(const char* name, const Options& o, int (*command)()) {
    if (!o.positional.empty()) {
        Fail(std::string(name) + ": unexpected argument " + o.positional[0]);
        return kWrongCommandLine;
    }
    return command();
}

const Command kInfo{"info", "", "the file's header and keys in words", {}, [](const Options& o) {
                        return NoArguments("info", o, Info);
                    }};
const Command kCheck{
    "check", "", "every inconsistency of the files, one a line", {}, [](const Options& o) {
        return NoArguments("check", o, Check);
    }};
const Command kRebuild{
    "rebuild", "", "builds every key file anew from the records", {}, [](const Options& o) {
        return NoArguments("rebuild", o, Rebuild);
    }};

// In the order the usage lists them.
const Command* const kCommands[] = {&kImport, &kExport, &kList,   &kFind,  &kShow,
                                    &kChange, &kDelete, &kInfo,   &kCheck, &kRebuild,
                                    &kDemo,   &kBackup, &kRestore};

constexpr cli::Option kToolOptions[] = {
    {"directory", 'C', "DIR", "work on the file set in DIR (default: VDR_DATA, else here)"},
};

cli::ProgramText ToolText() {
    cli::ProgramText t;
    t.name = "vdr1-tool";
    t.purpose = "move vendor records in and out of the VDR1 file set, check and mend it";
    t.synopsis = {"[-C DIR] COMMAND [OPTIONS] [ARGUMENTS]"};
    t.description =
        "Works on the file set of the vendor directory (VDR1.DAT, its key files and its memo\n"
        "file) through the same data file engine as the program.";
    t.options = kToolOptions;
    cli::Section commands{"Commands", "", {}};
    for (const Command* c : kCommands) {
        std::string term(c->name);
        if (!c->operands.empty()) term += " " + std::string(c->operands);
        commands.items.push_back({term, std::string(c->summary), c->options});
    }
    t.sections.push_back(std::move(commands));
    t.sections.push_back({"Exit status",
                          "",
                          {{"0", "done"},
                           {"1",
                            "refused input (rows, values, a record that is not there),\n"
                            "problems found (by check, or a read that met damage),\n"
                            "or no record found by find"},
                           {"2",
                            "a wrong command line, or a file that could not be read,\n"
                            "written or used (or is in use)"},
                           {"130", "interrupted"}}});
    t.sections.push_back({"Environment",
                          "",
                          {{"VDR_DATA", "the folder of the file set when -C names none"},
                           {"PATH", "searched for OPTIONS.CTL after the file set's folder"}}});
    t.see_also = "vdr1(1), vdr1-print(1)";
    return t;
}

// The folder: -C, else VDR_DATA, else the current one.
bool EnterFolder(const Options& global) {
    std::string folder = global.Get("directory");
    if (folder.empty())
        if (const char* env = std::getenv("VDR_DATA"); env != nullptr) folder = env;
    if (folder.empty()) return true;
    if (chdir(folder.c_str()) != 0) {
        Fail("cannot change to " + folder + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

int Run(const std::vector<std::string>& args) {
    const cli::ProgramText text = ToolText();
    Options global;
    if (auto done = cli::ParseProgram(text, args, cli::Stop::kAtPositional, &global)) return *done;
    if (global.positional.empty()) {
        std::cerr << cli::UsageText(text);
        return kWrongCommandLine;
    }
    const std::string name = global.positional[0];
    const Command* command = nullptr;
    for (const Command* c : kCommands)
        if (c->name == name) command = c;
    if (command == nullptr) {
        Fail("unknown command " + name + " (vdr1-tool --help lists them)");
        return kWrongCommandLine;
    }
    Options o;
    const std::vector<std::string> rest(global.positional.begin() + 1, global.positional.end());
    if (auto done =
            cli::ParseProgram(text, command->name, command->options, rest, cli::Stop::kNever, &o))
        return *done;
    if (!EnterFolder(global)) return kFileTrouble;
    // Key values are encoded through the language block, so the tool takes the
    // options file the program would take from the same directory and PATH.
    runtime::LoadOptionsFile(Language(), std::getenv("PATH"));
    return command->run(o);
}

}  // namespace
}  // namespace vdr::tool

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A bulk tool: the data reaches the kernel with every write; waiting for the
    // disk after each of thousands of records buys nothing a final sync would not.
    vdr::datafile::SetDurableWrites(false);
    // For the tests of what a kill leaves: VDR1_TOOL_KILL_AT_WRITE=N ends the tool
    // with SIGKILL at its N-th write of a file through the DOS layer.
    std::optional<vdr::dos::faults::FaultInjection> kill_at_write;
    if (const char* n = std::getenv("VDR1_TOOL_KILL_AT_WRITE"); n != nullptr && std::atoi(n) > 0)
        kill_at_write.emplace().OnNth(vdr::dos::faults::Op::kWrite, "", std::atoi(n),
                                      [] { ::kill(::getpid(), SIGKILL); });
    vdr::tool::EscapedErrors escaped;
    int status = 0;
    try {
        status = vdr::tool::Run(args);
    } catch (const vdr::RuntimeError& e) {
        std::cerr << "vdr1-tool: " << e.Number() << " " << vdr::ErrorMessage(e.Number());
        if (!e.Extra().empty()) std::cerr << ": " << e.Extra();
        std::cerr << "\n";
        status = vdr::tool::kFileTrouble;
    }
    vdr::datafile::CloseAllFiles();
    // What went to the standard output through the stream (info, check, the
    // summaries) must have been written too: a full disk is a failure, not silence.
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) != 0 || !std::cout) {
        std::cerr << "vdr1-tool: cannot write the standard output: "
                  << (errno ? std::strerror(errno) : "write failed") << "\n";
        if (status == 0) status = vdr::tool::kFileTrouble;
    }
    return status;
}
