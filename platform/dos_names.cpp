// DOS names to host paths, and device names (see dos_names.h).
#include "platform/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <string_view>

namespace vdr::dos::detail {
namespace {

constexpr std::string_view kDevices[] = {"NUL",  "CON", "PRN",  "LPT1", "LPT2",
                                         "LPT3", "AUX", "COM1", "COM2"};

// The drive letter is dropped without being checked, because the host has one tree:
// "C:\DATA\X.DBF" becomes "/DATA/X.DBF", while "C:X.DBF" becomes the relative "X.DBF".
std::string Separators(const std::string& name) {
    std::string s = name;
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
        s.erase(0, 2);
    }
    return s;
}

// Uses lstat, so a symbolic link whose target is gone still counts as present and keeps its exact
// name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The one entry of `dir` that matches `part` without regard to case, or "" when
// there is none or more than one.
std::string UniqueCaseMatch(const std::string& dir, const std::string& part) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return "";
    std::string found;
    int matches = 0;
    while (struct dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            ++matches;
            found = e->d_name;
        }
    }
    ::closedir(d);
    // Two entries differing only in case are ambiguous; the empty result makes HostPath keep the
    // caller's spelling.
    return matches == 1 ? found : "";
}

}  // namespace

std::string HostPath(const std::string& dos_name) {
    std::string s = Separators(dos_name);
    // DOS names never end in blanks; names from fixed-length fields carry them.
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::string out = (!s.empty() && s[0] == '/') ? "/" : "";
    bool resolving = true;  // stops at the first part that does not exist
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string part = s.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        std::string dir = out;
        if (!out.empty() && out.back() != '/') out += '/';
        std::string candidate = out + part;
        // An exact spelling wins, so the directory is scanned only on a miss. With
        // "/data/Cust.dbf" on disk, "\DATA\CUST.DBF" resolves to it; "\DATA\NEW\A.DBF" without a
        // NEW gives "/data/NEW/A.DBF", the parts from NEW on staying as typed.
        if (resolving && part != "." && part != ".." && !Exists(candidate)) {
            std::string match = UniqueCaseMatch(dir.empty() ? "." : dir, part);
            if (match.empty()) {
                resolving = false;
            } else {
                candidate = out + match;
            }
        }
        out = candidate;
    }
    // The loop skips empty parts and so loses a trailing slash; it is restored here, but not
    // doubled for the root.
    if (!s.empty() && s.back() == '/' && !out.empty() && out.back() != '/') out += '/';
    return out;
}

// Directory and extension don't count, so "C:\TMP\prn.txt" is reduced to "prn" and returns "PRN".
// An empty result means an ordinary file.
std::string DeviceName(const std::string& dos_name) {
    std::string s = Separators(dos_name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Accepts "LPT1:"; Separators strips a colon only after a single letter.
    if (!s.empty() && s.back() == ':') s.pop_back();
    auto slash = s.find_last_of('/');
    if (slash != std::string::npos) s.erase(0, slash + 1);
    auto dot = s.find('.');
    if (dot != std::string::npos) s.erase(dot);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view d : kDevices) {
        if (s == d) return s;
    }
    return "";
}

}  // namespace vdr::dos::detail
