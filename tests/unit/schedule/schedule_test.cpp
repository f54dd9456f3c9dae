// Time points read and matched, their file, and the matcher's ticks: late ticks, a clock set back, two
// points in one second, dated points once.
#include "schedule/schedule_matcher.h"
#include "schedule/time_point.h"
#include "schedule/time_point_file.h"

#include "support/temp_dir.h"
#include "text/literal.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace kc::schedule;

// A local clock reading of the test's own zone.
std::time_t At(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

class ScheduleTest : public ::testing::Test {
protected:
    // A zone without summer time, so that every local second exists once.
    void SetUp() override
    {
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
};

TEST_F(ScheduleTest, PointsAreReadAsTimesThatExist)
{
    const struct {
        const char* text;
        bool valid;
        bool dated;
        const char* time;
    } cases[] = {
        {"8:5:0", true, false, "08:05:00"},
        {"8:5", true, false, "08:05:00"},
        {" 23:59:59 ", true, false, "23:59:59"},
        {"2026-12-24 08:05:00", true, true, "08:05:00"},
        {"2028/2/29 1:2:3", true, true, "01:02:03"},
        {"25:61:00", false, false, ""},
        {"12:60", false, false, ""},
        {"2026-02-30 08:00:00", false, false, ""},
        {"2027-02-29 08:00:00", false, false, ""},
        {"8", false, false, ""},
        {"a:b:c", false, false, ""},
        {"1:2:3:4", false, false, ""},
        {"", false, false, ""},
        {"2026-12-24", false, false, ""},
        // Signs are no digits: these name no second on any clock.
        {"-1:-1:-1", false, false, ""},
        {"+8:05:00", false, false, ""},
    };
    for (const auto& c : cases) {
        const auto point = ParsePoint(c.text);
        ASSERT_EQ(point.has_value(), c.valid) << c.text;
        if (!point)
            continue;
        EXPECT_EQ(point->dated, c.dated) << c.text;
        EXPECT_EQ(TimeText(point->when), c.time) << c.text;
    }
}

TEST_F(ScheduleTest, DailyPointsMatchEveryDayDatedOnlyTheirDay)
{
    const auto daily = ParsePoint("8:5:0");
    const auto dated = ParsePoint("2026-12-24 08:05:00");
    ASSERT_TRUE(daily && dated);
    EXPECT_TRUE(Matches(*daily, ToLocalTime(At(2026, 12, 13, 8, 5, 0))));
    EXPECT_TRUE(Matches(*daily, ToLocalTime(At(2027, 1, 1, 8, 5, 0))));
    EXPECT_FALSE(Matches(*daily, ToLocalTime(At(2026, 12, 13, 8, 5, 1))));
    EXPECT_TRUE(Matches(*dated, ToLocalTime(At(2026, 12, 24, 8, 5, 0))));
    EXPECT_FALSE(Matches(*dated, ToLocalTime(At(2026, 12, 25, 8, 5, 0))));
}

TEST_F(ScheduleTest, TheFileKeepsTextsAndMarksAndReadsWhatOthersWrite)
{
    kc::test::TempDir dir;
    const auto path = dir.File("points");
    EXPECT_TRUE(LoadTimePoints(path).empty()); // no file yet
    const std::vector<TimePoint> points = {{"08:05:00", 0, true}, {"2026-12-24 09:00:00", 0, false}};
    ASSERT_TRUE(SaveTimePoints(path, points));
    EXPECT_EQ(kc::test::ReadFileBytes(path),
        "08:05:00||0||" + std::string(KC_TEXT("真")) + "\r\n2026-12-24 09:00:00||0||" + KC_TEXT("假") + "\r\n");
    EXPECT_EQ(LoadTimePoints(path), points);

    // LF line ends, empty lines, short lines (checked), and UTF-8 text.
    kc::test::WriteFileBytes(path, "7:00\n\n21:30:00||0\n22:00:00||0||\xE5\x81\x87\n");
    const std::vector<TimePoint> read = LoadTimePoints(path);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_TRUE(read[0].checked);
    EXPECT_TRUE(read[1].checked);
    EXPECT_FALSE(read[2].checked);
}

TEST_F(ScheduleTest, TicksFindEachPointOnceAndCatchUpALateTick)
{
    const std::vector<TimePoint> points = {{"08:05:00", 0, true}, {"8:5", 0, true}, {"08:05:02", 0, false},
        {"2026-12-13 08:05:03", 0, true}, {"garbage", 0, true}};
    ScheduleMatcher matcher;
    EXPECT_TRUE(matcher.Due(points, At(2026, 12, 13, 8, 4, 58)).empty());
    // Two points in one second: both due, the caller starts one run.
    EXPECT_EQ(matcher.Due(points, At(2026, 12, 13, 8, 5, 0)), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(matcher.Due(points, At(2026, 12, 13, 8, 5, 0)).empty()); // the same second again
    // A tick that comes four seconds late still finds the dated point in between; the unchecked one never.
    EXPECT_EQ(matcher.Due(points, At(2026, 12, 13, 8, 5, 5)), (std::vector<size_t>{3}));
    // The clock set back and running over the same seconds again: nothing fires twice.
    EXPECT_TRUE(matcher.Due(points, At(2026, 12, 13, 8, 4, 59)).empty());
    EXPECT_TRUE(matcher.Due(points, At(2026, 12, 13, 8, 5, 0)).empty());
    EXPECT_TRUE(matcher.Due(points, At(2026, 12, 13, 8, 5, 4)).empty());
    // The next day the daily points fire again, the dated one not.
    EXPECT_EQ(matcher.Due(points, At(2026, 12, 14, 8, 5, 0)), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(matcher.Due(points, At(2026, 12, 14, 8, 5, 3)).empty());
}

TEST_F(ScheduleTest, ALongSleepDoesNotCatchUpHours)
{
    const std::vector<TimePoint> points = {{"09:00:00", 0, true}};
    ScheduleMatcher matcher;
    matcher.Due(points, At(2026, 12, 13, 8, 0, 0));
    EXPECT_TRUE(matcher.Due(points, At(2026, 12, 13, 11, 0, 0)).empty());
    matcher.Due(points, At(2026, 12, 13, 8, 59, 0));
    EXPECT_EQ(matcher.Due(points, At(2026, 12, 13, 9, 4, 0)), std::vector<size_t>{0});
}

} // namespace
