// vdr1: the vendor directory on the terminal.
//
// Takes the terminal (alternate screen, raw keys), runs the program in its data
// folder (--data DIR, VDR_DATA, else the current folder) with the command line
// it was given, and gives the terminal back on every way out. The program's own
// options are DOS style; only its few long options (--help, --version, --data)
// come first, in the Linux form, and are read before the terminal is taken. A
// Linux long option among the DOS ones, or a lone argument naming a folder
// (which the DOS command line would quietly store), is refused then too.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/terminal.h"
#include "tools/common/command_line.h"
#include "tools/common/data_folder.h"

namespace {

constexpr int kExitFailure = 255;

constexpr vdr::cli::Option kOptions[] = {
    {"data", 0, "DIR", "work on the file set in DIR (default: VDR_DATA, else here)"},
};

vdr::cli::ProgramText ProgramText(const std::string& data_option) {
    vdr::cli::ProgramText t;
    t.name = "vdr1";
    t.purpose = "the vendor directory: products and the vendors that supply them";
    t.synopsis = {"[--data DIR] [DOS-OPTION...]"};
    t.description =
        "The vendor directory on the terminal, in its data folder (VDR1.DAT, its key files\n"
        "VDR1.K01-K07 and its memo file VDR1.MEM, created empty on the first run).";
    t.usage_note = "The data folder now: " + vdr::cli::DataFolderNow(data_option) + ".";
    t.options = kOptions;
    t.sections.push_back(
        {"DOS options",
         "Letters in either case; switches can be joined (/bc). A lone argument fills the\n"
         "first option not given (X, stored only, then V, B ...); one that names a folder\n"
         "is refused (use --data).",
         {{"/b, b=N", "beeps off (b=Y on)"},
          {"v=MINUTES",
           "blank the screen after MINUTES idle minutes\n(1-60; 0 or /v never; default 10)"},
          {"/l, l=N", "leave Num Lock alone (l=Y switch it on in numeric fields)"},
          {"/e, e=Y", "read the keyboard with the enhanced-keyboard functions"},
          {"/s, s=N", "no pause in an error report of more than eight lines"},
          {"/m, m=Y", "a floating-point error stops the program (error 26)"},
          {"/c, c=Y", "never show the stop prompt: continue at once"},
          {"/f, f=Y", "fast video"}}});
    t.sections.push_back(
        {"Exit status",
         "",
         {{"0", "normal end (also quitting at the stop prompt, Abort)"},
          {"2", "a wrong command line, or a terminal that cannot move its cursor\n(TERM=dumb)"},
          {"255", "a fatal error, too many arguments, or no terminal"}}});
    t.sections.push_back(
        {"Environment",
         "",
         {{"VDR_DATA", "the data folder when --data names none"},
          {"VDR_PRN, VDR_LPT1-3", "where printer output goes: a file, or |command"},
          {"VDR_ESC_DELAY", "milliseconds a lone Esc waits (default 25)"},
          {"VDR_KEYMAP", "the key map file (default ~/.config/vdr1/keys.map)"},
          {"VDR_VIDEO_MODE", "2 black-and-white, 7 monochrome; colour otherwise"},
          {"VORVM0-VORVM4", "virtual-memory areas"},
          {"NOLOCKS", "when set, Num Lock is left alone"}}});
    t.sections.push_back({"Files",
                          "",
                          {{"VDR1.DAT, VDR1.K01-K07, VDR1.MEM", "the file set, in the data folder"},
                           {"VORTAIN.DMP", "the dump: what each fatal error showed, appended"},
                           {"Vdr1.hlp",
                            "the help file: as named, along PATH, beside the program,\n"
                            "then in share/vdr1 of its installation"}}});
    t.see_also = "vdr1-tool(1), vdr1-print(1), vdr1-keys(1), vdr1-script(1), vdr1-help(1)";
    return t;
}

}  // namespace

// How many of the arguments are the leading long options (with --data's value).
std::size_t LongOptionCount(const std::vector<std::string>& args) {
    std::size_t n = 0;
    if (!args.empty() && args[0] == "-h") return 1;
    while (n < args.size() && args[n].size() > 2 && args[n].rfind("--", 0) == 0) {
        const std::string& a = args[n++];
        // --data, or a shortening of it, takes the next argument.
        if (a.find('=') == std::string::npos && std::string_view("--data").starts_with(a)) ++n;
    }
    return std::min(n, args.size());
}

int main(int argc, char** argv) {
    const std::vector<std::string> all(argv + 1, argv + argc);
    const std::size_t count = LongOptionCount(all);
    const std::vector<std::string> leading(all.begin(), all.begin() + static_cast<long>(count));
    std::vector<std::string> args(all.begin() + static_cast<long>(count), all.end());
    if (!args.empty() && args[0] == "--") args.erase(args.begin());

    // The usage names the folder that would be used, so --data is looked at first.
    std::string data_option;
    for (std::size_t i = 0; i < leading.size(); ++i) {
        if (leading[i] == "--data" && i + 1 < leading.size()) data_option = leading[i + 1];
        if (leading[i].rfind("--data=", 0) == 0) data_option = leading[i].substr(7);
    }
    vdr::cli::Parsed parsed;
    if (auto done = vdr::cli::ParseProgram(ProgramText(data_option), leading,
                                           vdr::cli::Stop::kNever, &parsed))
        return *done;
    for (const std::string& a : args) {
        if (a.size() > 2 && a.compare(0, 2, "--") == 0)
            return vdr::cli::WrongCommandLine(
                "vdr1", "unknown option '" + a + "' (vdr1 --help lists the options)");
    }
    if (const std::string f = vdr::cli::FolderArgument(args); !f.empty())
        return vdr::cli::WrongCommandLine("vdr1",
                                          f + " is a folder; to work there, use --data " + f);
    if (!vdr::cli::EnterDataFolder("vdr1", vdr::cli::ChosenDataFolder(parsed.Get("data"))))
        return vdr::cli::kExitWrongCommandLine;

    // A terminal that cannot show the screens at all is a usage error.
    if (const std::string refusal =
            vdr::platform::TerminalRefusal(vdr::platform::TerminalCapsFromEnvironment());
        !refusal.empty()) {
        std::fprintf(stderr, "vdr1: %s\n", refusal.c_str());
        return vdr::cli::kExitWrongCommandLine;
    }
    std::string error;
    auto terminal = vdr::platform::TerminalBackend::Open(&error);
    if (!terminal) {
        std::fprintf(
            stderr, "vdr1: %s\n(the program needs a terminal; vdr1-script runs it from a script)\n",
            error.c_str());
        return kExitFailure;
    }
    vdr::platform::SetBackend(std::move(terminal));
    const int code = vdr::app::RunVendorDirectory(args);
    vdr::platform::SetBackend(nullptr);
    vdr::cli::SayPrintFailure("vdr1");
    return code;
}
