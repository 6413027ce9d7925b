// The data tool beside a program that keeps working on the set: a long import
// lets the program's statements in between its runs, the readers (export, check)
// show one state of the set however a writer changes it meanwhile, and a program
// that opens the set while another holds it whole (a restore) waits for it and
// then opens it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/data_file.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/set_sharing.h"
#include "support/datafile_fixture.h"
#include "support/tool_runner.h"

namespace vdr {
namespace {

using namespace datafile;
using testing::RunTool;
using testing::ToolResult;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The vendor set opened as the program opens it.
struct VendorSet {
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(app::kVendorRecordSize, ' ');
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(app::kVendorMemoSize, ' ');
    datafile::DataFile file{app::VendorFile(), record, memo};
    ~VendorSet() {
        if (file.IsOpen()) datafile::CloseFile(file);
    }
    void SetField(int field, const std::string& text) {
        const auto& f = app::VendorFile().fields[static_cast<std::size_t>(field - 1)];
        std::fill(record.begin() + f.offset, record.begin() + f.offset + f.length,
                  std::uint8_t{' '});
        std::copy(text.begin(), text.begin() + std::min<std::size_t>(text.size(), f.length),
                  record.begin() + f.offset);
    }
};

bool Exists(const char* path) {
    return ::access(path, F_OK) == 0;
}

// A demo set of 200 records and rows.csv of `rows` rows to import into it.
void DemoAndRows(int rows) {
    datafile::SetDurableWrites(false);
    ASSERT_EQ(RunTool("demo 200").status, 0);
    std::string csv = "PRODUCT,COMPANY,CITY\n";
    for (int i = 0; i < rows; ++i)
        csv += "Part " + std::to_string(i) + ",Maker " + std::to_string(i % 97) + ",Town" +
               std::to_string(i % 13) + "\n";
    testing::WriteText("rows.csv", csv);
}

// An import of 40,000 rows beside a program that makes statements all along;
// `page` false puts a folder where the share page goes, as on a network mount.
void ImportBesideAProgram(bool page) {
    constexpr int kRows = 40000;
    DemoAndRows(kRows);
    if (!page) {
        ASSERT_EQ(::mkdir("VDR1.T01", 0755), 0);
    }

    // The program: a GET and a PUT of one of the first records, one after the
    // other, each timed, until the import is done; the statements' ends and
    // lengths go to waits.txt.
    const int status = testing::RunSecondProgram(
        [] {
            VendorSet v;
            if (OpenFile(v.file) != 0) return 1;
            std::vector<std::pair<std::int64_t, std::int64_t>> timed;
            ::close(::open("program.ready", O_CREAT | O_WRONLY, 0644));
            auto timed_statement = [&](auto statement) {
                const std::int64_t start = Now();
                statement();
                const std::int64_t end = Now();
                timed.emplace_back(end, end - start);
                return ErrorCode() == 0;
            };
            for (int i = 0; !Exists("import.done"); ++i) {
                if (!timed_statement(
                        [&] { GetRecord(v.file, static_cast<std::uint32_t>(1 + i % 10)); }))
                    return 2;
                v.SetField(app::kCity, "Seen" + std::to_string(i));
                if (!timed_statement([&] { PutRecord(v.file); })) return 3;
                ::usleep(2000);
            }
            std::ofstream out("waits.txt");
            for (const auto& [end, length] : timed) out << end << " " << length << "\n";
            return 0;
        },
        [&] {
            while (!Exists("program.ready")) ::usleep(1000);
            const std::int64_t start = Now();
            const ToolResult r = RunTool("import rows.csv");
            const std::int64_t end = Now();
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find(std::to_string(kRows) + " added"), std::string::npos) << r.out;
            ::close(::open("import.done", O_CREAT | O_WRONLY, 0644));
            std::ofstream("import.txt") << start << " " << end << "\n";
        });
    ASSERT_EQ(status, 0);

    std::int64_t import_start = 0, import_end = 0;
    std::ifstream("import.txt") >> import_start >> import_end;
    const std::int64_t import_length = import_end - import_start;
    std::ifstream waits("waits.txt");
    std::int64_t end = 0, length = 0, longest = 0;
    int during = 0;
    while (waits >> end >> length) {
        if (end <= import_start || end >= import_end) continue;
        ++during;
        longest = std::max(longest, length);
    }
    // The program's statements went on all along the import, each waiting at
    // most about one run, far less than the import as a whole.
    EXPECT_GE(during, 10) << "import " << import_length << " us";
    EXPECT_LT(longest, import_length / 4) << "import " << import_length << " us";
    std::printf(
        "import of %d rows beside a program%s: %.3f s; %d statements of the program "
        "meanwhile, the longest %.1f ms\n",
        kRows, page ? "" : " (no share page)", import_length / 1e6, during, longest / 1e3);

    ToolResult r = RunTool("check");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = RunTool("info");
    EXPECT_NE(r.out.find(std::to_string(200 + kRows) + " live"), std::string::npos) << r.out;
    // Every row is there: the import run again finds each one stored.
    r = RunTool("import rows.csv");
    EXPECT_NE(r.out.find("0 added, " + std::to_string(kRows) + " already stored"),
              std::string::npos)
        << r.out << r.err;
}

TEST(DataToolBesidePrograms, ALongImportLetsAProgramInBetweenItsRuns) {
    testing::ScratchDirectory dir;
    ImportBesideAProgram(true);
}

TEST(DataToolBesidePrograms, ALongImportLetsAProgramInWithoutASharePage) {
    testing::ScratchDirectory dir;
    ImportBesideAProgram(false);
}

// An import held at its 1000th row (the tests' hold) beside a program gives the
// set up while it is held: the rows so far are a whole change the others read,
// and Ctrl+C then ends it as it ends alone.
void HeldImportBesideAProgram(bool program_first) {
    datafile::SetDurableWrites(false);
    ASSERT_EQ(RunTool("demo 50").status, 0);
    std::string csv = "PRODUCT,CITY\n";
    for (int i = 0; i < 4000; ++i) csv += "P" + std::to_string(i) + ",City\n";
    testing::WriteText("big.csv", csv);
    VendorSet program;  // the program, at its main menu
    if (program_first) {
        ASSERT_EQ(OpenFile(program.file), 0);
    }
    const std::string line = "VDR_IMPORT_HOLD_AT=1000 exec '" + testing::ToolPath() +
                             "' import big.csv >import.out 2>&1";
    const char* sh_argv[] = {"sh", "-c", line.c_str(), nullptr};
    pid_t import = -1;
    ASSERT_EQ(::posix_spawn(&import, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(sh_argv),
                            environ),
              0);
    if (!program_first) {
        // The import alone by now, held; it ends its run (the keys built) for
        // the program that comes.
        ::usleep(200000);
        ASSERT_EQ(OpenFile(program.file), 0);
    }
    // The program's statements get in while the import is held, and see its
    // first thousand rows whole.
    bool seen = false;
    for (int i = 0; i < 3000 && !seen; ++i) {
        seen = RecordCount(program.file) == 1050;
        if (!seen) ::usleep(10000);
    }
    EXPECT_TRUE(seen) << RecordCount(program.file);
    GetRecord(program.file, 1);
    program.SetField(app::kCity, "Held");
    PutRecord(program.file);
    EXPECT_EQ(ErrorCode(), 0);
    ::kill(import, SIGINT);
    int status = -1;
    ASSERT_EQ(::waitpid(import, &status, 0), import);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130);
    std::string out;
    std::ifstream in("import.out");
    std::getline(in, out, '\0');
    EXPECT_NE(out.find("interrupted: 1000 of 4000 rows stored"), std::string::npos) << out;
    // The keys were kept row by row, or built when the run ended for the program.
    EXPECT_EQ(out.find("rebuilding"), std::string::npos) << out;
    CloseFile(program.file);
    EXPECT_EQ(RunTool("check").status, 0);
    EXPECT_NE(RunTool("info").out.find("1050 live"), std::string::npos);
}

TEST(DataToolBesidePrograms, AnImportHeldBesideAProgramLetsItInAndStopsOnCtrlC) {
    testing::ScratchDirectory dir;
    HeldImportBesideAProgram(true);
}

TEST(DataToolBesidePrograms, AnImportHeldAloneEndsItsRunForAProgramThatComes) {
    testing::ScratchDirectory dir;
    HeldImportBesideAProgram(false);
}

// An import beside a program that fails part way (here the file size limit)
// takes back the run in progress only: the runs before it were the program's to
// use, so they stay, and the tool says how many rows they stored. Run again, the
// import adds the rest.
TEST(DataToolBesidePrograms, AFailedImportBesideAProgramKeepsItsEndedRuns) {
    testing::ScratchDirectory dir;
    constexpr int kRows = 20000;
    DemoAndRows(kRows);
    VendorSet program;
    ASSERT_EQ(OpenFile(program.file), 0);
    // 2 MB: the data file reaches it after some 5,000 rows.
    ToolResult r = testing::RunProgram("vdr1-tool", "import rows.csv", "", "ulimit -f 4096;");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const std::string said = "the import failed after ";
    const std::size_t at = r.out.find(said);
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const unsigned long stored = std::strtoul(r.out.c_str() + at + said.size(), nullptr, 10);
    EXPECT_NE(r.out.find(" of " + std::to_string(kRows) + " rows were stored"), std::string::npos)
        << r.out;
    EXPECT_GT(stored, 0u);
    EXPECT_LT(stored, static_cast<unsigned long>(kRows));
    EXPECT_EQ(RecordCount(program.file), 200u + stored);
    CloseFile(program.file);
    r = RunTool("check");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = RunTool("import rows.csv");
    EXPECT_NE(r.out.find(std::to_string(kRows - stored) + " added, " + std::to_string(stored) +
                         " already stored"),
              std::string::npos)
        << r.out << r.err;
}

// How many times `needle` stands in `text`.
int Occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST(DataToolBesidePrograms, ReadersBesideAWriterShowOneStateOfTheSet) {
    testing::ScratchDirectory dir;
    ASSERT_EQ(RunTool("demo 20000").status, 0);
    // The writer: imports of two rows each, one that sorts before every product
    // and one after, so that a walk in product order that saw a state that never
    // was (one row of a pair without the other) shows it.
    const int status = testing::RunSecondProgram(
        [] {
            for (int i = 0; !Exists("readers.done"); ++i) {
                const std::string name = "pair" + std::to_string(i % 2) + ".csv";
                testing::WriteText(name, "PRODUCT,COMPANY\n\"AAAA " + std::to_string(i) +
                                             "\",First\n\"ZZZZ " + std::to_string(i) + "\",Last\n");
                const ToolResult r = RunTool("import " + name);
                if (r.status != 0) return 1;
            }
            return 0;
        },
        [&] {
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                for (const char* reader : {"export --key BY_PRODUCT", "list --key BY_PRODUCT"}) {
                    const ToolResult r = RunTool(reader);
                    EXPECT_EQ(r.status, 0) << reader << ": " << r.err;
                    EXPECT_EQ(Occurrences(r.out, "AAAA "), Occurrences(r.out, "ZZZZ ")) << reader;
                }
                const ToolResult r = RunTool("check");
                EXPECT_EQ(r.status, 0) << r.out << r.err;
            }
            ::close(::open("readers.done", O_CREAT | O_WRONLY, 0644));
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunTool("check").status, 0);
}

// A list read as one state into a pipe that nobody reads for now (a pager the
// clerk left open) gives the set up once it has read it: a writer beside it goes
// on, and the list, read later, is whole.
TEST(DataToolBesidePrograms, AListIntoAPipeNobodyReadsHoldsNoWriterOff) {
    testing::ScratchDirectory dir;
    ASSERT_EQ(RunTool("demo 3000").status, 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string tool = testing::ToolPath();
    const char* argv[] = {tool.c_str(), "list", nullptr};
    pid_t list = -1;
    ASSERT_EQ(::posix_spawn(&list, tool.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                            environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The list is under way once its first lines come.
    pollfd p{out[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1);
    const ToolResult r = testing::RunProgram("vdr1-tool", "delete 1", "", "timeout 30");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(list, &status, 0), list);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Occurrences(text, "\n"), 3000);  // the state before the delete, whole
}

// A reader that has the set alone (as the tool's export does while it reads) and
// reads it as one state lets a program that comes meanwhile open the set and
// read, and holds off only its writes, until the read is done.
TEST(DataToolBesidePrograms, AReaderAloneHoldsOffWritesOnly) {
    testing::ScratchDirectory dir;
    datafile::SetDurableWrites(false);
    ASSERT_EQ(RunTool("demo 20").status, 0);
    VendorSet reader;
    reader.file.inspect_only = true;
    ASSERT_EQ(OpenFile(reader.file), kErrOpenedReadOnly);
    std::optional<SetStatement> reading(std::in_place, reader.file, false);
    const int status = testing::RunSecondProgram(
        [] {
            VendorSet v;
            if (OpenFile(v.file) != 0) return 1;
            GetRecord(v.file, 2);
            if (ErrorCode() != 0) return 2;
            ::close(::open("read", O_CREAT | O_WRONLY, 0644));
            v.SetField(app::kCity, "After");
            PutRecord(v.file);
            if (ErrorCode() != 0) return 3;
            ::close(::open("written", O_CREAT | O_WRONLY, 0644));
            return 0;
        },
        [&] {
            for (int i = 0; i < 3000 && !Exists("read"); ++i) ::usleep(10000);
            EXPECT_TRUE(Exists("read"));
            ::usleep(200000);
            EXPECT_FALSE(Exists("written"));  // the PUT waits for the read
            reading.reset();
        });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Exists("written"));
}

// While a program holds the set whole (as a restore does while it copies the
// files in), a program that opens it waits, and opens it once it is given up;
// the tool's readers wait the same way instead of taking the restore's journal
// for a cut one.
TEST(DataToolBesidePrograms, AProgramOpeningWhileTheSetIsHeldWholeWaitsForIt) {
    testing::ScratchDirectory dir;
    datafile::SetDurableWrites(false);
    ASSERT_EQ(RunTool("demo 20").status, 0);
    const int status = testing::RunSecondProgram(
        [] {
            while (!Exists("held")) ::usleep(1000);
            VendorSet v;
            if (OpenFile(v.file) != 0) return 1;
            ::close(::open("opened", O_CREAT | O_WRONLY, 0644));
            const ToolResult r = RunTool("info");
            return r.status == 0 && r.out.find("20 live") != std::string::npos ? 0 : 2;
        },
        [] {
            WholeSet whole;
            ASSERT_EQ(whole.Take("VDR1.DAT"), 0);
            ASSERT_TRUE(whole.Held());
            ::close(::open("held", O_CREAT | O_WRONLY, 0644));
            ::usleep(300000);
            EXPECT_FALSE(Exists("opened"));  // still waiting
            whole.Release();
        });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Exists("opened"));
}

// A set that another program has open cannot be taken whole: the count of the
// others comes back and nothing is held.
TEST(DataToolBesidePrograms, ASetOpenElsewhereIsNotTakenWhole) {
    testing::ScratchDirectory dir;
    datafile::SetDurableWrites(false);
    ASSERT_EQ(RunTool("demo 5").status, 0);
    VendorSet v;
    ASSERT_EQ(OpenFile(v.file), 0);
    const int status = testing::RunSecondProgram([] {
        WholeSet whole;
        return whole.Take("VDR1.DAT") == 1 && !whole.Held() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vdr
