// vdr1: the vendor directory on the terminal.
//
// Takes the terminal (alternate screen, raw keys), runs the program in the
// current directory with the command line it was given, and gives the terminal
// back on every way out.
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    std::string error;
    auto terminal = vdr::platform::TerminalBackend::Open(&error);
    if (!terminal) {
        std::fprintf(
            stderr, "vdr1: %s\n(the program needs a terminal; vdr1-script runs it from a script)\n",
            error.c_str());
        return 255;
    }
    vdr::platform::SetBackend(std::move(terminal));
    const int code = vdr::app::RunVendorDirectory(std::vector<std::string>(argv + 1, argv + argc));
    vdr::platform::SetBackend(nullptr);
    return code;
}
