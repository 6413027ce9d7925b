// Test support for the data file engine: a scratch directory to work in, small
// declarations, and ways to look at the bytes of the files on disk.
//
// Every test runs in a fresh directory of its own (the engine names files relative
// to the current directory), with a fixed stepping clock so change stamps are known,
// and leaves nothing open behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datafile/data_file.h"
#include "datafile/declaration.h"

namespace vdr::testing {

// A scratch directory that is the current directory while it lives.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};

// The bytes of a file ("" when missing).
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool FileExists(const std::string& path);

// The bytes of the vendor file set in the current directory by file name
// (VDR1.DAT, VDR1.MEM, VDR1.K01 to VDR1.K07), the data file's last-change stamp
// blanked out: it is taken anew at every header write, so two runs that store the
// same records differ in it alone.
using FileSetBytes = std::map<std::string, std::vector<std::uint8_t>>;
FileSetBytes VendorFileSet();
// Writes such bytes back (the stamp as it was blanked).
void WriteFileSet(const FileSetBytes& files);

// A small file without keys or memo: "T:NAME" string 8, "T:AMOUNT" decimal of 5
// digits (3 bytes), "T:CODE" string 1: a record of 12 bytes, 17 on disk.
datafile::FileDeclaration SmallDeclaration(const std::string& name = "SMALL");

// The small file with a memo of 1000 bytes, a key without duplicates on NAME
// ("T:BY_NAME") and one with duplicates on CODE ("T:BY_CODE").
datafile::FileDeclaration KeyedDeclaration();

// A data file of a declaration with its own record buffer.
struct FileUnderTest {
    explicit FileUnderTest(const datafile::FileDeclaration& d);
    datafile::FileDeclaration decl;
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> memo;
    datafile::DataFile file;

    // Fills the record buffer with `text`, blank padded (the small file's NAME is
    // the first 8 bytes, so a short text names a record).
    void Fill(const std::string& text);
    std::string Text(std::size_t length) const;
};

// Runs `body` in a forked copy of this process that stands for a second program
// (with a FileOpenTable of its own) and `meanwhile`, if given, in this one; returns
// the second program's exit status: what `body` returned (or passed to _exit), 20
// when it threw, 128 + the signal that ended it, -1 when it could not be run.
int RunSecondProgram(const std::function<int()>& body, const std::function<void()>& meanwhile = {});
// The same with a pause: `before` runs in the second program, then `meanwhile`
// in this one while the second waits, then `after` in the second (unless
// `before` returned other than 0, which is then the status).
int RunSecondProgramAroundThis(const std::function<int()>& before,
                               const std::function<void()>& meanwhile,
                               const std::function<int()>& after);

// The engine's global state back to nothing open, error code 0.
class DataFileTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    ScratchDirectory dir_;
};

// The caches' tests: virtual memory fresh before and after each, and a file made
// with `records` records whose first field is `name(i)` for i from 1.
class CacheTest : public DataFileTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    static void Make(FileUnderTest& t, int records, const std::function<std::string(int)>& name);
};

}  // namespace vdr::testing
