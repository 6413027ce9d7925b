// vdr1: the vendor directory on the terminal.
//
// Takes the terminal (alternate screen, raw keys), runs the program in the
// current directory with the command line it was given, and gives the terminal
// back on every way out. `--help` (or `-h`) alone prints the usage without
// taking the terminal; an argument in the Linux long-option form is refused
// before the terminal is taken, since the program's own options are DOS style.
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/terminal.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 255;

constexpr const char* kUsage =
    "usage: vdr1 [OPTION...]\n"
    "The vendor directory in the current directory (VDR1.DAT, its key files VDR1.K01-K07\n"
    "and its memo file VDR1.MEM, created empty on the first run).\n"
    "\n"
    "Options are DOS style, letters in either case; switches can be joined (/bc):\n"
    "  /b, b=N     beeps off (b=Y on)\n"
    "  v=MINUTES   blank the screen after MINUTES idle minutes (1-60; 0 or /v never;\n"
    "              default 10)\n"
    "  /l, l=N     leave Num Lock alone (l=Y switch it on in numeric fields)\n"
    "  /e, e=Y     read the keyboard with the enhanced-keyboard functions\n"
    "  /s, s=N     no pause in an error report of more than eight lines\n"
    "  /m, m=Y     a floating-point error stops the program (error 26)\n"
    "  /c, c=Y     never show the stop prompt: continue at once\n"
    "  /f, f=Y     fast video\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 normal end (also quitting at the stop prompt); 2 unknown option\n"
    "or a terminal that cannot move its cursor (TERM=dumb);\n"
    "255 fatal error, too many arguments, or no terminal.\n"
    "More: README.md and docs/runtime.md.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        if (std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0) {
            std::perror("vdr1: cannot write the usage");
            return kExitFailure;
        }
        return 0;
    }
    for (const std::string& a : args) {
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "vdr1: unknown option '%s' (vdr1 --help lists the options)\n",
                         a.c_str());
            return kExitUsage;
        }
    }
    // A terminal that cannot show the screens at all is a usage error.
    if (const std::string refusal =
            vdr::platform::TerminalRefusal(vdr::platform::TerminalCapsFromEnvironment());
        !refusal.empty()) {
        std::fprintf(stderr, "vdr1: %s\n", refusal.c_str());
        return kExitUsage;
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
    return code;
}
