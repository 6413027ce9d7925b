// The shared run: three writers and two readers of the engine on one set, one
// writer at a time killed at a random moment and another started in its place.
#include "tools/crash-test/shared.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_io.h"
#include "datafile/file_statements.h"
#include "datafile/set_sharing.h"
#include "platform/fault_injection.h"
#include "tools/crash-test/ledger.h"
#include "tools/crash-test/spawn.h"

namespace vdr::crash {

namespace fs = std::filesystem;
using namespace vdr::datafile;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Ten characters, so that seventy pairs of name and tag fill the notes: a
// thousand writers before a number comes again (a run of 20 s starts some 160;
// with the number taken modulo 100 the 101st writer's names were the first's,
// and the check took the two for one record stored twice).
std::string NameOf(char kind, int id, int seq) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%03d-%05d", kind, id % 1000, seq % 100000);
    return name;
}

// How many pairs a record's notes get: none, a line, a few lines, all 1,200 bytes.
int Pairs(std::mt19937& rng) {
    static const int kPairs[] = {0, 1, 3, 20, 70};
    return kPairs[rng() % std::size(kPairs)];
}

std::string Line(char kind, const Made& m) {
    if (kind == 'D') return "D " + m.name;
    return std::string(1, kind) + " " + m.name + " " + m.tag + " " + std::to_string(m.pairs);
}

std::string Failure(int number) {
    return std::to_string(number) + " " + std::string(ErrorMessage(number));
}

int Fail(const char* who, int id, const std::string& why) {
    std::fprintf(stderr, "%s %d: %s\n", who, id, why.c_str());
    return 1;
}

// Reads the record `m` names by its BY_PRODUCT key: "" when it is there as `m`.
std::string ReadOwn(Vendor& v, const Made& m) {
    FillMade(v, m);
    GetRecord(v.file, KeyRef{&v.file, app::kByProduct});
    if (ErrorCode() != 0) return "its own " + m.name + " is gone: " + Failure(ErrorCode());
    Made found;
    if (std::string why = Disagreement(v, &found); !why.empty()) return "read torn: " + why;
    if (found != m) return m.name + " is not as it stored it";
    return "";
}

}  // namespace

int SharedWriter(int id, const std::string& ledger, unsigned seed, long long until_ms, bool durable,
                 bool at_writes) {
    const int fd = ::open(ledger.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return Fail("writer", id, "cannot write its ledger " + ledger);
    SetDurableWrites(durable);
    Vendor v;
    try {
        if (int err = OpenAsTheProgram(v); err != 0)
            return Fail("writer", id, "cannot open the set: " + Failure(err));
        std::mt19937 rng(seed * 7919u + static_cast<unsigned>(id));
        // Every other writer also kills itself at a random write of the DOS
        // layer (unless told not to), which lands inside a change far more
        // often than a kill from outside at a random moment does.
        dos::faults::FaultInjection faults;
        if (rng() % 2 == 0 && at_writes)
            faults.OnNth(dos::faults::Op::kWrite, "", 1 + static_cast<int>(rng() % 400),
                         [] { ::kill(::getpid(), SIGKILL); });
        std::vector<Made> mine;
        int seq = 0;
        while (NowMs() < until_ms) {
            const unsigned r = rng() % 20;
            if (r < 7 || mine.empty()) {
                const Made m{NameOf('W', id, seq++), TagOf(rng()), Pairs(rng)};
                if (!Note(fd, Line('A', m))) return Fail("writer", id, "cannot log");
                FillMade(v, m);
                AddRecord(v.file);
                if (ErrorCode() != 0) return Fail("writer", id, "ADD: " + Failure(ErrorCode()));
                if (!Note(fd, "K")) return Fail("writer", id, "cannot log");
                mine.push_back(m);
            } else if (r < 15) {
                // A change or a delete of its own, held as the form holds it.
                const std::size_t i = rng() % mine.size();
                if (std::string why = ReadOwn(v, mine[i]); !why.empty())
                    return Fail("writer", id, why);
                const int held = HoldRecord(v.file);
                if (held == kErrRecordHeld) continue;  // another has it open: not acknowledged
                if (held != 0) return Fail("writer", id, "HOLD: " + Failure(held));
                const bool change = r < 12;
                const Made next{mine[i].name, TagOf(rng()), Pairs(rng)};
                if (!Note(fd, Line(change ? 'C' : 'D', change ? next : mine[i])))
                    return Fail("writer", id, "cannot log");
                if (change) {
                    FillMade(v, next);
                    PutRecord(v.file);
                } else {
                    DeleteRecord(v.file);
                }
                if (ErrorCode() != 0)
                    return Fail(
                        "writer", id,
                        (change ? "PUT " : "DELETE ") + mine[i].name + ": " + Failure(ErrorCode()));
                ReleaseRecord(v.file);
                if (!Note(fd, "K")) return Fail("writer", id, "cannot log");
                if (change) {
                    mine[i] = next;
                } else {
                    mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(i));
                }
            } else if (r < 18) {
                // Another's record held for a moment, as a clerk opens it in
                // the form and leaves: its writer meets 43 meanwhile.
                const std::uint32_t count = v.file.record_count;
                if (count == 0) continue;
                GetRecord(v.file, 1 + static_cast<std::uint32_t>(rng() % count));
                if (ErrorCode() != 0) continue;
                if (std::string why = Disagreement(v, nullptr); !why.empty())
                    return Fail("writer", id, "read torn: " + why);
                if (HoldRecord(v.file) == 0) {
                    ::usleep(static_cast<useconds_t>(rng() % 3000));
                    ReleaseRecord(v.file);
                }
            } else {
                const Made& m = mine[rng() % mine.size()];
                if (std::string why = ReadOwn(v, m); !why.empty()) return Fail("writer", id, why);
            }
        }
        CloseAllFiles();
    } catch (const RuntimeError& e) {
        return Fail("writer", id, "raised " + Failure(e.Number()) + ": " + e.Extra());
    }
    ::close(fd);
    return 0;
}

namespace {

// The reader's look at one page of a key from a random place: ten statements,
// each record whole and after the one before.
std::string ReadPage(Vendor& v, std::mt19937& rng) {
    static const int kKeys[] = {app::kByProduct, app::kByClass, app::kByCompany};
    const int key = kKeys[rng() % std::size(kKeys)];
    FillMade(v, {NameOf('W', static_cast<int>(rng() % 30), static_cast<int>(rng() % 50)),
                 TagOf(rng()), 0});
    SetPosition(KeyRef{&v.file, key}, StartValue{});
    KeyOrder order(key);
    for (int row = 0; row < 10; ++row) {
        NextRecord(v.file);
        // 33 after the last record.
        if (ErrorCode() == kErrRecordNotAvailable || ErrorCode() == kErrKeyMustBeRebuilt) break;
        if (ErrorCode() != 0) return "NEXT: " + Failure(ErrorCode());
        if (std::string why = Disagreement(v, nullptr); !why.empty()) return "read torn: " + why;
        if (std::string why = order.Next(v, RecordPointer(v.file)); !why.empty())
            return "a page of ten statements: " + why;
    }
    return "";
}

// One statement that reads the whole set: every key's walk in order and as long
// as the records, RECORDS as many, each record whole.
std::string ReadWhole(Vendor& v, std::mt19937& rng) {
    SetStatement whole(v.file, false);
    std::uint32_t live = 0;
    for (std::uint32_t r = 1; r <= v.file.record_count; ++r) {
        GetRecord(v.file, r);
        if (ErrorCode() == kErrKeyMustBeRebuilt) return "";
        if (ErrorCode() != 0) continue;
        ++live;
        if (std::string why = Disagreement(v, nullptr); !why.empty()) return "read torn: " + why;
    }
    const std::uint32_t counted = RecordCount(v.file);
    if (ErrorCode() == kErrKeyMustBeRebuilt) return "";
    if (counted != live)
        return "RECORDS says " + std::to_string(counted) + " in a state of " +
               std::to_string(live) + " records";
    static const int kKeys[] = {app::kByProduct, app::kByClass, app::kByCompany};
    const int key = kKeys[rng() % std::size(kKeys)];
    KeyOrder order(key);
    std::uint32_t entries = 0;
    SetPosition(KeyRef{&v.file, key});
    for (NextRecord(v.file); ErrorCode() == 0; NextRecord(v.file)) {
        ++entries;
        if (std::string why = Disagreement(v, nullptr); !why.empty()) return "read torn: " + why;
        if (std::string why = order.Next(v, RecordPointer(v.file)); !why.empty())
            return "one statement's walk: " + why;
    }
    if (ErrorCode() == kErrKeyMustBeRebuilt) return "";
    if (ErrorCode() != kErrRecordNotAvailable) return "NEXT: " + Failure(ErrorCode());
    if (entries != live)
        return app::VendorFile().keys[key].name + " walks " + std::to_string(entries) +
               " records in a state of " + std::to_string(live);
    return "";
}

}  // namespace

int SharedReader(int id, unsigned seed, long long until_ms) {
    Vendor v;
    // One reader only looks, as the data tool's list and export do; the other
    // opens the set as the program does, so it may mend what a writer left.
    v.file.inspect_only = id % 2 == 1;
    std::mt19937 rng(seed * 104729u + static_cast<unsigned>(id));
    int err = -1;
    try {
        while (NowMs() < until_ms && (err = OpenFile(v.file)) == kErrKeyMustBeRebuilt)
            ::usleep(5000);
        // 67: opened to look only, as asked.
        if (err != 0 && err != kErrOpenedReadOnly)
            return Fail("reader", id, "cannot open the set: " + Failure(err));
        int reads = 0;
        while (NowMs() < until_ms) {
            std::string why;
            try {
                const unsigned r = rng() % 10;
                if (r < 5) {
                    why = ReadPage(v, rng);
                } else if (r < 7) {
                    why = ReadWhole(v, rng);
                } else if (v.file.record_count > 0) {
                    GetRecord(v.file, 1 + static_cast<std::uint32_t>(rng() % v.file.record_count));
                    if (ErrorCode() == 0) why = Disagreement(v, nullptr);
                    if (!why.empty()) why = "read torn: " + why;
                }
            } catch (const RuntimeError& e) {
                // A copy that only looks is told a dead writer's change is not
                // mended yet; the next writer mends it.
                if (e.Number() != kErrKeyMustBeRebuilt) throw;
                ::usleep(2000);
            }
            if (!why.empty()) return Fail("reader", id, why);
            ++reads;
        }
        CloseAllFiles();
        if (reads == 0) return Fail("reader", id, "read nothing");
    } catch (const RuntimeError& e) {
        return Fail("reader", id, "raised " + Failure(e.Number()) + ": " + e.Extra());
    }
    return 0;
}

std::string SharedRun(const SharedSettings& s, const fs::path& dir, std::string* summary) {
    constexpr int kWriters = 3, kReaders = 2;
    fs::create_directories(dir);
    fs::current_path(dir);
    std::vector<Ledger> ledgers{{dir / "base.ledger", false}};
    {
        // A few records the writers find there.
        Vendor v;
        if (OpenAsTheProgram(v) != 0) return "the set could not be made";
        const int fd = ::open("base.ledger", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::mt19937 rng(s.seed);
        for (int i = 0; i < 10; ++i) {
            const Made m{NameOf('B', 0, i), TagOf(rng()), Pairs(rng)};
            Note(fd, Line('A', m));
            FillMade(v, m);
            AddRecord(v.file);
            if (ErrorCode() != 0) return "the first records could not be added";
            Note(fd, "K");
        }
        ::close(fd);
        CloseAllFiles();
    }
    const long long until = NowMs() + static_cast<long long>(s.seconds * 1000);
    const std::string until_text = std::to_string(until);
    const std::string seed_text = std::to_string(s.seed);
    std::map<pid_t, int> writers;  // pid: the writer's ledger
    std::vector<pid_t> readers;
    auto start_writer = [&] {
        const int id = static_cast<int>(ledgers.size());
        ledgers.push_back({dir / ("writer" + std::to_string(id) + ".ledger"), false});
        // The disk sync of durable changes, as the program has it, in every
        // other writer unless the settings say all or none.
        const bool durable = s.sync == SharedSettings::kSyncOn ||
                             (s.sync == SharedSettings::kSyncMixed && id % 2 == 1);
        const pid_t pid = Spawn(
            s.self, {"--shared-writer", std::to_string(id), ledgers.back().path.string(), seed_text,
                     until_text, durable ? "1" : "0", s.kill_at_writes ? "1" : "0"});
        if (pid > 0) writers[pid] = id;
        return pid > 0;
    };
    for (int i = 0; i < kReaders; ++i) {
        const pid_t pid =
            Spawn(s.self, {"--shared-reader", std::to_string(i), seed_text, until_text});
        if (pid <= 0) return "a reader could not be started";
        readers.push_back(pid);
    }
    for (int i = 0; i < kWriters; ++i)
        if (!start_writer()) return "a writer could not be started";
    std::mt19937 rng(s.seed * 31u + 7u);
    int kills = 0;
    std::vector<std::string> problems;
    // A writer's end: killed (by the harness or at its own write), failed, or
    // done at the deadline.
    auto ended = [&](pid_t pid, int status) {
        const int id = writers[pid];
        writers.erase(pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ledgers[static_cast<std::size_t>(id)].killed = true;
            ++kills;
            return true;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
        // What it was doing is not known: checked as cut off.
        ledgers[static_cast<std::size_t>(id)].killed = true;
        problems.push_back("writer " + std::to_string(id) + " failed");
        return true;
    };
    long long next_kill = NowMs() + 50 + static_cast<long long>(rng() % 300);
    while (NowMs() + 400 < until) {
        ::usleep(5000);
        if (s.kills && NowMs() >= next_kill) {
            auto victim = writers.begin();
            std::advance(victim, static_cast<long>(rng() % writers.size()));
            ::kill(victim->first, SIGKILL);
            next_kill = NowMs() + 50 + static_cast<long long>(rng() % 300);
        }
        // Every writer that ended is followed by another.
        for (auto it = writers.begin(); it != writers.end();) {
            int status = 0;
            const pid_t pid = it->first;
            ++it;
            if (::waitpid(pid, &status, WNOHANG) != pid) continue;
            ended(pid, status);
            if (!start_writer()) return "a writer could not be started again";
        }
    }
    while (!writers.empty()) {
        int status = 0;
        const pid_t pid = writers.begin()->first;
        ::waitpid(pid, &status, 0);
        ended(pid, status);
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        int status = 0;
        ::waitpid(readers[i], &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            problems.push_back("reader " + std::to_string(i) + " failed");
    }
    std::size_t records = 0;
    const std::string why = CheckSet(ledgers, s.tool, &records);
    if (!why.empty()) problems.push_back(why);
    *summary = std::to_string(ledgers.size() - 1) + " writers beside " + std::to_string(kReaders) +
               " readers for " + std::to_string(static_cast<int>(s.seconds)) + " s, " +
               std::to_string(kills) + " killed, " + std::to_string(records) +
               " records at the end";
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
    return text;
}

}  // namespace vdr::crash
