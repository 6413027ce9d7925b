// Test support for the application's procedures: the whole program run in this
// process on the headless back end, in a scratch directory, with a main procedure
// of the test's own that opens the vendor file and then does what the test asks
// (typically: set the entry mode, load a record, call a procedure by name).
//
// Keys are given in phases, each a line of key names and double-quoted texts as
// the scripted runner reads them ("Enter", "Ctrl+N", "\"Acme\""); when the
// program has used up a phase and waits for a key, the screen is kept and the
// next phase is fed; when none is left the run ends with `kKeysUsedUp`. The files
// are looked at afterwards through the data tool, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/add_notes.h"
#include "app/calls.h"
#include "app/globals.h"
#include "app/program.h"
#include "app/upd_vdr1.h"
#include "app/vendor_file.h"
#include "app/vocabulary.h"
#include "core/conversion.h"
#include "core/operand.h"
#include "core/runtime_error.h"
#include "core/symbol_builder.h"
#include "datafile/data_file.h"
#include "datafile/file_io.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/key_names.h"
#include "runtime/context.h"
#include "runtime/halt.h"
#include "runtime/start_up.h"
#include "runtime/statements.h"
#include "support/datafile_fixture.h"
#include "support/tool_runner.h"

namespace vdr::app::testing {

inline constexpr int kKeysUsedUp = 3;

// A screen as the headless back end shows it: 25 rows, then the colours.
struct Screen {
    std::vector<std::string> rows;     // UTF-8, trailing blanks kept
    std::vector<std::string> colours;  // two hex digits a cell
    std::string cursor;                // "cursor ROW COL shown|hidden"
    std::string Row(int n) const { return rows.at(static_cast<std::size_t>(n - 1)); }
    // `count` cells of row `row` from `column` (1-based), as UTF-8.
    std::string Cells(int row, int column, int count) const {
        const std::string& text = rows.at(static_cast<std::size_t>(row - 1));
        std::size_t at = 0;
        auto skip = [&] {  // one UTF-8 character
            do ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
        };
        for (int c = 1; c < column && at < text.size(); ++c) skip();
        const std::size_t start = at;
        for (int c = 0; c < count && at < text.size(); ++c) skip();
        return text.substr(start, at - start);
    }
    // The colour byte of row, column (1-based).
    int Colour(int row, int column) const {
        return std::stoi(colours.at(static_cast<std::size_t>(row - 1))
                             .substr(static_cast<std::size_t>(column - 1) * 2, 2),
                         nullptr, 16);
    }
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock::SetFixed({2026, 1, 5, 1}, {9, 30, 0, 0}, true);
        auto backend = std::make_unique<platform::HeadlessBackend>();
        headless_ = backend.get();
        platform::SetBackend(std::move(backend));
        headless_->SetOnStarved([this] { Starved(); });
        datafile::SetDurableWrites(false);
    }
    void TearDown() override {
        headless_->SetOnStarved(nullptr);
        platform::SetBackend(std::make_unique<platform::HeadlessBackend>());
    }

    void Import(const std::string& csv) {
        vdr::testing::WriteText("rows.csv", csv);
        const vdr::testing::ToolResult r = vdr::testing::RunTool("import rows.csv");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // The exported records (`vdr1-tool export ARGS`) without the header line.
    static std::vector<std::string> Exported(const std::string& args = "") {
        std::vector<std::string> rows =
            vdr::testing::CrlfLines(vdr::testing::RunTool("export " + args).out);
        if (!rows.empty()) rows.erase(rows.begin());
        return rows;
    }
    static void ExpectCheckClean() {
        const vdr::testing::ToolResult r = vdr::testing::RunTool("check");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }

    // The phases of keys the run is fed.
    void Keys(std::vector<std::string> phases) {
        phases_ = std::move(phases);
        next_phase_ = 0;
        screens_.clear();
        FeedNextPhase();
    }

    // Runs the program with `main` as the body of its main procedure, after the
    // vendor file was opened (created when missing; any other result of the open
    // is left for `main` to see). Returns the exit code.
    int Run(const std::function<void(Globals&)>& main);

    // The value of a global variable while the program runs.
    static std::int32_t Number(Symbol symbol) {
        Operand op = ResolveOperand(runtime::Context(), symbol.Number(), true);
        return ReadLong(runtime::Context(), op);
    }
    static std::string Text(Symbol symbol) {
        Operand op = ResolveOperand(runtime::Context(), symbol.Number(), true);
        return TextOf(runtime::Context(), op);
    }

    // Runs `action` with the number of each phase once its screen is kept and
    // before the next is fed: what another program does while this one waits.
    void Between(std::function<void(std::size_t phase)> action) { between_ = std::move(action); }

    const Screen& ScreenAfter(std::size_t phase) const { return screens_.at(phase); }
    // Prints a screen (while writing a test).
    static void Print(const Screen& s) {
        for (const std::string& row : s.rows) std::printf("%s|\n", row.c_str());
    }
    int Beeps() const { return headless_->Beeps(); }

    vdr::testing::ScratchDirectory dir_;
    platform::HeadlessBackend* headless_ = nullptr;
    std::vector<Screen> screens_;

  private:
    void Starved() {
        screens_.push_back(Snapshot());
        if (between_) between_(screens_.size() - 1);
        if (!FeedNextPhase()) runtime::Halt(kKeysUsedUp);
    }
    bool FeedNextPhase();
    static Screen Snapshot();

    std::vector<std::string> phases_;
    std::size_t next_phase_ = 0;
    std::function<void(std::size_t)> between_;
};

inline int ProgramTest::Run(const std::function<void(Globals&)>& main) {
    return RunVendorDirectory({}, [&main](Globals& g) {
        runtime::OpenFile(g.file);
        if (ErrorIs(kErrFileNotFound)) runtime::CreateFile(g.file);
        main(g);
    });
}

inline bool ProgramTest::FeedNextPhase() {
    if (next_phase_ >= phases_.size()) return false;
    const std::string& line = phases_[next_phase_++];
    std::vector<kbd::Keystroke> keys;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
        } else if (line[at] == '"') {
            const std::size_t end = line.find('"', at + 1);
            EXPECT_NE(end, std::string::npos) << line;
            for (std::size_t i = at + 1; i < end && i < line.size(); ++i) {
                const std::string name = line[i] == ' ' ? "Space" : std::string(1, line[i]);
                const auto k = platform::KeystrokeForName(name);
                EXPECT_TRUE(k.has_value()) << name;
                if (k) keys.push_back(k->key);
            }
            at = end == std::string::npos ? line.size() : end + 1;
        } else {
            std::size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            const std::string name = line.substr(at, end - at);
            const auto k = platform::KeystrokeForName(name);
            EXPECT_TRUE(k.has_value()) << name;
            if (k) keys.push_back(k->key);
            at = end;
        }
    }
    headless_->Feed(keys);
    return true;
}

inline Screen ProgramTest::Snapshot() {
    Screen s;
    const std::string text = platform::SnapshotText(true);
    std::size_t at = 0;
    for (int line = 0; at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(at, end - at);
        if (line < 25) {
            s.rows.push_back(row);
        } else if (line == 25) {
            s.cursor = row;
        } else {
            s.colours.push_back(row);
        }
        at = end + 1;
    }
    return s;
}

}  // namespace vdr::app::testing
