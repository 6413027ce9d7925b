// Armed faults for the file services (see fault_injection.h).
//
// Each armed rule counts the calls that match it from the moment it is armed and
// fires once, at its nth call; it is then spent. The disk-full budget shrinks with
// every byte written to a real file.
#include "platform/fault_injection.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/dos_fault_points.h"

namespace vdr::dos::faults {
namespace {

struct Rule {
    Op op;
    std::string suffix;
    int remaining;  // calls until it fires (1 = the next one)
    int err;        // errno to fail with, or 0 for an action
    std::function<void()> action;
};

std::vector<Rule>& Rules() {
    static std::vector<Rule> rules;
    return rules;
}

struct Watcher {
    Op op;
    std::function<void(const std::string&)> watch;
};

std::vector<Watcher>& Watchers() {
    static std::vector<Watcher> watchers;
    return watchers;
}

std::optional<std::uint64_t>& Budget() {
    static std::optional<std::uint64_t> budget;
    return budget;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void FailNth(Op op, const std::string& path_suffix, int n, int err) {
    Rules().push_back({op, path_suffix, n, err, nullptr});
}

void DiskFullAfter(std::uint64_t bytes) {
    Budget() = bytes;
}

void OnNth(Op op, const std::string& path_suffix, int n, std::function<void()> action) {
    Rules().push_back({op, path_suffix, n, 0, std::move(action)});
}

void Watch(Op op, std::function<void(const std::string& host_path)> watch) {
    Watchers().push_back({op, std::move(watch)});
}

void Clear() {
    Rules().clear();
    Watchers().clear();
    Budget().reset();
}

namespace detail {

int Before(Op op, const std::string& dos_path, const std::string& host_path) {
    for (const Watcher& w : Watchers())
        if (w.op == op) w.watch(host_path);
    auto& rules = Rules();
    if (rules.empty()) return 0;
    int err = 0;
    std::vector<std::function<void()>> actions;
    for (auto it = rules.begin(); it != rules.end();) {
        bool matches =
            it->op == op && (EndsWith(dos_path, it->suffix) || EndsWith(host_path, it->suffix));
        if (matches && --it->remaining <= 0) {
            if (it->action) {
                actions.push_back(std::move(it->action));
            } else if (err == 0) {
                err = it->err;
            }
            it = rules.erase(it);
        } else {
            ++it;
        }
    }
    // Actions run after the rules are settled: one may arm or clear faults.
    for (auto& action : actions) action();
    return err;
}

std::size_t Room(std::size_t count) {
    const auto& budget = Budget();
    if (!budget) return count;
    return *budget < count ? static_cast<std::size_t>(*budget) : count;
}

void Wrote(std::size_t bytes) {
    auto& budget = Budget();
    if (budget) *budget -= bytes < *budget ? bytes : *budget;
}

}  // namespace detail
}  // namespace vdr::dos::faults
