// Devices by name, and where their output goes: the bit bucket, the default
// file after the device, a file or a command from the user's setting, and the
// critical error when a command cannot take the printout.
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dos_test_dir.h"

namespace vdr::dos {
namespace {

using testing::DosTest;

// Most tests here go through Print, which makes one printout a whole job: open, write, close.
// Tests that need several writes in one job, or the handle itself, call Open, Write and Close
// directly.
class DosDevices : public DosTest {
  protected:
    // Opens `name`, writes `text` and closes it; the first failing result.
    static int Print(const std::string& name, const std::string& text) {
        Handle h = -1;
        if (int r = Open(name, kWrite, &h); r != kOk) return r;
        std::size_t done = 0;
        int w = Write(h, text.data(), text.size(), &done);
        int c = Close(h);
        // The handle is closed even when the write failed, so the job ends either way. A failed
        // write is reported first; otherwise a failure that only shows at close still reaches the
        // caller.
        return w != kOk ? w : c;
    }
};

TEST_F(DosDevices, DeviceNamesAreKnownInAnyFormAndDirectory) {
    struct Case {
        const char* name;
        bool device;
    };
    // Letter case, a directory, a drive, a trailing colon and an extension do not hide a device
    // name. The rest must match exactly: LPT4 is past the last printer, and NULL, LPT1X and XNUL
    // each have a letter too many.
    const Case cases[] = {
        {"NUL", true},
        {"nul", true},
        {"LPT1:", true},
        {"lpt2.txt", true},
        {"\\TMP\\NUL.DAT", true},
        {"sub/com1", true},
        {"C:PRN", true},
        {"Aux", true},
        {"COM2", true},
        {"LPT3", true},
        {"CON", true},
        {"LPT4", false},
        {"NULL", false},
        {"CONFIG.SYS", false},
        {"LPT1X", false},
        {"XNUL", false},
    };
    for (const Case& c : cases) {
        Handle h = -1;
        // A device opens without any file being there. The other names have no file in the empty
        // test directory, so Open would fail and Create has to supply the handle.
        int r = c.device ? Open(c.name, kWrite, &h) : Create(c.name, &h);
        ASSERT_EQ(r, kOk) << c.name;
        std::uint16_t word = 0;
        ASSERT_EQ(GetDeviceInfo(h, &word), kOk);
        EXPECT_EQ((word & kDeviceIsDevice) != 0, c.device) << c.name;
        Close(h);
    }
}

TEST_F(DosDevices, NulDiscardsAndGivesNothingToRead) {
    Handle h = -1;
    ASSERT_EQ(Open("NUL", kReadWrite, &h), kOk);
    std::size_t done = 0;
    EXPECT_EQ(Write(h, "gone", 4, &done), kOk);
    EXPECT_EQ(done, 4u);
    char b;
    // Preset to a wrong count, so that the 0 below can only come from Read.
    done = 9;
    EXPECT_EQ(Read(h, &b, 1, &done), kOk);
    EXPECT_EQ(done, 0u);
    Close(h);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(DosDevices, WithoutSettingsPrintoutsLandInFilesNamedForTheDevice) {
    EXPECT_EQ(Print("LPT1", "one\r\n"), kOk);
    EXPECT_EQ(Print("prn", "two\r\n"), kOk);  // PRN is LPT1
    std::size_t done = 0;
    // The standard printer is written to without an Open, and its text joins the LPT1 file.
    EXPECT_EQ(Write(kStdPrinter, "three\r\n", 7, &done), kOk);
    EXPECT_EQ(done, 7u);
    EXPECT_EQ(Print("LPT2:", "other\r\n"), kOk);
    EXPECT_EQ(Print("COM1", "serial\r\n"), kOk);
    EXPECT_EQ(Print("CON", "screen\r\n"), kOk);
    // Nothing has closed kStdPrinter so far, so its job is ended here before the file is read.
    CloseAllFiles();
    // Three separate jobs under three names add up in one file, so opening the device appends and
    // does not truncate.
    EXPECT_EQ(Slurp("LPT1.PRN"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(Slurp("LPT2.PRN"), "other\r\n");
    EXPECT_EQ(Slurp("COM1.AUX"), "serial\r\n");
    EXPECT_FALSE(Exists("CON"));
    // The three entries are LPT1.PRN, LPT2.PRN and COM1.AUX; a file made for CON under any name
    // would be a fourth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              3);
}

TEST_F(DosDevices, SettingNamesAFileToAppendTo) {
    // Text from before the job shows whether the setting's file is appended to or replaced.
    Spit("printer.out", "earlier\n");
    ::setenv("VDR_LPT2", Path("printer.out").c_str(), 1);
    ::setenv("VDR_CON", Path("console.out").c_str(), 1);
    EXPECT_EQ(Print("LPT2", "later\n"), kOk);
    EXPECT_EQ(Print("CON", "shown\n"), kOk);
    EXPECT_EQ(Slurp("printer.out"), "earlier\nlater\n");
    EXPECT_EQ(Slurp("console.out"), "shown\n");
    // The setting takes the place of the default file; the output does not go to both.
    EXPECT_FALSE(Exists("LPT2.PRN"));
}

TEST_F(DosDevices, SettingNamesACommandThatTakesEachJob) {
    ::setenv("VDR_PRN", "|cat > job.out", 1);
    EXPECT_EQ(Print("PRN", "page 1\f"), kOk);
    // Reading the file straight after Print works only if Close waits for the command to finish.
    EXPECT_EQ(Slurp("job.out"), "page 1\f");

    // The standard printer's job ends when it leaves raw mode, as a report
    // closes; the next job runs the command again.
    std::uint16_t word = 0;
    // The current word is fetched first so that only the raw bit changes when it is set and later
    // cleared.
    ASSERT_EQ(GetDeviceInfo(kStdPrinter, &word), kOk);
    ASSERT_EQ(SetDeviceInfo(kStdPrinter, word | kDeviceRaw), kOk);
    std::size_t done = 0;
    // The command writes with a plain >, so each run replaces job.out. Had each of these writes
    // been a job of its own, only "lines" would be left.
    ASSERT_EQ(Write(kStdPrinter, "report ", 7, &done), kOk);
    ASSERT_EQ(Write(kStdPrinter, "lines", 5, &done), kOk);
    ASSERT_EQ(SetDeviceInfo(kStdPrinter, word & ~kDeviceRaw), kOk);
    EXPECT_EQ(Slurp("job.out"), "report lines");
    // This job never leaves raw mode, so CloseAllFiles has to end it and run the command.
    ASSERT_EQ(Write(kStdPrinter, "at exit", 7, &done), kOk);
    CloseAllFiles();
    EXPECT_EQ(Slurp("job.out"), "at exit");
}

TEST_F(DosDevices, JobOfOnlyCarriageReturnsWaitsForTheNextJob) {
    // A report's opening line is one CR in a job of its own: no command runs for
    // it (a spooled printer would spend a page), the CR leads the next job.
    ::setenv("VDR_LPT1", "|cat >> jobs.out; echo end >> jobs.out", 1);
    EXPECT_EQ(Print("LPT1", "\r"), kOk);
    // The command's echo would have created the file even with no input, so its absence shows that
    // nothing ran.
    EXPECT_FALSE(Exists("jobs.out"));
    EXPECT_EQ(Print("LPT1", "listing\f"), kOk);
    // A single "end" means a single run, which received the held CR and the listing together.
    EXPECT_EQ(Slurp("jobs.out"), "\rlisting\fend\n");
    EXPECT_EQ(Print("LPT1", "\r\r"), kOk);
    CloseAllFiles();  // the program ends: the lone CRs print nothing
    EXPECT_EQ(Slurp("jobs.out"), "\rlisting\fend\n");
}

TEST_F(DosDevices, CommandsComeOnlyFromTheSetting) {
    // A name that looks like a device with shell text after it is only a file
    // name; nothing runs.
    Handle h = -1;
    ASSERT_EQ(Create("LPT1;touch ran", &h), kOk);
    std::uint16_t word = 0;
    ASSERT_EQ(GetDeviceInfo(h, &word), kOk);
    EXPECT_EQ(word & kDeviceIsDevice, 0);
    Close(h);
    // The whole text, semicolon included, became the file name. A shell given it would have run
    // touch and left a file called "ran".
    EXPECT_TRUE(Exists("LPT1;touch ran"));
    EXPECT_FALSE(Exists("ran"));
}

TEST_F(DosDevices, FailingCommandRaisesNotReadyAndObeysTheAnswer) {
    struct Case {
        const char* what;
        bool handler;
        CriticalAction answer;
        int result;
    };
    // Failing the error gives the same result as having no handler, while Ignore reports success
    // although nothing was printed.
    const Case cases[] = {
        {"no handler", false, CriticalAction::kFail, kFileNotFound},
        {"fail", true, CriticalAction::kFail, kFileNotFound},
        {"ignore", true, CriticalAction::kIgnore, kOk},
    };
    ::setenv("VDR_LPT1", "|exec /nonexistent/printer-command", 1);
    for (const Case& c : cases) {
        std::vector<CriticalError> seen;
        if (c.handler) {
            // The handler holds references to `seen` and `c`, which live for one pass of the loop,
            // so it is removed again at the end of the pass.
            AnswerCritical([&](const CriticalError& e) {
                seen.push_back(e);
                return c.answer;
            });
        }
        EXPECT_EQ(Print("LPT1", "text"), c.result) << c.what;
        if (!c.handler) {
            // The extended error is the critical error code plus 19: not ready is code 2, hence
            // 21. It is set even when there is no handler to ask.
            EXPECT_EQ(ExtendedError(), 21) << c.what;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].code, 2);
        EXPECT_TRUE(seen[0].character_device);
        EXPECT_TRUE(seen[0].writing);
        EXPECT_EQ(seen[0].device, "LPT1");
        // A character device has no drive letter, so the drive is 0; errors on disk files carry
        // 'C'.
        EXPECT_EQ(seen[0].drive, 0);
        NoCriticalAnswer();
    }
    // A failed command does not fall back to the default file.
    EXPECT_FALSE(Exists("LPT1.PRN"));
}

TEST_F(DosDevices, RetryRunsTheCommandAgainWithTheWholeJob) {
    // Fails the first time (as a printer switched off), works the second.
    ::setenv("VDR_LPT3", "|if [ -e tried ]; then cat > job.out; else touch tried; exit 1; fi", 1);
    int asked = 0;
    AnswerCritical([&](const CriticalError& e) {
        ++asked;
        EXPECT_EQ(e.code, 2);
        // Retry is the answer every time, so the test ends only because the command's first run
        // leaves the file "tried" and its second run then succeeds.
        return CriticalAction::kRetry;
    });
    Handle h = -1;
    ASSERT_EQ(Open("LPT3", kWrite, &h), kOk);
    std::size_t done = 0;
    // The parts arrive in separate writes, yet the second run must get them all, so the job's text
    // has to be kept until a run succeeds.
    for (const char* part : {"first ", "second ", "third"}) {
        ASSERT_EQ(Write(h, part, std::string(part).size(), &done), kOk);
    }
    EXPECT_EQ(Close(h), kOk);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Slurp("job.out"), "first second third");
}

TEST_F(DosDevices, PrinterGoingOffLineMidReport) {
    // Only the second write to the device fails. The fault is spent by then, so the retry goes
    // through.
    faults::FailNth(faults::Op::kWrite, "LPT1", 2, EIO);
    std::vector<CriticalError> seen;
    AnswerCritical([&](const CriticalError& e) {
        seen.push_back(e);
        return CriticalAction::kRetry;
    });
    Handle h = -1;
    ASSERT_EQ(Open("LPT1", kWrite, &h), kOk);
    std::size_t done = 0;
    for (const char* line : {"one\r\n", "two\r\n", "three\r\n"}) {
        ASSERT_EQ(Write(h, line, std::string(line).size(), &done), kOk);
    }
    Close(h);
    ASSERT_EQ(seen.size(), 1u);
    // The same EIO on a disk file gives code 12; on a printer it counts as not ready.
    EXPECT_EQ(seen[0].code, 2);
    EXPECT_EQ(seen[0].device, "LPT1");
    // The line that failed appears once: the retry neither loses nor doubles it.
    EXPECT_EQ(Slurp("LPT1.PRN"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(DosDevices, UnwritableSettingFileIsNotReady) {
    ::setenv("VDR_COM2", Path("missing/dir/out").c_str(), 1);
    std::vector<int> codes;
    AnswerCritical([&](const CriticalError& e) {
        codes.push_back(e.code);
        return CriticalAction::kFail;
    });
    // The directory for the file is missing, yet the caller sees the device's not-ready failure
    // and not a path error.
    EXPECT_EQ(Print("COM2", "x"), kFileNotFound);
    EXPECT_EQ(codes, std::vector<int>{2});
}

}  // namespace
}  // namespace vdr::dos
