// The stored format of a data file: names, header, descriptors, owner scrambling,
// change stamps, and OPEN's refusal of files that do not match the program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/vendor_file.h"
#include "core/runtime_error.h"
#include "datafile/change_stamp.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/file_names.h"
#include "datafile/file_open_table.h"
#include "datafile/file_statements.h"
#include "platform/clock.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::DataFileTest;
using testing::FileUnderTest;
using testing::ReadBytes;

// An accepted name must come back as a full path in the scratch directory: trailing spaces are
// dropped, a name without an extension gets .DAT, a name with one keeps it, and "sub/../VENDOR"
// folds back to the directory itself. Error 45 answers text that yields no usable file name. Error
// 66 answers an extension kept for companion files, matched in either case, as "vendor.k99" shows.
TEST(DataFileNames, DeclaredNamesBecomePathsOrAreRefused) {
    testing::ScratchDirectory dir;
    struct Case {
        const char* declared;
        int error;
        const char* ends_with;
    } cases[] = {
        {"VENDOR", 0, "/VENDOR.DAT"},
        {"VENDOR   ", 0, "/VENDOR.DAT"},
        {"VENDOR.XYZ", 0, "/VENDOR.XYZ"},
        {"VDR1.DAT", 0, "/VDR1.DAT"},
        {"sub/../VENDOR", 0, "/VENDOR.DAT"},
        {"VENDOR.K01", 66, ""},
        {"vendor.k99", 66, ""},
        {"VENDOR.I05", 66, ""},
        {"VENDOR.MEM", 66, ""},
        {"VENDOR.M00", 66, ""},
        {"VENDOR.LOG", 66, ""},
        {"VENDOR.T00", 66, ""},
        {"VENDOR.K0A", 0, "/VENDOR.K0A"},  // only decimal digits are reserved
        {"VENDOR.KEY", 0, "/VENDOR.KEY"},
        {"", 45, ""},
        {"    ", 45, ""},
        {"VEN*DOR", 45, ""},
        {"VEN?DOR", 45, ""},
        {"dir/", 45, ""},
        {"..", 45, ""},
        {"BAD\tNAME", 45, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(BuildDataFilePath(c.declared, &path), c.error) << c.declared;
        // The path is compared for accepted names alone, so ends_with stays empty in the refused
        // rows and the test sets no rule for what a refused call leaves in path.
        if (c.error == 0) {
            EXPECT_EQ(path, dir.Path() + c.ends_with) << c.declared;
        }
    }
}

TEST(DataFileNames, CompanionExtensionsCountInBase36) {
    struct Case {
        int ordinal;
        bool index;
        const char* ext;
    } cases[] = {{1, false, ".K01"},  {7, false, ".K07"},   {9, false, ".K09"},
                 {10, false, ".K0A"}, {35, false, ".K0Z"},  {36, false, ".K10"},
                 {37, true, ".I11"},  {1295, false, ".KZZ"}};
    for (const Case& c : cases) EXPECT_EQ(KeyExtension(c.ordinal, c.index), c.ext) << c.ordinal;
    EXPECT_EQ(CompanionPath("/d/VDR1.DAT", ".MEM"), "/d/VDR1.MEM");
    EXPECT_EQ(CompanionPath("/d/VENDOR.XYZ", ".K0A"), "/d/VENDOR.K0A");
    // The dot in the directory name /d.x must not be taken for the start of an extension; VENDOR
    // has none, so .LOG is appended.
    EXPECT_EQ(CompanionPath("/d.x/VENDOR", ".LOG"), "/d.x/VENDOR.LOG");
}

// The sizes depend on each other. Seventeen field descriptors of 27 bytes take 459, and the key
// descriptors take the other 259 of the 718. With the 85-byte header before them, the first record
// starts at 803. A change to a field or key therefore moves the data and makes existing files
// disagree with the program.
TEST(VendorDeclaration, DescriptorsPlaceRecordsWhereTheFormatSays) {
    const FileDeclaration& d = app::VendorFile();
    EXPECT_EQ(CheckDeclaration(d), "");
    EXPECT_EQ(d.fields.size(), 17u);
    EXPECT_EQ(d.keys.size(), 7u);
    EXPECT_EQ(d.DescriptorLength(), 718u);
    EXPECT_EQ(d.DataOffset(), 803u);
    EXPECT_EQ(d.StoredRecordLength(), 370);
    EXPECT_EQ(d.attributes, 0x00A8);
    const int lengths[] = {55, 55, 55, 66, 65, 52, 55};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(d.keys[i].Length(), lengths[i]) << d.keys[i].name;
        EXPECT_EQ(d.keys[i].flags, 0x30);
    }
    // BY_ZIP starts with the decimal ZIP: type 8, field 12 at 160, 5 bytes.
    const KeyComponent& zip = d.keys[app::kByZip].components[0];
    EXPECT_EQ(zip.type, kFieldDecimal);
    EXPECT_EQ(zip.field, 12);
    EXPECT_EQ(zip.offset, 160);
    EXPECT_EQ(zip.length, 5);
    // Field numbers count from 1 and the vector from 0, hence the minus 1. At two digits a byte,
    // 11 digits need five and a half bytes, so the field takes 6.
    const FieldDeclaration& phone = d.fields[app::kPhone - 1];
    EXPECT_EQ(phone.digits, 11);
    EXPECT_EQ(phone.length, 6);
    EXPECT_EQ(phone.places, 0);
    ASSERT_TRUE(d.memo.has_value());
    EXPECT_EQ(d.memo->length, 1200);
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own, and dir_
// comes from the base class.
class DataFileFormat : public DataFileTest {};

TEST_F(DataFileFormat, NewVendorFileIsHeaderAndDescriptorsOnly) {
    FileUnderTest t(app::VendorFile());
    ASSERT_EQ(CreateFile(t.file), 0) << ErrorText();
    // The file is read while still open, so the header and descriptors must have reached the disk
    // by the time CreateFile returns.
    const auto bytes = ReadBytes("VDR1.DAT");
    ASSERT_EQ(bytes.size(), 803u);
    EXPECT_EQ(Word(&bytes[header::kSignature]), kDataFileSignature);
    EXPECT_EQ(Word(&bytes[header::kAttributes]), 0x00A8);
    EXPECT_EQ(bytes[header::kKeyCount], 7);
    EXPECT_EQ(DWord(&bytes[header::kRecordCount]), 0u);
    EXPECT_EQ(Word(&bytes[header::kFieldCount]), 17);
    EXPECT_EQ(Word(&bytes[header::kRecordLength]), 370);
    EXPECT_EQ(DWord(&bytes[header::kDataOffset]), 803u);
    EXPECT_EQ(
        std::string(bytes.begin() + header::kRecordName, bytes.begin() + header::kRecordName + 12),
        "RECORD      ");
    EXPECT_EQ(
        std::string(bytes.begin() + header::kMemoName, bytes.begin() + header::kMemoName + 12),
        "NOTES       ");
    EXPECT_EQ(std::string(bytes.begin() + header::kPrefix, bytes.begin() + header::kPrefix + 6),
              "VDR   ");
    EXPECT_EQ(Word(&bytes[header::kMemoLength]), 1200);
    EXPECT_EQ(Word(&bytes[header::kChecksum]), 0);
    // The first field descriptor, and the first key descriptor after the 17 fields.
    EXPECT_EQ(bytes[85], kFieldString);
    EXPECT_EQ(std::string(bytes.begin() + 86, bytes.begin() + 102), "VDR:PRODUCT     ");
    // This is 85 + 459 = 544. A key descriptor opens with its component count in one byte, then a
    // 16-byte padded name, the flags at +17 and the key length at +18; its components follow from
    // +19.
    const std::size_t key1 = 85 + 17 * 27;
    EXPECT_EQ(bytes[key1], 3);
    EXPECT_EQ(std::string(bytes.begin() + key1 + 1, bytes.begin() + key1 + 17), "VDR:BY_PRODUCT  ");
    EXPECT_EQ(bytes[key1 + 17], 0x30);
    EXPECT_EQ(bytes[key1 + 18], 55);
    // Memo file: its 6-byte header alone.
    EXPECT_EQ(ReadBytes("VDR1.MEM"), (std::vector<std::uint8_t>{'M', '3', 0, 0, 0, 0}));
    EXPECT_EQ(RecordCount(t.file), 0u);
    // Data, memo and the seven key files are all in the table of open files.
    EXPECT_EQ(OpenFiles().Entries().size(), 9u);
    EXPECT_TRUE(OpenFiles().Contains(dir_.Path() + "/VDR1.K07"));

    // Both records get the same bytes, so the second add repeats the value of each of the seven
    // keys and succeeds only if duplicates are accepted.
    std::fill(t.record.begin(), t.record.end(), std::uint8_t{'A'});
    AddRecord(t.file);
    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    const auto grown = ReadBytes("VDR1.DAT");
    // A stored record is a 5-byte prefix, status byte first, followed by the record's own bytes.
    // The second one starts at 803 + 370 = 1173, and its data at 1178.
    ASSERT_EQ(grown.size(), 803u + 2 * 370);
    EXPECT_EQ(grown[803], kStatusAdded);
    EXPECT_EQ(grown[1173], kStatusAdded);
    EXPECT_EQ(grown[1173 + 5], 'A');
    CloseFile(t.file);
    // Closing the data file must also release its memo and key files, or their entries would
    // remain here.
    EXPECT_TRUE(OpenFiles().Entries().empty());
}

TEST(OwnerKey, SumsCharacterPairsFromTheInitialValue) {
    EXPECT_EQ(OwnerKeyOf(""), kOwnerKeyInitial);
    EXPECT_EQ(OwnerKeyOf("   "), kOwnerKeyInitial);
    EXPECT_EQ(OwnerKeyOf("A"), kOwnerKeyInitial);  // a final odd character is not used
    // A pair is added as a 16-bit number with its first character in the low byte: A is 0x41 and B
    // is 0x42, giving 0x4241. The cast matters because the addition is done in int and would not
    // wrap by itself.
    EXPECT_EQ(OwnerKeyOf("AB"), static_cast<std::uint16_t>(kOwnerKeyInitial + 0x4241));
    EXPECT_EQ(OwnerKeyOf("ABC"), OwnerKeyOf("AB"));
    // Trailing spaces must go before pairing, otherwise the two blanks would add 0x2020 and a
    // padded owner would give a different key.
    EXPECT_EQ(OwnerKeyOf("AB  "), OwnerKeyOf("AB"));
    EXPECT_NE(OwnerKeyOf("owner"), OwnerKeyOf("OWNER"));
    // The sum wraps at 65536.
    EXPECT_EQ(OwnerKeyOf("\xff\xff\xff\xff"),
              static_cast<std::uint16_t>(kOwnerKeyInitial + 0xFFFF + 0xFFFF));
}

// Bytes are taken in pairs, the first XORed with the key's low byte 0x34 and the second with its
// high byte 0x12. XOR undoes itself, so one function serves both directions. The fifth byte has no
// partner and stays as it is, which means the length of the unit passed in decides which byte is
// left plain.
TEST(OwnerKey, ScramblingIsItsOwnInverseAndLeavesAnOddByte) {
    std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    Scramble(bytes, 0x1234);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1 ^ 0x34, 2 ^ 0x12, 3 ^ 0x34, 4 ^ 0x12, 5}));
    Scramble(bytes, 0x1234);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

// The small declaration has three fields; this adds an owner and one key on field 1, so its key
// descriptor starts at 85 + 3 * 27 = 166.
FileDeclaration OwnedDeclaration(std::uint16_t extra_attributes) {
    FileDeclaration d = testing::SmallDeclaration("OWNED");
    d.attributes |= kAttrOwner | extra_attributes;
    d.owner = "Secret";
    KeyDeclaration k;
    k.name = "T:BY_NAME";
    k.flags = kKeyDuplicates;
    k.components.push_back(ComponentFor(d, 1));
    d.keys.push_back(k);
    return d;
}

TEST_F(DataFileFormat, OwnerScramblesHeaderAndDescriptorsWithAChecksum) {
    FileUnderTest t(OwnedDeclaration(kAttrEncrypt));
    ASSERT_EQ(CreateFile(t.file), 0) << ErrorText();
    t.Fill("PLAINTXT");
    AddRecord(t.file);
    ASSERT_EQ(ErrorCode(), 0);
    CloseFile(t.file);

    const auto bytes = ReadBytes("OWNED.DAT");
    const std::uint16_t key = OwnerKeyOf("Secret");
    DataFileHeader h;
    std::memcpy(h.data(), bytes.data(), kHeaderSize);
    // The signature stays readable, so a file can be recognised before any owner key is applied.
    EXPECT_EQ(Word(&h[header::kSignature]), kDataFileSignature);  // never scrambled
    EXPECT_NE(DWord(&h[header::kRecordCount]), 1u);
    UnscrambleHeader(h, key);
    EXPECT_EQ(DWord(&h[header::kRecordCount]), 1u);
    // The checksum is taken over the unscrambled header, so UnscrambleHeader must run first.
    EXPECT_EQ(Word(&h[header::kChecksum]), HeaderChecksum(h));
    // The key descriptor and its component are one scrambled unit of 25 bytes.
    const std::size_t at = 85 + 3 * 27;
    // Scrambling restarts at the beginning of each unit, so exactly these 25 bytes have to be cut
    // out: 19 for the key descriptor and 6 for its one component. A slice starting one byte off
    // would pair the bytes wrongly.
    std::vector<std::uint8_t> unit(bytes.begin() + at, bytes.begin() + at + 25);
    Scramble(unit, key);
    EXPECT_EQ(unit[0], 1);
    EXPECT_EQ(std::string(unit.begin() + 1, unit.begin() + 10), "T:BY_NAME");
    EXPECT_EQ(unit[19], kFieldString);
    EXPECT_EQ(unit[24], 8);  // the last, odd byte: the component length, never scrambled
    // Record data is scrambled, the prefix is not.
    const std::size_t rec = DWord(&h[header::kDataOffset]);
    // The offset comes from the header already unscrambled above; in the raw bytes it would be
    // meaningless. The status byte stays plain.
    EXPECT_EQ(bytes[rec], kStatusAdded);
    EXPECT_EQ(std::string(bytes.begin() + rec + 5, bytes.begin() + rec + 13).find("PLAIN"),
              std::string::npos);

    // It opens again with the same owner and reads the record back.
    t.Fill("");
    ASSERT_EQ(OpenFile(t.file), 0) << ErrorText();
    GetRecord(t.file, 1);
    EXPECT_EQ(t.Text(8), "PLAINTXT");
    CloseFile(t.file);

    // A damaged checksum: 36; a different owner: the checksum fails too.
    auto damaged = bytes;
    // Scrambling is an XOR, so flipping a stored bit flips the same bit of the plain change time.
    // The checksum covers that field, and one bit is enough to break it.
    damaged[header::kChangeTime] ^= 0x01;
    testing::WriteBytes("OWNED.DAT", damaged);
    try {
        OpenFile(t.file);
        FAIL() << "opened a header with a bad checksum";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 36);
    }
    // The intact bytes go back first, so that the error below can come from the owner alone.
    testing::WriteBytes("OWNED.DAT", bytes);
    FileUnderTest other(OwnedDeclaration(kAttrEncrypt));
    // The owner is changed after the object is built, so this relies on OpenFile taking it from
    // the declaration at the time of the call.
    other.decl.owner = "Other";
    try {
        OpenFile(other.file);
        FAIL() << "opened with a different owner";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 36);
    }
}

// OPEN of a file whose header disagrees with the program: the number, whether it
// is raised, and the file left as it was.
TEST_F(DataFileFormat, MismatchedFilesAreRefusedAndLeftUntouched) {
    // A row either damages the stored bytes or alters the declaration, and the other pointer is
    // null. The lambdas must stay without captures to convert to function pointers. In the file
    // built below, field descriptors run from 85 to 166 and the key descriptor from there to 191.
    // A cut at 117 thus falls in the second field and gives 47, while one at 176 falls in the key
    // and gives 38.
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>&);
        void (*redeclare)(FileDeclaration&);
        int error;
        bool raised;
    } cases[] = {
        {"wrong signature", [](auto& b) { b[0] ^= 0xFF; }, nullptr, 36, true},
        {"short header", [](auto& b) { b.resize(40); }, nullptr, 36, true},
        {"refused bit", [](auto& b) { b[2] |= 0x10; }, nullptr, 27, false},
        {"record length", [](auto& b) { b[header::kRecordLength] += 1; }, nullptr, 47, true},
        {"key count", [](auto& b) { b[header::kKeyCount] = 2; }, nullptr, 47, true},
        {"reclaim differs", [](auto& b) { b[2] &= ~0x20; }, nullptr, 47, true},
        {"owner differs", [](auto& b) { b[2] |= 0x02; }, nullptr, 47, true},
        {"descriptors cut short", [](auto& b) { b.resize(85 + 27 + 5); }, nullptr, 47, true},
        {"key descriptor cut short", [](auto& b) { b.resize(85 + 3 * 27 + 10); }, nullptr, 38,
         true},
        {"record size redeclared", nullptr, [](FileDeclaration& d) { d.record_size = 13; }, 47,
         true},
        {"key length differs", [](auto& b) { b[85 + 3 * 27 + 18] = 9; }, nullptr, 42, true},
        {"key flags differ", nullptr, [](FileDeclaration& d) { d.keys[0].flags = 0x20; }, 42, true},
    };
    for (const Case& c : cases) {
        // A fresh directory for each row keeps one row's damage away from the next.
        testing::ScratchDirectory sub;
        FileDeclaration d = testing::SmallDeclaration();
        KeyDeclaration k;
        k.name = "T:BY_NAME";
        k.flags = kKeyDuplicates;
        k.components.push_back(ComponentFor(d, 1));
        d.keys.push_back(k);
        {
            FileUnderTest t(d);
            ASSERT_EQ(CreateFile(t.file), 0) << ErrorText();
            t.Fill("ONE");
            AddRecord(t.file);
            CloseFile(t.file);
        }
        auto bytes = ReadBytes("SMALL.DAT");
        if (c.damage) c.damage(bytes);
        testing::WriteBytes("SMALL.DAT", bytes);
        FileDeclaration declared = d;
        if (c.redeclare) c.redeclare(declared);
        FileUnderTest t(declared);
        // OpenFile reports some errors by returning a number and others by throwing, and callers
        // must handle both. The two are recorded apart, and a file wrongly accepted shows up as 0,
        // not raised.
        int number = 0;
        bool raised = false;
        try {
            number = OpenFile(t.file);
        } catch (const RuntimeError& e) {
            number = e.Number();
            raised = true;
        }
        EXPECT_EQ(number, c.error) << c.what;
        EXPECT_EQ(raised, c.raised) << c.what;
        EXPECT_FALSE(t.file.IsOpen()) << c.what;
        EXPECT_TRUE(OpenFiles().Entries().empty()) << c.what;
        // The comparison is with the bytes as damaged, so a refused open may neither repair nor
        // restamp the file.
        EXPECT_EQ(ReadBytes("SMALL.DAT"), bytes) << c.what;
    }
}

TEST_F(DataFileFormat, MissingOrDamagedMemoFileGivesItsError) {
    FileUnderTest t(app::VendorFile());
    ASSERT_EQ(CreateFile(t.file), 0);
    CloseFile(t.file);
    // The length stays at 6 bytes and just the M3 signature is wrong. The data file itself is
    // sound, yet the open must fail as a whole and leave nothing in the table.
    testing::WriteBytes("VDR1.MEM", {'X', 'X', 0, 0, 0, 0});
    EXPECT_EQ(OpenFile(t.file), 60);
    EXPECT_FALSE(t.file.IsOpen());
    EXPECT_TRUE(OpenFiles().Entries().empty());
    // A missing memo file is an unreadable one: 2 from OPEN means the data file
    // itself is missing, which callers answer with CREATE.
    std::remove("VDR1.MEM");
    EXPECT_EQ(OpenFile(t.file), 60);
    EXPECT_NE(ErrorFile().find("VDR1.MEM"), std::string::npos) << ErrorFile();
    EXPECT_FALSE(t.file.IsOpen());
}

// The clock stands still throughout, so each later stamp must come from the one before. Time
// values count hundredths from 1 at midnight: 23:59:59.98 is 8639999, the next is 8640000, the
// day's last, and the one after is 1 on the following day. Date and time must move together, or
// the order would break at midnight.
TEST_F(DataFileFormat, ChangeStampsDifferWithinOneTickAndRollOverMidnight) {
    FileUnderTest t(testing::SmallDeclaration());
    clock::SetFixed({2026, 12, 20, 0}, {23, 59, 59, 98});
    ASSERT_EQ(CreateFile(t.file), 0);
    const std::uint32_t day = DayNumberOf(2026, 12, 20);
    EXPECT_EQ(t.file.change_date, day);
    EXPECT_EQ(t.file.change_time, TimeValueOf(23, 59, 59, 98));
    AddRecord(t.file);
    EXPECT_EQ(t.file.change_time, 8640000u);  // 23:59:59.99
    AddRecord(t.file);
    EXPECT_EQ(t.file.change_date, day + 1);
    EXPECT_EQ(t.file.change_time, 1u);
    AddRecord(t.file);
    EXPECT_EQ(t.file.change_time, 2u);  // a third change in the same tick still differs
    const auto bytes = ReadBytes("SMALL.DAT");
    EXPECT_EQ(DWord(&bytes[header::kChangeDate]), day + 1);
    EXPECT_EQ(DWord(&bytes[header::kChangeTime]), 2u);
    // Day 4 is 1 January 1801. The 299 years to the end of 2099 hold 299 * 365 + 73 leap days =
    // 109208 days, so the last is 4 + 109208 - 1 = 109211.
    EXPECT_EQ(DayNumberOf(1801, 1, 1), 4u);
    EXPECT_EQ(DayNumberOf(2099, 12, 31), 109211u);
}

// Damaged files never crash the engine: every mutation of a small file either opens
// and reads, or ends in a numbered error, soft or raised.
TEST_F(DataFileFormat, DamagedFilesGiveNumberedErrorsAndNeverCrash) {
    FileDeclaration d = testing::SmallDeclaration();
    KeyDeclaration k;
    k.name = "T:BY_NAME";
    k.flags = kKeyDuplicates;
    k.components.push_back(ComponentFor(d, 1));
    d.keys.push_back(k);
    {
        FileUnderTest t(d);
        ASSERT_EQ(CreateFile(t.file), 0);
        for (const char* n : {"A", "B", "C"}) {
            t.Fill(n);
            AddRecord(t.file);
        }
        // DeleteRecord acts on the record just read, so the sample file also holds a deleted
        // record between two live ones.
        GetRecord(t.file, 2);
        DeleteRecord(t.file);
        CloseFile(t.file);
    }
    const auto good = ReadBytes("SMALL.DAT");
    const auto good_key = ReadBytes("SMALL.K01");
    // A fixed seed repeats the same 400 mutations on every run, so the round number printed with a
    // failure is enough to find it again.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 400; ++round) {
        auto bytes = good;
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int c = 0; c < changes; ++c) {
            // Mostly the header and descriptors, where the engine trusts numbers.
            const std::size_t limit = next() % 4 ? std::size_t{85 + 3 * 27 + 25} : bytes.size();
            bytes[next() % limit] = static_cast<std::uint8_t>(next() >> 16);
        }
        // Every tenth round also cuts the file short, to anything from 0 bytes to one less than
        // its full size.
        if (round % 10 == 0) bytes.resize(next() % bytes.size());
        testing::WriteBytes("SMALL.DAT", bytes);
        FileUnderTest t(d);
        try {
            if (OpenFile(t.file) != 0) continue;
            SetPosition(t.file);
            // Three records need far fewer than ten steps. The limit ends the loop even if damaged
            // numbers keep the reads succeeding, and the first error ends it sooner.
            for (int i = 0; i < 10 && ErrorCode() == 0; ++i) NextRecord(t.file);
            // The second pass walks backwards through the first key, so the damaged data file is
            // also read by way of its intact key file.
            SetPosition(KeyRef{&t.file, 0});
            for (int i = 0; i < 10 && ErrorCode() == 0; ++i) PreviousRecord(t.file);
            t.Fill("NEW");
            AddRecord(t.file);
            CloseFile(t.file);
        } catch (const RuntimeError& e) {
            // An exception of another type is not caught here and fails the test.
            EXPECT_GT(e.Number(), 0) << round;
        }
        // A throw can leave the data file and its companions open, so they are closed before the
        // files are rewritten.
        CloseAllFiles();
        // AddRecord may have changed the key file. SMALL.DAT is rewritten from the good copy at
        // the start of each round, but the key file is restored only here.
        testing::WriteBytes("SMALL.K01", good_key);
    }
}

}  // namespace
}  // namespace vdr::datafile
