// The key viewer end to end: build/vdr1-keys runs in a real terminal (a
// detached tmux session on a private server), tmux types keys at it, and the
// names the viewer shows are read back from the pane. This proves that the
// terminal session, the input decoder and the key names deliver what a PC
// keyboard would, alternates included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux_session.h"

namespace {

using vdr::testing::Lines;
using vdr::testing::Shell;
using vdr::testing::Trimmed;

class Vdr1KeysTest : public testing::Test {
  protected:
    void SetUp() override {
        if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        tmux_ = "tmux -L vdr1keys" + std::to_string(getpid()) + " -f /dev/null";
        config_ = testing::TempDir() + "vdr1keys-config" + std::to_string(getpid());
    }

    // Starts the viewer; `env` adds settings (no key map of the user's is read:
    // the built-in decoding is under test unless the test gives one).
    void Start(const std::string& env = "") {
        const std::string build =
            std::getenv("VDR_BUILD_DIR") ? std::getenv("VDR_BUILD_DIR") : VDR_BUILD_DIR;
        const std::string program = "env -u VDR_KEYMAP XDG_CONFIG_HOME=" + config_ + " " + env +
                                    " " + build + "/vdr1-keys; echo VIEWER-ENDED; sleep 30";
        Shell(tmux_ + " new-session -d -x 80 -y 25 -e TERM=xterm-256color '" + program + "'");
        started_ = true;
        ASSERT_TRUE(WaitFor([](const std::vector<std::string>& rows) {
            return !rows.empty() && rows[0].find("vdr1-keys:") != std::string::npos;
        })) << Pane();
    }

    void TearDown() override {
        if (started_) Shell(tmux_ + " kill-server");
    }

    std::string Pane() { return Shell(tmux_ + " capture-pane -p"); }

    void Send(const std::string& args) { Shell(tmux_ + " send-keys " + args); }

    template <typename Pred>
    bool WaitFor(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred(Lines(Pane()))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The last key line of the viewer (its bottom row).
    std::string LastKey() {
        const std::vector<std::string> rows = Lines(Pane());
        return rows.size() >= 25 ? Trimmed(rows[24]) : std::string();
    }

    std::string tmux_;
    std::string config_;
    bool started_ = false;
};

TEST_F(Vdr1KeysTest, KeysAndTheirAlternatesArriveAsOnAPc) {
    Start();
    struct {
        const char* keys;  // send-keys arguments
        const char* code;  // the BIOS keystroke shown
        const char* name;
        const char* keycode;  // the KeyCode the program makes of it, hex and decimal
    } cases[] = {
        {"Escape", "011B", "Esc", "0100 256"},
        {"C-NPage", "76E0/7600", "Ctrl+PgDn", "0120 288"},
        {"BTab", "0F00", "Shift+Tab", "0114 276"},
        {"F1", "3B00", "F1", "0801 2049"},
        {"S-F1", "5400", "Shift+F1", "0E01 3585"},
        {"M-x", "2D00", "Alt+X", "0458 1112"},
        {"C-n", "310E", "Ctrl+N", "024E 590"},
        {"KP+", "4E2B", "keypad +", "010B 267"},
        {"a", "1E61", "a", "0061 97"},
        {"-H 1b 4f 6d", "4A2D", "keypad -", "0108 264"},  // the application keypad's bytes
        {"C-j", "1C0A", "Ctrl+Enter", "0118 280"},        // line feed: the Ctrl+Enter alternate
        {"Enter", "1C0D", "Enter", "0101 257"},
        {"C-] Escape", "011B", "Ctrl+Esc", "0117 279"},  // the Ctrl prefix key
        {"C-] PPage", "84E0/8400", "Ctrl+PgUp", "011C 284"},
        {"C-_ z", "2C00", "Alt+Z", "045A 1114"},  // the Alt prefix key
        {"C-] b", "----", "Ctrl-Break  (break flag set)", "----"},
        {"-H 1b 5b 32 37 3b 35 3b 31 33 7e", "1C0A", "Ctrl+Enter", "0118 280"},  // modifyOtherKeys
        {"-H 1b 5b 32 37 3b 35 75", "011B", "Ctrl+Esc", "0117 279"},             // kitty
    };
    std::string before = LastKey();
    for (const auto& c : cases) {
        Send(c.keys);
        std::string last;
        const bool shown = WaitFor([&](const std::vector<std::string>& rows) {
            last = rows.size() >= 25 ? Trimmed(rows[24]) : std::string();
            return last != before && last.find(c.name) != std::string::npos;
        });
        EXPECT_TRUE(shown) << c.keys << ": expected " << c.name << ", pane:\n" << Pane();
        if (!shown) continue;
        EXPECT_NE(last.find(std::string(" ") + c.code + " "), std::string::npos)
            << c.keys << ": " << last;
        EXPECT_NE(last.find(std::string(" ") + c.keycode + " "), std::string::npos)
            << c.keys << ": " << last;
        EXPECT_EQ(last.substr(last.size() - std::string(c.name).size()), c.name) << last;
        before = last;
    }

    // Three Esc in a row end the viewer.
    Send("Escape Escape Escape");
    EXPECT_TRUE(WaitFor([](const std::vector<std::string>& rows) {
        for (const std::string& r : rows) {
            if (r.find("VIEWER-ENDED") != std::string::npos) return true;
        }
        return false;
    })) << Pane();
}

TEST_F(Vdr1KeysTest, KeyMapFileBindsSequencesAndReportsBadLines) {
    const std::string map = testing::TempDir() + "vdr1keys" + std::to_string(getpid()) + ".map";
    {
        std::ofstream f(map);
        f << "\\e[99~ Ctrl+Enter\n\\q Esc\n";
    }
    Start("VDR_KEYMAP=" + map);
    EXPECT_TRUE(WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() >= 25 &&
               rows[24].find("key map 2: bad byte sequence") != std::string::npos;
    })) << Pane();
    Send("-H 1b 5b 39 39 7e");
    EXPECT_TRUE(WaitFor([](const std::vector<std::string>& rows) {
        return rows.size() >= 25 && rows[24].find(" 1C0A ") != std::string::npos &&
               rows[24].find("Ctrl+Enter") != std::string::npos;
    })) << Pane();
    std::remove(map.c_str());
}

}  // namespace
