// Test support for runs of the whole program through the scripted runner: a
// scratch directory per test, data files imported there with the data tool, a
// script run in it, and the screens the script wrote, as rows of text and rows
// of colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vdr::testing {

struct RunResult {
    int exit = -1;
    std::string out;
    // The rows of the n-th screen written (from 0), and of its colours (from
    // `snapc`): 25 strings each, or none when there is no such screen.
    std::vector<std::string> Rows(int n = 0) const;
    std::vector<std::string> Colours(int n = 0) const;
    // How many screens the run wrote.
    int Screens() const;
};

// A row of a screen split into its 80 cells (each one UTF-8 character).
std::vector<std::string> Cells(const std::string& row);
// The text of cells `column` .. `column + length - 1` of a row (1-based).
std::string TextAt(const std::string& row, int column, int length);
// The colour byte (two hex digits) of a cell of a colour row (1-based column).
std::string ColourAt(const std::string& colours, int column);

std::string Repeat(const std::string& s, int n);

class ScriptedRun : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs build/vdr1-script with `script` in the test's directory, `args` the
    // program's command line, `environment` shell assignments put before the
    // command ("VDR_LPT1='|cat > job.out'"). A run that hangs is ended after a
    // minute (exit status 124), so that a loop shows as a failure, not as a stuck
    // test.
    RunResult Run(const std::string& script, const std::string& args = "",
                  const std::string& environment = "");
    // Imports CSV rows (the header row first) with build/vdr1-tool.
    void Import(const std::string& csv);
    std::string Bytes(const char* name);
    std::uintmax_t Size(const char* name);

    std::filesystem::path dir_;
};

}  // namespace vdr::testing
