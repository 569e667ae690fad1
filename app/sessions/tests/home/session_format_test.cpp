/*
 * Compares the formatters for a session's duration and its last start with tables of expected
 * texts, many of them at the points where the wording changes. The current time is passed in and
 * not read from a clock, so the results don't depend on when the tests run.
 */
#include "home/session_format.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace twk::sessions {
namespace {

TEST(FormatSessionDuration, HoursAndTwoDigitMinutes)
{
    struct Case {
        // No value stands for a session without a limit, which differs from 0 minutes.
        std::optional<std::int64_t> minutes;
        const char *expected;
    };
    const Case cases[] = {
        {std::nullopt, "No time limit"},
        {0, "0 min"},
        {45, "45 min"},
        {60, "1h"},
        {65, "1h 05min"},
        {150, "2h 30min"},
        {600, "10h"},
        // Unchecked values from the backend keep their sign in front.
        {-65, "-1h 05min"},
    };
    for (const Case &c : cases) {
        const FocusDuration d = c.minutes ? FocusDuration::ofMinutes(*c.minutes) : FocusDuration::unlimited();
        EXPECT_EQ(formatSessionDuration(d), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(FormatLastStarted, RelativeWithinAYearThenTheDate)
{
    const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::systemTimeZone());
    struct Case {
        qint64 agoMs;
        const char *expected;
    };
    const qint64 s = 1000, min = 60 * s, h = 60 * min, day = 24 * h;
    // Rows sit on both sides of a change: 44'999 ms is still a moment, 45 s is a minute. Counts
    // are rounded: 100 s is 1.67 minutes and gives 2.
    const Case cases[] = {
        {30 * s, "a moment ago"},
        {44'999, "a moment ago"},
        {45 * s, "a minute ago"},
        {89 * s, "a minute ago"},
        {100 * s, "2 minutes ago"},
        // 44.5 minutes rounds half away from zero.
        {44 * min + 30 * s, "45 minutes ago"},
        {45 * min, "about an hour ago"},
        {2 * h, "2 hours ago"},
        {40 * h, "a day ago"},
        {3 * day, "3 days ago"},
        {45 * day, "about a month ago"},
        {200 * day, "7 months ago"},
        {365 * day, "about a year ago"},
        // In the future: a moment ago.
        {-5 * day, "a moment ago"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatLastStarted(now.addMSecs(-c.agoMs), now), QString::fromUtf8(c.expected)) << c.agoMs;

    // Past a year: the local date, English month names.
    EXPECT_EQ(formatLastStarted(now.addMSecs(-(365 * day + 1)), now).right(3), QStringLiteral(":59"));
    // 400 days is past the 365 where relative wording ends.
    const QDateTime fourHundred(QDate(2024, 1, 2), QTime(18, 30), QTimeZone::systemTimeZone());
    EXPECT_EQ(formatLastStarted(fourHundred, fourHundred.addDays(400)), QStringLiteral("Jan 2, 2024 at 18:30"));
    // The day has no leading zero, but the hour and minute do.
    EXPECT_EQ(formatLastStarted(QDateTime(QDate(2024, 3, 5), QTime(9, 7)), now.addYears(2)),
        QStringLiteral("Mar 5, 2024 at 09:07"));
    EXPECT_EQ(formatLastStarted(std::nullopt, now), QStringLiteral("Never"));
}

} // namespace
} // namespace twk::sessions
