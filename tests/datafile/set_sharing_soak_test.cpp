// Eight programs on one file set for a bounded time, each adding, changing,
// deleting and browsing at random and logging what the engine acknowledged; in
// the second run one of them is killed every quarter second and another started
// in its place. At the end every acknowledged add is there exactly once with
// its last acknowledged change, no acknowledged delete is, the keys are whole,
// and no read met a torn state (a record whose notes are not its own, a key that
// led to another record, an own record gone).
//
// VDR_SOAK_SECONDS sets how long each run lasts (2 unless set; `make soak`
// runs a minute).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "datafile/engine_error.h"
#include "datafile/file_open_table.h"
#include "datafile/file_statements.h"
#include "datafile/key_check.h"
#include "datafile/rebuild.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;
using Clock = std::chrono::steady_clock;

double SoakSeconds() {
    const char* s = std::getenv("VDR_SOAK_SECONDS");
    const double v = s != nullptr ? std::atof(s) : 0;
    return v > 0 ? v : 2;
}

// A program's names: two characters of its number, then a count.
std::string NameOf(int program, int count) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%c%06d", 'A' + program / 10, '0' + program % 10, count);
    return name;
}

std::string LogPath(int program) {
    return "soak" + std::to_string(program) + ".log";
}

// Status 30 and up: a torn or lost read.
int Program(int id, Clock::time_point deadline) {
    FileOpenTable fresh;
    OpenFiles() = std::move(fresh);
    FileUnderTest u(testing::KeyedDeclaration());
    if (OpenFile(u.file) != 0) return 10;
    FILE* log = std::fopen(LogPath(id).c_str(), "a");
    if (log == nullptr) return 11;
    std::setvbuf(log, nullptr, _IONBF, 0);
    std::mt19937 rng(static_cast<unsigned>(id) * 7919u + 1);
    std::vector<std::string> mine;
    std::map<std::string, char> code;
    int count = 0;
    auto fill = [&](const std::string& name, char c) {
        u.Fill(name);
        u.record[11] = static_cast<std::uint8_t>(c);
        std::memset(u.memo.data(), ' ', u.memo.size());
        std::memcpy(u.memo.data(), name.data(), name.size());
    };
    auto get_own = [&](const std::string& name) {
        u.Fill(name);
        GetRecord(u.file, KeyRef{&u.file, 0});
        if (ErrorCode() != 0) return 32;  // an acknowledged record gone
        if (u.Text(8) != name || std::memcmp(u.memo.data(), name.data(), 8) != 0) return 30;
        if (u.record[11] != static_cast<std::uint8_t>(code[name])) return 33;
        return 0;
    };
    while (Clock::now() < deadline) {
        const unsigned r = rng() % 10;
        if (r < 3 || mine.empty()) {
            const std::string name = NameOf(id, count++);
            fill(name, '0');
            AddRecord(u.file);
            if (ErrorCode() != 0) return 12;
            mine.push_back(name);
            code[name] = '0';
            std::fprintf(log, "A %s\n", name.c_str());
        } else if (r < 5) {
            const std::string name = mine[rng() % mine.size()];
            if (int torn = get_own(name)) return torn;
            const char next = static_cast<char>('0' + (code[name] - '0' + 1) % 10);
            u.record[11] = static_cast<std::uint8_t>(next);
            PutRecord(u.file);
            if (ErrorCode() != 0) {
                std::fprintf(stderr, "PUT %s: %d\n", name.c_str(), ErrorCode());
                return 13;
            }
            code[name] = next;
            std::fprintf(log, "C %s %c\n", name.c_str(), next);
        } else if (r < 6) {
            const std::size_t i = rng() % mine.size();
            if (int torn = get_own(mine[i])) return torn;
            DeleteRecord(u.file);
            if (ErrorCode() != 0) return 14;
            std::fprintf(log, "D %s\n", mine[i].c_str());
            code.erase(mine[i]);
            mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // A browse page from a random place: every record's notes are its own.
            u.Fill(NameOf(static_cast<int>(rng() % 8), 0));
            SetPosition(KeyRef{&u.file, 0}, StartValue{});
            for (int row = 0; row < 10; ++row) {
                NextRecord(u.file);
                if (ErrorCode() != 0) break;
                if (std::memcmp(u.memo.data(), u.record.data(), 8) != 0) return 31;
            }
        }
    }
    std::fclose(log);
    return 0;
}

class SetSharingSoak : public testing::DataFileTest {
  protected:
    struct Expected {
        char code = '0';
        bool deleted = false;
        int program = 0;
    };

    pid_t Start(int id, Clock::time_point deadline) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Whatever it throws ends this program, never the test run it was
            // forked from.
            int status = 40;
            try {
                status = Program(id, deadline);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "program %d: %s\n", id, e.what());
            }
            _exit(status);
        }
        return pid;
    }

    // Runs the programs until the deadline, killing one every quarter second
    // when `kill_some`; returns the ids of the programs killed.
    std::set<int> Run(bool kill_some) {
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(static_cast<int>(SoakSeconds() * 1000));
        std::map<pid_t, int> running;
        int next_id = 0;
        for (; next_id < 8; ++next_id) running[Start(next_id, deadline)] = next_id;
        std::set<int> killed;
        std::mt19937 rng(20270105);
        while (kill_some && Clock::now() + std::chrono::milliseconds(300) < deadline &&
               next_id < 100) {
            usleep(250 * 1000);
            auto victim = running.begin();
            std::advance(victim, static_cast<long>(rng() % running.size()));
            ::kill(victim->first, SIGKILL);
            int status = 0;
            waitpid(victim->first, &status, 0);
            killed.insert(victim->second);
            running.erase(victim);
            running[Start(next_id, deadline)] = next_id;
            ++next_id;
        }
        for (const auto& [pid, id] : running) {
            int status = 0;
            EXPECT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "program " << id << " ended with " << status;
        }
        return killed;
    }

    // What the logs say must be in the file.
    static std::map<std::string, Expected> Acknowledged(int programs) {
        std::map<std::string, Expected> out;
        for (int id = 0; id < programs; ++id) {
            std::ifstream in(LogPath(id));
            std::string op, name;
            while (in >> op >> name) {
                if (op == "A") out[name] = Expected{'0', false, id};
                if (op == "D") out[name].deleted = true;
                if (op == "C") {
                    char c = 0;
                    in >> c;
                    out[name].code = c;
                }
            }
        }
        return out;
    }

    void Verify(const std::set<int>& killed) {
        FileUnderTest t(testing::KeyedDeclaration());
        int err = OpenFile(t.file);
        if (err == kErrKeyMustBeRebuilt) {
            // The last program killed died inside a change with no one left to
            // mend it: the start-up's rebuild does.
            ASSERT_FALSE(killed.empty());
            BuildKeys(t.file);
            CloseFile(t.file);
            err = OpenFile(t.file);
        }
        ASSERT_EQ(err, 0);
        const std::map<std::string, Expected> expected = Acknowledged(100);
        std::map<std::string, int> seen;
        std::map<std::string, char> codes;
        SetPosition(t.file);
        for (NextRecord(t.file); ErrorCode() == 0; NextRecord(t.file)) {
            const std::string name = t.Text(8);
            ++seen[name];
            codes[name] = static_cast<char>(t.record[11]);
            EXPECT_EQ(std::memcmp(t.memo.data(), t.record.data(), 8), 0) << name;
        }
        std::map<int, int> unlogged_deletes;
        for (const auto& [name, e] : expected) {
            const bool was_killed = killed.count(e.program) != 0;
            if (e.deleted) {
                EXPECT_EQ(seen.count(name), 0u) << name << " was deleted";
                continue;
            }
            // A killed program may also have deleted one record it could not log.
            if (was_killed && seen.count(name) == 0 && unlogged_deletes[e.program]++ == 0) continue;
            ASSERT_EQ(seen[name], 1) << name;
            // A killed program may have changed its record once more without
            // living to log it.
            const char next = static_cast<char>('0' + (e.code - '0' + 1) % 10);
            if (was_killed)
                EXPECT_TRUE(codes[name] == e.code || codes[name] == next) << name;
            else
                EXPECT_EQ(codes[name], e.code) << name;
        }
        // What no log names was added by a program killed before it could log.
        for (const auto& [name, n] : seen) {
            EXPECT_EQ(n, 1) << name;
            if (expected.count(name) == 0) {
                EXPECT_EQ(killed.count((name[0] - 'A') * 10 + (name[1] - '0')), 1u) << name;
            }
        }
        for (KeyControl& k : t.file.keys) EXPECT_TRUE(CheckKeyFile(k).empty()) << k.path;
    }
};

TEST_F(SetSharingSoak, EightProgramsAtOnceLoseNothing) {
    {
        FileUnderTest t(testing::KeyedDeclaration());
        ASSERT_EQ(CreateFile(t.file), 0);
    }
    Verify(Run(false));
}

TEST_F(SetSharingSoak, EightProgramsWithOneKilledEveryQuarterSecondLoseNothing) {
    {
        FileUnderTest t(testing::KeyedDeclaration());
        ASSERT_EQ(CreateFile(t.file), 0);
    }
    Verify(Run(true));
}

}  // namespace
}  // namespace vdr::datafile
