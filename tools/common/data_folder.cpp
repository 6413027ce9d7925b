// The data folder: --data, VDR_DATA or the current folder.
#include "tools/common/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_devices.h"

namespace vdr::cli {
namespace {

// The runtime's option letters: an argument that starts with one and holds "="
// is an assignment, not a positional argument.
constexpr std::string_view kOptionLetters = "XVBELSMCFxvbelsmcf";

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// does not.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The option goes before the variable. An empty VDR_DATA has the same effect as an unset one.
std::string ChosenDataFolder(std::string_view option_value) {
    if (!option_value.empty()) return std::string(option_value);
    const char* env = std::getenv("VDR_DATA");
    return env != nullptr ? env : "";
}

bool EnterDataFolder(std::string_view program, const std::string& folder) {
    // An empty name means the current folder, so chdir is not called and the answer is success.
    if (folder.empty() || ::chdir(folder.c_str()) == 0) return true;
    const std::string line =
        std::string(program) + ": cannot work in " + folder + ": " + std::strerror(errno) + "\n";
    std::fputs(line.c_str(), stderr);
    return false;
}

std::string DataFolderNow(std::string_view option_value) {
    std::string folder = ChosenDataFolder(option_value);
    if (!folder.empty() && folder[0] == '/') return folder;
    // With a null buffer getcwd allocates the result itself, which is why it is freed below. If it
    // fails, "." stands in and the path stays relative.
    char* here = ::getcwd(nullptr, 0);
    std::string path = here != nullptr ? here : ".";
    std::free(here);
    if (!folder.empty()) path += "/" + folder;
    return path;
}

// The first argument that names a folder wins. "S=/tmp" is passed over because it starts with an
// option letter and holds "=", while "/home/x" is tested because 'h' is not an option letter.
std::string FolderArgument(const std::vector<std::string>& dos_args) {
    for (const std::string& a : dos_args) {
        // A switch: "/" and option letters only ("/" alone too); /home/... is none.
        if (!a.empty() && a[0] == '/' &&
            a.find_first_not_of(kOptionLetters, 1) == std::string::npos)
            continue;
        if (a.empty()) continue;
        if (kOptionLetters.find(a[0]) != std::string_view::npos && a.find('=') != std::string::npos)
            continue;
        if (IsFolder(a)) return a;
    }
    return {};
}

// Says nothing when no print failure is recorded, so it can be called after every run.
void SayPrintFailure(std::string_view program) {
    const std::string failure = dos::LastPrintFailure();
    if (failure.empty()) return;
    const std::string line = std::string(program) + ": a print command failed: " + failure +
                             " (all its messages: " + DataFolderNow("") + "/" + dos::kPrintLog +
                             ")\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace vdr::cli
