// The programs as a user gets them: installed into a prefix (cmake --install),
// or from the .deb unpacked, and run from another folder with only the
// prefix's bin/ on PATH. Every program answers --version and --help, the help
// file is found where it was installed, each manual page renders without a
// warning, the completions offer the data tool's commands, and a listing
// printed through the installed vdr1-print comes out as a PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/datafile_fixture.h"
#include "support/tmux_session.h"
#include "support/tool_runner.h"

namespace vdr::testing {
namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"vdr1",      "vdr1-tool",   "vdr1-print",
                                 "vdr1-help", "vdr1-script", "vdr1-keys"};

struct Ran {
    int status = -1;
    std::string out;  // standard output and error together
};

Ran Sh(const std::string& command) {
    Ran r;
    std::FILE* p = ::popen(("{ " + command + "; } 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Runs `command` in the current folder with only `bin` (and the system's own
// folders, for sh and man) on PATH.
Ran From(const std::string& bin, const std::string& command) {
    return Sh("PATH='" + bin + ":/usr/bin:/bin' " + command);
}

std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
    return files;
}

// What every installed tree must do, run from the current folder.
void ChecksOfAnInstalledTree(const std::string& prefix) {
    const std::string bin = prefix + "/bin";
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        Ran r = From(bin, std::string(program) + " --version");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(program) + " " + VDR_VERSION + "\n");
        r = From(bin, std::string(program) + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + program, 0), 0u) << r.out;
    }
    // F1 in the main menu opens the help window from the installed help file:
    // there is none here, on PATH or beside the program.
    WriteText("help.scr", "F1 snap Esc Esc\n");
    const Ran help = From(bin, "vdr1-script help.scr");
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_NE(help.out.find("Help: Main menu"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("No help is available"), std::string::npos);
}

class Install : public ::testing::Test {
  protected:
    ScratchDirectory dir_;
};

TEST_F(Install, IntoAPrefixTheProgramsRunFromAnotherFolder) {
    const std::string prefix = dir_.Path() + "/prefix";
    const Ran installed =
        Sh("cmake --install '" + BuildDir() + "' --prefix '" + prefix + "' >/dev/null");
    ASSERT_EQ(installed.status, 0) << installed.out;
    // Exactly these files: no tests, benchmarks or fuzz targets.
    std::set<std::string> expected = {"share/vdr1/Vdr1.hlp", "share/doc/vdr1/README.md",
                                      "share/doc/vdr1/CHANGELOG.md",
                                      "share/zsh/site-functions/_vdr1"};
    for (const char* p : kPrograms) {
        expected.insert(std::string("bin/") + p);
        expected.insert(std::string("share/man/man1/") + p + ".1");
        expected.insert(std::string("share/bash-completion/completions/") + p);
    }
    EXPECT_EQ(FilesUnder(prefix), expected);

    fs::create_directory("work");
    fs::current_path("work");
    ChecksOfAnInstalledTree(prefix);
    // --data opens the set of the folder it names.
    fs::create_directory("set");
    ASSERT_EQ(From(prefix + "/bin", "vdr1-tool -C set demo 4").status, 0);
    WriteText("menu.scr", "snap Esc\n");
    const Ran menu = From(prefix + "/bin", "vdr1-script --data set menu.scr");
    EXPECT_NE(menu.out.find("TOTAL RECORDS       4"), std::string::npos) << menu.out;

    // Each manual page renders, and man has nothing to warn about.
    for (const char* p : kPrograms) {
        SCOPED_TRACE(p);
        const std::string page = prefix + "/share/man/man1/" + p + ".1";
        const Ran warnings = Sh("MANWIDTH=80 man --warnings -l '" + page + "' 2>&1 >/dev/null");
        EXPECT_EQ(warnings.status, 0);
        EXPECT_EQ(warnings.out, "");
        const Ran text = Sh("MANWIDTH=80 man -l '" + page + "' 2>/dev/null");
        EXPECT_NE(text.out.find("SYNOPSIS"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("--version"), std::string::npos) << text.out;
    }

    // The bash completion offers the data tool's commands and a command's options.
    if (fs::exists("/usr/share/bash-completion/bash_completion")) {
        // The words typed so far, the last the one to complete, as bash gives them
        // to the completion function of the program (the first word); what it
        // offers, one a line (bash shows a word offered twice once).
        auto complete = [&](const std::string& words) {
            const std::string program = words.substr(0, words.find(' '));
            return From(prefix + "/bin",
                        "bash -c 'source /usr/share/bash-completion/bash_completion; source " +
                            prefix + "/share/bash-completion/completions/" + program +
                            "; COMP_WORDS=(" + words +
                            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=\"" + words +
                            "\"; COMP_POINT=${#COMP_LINE}; " + "f=$(complete -p " + program +
                            " | sed \"s/.*-F \\([^ ]*\\).*/\\1/\"); " + "$f " + program +
                            " \"${COMP_WORDS[COMP_CWORD]}\"; printf \"%s\\n\" \"${COMPREPLY[@]}\" "
                            "| sort -u'")
                .out;
        };
        EXPECT_EQ(complete("vdr1-tool re"), "rebuild\nrestore\n");
        EXPECT_EQ(complete("vdr1-tool -C set im"), "import\n");
        EXPECT_EQ(complete("vdr1-tool import --dr"), "--dry-run\n");
        EXPECT_EQ(complete("vdr1-print --pap"), "--paper\n");
        EXPECT_EQ(complete("vdr1 --da"), "--data\n");
    }
    // zsh, in a pseudo-terminal of its own: Tab after the words shows what the
    // completion offers (a list, or the one word filled in).
    if (Sh("command -v zsh >/dev/null").status == 0) {
        WriteText("complete.zsh",
                  "zmodload zsh/zpty\n"
                  "zpty z zsh -f -i\n"
                  "zpty -w z \"PS1='>'; PATH=$1/bin:\\$PATH; "
                  "fpath=($1/share/zsh/site-functions \\$fpath); "
                  "autoload -Uz compinit; compinit -u -D\"\n"
                  "zpty -n -w z \"$2\"$'\\t'\n"
                  "sleep 1\n"
                  "local out chunk\n"
                  "while zpty -r -t z chunk; do out+=$chunk; done\n"
                  "print -r -- \"$out\"\n"
                  "zpty -d z\n");
        auto offered = [&](const std::string& words) {
            return Sh("zsh -f complete.zsh '" + prefix + "' '" + words + "'").out;
        };
        EXPECT_NE(offered("vdr1-tool re").find("rebuild  restore"), std::string::npos);
        EXPECT_NE(offered("vdr1-print --pap").find("vdr1-print --paper"), std::string::npos);
    }
}

TEST_F(Install, ThePackagesHoldTheTreeAndTheDebUnpackedRunsAndPrintsAListing) {
    const Ran built = Sh("cpack -G 'DEB;TGZ' --config '" + BuildDir() + "/CPackConfig.cmake' -B '" +
                         dir_.Path() + "/package' >/dev/null");
    ASSERT_EQ(built.status, 0) << built.out;
    // The .tar.gz holds the installed tree, under one folder named for the version.
    const Ran listed = Sh("tar tzf package/vdr1-" + std::string(VDR_VERSION) + "-*.tar.gz");
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("vdr1-" + std::string(VDR_VERSION) + "-"), std::string::npos);
    for (const char* file : {"/bin/vdr1", "/bin/vdr1-print", "/share/vdr1/Vdr1.hlp",
                             "/share/man/man1/vdr1-tool.1", "/share/doc/vdr1/CHANGELOG.md"})
        EXPECT_NE(listed.out.find(std::string(file) + "\n"), std::string::npos) << file << "\n"
                                                                                << listed.out;
    const Ran unpacked = Sh("dpkg-deb -x package/vdr1_" + std::string(VDR_VERSION) + "_*.deb root");
    ASSERT_EQ(unpacked.status, 0) << unpacked.out;
    const Ran depends = Sh("dpkg-deb -f package/vdr1_*.deb Depends");
    EXPECT_NE(depends.out.find("libarchive"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("libcairo2"), std::string::npos) << depends.out;

    const std::string prefix = dir_.Path() + "/root/usr";
    fs::create_directory("work");
    fs::current_path("work");
    ASSERT_EQ(From(prefix + "/bin", "vdr1-tool demo 20").status, 0);
    ChecksOfAnInstalledTree(prefix);
    // A listing sent to LPT1, which pipes into the unpacked vdr1-print.
    WriteText("list.scr", "\"R\" Enter \"A\" Enter \"LPT1\" Enter \"*\" Enter");
    const Ran printed =
        From(prefix + "/bin", "VDR_LPT1='|vdr1-print --pdf listing.pdf' vdr1-script list.scr");
    EXPECT_EQ(printed.status, 3) << printed.out;  // the script ran out at the menu
    const Ran info = Sh("pdfinfo listing.pdf");
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Pages:"), std::string::npos) << info.out;
}

// The program itself in a real terminal, started from one folder with --data
// naming another: the main menu counts the other folder's records, and nothing
// is made where it was started.
TEST_F(Install, TheProgramWorksInTheFolderDataNames) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    fs::create_directory("set");
    ASSERT_EQ(Sh(BuildDir() + "/vdr1-tool -C set demo 3").status, 0);
    TmuxSession tmux("vdr1data");
    tmux.Start("cd '" + dir_.Path() + "' && " + BuildDir() +
               "/vdr1 --data set; echo PROGRAM-ENDED=$?; sleep 30");
    ASSERT_TRUE(tmux.WaitForText("TOTAL RECORDS       3")) << tmux.Pane();
    tmux.Send("Escape");
    ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED=0")) << tmux.Pane();
    EXPECT_FALSE(FileExists("VDR1.DAT"));
    EXPECT_TRUE(FileExists("set/VDR1.DAT"));
}

}  // namespace
}  // namespace vdr::testing
