// The data tool run as a program, for its end-to-end tests. Its output is caught
// in files of this call's own, so tests that run side by side in one directory
// never read each other's output.
#include "support/tool_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/datafile_fixture.h"

namespace vdr::testing {
namespace {

// A new empty file in the temporary directory, named after `what`.
std::string ScratchFile(const std::string& what) {
    std::string name =
        (std::filesystem::temp_directory_path() / ("vdr1-" + what + "-XXXXXX")).string();
    const int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("cannot make a scratch file for " + what);
    ::close(fd);
    return name;
}

}  // namespace

std::string ToolPath() {
    const char* env = std::getenv("VDR_BUILD_DIR");
    return std::string(env != nullptr ? env : VDR_BUILD_DIR) + "/vdr1-tool";
}

ToolResult RunTool(const std::string& args, const std::string& shell_tail) {
    return RunProgram("vdr1-tool", args, shell_tail);
}

ToolResult RunProgram(const std::string& program, const std::string& args,
                      const std::string& shell_tail, const std::string& shell_head) {
    const char* env = std::getenv("VDR_BUILD_DIR");
    const std::string path = std::string(env != nullptr ? env : VDR_BUILD_DIR) + "/" + program;
    const std::string out_path = ScratchFile("tool.out");
    const std::string err_path = ScratchFile("tool.err");
    const std::string cmd = shell_head + " '" + path + "' " + args + " >'" + out_path + "' 2>'" +
                            err_path + "' " + shell_tail;
    const int raw = std::system(cmd.c_str());
    ToolResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto out = ReadBytes(out_path);
    auto err = ReadBytes(err_path);
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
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
