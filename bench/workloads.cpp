// The random choices of a plan, and the size of a side's files.
//
// Choices come from their own generator seeded by the plan, so both sides get
// the same ones whatever order they run in. Changes and deletes take distinct
// record numbers (a shuffle of the file) while the file holds enough of them, so
// each change really moves a key and each delete finds a live record.
#include "bench/workloads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "bench/vendor_records.h"

namespace vdr::bench {

namespace {

// Distinct record numbers 1..records in random order, `count` of them (repeating
// the shuffle when more are asked for than the file holds).
std::vector<std::uint32_t> Distinct(std::uint64_t records, std::uint64_t count, Random& r) {
    std::vector<std::uint32_t> all(records);
    std::iota(all.begin(), all.end(), 1u);
    for (std::size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[r.Below(i)]);
    std::vector<std::uint32_t> out;
    out.reserve(count);
    while (out.size() < count && !all.empty()) out.push_back(all[out.size() % all.size()]);
    return out;
}

}  // namespace

Choices::Choices(const Plan& plan) {
    VendorGenerator gen(plan.records, plan.seed);
    Random r(plan.seed * 7919 + 17);
    for (std::uint64_t i = 0; i < plan.operations; ++i) {
        std::string company = gen.CompanyOf(r.Below(gen.Vendors()));
        std::string prefix = company.substr(0, 1 + r.Below(company.size()));
        // Typed into a blank-padded field, trailing blanks say nothing; SQLite
        // would take them as characters to match.
        while (prefix.back() == ' ') prefix.pop_back();
        prefixes.push_back(prefix);
    }
    for (std::uint64_t i = 0; i < plan.operations && plan.records > 0; ++i)
        gets.push_back(static_cast<std::uint32_t>(1 + r.Below(plan.records)));
    changes = Distinct(plan.records, plan.operations, r);
    for (std::uint32_t n : changes) new_cities.push_back(gen.OtherCity(gen.Row(n - 1).city, n));
    // Deletes come last and leave at least half the file.
    deletes = Distinct(plan.records, std::min(plan.operations, plan.records / 2), r);
}

namespace {

IoCalls ReadProcIo() {
    IoCalls calls;
    const int fd = open("/proc/self/io", O_RDONLY);
    if (fd < 0) return calls;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return calls;
    buf[n] = '\0';
    const std::string text = buf;
    auto field = [&](const char* name) -> std::uint64_t {
        const std::size_t at = text.find(name);
        return at == std::string::npos ? 0 : std::stoull(text.substr(at + std::strlen(name)));
    };
    calls.reads = field("syscr: ");
    calls.writes = field("syscw: ");
    return calls;
}

}  // namespace

IoCalls CurrentIoCalls() {
    // Reading the counters is itself a read: measured once and taken off.
    static const std::uint64_t own = [] {
        const IoCalls a = ReadProcIo();
        const IoCalls b = ReadProcIo();
        return b.reads - a.reads;
    }();
    static std::uint64_t taken = 0;
    IoCalls calls = ReadProcIo();
    taken += own;
    calls.reads -= std::min(calls.reads, taken);
    return calls;
}

std::uint64_t FolderBytes(const std::string& folder) {
    std::uint64_t total = 0;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return 0;
    while (dirent* e = readdir(d)) {
        struct stat st {};
        std::string path = folder + "/" + e->d_name;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::uint64_t>(st.st_size);
    }
    closedir(d);
    return total;
}

}  // namespace vdr::bench
