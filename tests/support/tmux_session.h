// A program in a real terminal for end-to-end tests: a detached tmux session on
// a private server (its own socket, no user configuration), 80 x 25 unless told
// otherwise, with keys typed by `tmux send-keys` and the screen read back with
// `capture-pane`. Waits poll the pane with a bounded time-out, never fixed sleeps.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vdr::testing {

// Runs a shell command; its standard output.
std::string Shell(const std::string& command);
std::vector<std::string> Lines(const std::string& text);
std::string Trimmed(std::string s);
// The build folder the programs are in (VDR_BUILD_DIR).
std::string BuildDir();
// A new folder under /tmp named for `name`, holding a file set of two vendors
// (Gadgets of Bolt Inc, class B, and Widgets of Acme Corp, class A) that the
// data tool imported; *tool is the tool's command line for that folder, with a
// blank after it. Empty when no folder could be made.
std::string TwoVendorFolder(const std::string& name, std::string* tool);

// The background colour (the SGR parameter: "44", "41", "48;2;170;0;0" ...) a
// cell of a pane captured with its colours is drawn in; row and column from 1.
// "" when the row or the cell is not there or no background was set.
std::string BackgroundAt(const std::string& pane_with_colours, int row, int column);

class TmuxSession {
  public:
    // Whether tmux is there to run the tests.
    static bool Available();
    explicit TmuxSession(const std::string& name);
    ~TmuxSession();

    // Starts `command` (a shell command line) in the session's window.
    void Start(const std::string& command, int width = 80, int height = 25);
    std::string Pane() const;
    std::vector<std::string> Rows() const { return Lines(Pane()); }
    // The pane with its colours as escape sequences.
    std::string PaneWithColours() const;
    // Types: `args` as tmux send-keys takes them ("Escape", "C-n", "-l text").
    void Send(const std::string& args) const;
    // A tmux format about the pane ("#{cursor_y} #{cursor_x}") as tmux expands it,
    // without the line end.
    std::string Query(const std::string& format) const;
    // Appends what the program writes to the pane from now on to `file`.
    void Pipe(const std::string& file) const;
    // Gives the window another size (the program sees a resize).
    void Resize(int width, int height) const;
    // Polls the pane until `pred` holds or `timeout_ms` passes.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
                 int timeout_ms = 10000) const;
    // Waits until some row contains `text`.
    bool WaitForText(const std::string& text, int timeout_ms = 10000) const;

  private:
    std::string tmux_;
    bool started_ = false;
};

}  // namespace vdr::testing
