// The program as a whole: its global table declares the vendor file exactly as
// the data file engine knows it, and the scripted runner starts it, creates the
// file set in an empty folder, opens it again on the next run, and ends with the
// fatal-error exit code on a damaged data file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/globals.h"
#include "app/vendor_file.h"
#include "core/file_entry.h"

namespace vdr::app {
namespace {

namespace fs = std::filesystem;

TEST(Globals, TheFileEntryDecodesToTheEngineDeclaration) {
    Globals g = BuildGlobals();
    auto decoded = DecodeFileEntry(g.space, g.file);
    ASSERT_TRUE(decoded.has_value());
    const datafile::FileDeclaration& decl = VendorFile();
    EXPECT_EQ(decoded->label, decl.label);
    EXPECT_EQ(decoded->name, decl.name);
    EXPECT_EQ(decoded->prefix, decl.prefix);
    EXPECT_EQ(decoded->attributes, decl.attributes);
    EXPECT_EQ(decoded->record_size, decl.record_size);
    ASSERT_EQ(decoded->fields.size(), decl.fields.size());
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        SCOPED_TRACE(decl.fields[i].name);
        EXPECT_EQ(decoded->fields[i].name, decl.fields[i].name);
        EXPECT_EQ(decoded->fields[i].type, decl.fields[i].type);
        EXPECT_EQ(decoded->fields[i].offset, decl.fields[i].offset);
        EXPECT_EQ(decoded->fields[i].length, decl.fields[i].length);
        EXPECT_EQ(decoded->fields[i].digits, decl.fields[i].digits);
    }
    ASSERT_EQ(decoded->keys.size(), decl.keys.size());
    for (std::size_t k = 0; k < decl.keys.size(); ++k) {
        SCOPED_TRACE(decl.keys[k].name);
        EXPECT_EQ(decoded->keys[k].name, decl.keys[k].name);
        EXPECT_EQ(decoded->keys[k].flags, decl.keys[k].flags);
        EXPECT_EQ(decoded->keys[k].length, decl.keys[k].Length());
        ASSERT_EQ(decoded->keys[k].components.size(), decl.keys[k].components.size());
        for (std::size_t c = 0; c < decl.keys[k].components.size(); ++c) {
            EXPECT_EQ(decoded->keys[k].components[c].field, decl.keys[k].components[c].field);
            EXPECT_EQ(decoded->keys[k].components[c].offset, decl.keys[k].components[c].offset);
        }
    }
    ASSERT_TRUE(decoded->memo.has_value());
    EXPECT_EQ(decoded->memo->length, decl.memo->length);
    // The record and memo buffers are the data the entries name.
    EXPECT_EQ(g.RecordBuffer().size(), 365u);
    EXPECT_EQ(g.MemoBuffer().size(), 1200u);
}

class ScriptedRun : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vdr1-program-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        script_ = dir_ / "empty.script";
        std::ofstream(script_) << "# nothing typed\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Run() {
        const std::string cmd = "cd '" + dir_.string() + "' && '" VDR_BUILD_DIR "/vdr1-script' '" +
                                script_.string() + "' >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::uintmax_t Size(const char* name) { return fs::file_size(dir_ / name); }

    fs::path dir_;
    fs::path script_;
};

TEST_F(ScriptedRun, CreatesTheFileSetThenOpensIt) {
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Size("VDR1.DAT"), 803u);
    for (const char* key :
         {"VDR1.K01", "VDR1.K02", "VDR1.K03", "VDR1.K04", "VDR1.K05", "VDR1.K06", "VDR1.K07"}) {
        EXPECT_EQ(Size(key), 1024u) << key;
    }
    EXPECT_EQ(Size("VDR1.MEM"), 6u);

    const auto stamp = fs::last_write_time(dir_ / "VDR1.DAT");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Size("VDR1.DAT"), 803u);
    EXPECT_EQ(fs::last_write_time(dir_ / "VDR1.DAT"), stamp);
}

TEST_F(ScriptedRun, DeletedKeyFilesAreRebuiltAsTheyWere) {
    const std::string csv = (dir_ / "rows.csv").string();
    std::ofstream(csv) << "PRODUCT,COMPANY,CITY,STATE\nWidgets,Acme,Boston,MA\n"
                          "Gears,Bolt Co,Austin,TX\nSprings,Acme,Albany,NY\n";
    const std::string import = "cd '" + dir_.string() + "' && '" VDR_BUILD_DIR
                               "/vdr1-tool' import rows.csv >/dev/null 2>&1";
    ASSERT_EQ(std::system(import.c_str()), 0);
    ASSERT_EQ(Run(), 0);
    auto bytes = [&](const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string k3 = bytes("VDR1.K03"), k7 = bytes("VDR1.K07"), data = bytes("VDR1.DAT");
    fs::remove(dir_ / "VDR1.K03");
    fs::remove(dir_ / "VDR1.K07");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(bytes("VDR1.K03"), k3);
    EXPECT_EQ(bytes("VDR1.K07"), k7);
    EXPECT_EQ(bytes("VDR1.DAT").size(), data.size());
}

TEST_F(ScriptedRun, ADamagedDataFileEndsWithTheFatalExitCode) {
    std::ofstream(dir_ / "VDR1.DAT") << "not a data file";
    EXPECT_EQ(Run(), 255);
    EXPECT_EQ(Size("VDR1.DAT"), 15u);  // left as it was
}

}  // namespace
}  // namespace vdr::app
