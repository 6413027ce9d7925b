// The terminal session: the program's display and keyboard on the controlling
// tty of an xterm-compatible terminal.
//
// Opening it takes the tty (standard input and output when both are the
// terminal, else /dev/tty), switches it to raw mode with flow control and the
// signal characters off (Ctrl+S, Ctrl+Q, Ctrl+C and Ctrl+Z arrive as keys),
// enters the alternate screen, asks for the input modes the decoder wants and
// waits, briefly, for the terminal to answer a device-attributes query, so that
// start-up never hangs on a terminal that answers nothing. Closing it (or any
// way out of the process, see terminal_signals.h) puts all of it back.
//
// Invariants: while the session is open the terminal shows video memory as of
// the last Present; every byte the terminal sends reaches the input decoder
// except the answer to the start-up query; keys typed while the terminal is too
// small for the screen wait, in order, until it is large enough again.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/term_input.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_output.h"

namespace vdr::platform {

class TerminalBackend : public Backend {
  public:
    // The controlling terminal; nullptr and the reason in `error` when there is
    // none or it cannot be set up.
    static std::unique_ptr<TerminalBackend> Open(std::string* error = nullptr);
    // A terminal on the given descriptors (not closed by the session).
    static std::unique_ptr<TerminalBackend> OpenOn(int in_fd, int out_fd,
                                                   std::string* error = nullptr);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void Present() override;
    void Pump(int timeout_ms) override;
    void Beep() override;
    void PresentIfDue() override;

    // Restores the terminal now; the session does nothing afterwards.
    void Close();

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    const OutputOptions& Options() const { return output_.Options(); }
    const TerminalCaps& Caps() const { return caps_; }
    // Whether the terminal answered the start-up query.
    bool Answered() const { return answered_; }

  private:
    TerminalBackend(int in_fd, int out_fd, bool own_fd);
    bool Start(std::string* error);
    void QuerySize();
    void HandleSignals();
    // Feeds bytes from the terminal to the decoder and the keys to the keyboard;
    // returns whether a keystroke (or a break) was pushed.
    bool Deliver(const char* data, std::size_t n);
    bool DeliverExpired();
    // Hands decoded keys to the keyboard, or holds them while the terminal is too
    // small to show the screen (they would act unseen); returns whether any key
    // reached the keyboard, the held ones first once the terminal is large again.
    bool Hand(const std::vector<DecodedInput>& decoded);
    // Three Esc within two seconds while the terminal is too small: the user asks
    // to quit, and the registered QuitHandler (backend.h) ends the program.
    void CountQuitEsc(const DecodedInput& d);
    // A press of the first button: a click for the program (the keyboard buffer
    // takes it in its place among the keys), or on the mark the hidden row.
    // Returns whether it reached the program.
    bool Click(const MouseEvent& m);
    static constexpr long long kDoubleClickMs = 500;
    void QuitIfRequested();
    static constexpr std::size_t kQuitEscs = 3;
    static constexpr long long kQuitWithinMs = 2000;
    void Write(const std::string& bytes);

    int in_fd_;
    int out_fd_;
    bool own_fd_;
    bool open_ = false;
    bool answered_ = false;
    bool sized_ = false;  // the terminal reported its size: it may be asked to grow
    bool dead_ = false;   // the terminal went away: nothing more is read or written
    termios saved_{};
    TerminalCaps caps_;
    InputModes modes_;
    std::string unknown_note_;
    int rows_ = 25;
    int cols_ = 80;
    TerminalOutput output_;
    InputDecoder decoder_;
    std::string unanswered_;            // a partial answer to the query, held back
    std::vector<DecodedInput> held_;    // keys typed while the terminal was too small
    std::vector<long long> quit_escs_;  // when the last Esc of those came
    bool quit_requested_ = false;
    int last_click_row_ = -1;  // the display cell and time of the last click
    int last_click_col_ = -1;
    long long last_click_ms_ = 0;
    long long last_present_ms_ = 0;  // coarse monotonic time of the last Present
};

}  // namespace vdr::platform
