// Every test runs with a fresh fault injection of its own installed around the
// file services (platform/fault_injection.h): what one test arms can never
// reach the next, and a test that arms nothing runs against the real calls
// through an injection that does nothing. Compiled into every test binary.
#include <gtest/gtest.h>

#include <optional>

#include "platform/fault_injection.h"

namespace {

class FreshFaultInjection : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { faults_.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { faults_.reset(); }
    std::optional<vdr::dos::faults::FaultInjection> faults_;
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFaultInjection);
    return true;
}();

}  // namespace
