// Runs the data tool's built program in the current directory, for the tests that
// drive it end to end, and writes and splits the CSV text they hand it.
#pragma once

#include <string>
#include <vector>

namespace vdr::testing {

struct ToolResult {
    int status = -1;  // the exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// The path of build/vdr1-tool.
std::string ToolPath();
// Runs build/PROGRAM ARGS like RunTool (any of the programs built beside it).
// `shell_head` goes before the program's path (assignments to the environment, a
// command such as setsid that runs it).
ToolResult RunProgram(const std::string& program, const std::string& args,
                      const std::string& shell_tail = "", const std::string& shell_head = "");
// Runs `vdr1-tool ARGS` through the shell (so ARGS may quote) with its output
// and error captured. `shell_tail` is put after the captures (a redirection that
// replaces one, for instance).
ToolResult RunTool(const std::string& args, const std::string& shell_tail = "");

void WriteText(const std::string& path, const std::string& text);
// The rows of CSV text written with CRLF, without their line ends.
std::vector<std::string> CrlfLines(const std::string& text);

}  // namespace vdr::testing
