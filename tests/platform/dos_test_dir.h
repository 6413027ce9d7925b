// A scratch directory for the DOS file service tests.
//
// Each test runs inside its own directory under /tmp (the current directory is
// moved there, since device output without a setting lands in the current
// directory), with every handle closed, no faults armed, no critical-error
// handler and no device settings; all of it is undone afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/dos.h"
#include "platform/fault_injection.h"
#include "support/critical_answer.h"

namespace vdr::dos::testing {

class DosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vdr-dos-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        Reset();
    }
    void TearDown() override {
        NoCriticalAnswer();
        Reset();
        std::filesystem::current_path(old_cwd_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    static void Reset() {
        CloseAllFiles();
        faults::Clear();
        for (const char* v : {"VDR_PRN", "VDR_LPT1", "VDR_LPT2", "VDR_LPT3", "VDR_CON", "VDR_AUX",
                              "VDR_COM1", "VDR_COM2"}) {
            ::unsetenv(v);
        }
    }

    // Critical errors are answered by `answer` from now on (none: they fail).
    void AnswerCritical(vdr::testing::CriticalAnswer::Answer answer) {
        critical_answer_.emplace(std::move(answer));
    }
    void NoCriticalAnswer() { critical_answer_.reset(); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Spit(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::string dir_;
    std::filesystem::path old_cwd_;
    std::optional<vdr::testing::CriticalAnswer> critical_answer_;
};

}  // namespace vdr::dos::testing
