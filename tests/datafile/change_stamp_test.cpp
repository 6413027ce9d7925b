// The change stamp over bursts of changes and a clock set back and forward: the
// stamps of one run are distinct and ordered, return to the clock once it has
// passed them, and a stamp left far in the future by a wrong clock does not pin
// the next run's stamps to it.
#include <gtest/gtest.h>

#include <cstdint>

#include "datafile/change_stamp.h"
#include "datafile/engine_error.h"
#include "datafile/file_statements.h"
#include "platform/clock.h"
#include "support/datafile_fixture.h"

namespace vdr::datafile {
namespace {

using testing::FileUnderTest;

std::int64_t Instant(const DataFile& f) {
    return std::int64_t{f.change_date} * 8640000 + f.change_time;
}

std::int64_t Instant(int day, int hour, int minute, int second, int hundredths) {
    return std::int64_t{DayNumberOf(2026, 3, day)} * 8640000 +
           TimeValueOf(hour, minute, second, hundredths);
}

class ChangeStamp : public testing::DataFileTest {
  protected:
    void At(int day, int hour, int minute = 0, int second = 0) {
        clock::SetFixed({2026, 3, day}, {hour, minute, second, 0});
    }
    void Add(FileUnderTest& t) {
        t.Fill("X");
        AddRecord(t.file);
        ASSERT_EQ(ErrorCode(), 0);
    }
};

TEST_F(ChangeStamp, ABurstStaysDistinctAndOrderedAndReturnsToTheClock) {
    At(10, 9);
    FileUnderTest t(testing::SmallDeclaration());
    ASSERT_EQ(CreateFile(t.file), 0);
    std::int64_t last = Instant(t.file);
    for (int i = 0; i < 1000; ++i) {
        Add(t);
        EXPECT_GT(Instant(t.file), last);
        last = Instant(t.file);
    }
    EXPECT_EQ(last, Instant(10, 9, 0, 10, 0));  // 1000 hundredths ahead
    // The clock set back within the run: still in order.
    At(9, 9);
    Add(t);
    EXPECT_EQ(Instant(t.file), last + 1);
    // Once the clock has passed the stamp, the stamp is the clock again.
    At(10, 9, 0, 11);
    Add(t);
    EXPECT_EQ(Instant(t.file), Instant(10, 9, 0, 11, 0));
}

TEST_F(ChangeStamp, AStampFromAnotherRunIsKeptInOrderUnlessItIsFarAhead) {
    struct Case {
        const char* what;
        int day, hour;          // the clock of the run that left the stamp
        std::int64_t expected;  // the first stamp of the next run, at 10 March 09:00
    };
    const Case cases[] = {
        {"a little ahead: kept in order", 10, 9, Instant(10, 9, 0, 0, 1)},
        {"two days ahead: a wrong clock, the clock is taken", 12, 9, Instant(10, 9, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        testing::ScratchDirectory sub;
        At(c.day, c.hour);
        {
            FileUnderTest t(testing::SmallDeclaration());
            ASSERT_EQ(CreateFile(t.file), 0);
            CloseAllFiles();
        }
        At(10, 9);
        FileUnderTest t(testing::SmallDeclaration());
        ASSERT_EQ(OpenFile(t.file), 0);
        Add(t);
        EXPECT_EQ(Instant(t.file), c.expected) << c.what;
        Add(t);
        EXPECT_EQ(Instant(t.file), c.expected + 1) << c.what;
        CloseAllFiles();
    }
}

}  // namespace
}  // namespace vdr::datafile
