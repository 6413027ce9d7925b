// Fault injection for the DOS file services.
//
// Tests use it to prove that the engines lose nothing when the disk misbehaves:
// the Nth read, write, seek, open or sync of a chosen file fails with a chosen errno (as
// if the kernel had said so, so the DOS error mapping and the critical-error hook
// run as they would for a real fault), or the disk fills after N more bytes and
// writes come back short. An action can also run at the Nth call (a test child
// process calls _exit there to be "killed" in the middle of a change).
//
// The rules live in a `FaultInjection` object that a test installs around the
// real file services, the way LevelDB's tests wrap its Env: while one is
// installed the DOS layer asks it before every call of a file, and nothing else
// is armed anywhere; with none installed (the program itself) the calls go
// straight to the kernel. The test support installs a fresh one for every test
// (tests/support/fault_scope.cpp); a program that kills itself at a write (the
// crash harness, the data tool's kill setting) installs its own. The free
// functions below arm the installed one.
//
// Invariants: installations nest (platform/registration.h); a rule fires once,
// at its nth matching call, and is then spent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vdr::dos::faults {

// kSync is a Commit of a file to the disk (fdatasync).
enum class Op { kRead, kWrite, kSeek, kOpen, kSync };

class FaultInjection {
  public:
    // Installs itself for as long as it lives.
    FaultInjection();
    ~FaultInjection();
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;

    // The one installed now, or nullptr.
    static FaultInjection* Installed();

    void FailNth(Op op, const std::string& path_suffix, int n, int err);
    void DiskFullAfter(std::uint64_t bytes);
    void OnNth(Op op, const std::string& path_suffix, int n, std::function<void()> action);
    void Watch(Op op, std::function<void(const std::string& host_path)> watch);
    void Clear();

    // The file services' side (dos_fault_points.h).
    int Before(Op op, const std::string& dos_path, const std::string& host_path);
    std::size_t Room(std::size_t count) const;
    void Wrote(std::size_t bytes);

  private:
    struct Rule {
        Op op;
        std::string suffix;
        int remaining;  // calls until it fires (1 = the next one)
        int err;        // errno to fail with, or 0 for an action
        std::function<void()> action;
    };
    struct Watcher {
        Op op;
        std::function<void(const std::string&)> watch;
    };
    std::vector<Rule> rules_;
    std::vector<Watcher> watchers_;
    std::optional<std::uint64_t> budget_;
    FaultInjection* previous_;
};

// The free functions arm the installed injection (a test without one is a
// fault of the test: they abort).

// The nth (1-based, counted from this call) `op` on a file whose path ends with
// `path_suffix` ("" matches every file) fails with `err` (an errno value). The
// path is matched as the caller gave it and as it was found on the disk; a
// device matches by its name ("LPT1"), and any failure of a device write is the
// device not being ready.
void FailNth(Op op, const std::string& path_suffix, int n, int err);

// After `bytes` more bytes have been written to files (devices excluded), every
// write is short: it writes what still fits and then reports the disk full.
void DiskFullAfter(std::uint64_t bytes);

// Runs `action` just before the nth `op` on a matching file is carried out.
void OnNth(Op op, const std::string& path_suffix, int n, std::function<void()> action);

// Calls `watch` with the file's path (as it was found on the disk) at every
// `op` on a file from now on, before any failure or action armed for that call
// (tests count a statement's syncs per file with it).
void Watch(Op op, std::function<void(const std::string& host_path)> watch);

// Disarms everything (nothing when none is installed).
void Clear();

}  // namespace vdr::dos::faults
