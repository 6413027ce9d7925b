// vdr1-script: the vendor directory on the headless back end, driven by a script.
//
//   vdr1-script [--clock "YYYY-MM-DD HH:MM:SS"] SCRIPT [ARGUMENTS...]
//
// Runs the program in its data folder (--data, VDR_DATA, else the current one) with ARGUMENTS as
// its command line and a fixed clock, feeding it the keys of SCRIPT one at a time as it waits for
// them. `snap` and `snapc` write the screen to standard output when the program
// next waits for a key; `ahead ... end` puts its keys in the keyboard buffer all
// at once, so the program finds them waiting as when a person types fast (a look
// into the buffer that does not wait finds no other keys). When the script is used
// up and the program waits for a key, the screen is written and the program is ended through its
// normal exit (files closed, swap files removed), with exit status 3; when the program ends by
// itself, the runner exits with its exit code. SCRIPT "-" is read from standard input.
//
// Exit status: the program's own (0, 255); 2 when the runner's command line or the script is
// wrong or cannot be read, or the screens cannot be written; 3 when the script was used up.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "runtime/halt.h"
#include "script.h"
#include "tools/common/command_line.h"
#include "tools/common/data_folder.h"

namespace {

constexpr const char* kDefaultClock = "2026-01-05 09:30:00";
constexpr int kScriptUsedUp = 3;

// Serves the script's actions as the program asks for keys. Only a wait (a
// timeout other than zero) takes the next actions: a look into the keyboard
// buffer that does not wait (a report's after every line, a browse's before it
// searches) finds only what `ahead ... end` put there, as a person's keys typed
// after the program started its work are not there yet when it looks at once.
// A snap is so never written before the program has drawn what the keys before
// it asked for.
class ScriptBackend : public vdr::platform::Backend {
  public:
    explicit ScriptBackend(std::vector<vdr::script::Action> actions)
        : actions_(std::move(actions)) {}

    void Present() override {}
    void Beep() override {}
    void Pump(int timeout_ms) override {
        if (vdr::kbd::Keys().Typeahead() > 0 || timeout_ms == 0) return;
        while (next_ < actions_.size()) {
            const vdr::script::Action& a = actions_[next_];
            if (a.kind == vdr::script::Action::kKey) {
                ++next_;
                Push(a.key);
                return;
            }
            if (a.kind == vdr::script::Action::kWait) {
                ++next_;
                std::this_thread::sleep_for(std::chrono::milliseconds(a.wait_ms));
                continue;
            }
            if (a.kind == vdr::script::Action::kAhead) {
                ++next_;
                for (const vdr::platform::PcKeystroke& k : a.ahead) Push(k);
                if (!a.ahead.empty()) return;
                continue;
            }
            ++next_;
            Snap(a.kind == vdr::script::Action::kSnapColours);
        }
        // Once: the exit may wait for a key again (the halt window's last
        // showing), and is then simply ended as well.
        if (!used_up_) Snap(false);
        used_up_ = true;
        std::fflush(stdout);
        throw vdr::runtime::HaltRequest{kScriptUsedUp};
    }

  private:
    static void Push(const vdr::platform::PcKeystroke& k) {
        if (k.ctrl_break) {
            vdr::kbd::Keys().PushBreak();
        } else {
            vdr::kbd::Keys().Push(k.key);
        }
    }
    static void Snap(bool colours) {
        std::fputs(vdr::platform::SnapshotText(colours).c_str(), stdout);
    }
    std::vector<vdr::script::Action> actions_;
    std::size_t next_ = 0;
    bool used_up_ = false;
};

bool ParseClock(const std::string& text, vdr::clock::DosDate* date, vdr::clock::DosTime* time) {
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        return false;
    }
    if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59) {
        return false;
    }
    // The weekday of the date (Sakamoto's method; 0 Sunday).
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int yy = mo < 3 ? y - 1 : y;
    const int weekday = (yy + yy / 4 - yy / 100 + yy / 400 + offsets[mo - 1] + d) % 7;
    *date = {y, mo, d, weekday};
    *time = {h, mi, s, 0};
    return true;
}

constexpr int kExitUsage = 2;

constexpr vdr::cli::Option kOptions[] = {
    {"clock", 0, "\"YYYY-MM-DD HH:MM:SS\"",
     "the fixed date and time the program sees (default 2026-01-05 09:30:00)"},
    {"data", 0, "DIR", "run the program in DIR (default: VDR_DATA, else here), as vdr1 --data"},
};

vdr::cli::ProgramText ProgramText() {
    vdr::cli::ProgramText t;
    t.name = "vdr1-script";
    t.purpose = "run the vendor directory from a script of keys";
    t.synopsis = {"[--clock \"YYYY-MM-DD HH:MM:SS\"] SCRIPT [ARGUMENTS...]"};
    t.description =
        "Runs the vendor directory in its data folder on the headless back end, typing\n"
        "the keys of SCRIPT (\"-\": standard input) as the program waits for them; ARGUMENTS\n"
        "are the program's own command line (vdr1 --help).";
    t.options = kOptions;
    t.sections.push_back(
        {"Script",
         "Key names (Esc, Enter, Ctrl+Enter, Shift+Tab, F1, Ctrl-Break ...), \"text\"\n"
         "typed as its characters, snap / snapc (write the screen, plain / with colours),\n"
         "ahead ... end (keys typed ahead at once: the only keys a look that does not wait\n"
         "finds), wait MS (the program waits that long for the next key), # comments.",
         {}});
    t.sections.push_back({"Exit status",
                          "",
                          {{"0, 255", "the program's own"},
                           {"2",
                            "a wrong command line or script, a script that cannot be read,\n"
                            "or screens that cannot be written"},
                           {"3", "the script was used up while the program waited"}}});
    t.see_also = "vdr1(1)";
    return t;
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "vdr1-script: %s (vdr1-script --help)\n", message.c_str());
    return kExitUsage;
}

// The script's text, from the file or "-" standard input; false with the reason.
bool ReadScript(const std::string& path, std::string* text, std::string* error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            *error = "cannot read the script " + path + ": " + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    std::stringstream buffer;
    buffer << in->rdbuf();
    if (in->bad()) {
        *error = "cannot read the script " + path + ": " + std::strerror(errno);
        return false;
    }
    *text = buffer.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The runner's own options come before SCRIPT; what follows it is the program's.
    vdr::cli::Parsed o;
    if (auto done = vdr::cli::ParseProgram(ProgramText(), args, vdr::cli::Stop::kAtPositional, &o))
        return *done;
    const std::string clock_text = o.Get("clock", kDefaultClock);
    if (o.positional.empty()) return Refuse("no script given");
    const std::string script_path = o.positional[0];
    const std::vector<std::string> program_args(o.positional.begin() + 1, o.positional.end());
    if (const std::string f = vdr::cli::FolderArgument(program_args); !f.empty())
        return Refuse(f + " is a folder; to work there, use --data " + f);

    vdr::clock::DosDate date;
    vdr::clock::DosTime time;
    if (!ParseClock(clock_text, &date, &time)) {
        std::fprintf(stderr, "vdr1-script: the clock \"%s\" is not YYYY-MM-DD HH:MM:SS\n",
                     clock_text.c_str());
        return kExitUsage;
    }
    std::string text;
    std::string error;
    if (!ReadScript(script_path, &text, &error)) {
        std::fprintf(stderr, "vdr1-script: %s\n", error.c_str());
        return kExitUsage;
    }
    std::vector<vdr::script::Action> actions;
    if (!vdr::script::ParseScript(text, &actions, &error)) {
        std::fprintf(stderr, "vdr1-script: %s: %s\n", script_path.c_str(), error.c_str());
        return kExitUsage;
    }

    if (!vdr::cli::EnterDataFolder("vdr1-script", vdr::cli::ChosenDataFolder(o.Get("data"))))
        return kExitUsage;
    vdr::clock::SetFixed(date, time, true);
    vdr::platform::SetBackend(std::make_unique<ScriptBackend>(std::move(actions)));
    const int code = vdr::app::RunVendorDirectory(program_args);
    vdr::cli::SayPrintFailure("vdr1-script");
    // The screens the script asked for are its output: losing them is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vdr1-script: cannot write the screens: %s\n", std::strerror(errno));
        return kExitUsage;
    }
    return code;
}
