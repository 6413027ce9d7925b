// Scratch directories, small declarations and file helpers for the engine tests.
#include "support/datafile_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/virtual_memory.h"
#include "datafile/data_file_header.h"
#include "datafile/engine_error.h"
#include "datafile/engine_state.h"
#include "datafile/file_io.h"
#include "datafile/file_open_table.h"
#include "datafile/file_statements.h"
#include "platform/clock.h"
#include "platform/dos.h"

namespace vdr::testing {

// The template is a local array because mkdtemp writes the chosen name over its X characters.
// Failure aborts before the working directory is changed, so no test can go on in a directory that
// is not its own.
ScratchDirectory::ScratchDirectory() {
    char tmpl[] = "/tmp/vdr-datafile-XXXXXX";
    char* made = mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    path_ = made;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

// The working directory is put back first, so the process does not stand in the tree being
// removed. With an error_code, neither call throws out of the destructor, and a failure passes
// silently.
ScratchDirectory::~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

// A missing file leaves the stream failed and the iterator at its end, so it gives the same empty
// vector as a file of no bytes; FileExists tells the two apart.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

FileSetBytes VendorFileSet() {
    FileSetBytes files;
    for (const char* name : {"VDR1.DAT", "VDR1.MEM", "VDR1.K01", "VDR1.K02", "VDR1.K03", "VDR1.K04",
                             "VDR1.K05", "VDR1.K06", "VDR1.K07"}) {
        std::vector<std::uint8_t> bytes = ReadBytes(name);
        // The size is tested because a missing or cut-off VDR1.DAT comes back shorter than a
        // header, and the fill would run past its end. The checksum itself is kept: the blanked
        // range stops just before it.
        if (std::string(name) == "VDR1.DAT" && bytes.size() >= datafile::kHeaderSize)
            std::fill(bytes.begin() + datafile::header::kChangeTime,
                      bytes.begin() + datafile::header::kChecksum, 0);
        // A missing file still gets an entry, with no bytes, so WriteFileSet later creates it
        // empty.
        files[name] = std::move(bytes);
    }
    return files;
}

void WriteFileSet(const FileSetBytes& files) {
    for (const auto& [name, bytes] : files) WriteBytes(name, bytes);
}

int RunSecondProgram(const std::function<int()>& body, const std::function<void()>& meanwhile) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int status = 20;
        try {
            // The forked copy inherits this process's open-file table, so it is replaced before
            // the body runs. Being inside the try, a throw here also ends in status 20.
            datafile::OpenFiles() = datafile::FileOpenTable();
            status = body();
        } catch (...) {
        }
        // Leaving through _exit skips the destructors and exit handlers copied by the fork.
        // Otherwise the copy's ScratchDirectory could remove the directory that the first program
        // is still using.
        _exit(status);
    }
    // The second program is already running by now, and nothing here orders its steps against
    // these. A test that needs an order uses RunSecondProgramAroundThis.
    if (meanwhile) meanwhile();
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    // Only the low 8 bits of an exit status survive, so a body returning 256 would read as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Both pipes are made before the fork, so the two processes share them. One byte on to_first says
// that `before` is done, and one byte on to_second lets `after` begin.
int RunSecondProgramAroundThis(const std::function<int()>& before,
                               const std::function<void()>& meanwhile,
                               const std::function<int()>& after) {
    int to_second[2];
    int to_first[2];
    if (pipe(to_second) != 0) return -1;
    if (pipe(to_first) != 0) {
        close(to_second[0]);
        close(to_second[1]);
        return -1;
    }
    const int status = RunSecondProgram(
        [&] {
            const int early = before();
            // Leaving without writing the byte closes this program's end of to_first, so the other
            // side's read returns 0 and `meanwhile` is skipped.
            if (early != 0) return early;
            char go = 'g';
            if (write(to_first[1], &go, 1) != 1 || read(to_second[0], &go, 1) != 1) return 30;
            return after();
        },
        [&] {
            // The second program's ends: should it end early, the read below
            // sees the end of the pipe instead of waiting for ever.
            close(to_first[1]);
            close(to_second[0]);
            char go = 0;
            if (read(to_first[0], &go, 1) != 1) return;
            meanwhile();
            if (write(to_second[1], &go, 1) != 1) ADD_FAILURE() << "the second program is gone";
        });
    close(to_second[1]);
    close(to_first[0]);
    return status;
}

datafile::FileDeclaration SmallDeclaration(const std::string& name) {
    using namespace datafile;
    FileDeclaration d;
    d.label = name;
    d.name = name;
    d.prefix = "T";
    d.prefix_extra = "   ";
    d.attributes = kAttrCreate | kAttrReclaim;
    // The record size is the end of the last field: 8 bytes of name, 3 of decimal and 1 of code
    // make 12. Changing a field's length moves the offsets after it and this size.
    d.record_size = 12;
    d.fields = {
        {"T:NAME", kFieldString, 0, 8, 0, 0, {}},
        {"T:AMOUNT", kFieldDecimal, 8, 3, 5, 0, {}},
        {"T:CODE", kFieldString, 11, 1, 0, 0, {}},
    };
    return d;
}

datafile::FileDeclaration KeyedDeclaration() {
    using namespace datafile;
    FileDeclaration d = SmallDeclaration();
    d.attributes |= kAttrMemo;
    d.memo = MemoDeclaration{"TEXT", 1000, 0, 50};
    KeyDeclaration name;
    name.name = "T:BY_NAME";
    // Fields are numbered from 1 here: 1 is T:NAME and 3, below, is T:CODE. The fields must
    // already be in `d`, as the component is worked out from it.
    name.components.push_back(ComponentFor(d, 1));
    KeyDeclaration code;
    code.name = "T:BY_CODE";
    code.flags = kKeyDuplicates;
    code.components.push_back(ComponentFor(d, 3));
    d.keys = {name, code};
    return d;
}

// Members are initialised in the order the struct declares them, so `file` has to stay declared
// after the declaration and the two buffers it is built from.
FileUnderTest::FileUnderTest(const datafile::FileDeclaration& d)
    : decl(d),
      record(d.record_size, ' '),
      memo(d.memo ? d.memo->length : 0, ' '),
      file(decl, record, memo) {}

// Blanking covers the whole record, so in the small file T:AMOUNT holds blanks, not a decimal
// zero. Text past 8 bytes runs on into that field, and text past the record size is cut.
void FileUnderTest::Fill(const std::string& text) {
    std::fill(record.begin(), record.end(), std::uint8_t{' '});
    std::copy_n(text.begin(), std::min(text.size(), record.size()), record.begin());
}

// `length` must not exceed the record size, as it is not checked. Blanks that belong to the end of
// the value are lost with the padding.
std::string FileUnderTest::Text(std::size_t length) const {
    std::string s(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void DataFileTest::SetUp() {
    clock::SetStepping({2026, 12, 20, 0}, {10, 0, 0, 0}, 0);
    datafile::SetDurableWrites(false);
    datafile::ResetErrorCode();
}

// The faults armed go with the test's own injection (tests/fault_scope.cpp);
// the engine starts the next test as a fresh run.
void DataFileTest::TearDown() {
    // This runs before the fixture is destroyed, so files are closed before dir_ removes the
    // directory they are in.
    datafile::Engine().Reset();
    dos::CloseAllFiles();
    clock::UseSystem();
}

void CacheTest::SetUp() {
    DataFileTest::SetUp();
    ResetVirtualMemory();
}

void CacheTest::TearDown() {
    DataFileTest::TearDown();
    ResetVirtualMemory();
}

// A failed ASSERT returns from this function only; the calling test goes on unless it checks
// HasFatalFailure.
void CacheTest::Make(FileUnderTest& t, int records, const std::function<std::string(int)>& name) {
    ASSERT_EQ(datafile::CreateFile(t.file), 0) << datafile::ErrorText();
    for (int i = 1; i <= records; ++i) {
        t.Fill(name(i));
        datafile::AddRecord(t.file);
        ASSERT_EQ(datafile::ErrorCode(), 0);
    }
}

}  // namespace vdr::testing
