// The fault injection a test installs around the file services (see
// fault_injection.h).
//
// Each armed rule counts the calls that match it from the moment it is armed and
// fires once, at its nth call; it is then spent. The disk-full budget shrinks with
// every byte written to a real file.
#include "platform/fault_injection.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/dos_fault_points.h"

namespace vdr::dos::faults {
namespace {

FaultInjection*& Slot() {
    static FaultInjection* installed = nullptr;
    return installed;
}

// The size test comes first because the subtraction would wrap for a path shorter than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Arming with nothing installed aborts, since a rule silently dropped would let a test pass
// without its fault ever happening.
FaultInjection& Armed() {
    FaultInjection* f = Slot();
    if (f == nullptr) {
        std::fputs("fault injection armed with none installed\n", stderr);
        std::abort();
    }
    return *f;
}

}  // namespace

// The initializer reads the slot before the body overwrites it, so the destructor can put the
// outer injection back; nested ones must therefore end in reverse order.
FaultInjection::FaultInjection() : previous_(Slot()) {
    Slot() = this;
}

FaultInjection::~FaultInjection() {
    Slot() = previous_;
}

FaultInjection* FaultInjection::Installed() {
    return Slot();
}

// The null action marks this as a failure rule; Before tells the two kinds apart by that alone.
void FaultInjection::FailNth(Op op, const std::string& path_suffix, int n, int err) {
    rules_.push_back({op, path_suffix, n, err, nullptr});
}

void FaultInjection::DiskFullAfter(std::uint64_t bytes) {
    budget_ = bytes;
}

void FaultInjection::OnNth(Op op, const std::string& path_suffix, int n,
                           std::function<void()> action) {
    rules_.push_back({op, path_suffix, n, 0, std::move(action)});
}

void FaultInjection::Watch(Op op, std::function<void(const std::string& host_path)> watch) {
    watchers_.push_back({op, std::move(watch)});
}

// The object stays installed. Resetting the budget lifts the limit, whereas a budget of 0 would
// mean a full disk.
void FaultInjection::Clear() {
    rules_.clear();
    watchers_.clear();
    budget_.reset();
}

int FaultInjection::Before(Op op, const std::string& dos_path, const std::string& host_path) {
    for (const Watcher& w : watchers_)
        if (w.op == op) w.watch(host_path);
    if (rules_.empty()) return 0;
    int err = 0;
    std::vector<std::function<void()>> actions;
    for (auto it = rules_.begin(); it != rules_.end();) {
        // Either spelling of the path may match, but a call counts once per rule even when both
        // do.
        bool matches =
            it->op == op && (EndsWith(dos_path, it->suffix) || EndsWith(host_path, it->suffix));
        // Only matching calls count down: with n = 3, remaining goes 3, 2, 1, 0 and the third
        // match fires. An n of 0 or less fires at the first match.
        if (matches && --it->remaining <= 0) {
            if (it->action) {
                actions.push_back(std::move(it->action));
            } else if (err == 0) {
                // When several failures come due at one call, the earliest armed gives the errno
                // and the others are spent with it.
                err = it->err;
            }
            it = rules_.erase(it);
        } else {
            ++it;
        }
    }
    // Actions run after the rules are settled: one may arm or clear faults.
    for (auto& action : actions) action();
    return err;
}

std::size_t FaultInjection::Room(std::size_t count) const {
    // No budget means no limit. With 100 bytes left, a request for 512 gets 100 and one for 40
    // gets 40.
    if (!budget_) return count;
    return *budget_ < count ? static_cast<std::size_t>(*budget_) : count;
}

void FaultInjection::Wrote(std::size_t bytes) {
    // Subtracts at most what is left, so the unsigned budget stops at 0 instead of wrapping to a
    // huge one.
    if (budget_) *budget_ -= bytes < *budget_ ? bytes : *budget_;
}

void FailNth(Op op, const std::string& path_suffix, int n, int err) {
    Armed().FailNth(op, path_suffix, n, err);
}

void DiskFullAfter(std::uint64_t bytes) {
    Armed().DiskFullAfter(bytes);
}

void OnNth(Op op, const std::string& path_suffix, int n, std::function<void()> action) {
    Armed().OnNth(op, path_suffix, n, std::move(action));
}

void Watch(Op op, std::function<void(const std::string& host_path)> watch) {
    Armed().Watch(op, std::move(watch));
}

void Clear() {
    if (FaultInjection* f = Slot()) f->Clear();
}

namespace detail {

int Before(Op op, const std::string& dos_path, const std::string& host_path) {
    FaultInjection* f = Slot();
    return f == nullptr ? 0 : f->Before(op, dos_path, host_path);
}

std::size_t Room(std::size_t count) {
    const FaultInjection* f = Slot();
    return f == nullptr ? count : f->Room(count);
}

void Wrote(std::size_t bytes) {
    if (FaultInjection* f = Slot()) f->Wrote(bytes);
}

}  // namespace detail
}  // namespace vdr::dos::faults
