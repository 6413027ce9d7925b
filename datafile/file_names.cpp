// Building and checking data file names and deriving the companion names.
#include "datafile/file_names.h"

#include <unistd.h>

#include <cctype>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

namespace vdr::datafile {

namespace {

// Characters DOS never allowed in a path (besides control characters).
constexpr std::string_view kBadCharacters = "*?\"<>|";

// Position of the extension's dot in the last component, npos when none.
std::size_t ExtensionDot(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return dot;
    // A dot before the last slash belongs to a directory: in "/data.old/file" the dot is at 5 and
    // the slash at 9, so there is no extension.
    if (slash != std::string::npos && dot < slash) return std::string::npos;
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (dot == start) return std::string::npos;  // ".profile" has no extension
    return dot;
}

}  // namespace

bool IsReservedExtension(std::string ext) {
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".MEM" || ext == ".M00" || ext == ".LOG" || ext == ".T00" || ext == ".T01" ||
        ext == ".T02")
        return true;
    return ext.size() == 4 && (ext[1] == 'K' || ext[1] == 'I') &&
           std::isdigit(static_cast<unsigned char>(ext[2])) &&
           std::isdigit(static_cast<unsigned char>(ext[3]));
}

std::string ExtensionOf(const std::string& path) {
    const std::size_t dot = ExtensionDot(path);
    if (dot == std::string::npos) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

namespace {

// Joins a relative name to the current directory and folds "." and ".." away.
std::string FullPath(const std::string& name) {
    std::string joined = name;
    if (joined.empty() || joined[0] != '/') {
        std::vector<char> buf(4096);
        // The empty result stands for failure; BuildDataFilePath turns it into 45.
        if (getcwd(buf.data(), buf.size()) == nullptr) return {};
        joined = std::string(buf.data()) + "/" + name;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    // Folding is done on the text alone, without looking at the disk: "/a/./b/../c" gives the
    // parts a and c, so "/a/c". Doubled and trailing slashes yield empty parts, which are dropped.
    while (i <= joined.size()) {
        std::size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string part = joined.substr(i, j - i);
        if (part == "..") {
            // A ".." at the root stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace

int BuildDataFilePath(const std::string& declared, std::string* out) {
    std::string name = declared;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Tested after the blanks are gone, so a name of blanks only is refused too.
    if (name.empty() || name.back() == '/') return 45;
    for (char c : name) {
        // Without the cast, bytes from 0x80 up could be negative and pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20 ||
            kBadCharacters.find(c) != std::string_view::npos)
            return 45;
    }
    std::size_t slash = name.find_last_of('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last == "." || last == "..") return 45;
    std::size_t dot = ExtensionDot(name);
    // ".profile" counts as having no extension and becomes ".profile.DAT"; "orders." has the
    // extension "." and stays as it is.
    if (dot == std::string::npos) {
        name += ".DAT";
    } else if (IsReservedExtension(name.substr(dot))) {
        return 66;
    }
    std::string full = FullPath(name);
    // The caller's string is written only on success, so after 45 or 66 it still holds its earlier
    // value.
    if (full.empty()) return 45;
    *out = full;
    return 0;
}

std::string FullPathOf(const std::string& dos_name) {
    return FullPath(dos::detail::HostPath(dos_name));
}

std::string CompanionPath(const std::string& data_path, const std::string& extension) {
    // "/d/ORDERS.DAT" with ".K01" gives "/d/ORDERS.K01"; a path without an extension simply gets
    // the new one appended.
    std::size_t dot = ExtensionDot(data_path);
    std::string base = dot == std::string::npos ? data_path : data_path.substr(0, dot);
    return base + extension;
}

std::string KeyExtension(int ordinal, bool index) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string ext = index ? ".I" : ".K";
    // Ordinal 10 gives the digits 0 and A, 37 gives 1 and 1, and 1295 gives ZZ. At 1296 the
    // remainder wraps to 00, which is why the ordinal must stay below that.
    ext += kDigits[(ordinal / 36) % 36];
    ext += kDigits[ordinal % 36];
    return ext;
}

}  // namespace vdr::datafile
