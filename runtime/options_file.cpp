// Finding, checking and applying the options file.
#include "runtime/options_file.h"

#include "platform/dos.h"

namespace vdr::runtime {
namespace {

// Through the DOS layer, so the name is found as DOS finds it (in any letter case).
bool IsRegularFile(const std::string& path) {
    dos::FindResult found;
    return dos::FindFirst(path, &found) == dos::kOk && found.exists && !found.directory;
}

// Reads at most `limit` bytes of the file; nullopt when it cannot be read.
std::optional<std::string> ReadPrefix(const std::string& path, std::size_t limit) {
    dos::Handle handle = -1;
    if (dos::Open(path, dos::kRead | dos::kDenyNone, &handle, dos::Links::kRegular) != dos::kOk)
        return std::nullopt;
    // The buffer starts at full size so that `Read` can fill it in place; `resize` below cuts it
    // to what arrived.
    std::string bytes(limit, '\0');
    std::size_t done = 0;
    bool ok = true;
    // A read may deliver less than asked, so the loop goes on until the limit or a read of 0
    // bytes, the end of the file. A short file is no failure here; `ValidOptionsFile` turns it
    // down by its size.
    while (done < limit) {
        std::size_t got = 0;
        if (dos::Read(handle, bytes.data() + done, limit - done, &got) != dos::kOk) {
            ok = false;
            break;
        }
        if (got == 0) break;
        done += got;
    }
    dos::Close(handle);
    if (!ok) return std::nullopt;
    bytes.resize(done);
    return bytes;
}

}  // namespace

bool ValidOptionsFile(const std::string& bytes, const std::uint8_t** block) {
    // The size is tested before any byte is looked at. On success `*block` points into `bytes`, so
    // it is valid only while that string lives unchanged; on failure it is not set.
    if (bytes.size() < kOptionsHeaderSize + LanguageBlock::kSize) return false;
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    const std::uint16_t signature = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    const std::uint16_t second = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
    if (signature != kOptionsSignature || second != 0) return false;
    *block = b + kOptionsHeaderSize;
    return true;
}

std::optional<std::string> FindOptionsFile(const char* path_variable) {
    if (IsRegularFile(kOptionsFileName)) return std::string(kOptionsFileName);
    if (path_variable == nullptr) return std::nullopt;
    const std::string path(path_variable);
    std::size_t start = 0;
    // For "/a:/b" `start` runs 0, 3, then 6, which passes the size 5 and ends the loop. Empty
    // parts, as in "/a::/b", are skipped.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(":;", start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            if (dir.back() != '/') dir += '/';
            const std::string candidate = dir + kOptionsFileName;
            if (IsRegularFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool LoadOptionsFile(LanguageBlock& block, const char* path_variable) {
    const auto found = FindOptionsFile(path_variable);
    if (!found) return false;
    const auto bytes = ReadPrefix(*found, kOptionsHeaderSize + LanguageBlock::kSize);
    if (!bytes) return false;
    const std::uint8_t* data = nullptr;
    // Only the first file found is tried; if it is invalid, the search does not resume in later
    // directories.
    if (!ValidOptionsFile(*bytes, &data)) return false;
    // Reached only after every check, so a failed load leaves `block` untouched.
    block.Replace(data);
    return true;
}

}  // namespace vdr::runtime
