// The data tool run as a program, for its end-to-end tests.
#include "support/tool_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "support/datafile_fixture.h"

namespace vdr::testing {

std::string ToolPath() {
    const char* env = std::getenv("VDR_BUILD_DIR");
    return std::string(env != nullptr ? env : VDR_BUILD_DIR) + "/vdr1-tool";
}

ToolResult RunTool(const std::string& args, const std::string& shell_tail) {
    return RunProgram("vdr1-tool", args, shell_tail);
}

ToolResult RunProgram(const std::string& program, const std::string& args,
                      const std::string& shell_tail) {
    const char* env = std::getenv("VDR_BUILD_DIR");
    const std::string path = std::string(env != nullptr ? env : VDR_BUILD_DIR) + "/" + program;
    const std::string cmd = path + " " + args + " >tool.out 2>tool.err " + shell_tail;
    const int raw = std::system(cmd.c_str());
    ToolResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto out = ReadBytes("tool.out");
    auto err = ReadBytes("tool.err");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    std::remove("tool.out");
    std::remove("tool.err");
    return r;
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> CrlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find("\r\n", i);
        if (j == std::string::npos) j = text.size();
        out.push_back(text.substr(i, j - i));
        i = j + 2;
    }
    return out;
}

}  // namespace vdr::testing
