// The DOS handle calls on plain files: error numbers, handle numbering and the
// handle limit, truncation, seeking, duplicates, device information and the way
// DOS names find host files.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

#include "dos_test_dir.h"

namespace vdr::dos {
namespace {

using testing::DosTest;

// The tests use the same relative names for host calls and DOS calls, so they rely on the fixture
// making its own directory the current one.
class DosFiles : public DosTest {};

// Returns the handle still open, positioned after the text; closing it is up to the caller.
// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value, so a failed Create gives back -1 and the test goes on.
Handle MustCreate(const std::string& name, const std::string& text = "") {
    Handle h = -1;
    EXPECT_EQ(Create(name, &h), kOk) << name;
    std::size_t done = 0;
    // A write of no bytes is not harmless, since it sets the end of the file, so it is skipped.
    // The device information test also needs a file that has not been written yet.
    if (!text.empty()) {
        EXPECT_EQ(Write(h, text.data(), text.size(), &done), kOk);
    }
    return h;
}

TEST_F(DosFiles, FailuresGiveTheirDosErrorAndExtendedError) {
    Spit("A.DAT", "abc");
    std::filesystem::create_directory("SUB");
    struct Case {
        const char* what;
        // The call is kept as a function so that it runs inside the loop. Faults are then armed
        // one at a time, just before the open they are meant for, and not all together while the
        // table is built.
        std::function<int()> call;
        int error;
        int extended;
    };
    // The calls in the table capture these by reference, so they must be declared before it and
    // outlive the loop.
    Handle h = -1;
    std::size_t done = 0;
    char buf[4];
    std::uint32_t pos = 0;
    const std::vector<Case> cases = {
        {"missing file in an existing directory", [&] { return Open("NONE.DAT", kRead, &h); },
         kFileNotFound, kFileNotFound},
        {"file in a missing directory", [&] { return Open("NODIR/A.DAT", kRead, &h); },
         kPathNotFound, kPathNotFound},
        {"a file used as a directory", [&] { return Open("A.DAT/B.DAT", kRead, &h); },
         kPathNotFound, kPathNotFound},
        {"create in a missing directory", [&] { return Create("NODIR/NEW.DAT", &h); },
         kPathNotFound, kPathNotFound},
        {"a directory opened as a file", [&] { return Open("SUB", kRead, &h); }, kAccessDenied,
         kAccessDenied},
        {"a directory created over", [&] { return Create("SUB", &h); }, kAccessDenied,
         kAccessDenied},
        {"permission denied",
         [&] {
             faults::FailNth(faults::Op::kOpen, "A.DAT", 1, EACCES);
             return Open("A.DAT", kRead, &h);
         },
         kAccessDenied, kAccessDenied},
        {"descriptors exhausted",
         [&] {
             // The host running out of descriptors gives the same DOS error as a full handle
             // table.
             faults::FailNth(faults::Op::kOpen, "A.DAT", 1, EMFILE);
             return Open("A.DAT", kRead, &h);
         },
         kTooManyOpenFiles, kTooManyOpenFiles},
        {"an errno DOS has no word for",
         [&] {
             // ENOLINK stands for errors without a translation, which all end up as kUnknown14.
             faults::FailNth(faults::Op::kOpen, "A.DAT", 1, ENOLINK);
             return Open("A.DAT", kRead, &h);
         },
         kUnknown14, kUnknown14},
        {"access code 3", [&] { return Open("A.DAT", 0x03, &h); }, kInvalidAccessCode,
         kInvalidAccessCode},
        {"sharing mode 0x50", [&] { return Open("A.DAT", 0x50, &h); }, kInvalidAccessCode,
         kInvalidAccessCode},
        {"read on a handle never opened", [&] { return Read(77, buf, 1, &done); }, kInvalidHandle,
         kInvalidHandle},
        {"write on a negative handle", [&] { return Write(-1, buf, 1, &done); }, kInvalidHandle,
         kInvalidHandle},
        {"seek on handle 255", [&] { return Seek(255, 0, Whence::kStart, &pos); }, kInvalidHandle,
         kInvalidHandle},
        {"close of a closed handle", [&] { return Close(200); }, kInvalidHandle, kInvalidHandle},
        {"delete of a missing file", [&] { return Delete("NONE.DAT"); }, kFileNotFound,
         kFileNotFound},
        {"delete in a missing directory", [&] { return Delete("NODIR/NONE.DAT"); }, kPathNotFound,
         kPathNotFound},
        {"delete of a directory", [&] { return Delete("SUB"); }, kAccessDenied, kAccessDenied},
        {"delete of a device", [&] { return Delete("NUL"); }, kAccessDenied, kAccessDenied},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.error) << c.what;
        // Read directly after the call, before another DOS call can change it.
        EXPECT_EQ(ExtendedError(), c.extended) << c.what;
        // Drops a fault that did not fire, so that it cannot hit a later case.
        faults::Clear();
    }
}

TEST_F(DosFiles, AccessModeIsEnforcedPerHandle) {
    Spit("A.DAT", "abc");
    Handle r = -1, w = -1;
    // Both opens use kDenyNone, so that sharing does not stand in the way and only the access mode
    // can refuse a call.
    ASSERT_EQ(Open("A.DAT", kRead | kDenyNone, &r), kOk);
    ASSERT_EQ(Open("A.DAT", kWrite | kDenyNone, &w), kOk);
    char buf[4];
    std::size_t done = 9;
    EXPECT_EQ(Write(r, "x", 1, &done), kAccessDenied);
    // A refused write also sets the count, here from 9 to 0.
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(Read(w, buf, 1, &done), kAccessDenied);
    EXPECT_EQ(Write(w, "XY", 2, &done), kOk);
    EXPECT_EQ(Read(r, buf, 3, &done), kOk);
    // "XY" replaces "ab" and leaves "XYc". The reader sees it from the start, so its refused write
    // did not move its position.
    EXPECT_EQ(std::string(buf, done), "XYc");
}

TEST_F(DosFiles, HandlesCountFromFiveUpToTheTableLimit) {
    Spit("A.DAT", "abc");
    std::vector<Handle> handles;
    for (;;) {
        Handle h = -1;
        int r = Open("A.DAT", kRead | kDenyNone, &h);
        if (r != kOk) {
            EXPECT_EQ(r, kTooManyOpenFiles);
            // A failed open leaves the caller's handle untouched.
            EXPECT_EQ(h, -1);
            break;
        }
        // Ends the loop if the limit is not enforced; otherwise it would go on opening files.
        ASSERT_LT(handles.size(), static_cast<std::size_t>(kMaxHandles));
        handles.push_back(h);
    }
    // Handles 0 to 4 are the standard ones and take up room in the table, so that many fewer can
    // be opened.
    ASSERT_EQ(handles.size(), static_cast<std::size_t>(kMaxHandles - 5));
    for (std::size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i], static_cast<int>(i) + 5);
    Handle d = -1;
    // A duplicate needs a table entry of its own, so it fails on a full table like an open.
    EXPECT_EQ(Duplicate(5, &d), kTooManyOpenFiles);

    // A freed number is the next one given out.
    ASSERT_EQ(Close(42), kOk);
    Handle h = -1;
    ASSERT_EQ(Open("A.DAT", kRead, &h), kOk);
    // With the table full, 42 is the only free number. After CloseAllFiles numbering starts at 5
    // again, which shows that the lowest free number is used and that the standard handles stay
    // taken.
    EXPECT_EQ(h, 42);
    CloseAllFiles();
    ASSERT_EQ(Open("A.DAT", kRead, &h), kOk);
    EXPECT_EQ(h, 5);
}

TEST_F(DosFiles, CreateTruncatesAndZeroLengthWriteSetsTheEnd) {
    Spit("A.DAT", "old contents");
    Handle h = MustCreate("A.DAT", "0123456789");
    std::uint32_t pos = 0;
    std::size_t done = 0;
    ASSERT_EQ(Seek(h, 4, Whence::kStart, &pos), kOk);
    // At position 4 the empty write cuts ten bytes down to "0123".
    ASSERT_EQ(Write(h, "", 0, &done), kOk);
    EXPECT_EQ(Slurp("A.DAT"), "0123");
    // Past the end the file grows, with zeros, to the position.
    ASSERT_EQ(Seek(h, 6, Whence::kStart, &pos), kOk);
    ASSERT_EQ(Write(h, "", 0, &done), kOk);
    // The length is given because the string would otherwise end at the first zero byte.
    EXPECT_EQ(Slurp("A.DAT"), std::string("0123\0\0", 6));
    ASSERT_EQ(Close(h), kOk);
}

TEST_F(DosFiles, SeekFromEachOrigin) {
    Handle h = MustCreate("A.DAT", "0123456789");
    struct Case {
        std::int64_t offset;
        Whence whence;
        int error;
        std::uint32_t position;  // where the next read starts
    };
    // The rows run in order on one handle, and each relative seek builds on the row before: 3,
    // then 3 + 2 = 5, then 5 - 1 = 4. From the end of ten bytes, -2 gives 8 and 5 gives 15, which
    // is allowed past the end, while -11 would give -1 and is refused. The last offset is one more
    // than 32 bits can hold.
    const Case cases[] = {
        {3, Whence::kStart, kOk, 3},
        {2, Whence::kCurrent, kOk, 5},
        {-1, Whence::kCurrent, kOk, 4},
        {-2, Whence::kEnd, kOk, 8},
        {5, Whence::kEnd, kOk, 15},
        {0, Whence::kStart, kOk, 0},
        {-1, Whence::kStart, kInvalidFunction, 0},
        {-11, Whence::kEnd, kInvalidFunction, 0},
        {0x100000000LL, Whence::kStart, kInvalidFunction, 0},
    };
    for (const Case& c : cases) {
        // Preset to a value that no row expects, so a seek that leaves it unset is noticed.
        std::uint32_t pos = 77;
        EXPECT_EQ(Seek(h, c.offset, c.whence, &pos), c.error) << c.offset;
        if (c.error == kOk) {
            EXPECT_EQ(pos, c.position) << c.offset;
        }
    }
    // A refused seek leaves the position alone.
    char b = 0;
    std::size_t done = 0;
    // The last accepted seek went to 0, so reading '0' shows that the three refused ones changed
    // nothing.
    ASSERT_EQ(Read(h, &b, 1, &done), kOk);
    EXPECT_EQ(b, '0');
    // Reading at or past the end gives no bytes and no error.
    std::uint32_t pos = 0;
    ASSERT_EQ(Seek(h, 20, Whence::kStart, &pos), kOk);
    done = 9;
    EXPECT_EQ(Read(h, &b, 1, &done), kOk);
    EXPECT_EQ(done, 0u);
}

TEST_F(DosFiles, DuplicateSharesThePositionAndOutlivesClose) {
    Handle h = MustCreate("A.DAT", "0123456789");
    Handle d = -1;
    ASSERT_EQ(Duplicate(h, &d), kOk);
    EXPECT_GE(d, 5);
    EXPECT_NE(d, h);
    // The duplicate reports the name that the original was created with.
    EXPECT_EQ(PathOf(d), "A.DAT");
    std::uint32_t pos = 0;
    ASSERT_EQ(Seek(h, 2, Whence::kStart, &pos), kOk);
    char b[2];
    std::size_t done = 0;
    // The seek was made through the other handle. Reading "23" from 2 then moves the shared
    // position to 4, which is where the write below puts "xy".
    ASSERT_EQ(Read(d, b, 2, &done), kOk);
    EXPECT_EQ(std::string(b, 2), "23");
    // Closing the duplicate (the flush idiom) leaves the original working.
    ASSERT_EQ(Close(d), kOk);
    EXPECT_EQ(Write(h, "xy", 2, &done), kOk);
    EXPECT_EQ(Commit(h), kOk);
    EXPECT_EQ(Slurp("A.DAT"), "0123xy6789");
    EXPECT_EQ(Close(h), kOk);
    EXPECT_EQ(Close(h), kInvalidHandle);
}

TEST_F(DosFiles, DeviceInformationOfFilesAndDevices) {
    Handle f = MustCreate("A.DAT");
    std::uint16_t word = 0;
    ASSERT_EQ(GetDeviceInfo(f, &word), kOk);
    EXPECT_EQ(word & kDeviceIsDevice, 0);
    // For a file this bit is set until the first write and clear afterwards.
    EXPECT_EQ(word & 0x40, 0x40) << "not written yet";
    std::size_t done = 0;
    ASSERT_EQ(Write(f, "x", 1, &done), kOk);
    ASSERT_EQ(GetDeviceInfo(f, &word), kOk);
    EXPECT_EQ(word & 0x40, 0);
    // Only devices have a raw mode; a file refuses the call.
    EXPECT_EQ(SetDeviceInfo(f, kDeviceRaw), kInvalidFunction);

    Handle n = -1;
    ASSERT_EQ(Open("NUL", kWrite, &n), kOk);
    ASSERT_EQ(GetDeviceInfo(n, &word), kOk);
    // The whole word is compared, so a freshly opened NUL must not have the raw bit or any other
    // bit set.
    EXPECT_EQ(word, kDeviceIsDevice | kDeviceIsNul);
    ASSERT_EQ(SetDeviceInfo(n, word | kDeviceRaw), kOk);
    ASSERT_EQ(GetDeviceInfo(n, &word), kOk);
    EXPECT_EQ(word, kDeviceIsDevice | kDeviceIsNul | kDeviceRaw);
    ASSERT_EQ(SetDeviceInfo(n, word & ~kDeviceRaw), kOk);
    ASSERT_EQ(GetDeviceInfo(n, &word), kOk);
    EXPECT_EQ(word & kDeviceRaw, 0);
    // An arbitrary word is rejected, so callers should change bits in the word that GetDeviceInfo
    // gave them.
    EXPECT_EQ(SetDeviceInfo(n, 0x1234), kInvalidData);

    ASSERT_EQ(GetDeviceInfo(kStdPrinter, &word), kOk);
    EXPECT_TRUE(word & kDeviceIsDevice);
    EXPECT_EQ(GetDeviceInfo(99, &word), kInvalidHandle);
    Version v = DosVersion();
    // Major and minor are joined into one number, so that 3.30 becomes 330 and 4.0 becomes 400.
    EXPECT_GE(v.major * 100 + v.minor, 330);
}

TEST_F(DosFiles, NamesFallBackToTheOneEntryThatDiffersOnlyInCase) {
    std::filesystem::create_directory("data");
    Spit("data/vdr1.dat", "lower");
    Spit("dup.txt", "lower");
    // Needs a host file system that tells case apart; elsewhere this would overwrite dup.txt and
    // leave no ambiguity to test.
    Spit("DUP.TXT", "upper");
    Spit("Exact.Txt", "mixed");
    struct Case {
        const char* name;
        int error;
        const char* contents;
    };
    const Case cases[] = {
        {"data/vdr1.dat", kOk, "lower"},
        {"DATA/VDR1.DAT", kOk, "lower"},
        {"Data\\Vdr1.Dat", kOk, "lower"},
        {"dup.txt", kOk, "lower"},  // exact names win
        {"DUP.TXT", kOk, "upper"},
        {"Dup.Txt", kFileNotFound, ""},  // two candidates: neither is guessed
        {"EXACT.TXT", kOk, "mixed"},
        {"EXACT.TXT   ", kOk, "mixed"},  // padding of a fixed-length name
        {"DATA/NONE.DAT", kFileNotFound, ""},
        {"NODIR/VDR1.DAT", kPathNotFound, ""},
    };
    for (const Case& c : cases) {
        Handle h = -1;
        EXPECT_EQ(Open(c.name, kRead, &h), c.error) << c.name;
        if (c.error != kOk) continue;
        char buf[16];
        std::size_t done = 0;
        EXPECT_EQ(Read(h, buf, sizeof buf, &done), kOk);
        EXPECT_EQ(std::string(buf, done), c.contents) << c.name;
        // The name comes back as the caller gave it, with its backslashes, case and padding, and
        // not as the host spells it.
        EXPECT_EQ(PathOf(h), c.name);
        Close(h);
    }
    // Create and delete find the same entry instead of making a second one.
    Handle h = MustCreate("DATA\\VDR1.DAT", "new");
    Close(h);
    EXPECT_EQ(Slurp("data/vdr1.dat"), "new");
    // A new "DATA" beside "data" would mean that Create matched only the exact directory name.
    EXPECT_FALSE(Exists("DATA"));
    EXPECT_EQ(Delete("DATA/VDR1.DAT"), kOk);
    EXPECT_FALSE(Exists("data/vdr1.dat"));
}

TEST_F(DosFiles, DriveAndBackslashesInAbsoluteNames) {
    Spit("A.DAT", "abc");
    std::string dos = "C:" + dir_ + "\\A.DAT";
    // The directory comes with the host's slashes; turning them all round gives a name written
    // wholly the DOS way.
    for (char& c : dos) {
        if (c == '/') c = '\\';
    }
    Handle h = -1;
    ASSERT_EQ(Open(dos, kRead, &h), kOk) << dos;
    FindResult r;
    EXPECT_EQ(FindFirst(dos, &r), kOk);
    EXPECT_TRUE(r.exists);
}

TEST_F(DosFiles, FindFirstTellsFilesDirectoriesAndDevices) {
    Spit("A.DAT", "abcde");
    std::filesystem::create_directory("SUB");
    struct Case {
        const char* name;
        int error;
        bool exists, directory;
        std::uint32_t size;
    };
    const Case cases[] = {
        {"A.DAT", kOk, true, false, 5},
        {"a.dat", kOk, true, false, 5},
        {"SUB", kOk, true, true, 0},
        {"LPT1", kOk, true, false, 0},
        {"NONE.DAT", kFileNotFound, false, false, 0},
        {"NODIR/A.DAT", kPathNotFound, false, false, 0},
    };
    for (const Case& c : cases) {
        FindResult r;
        // Starts as the opposite of what is expected, so FindFirst has to set it, on failure too.
        r.exists = !c.exists;
        EXPECT_EQ(FindFirst(c.name, &r), c.error) << c.name;
        EXPECT_EQ(r.exists, c.exists) << c.name;
        EXPECT_EQ(r.directory, c.directory) << c.name;
        // A directory's size is not compared, so the 0 in the SUB row means nothing. LPT1 exists
        // with size 0 although it has no file.
        if (!c.directory) {
            EXPECT_EQ(r.size, c.size) << c.name;
        }
    }
}

}  // namespace
}  // namespace vdr::dos
