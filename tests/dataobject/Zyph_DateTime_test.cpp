/*
 * Tests DateTimeUtil and TDateTimeTool over TDateTime, a double counting days from 1899-12-30 with
 * the time of day in its fraction. DateTimeUtil validates calendar parts, encodes them into such
 * values and decodes them back; TDateTimeTool writes and reads a plain form with a 12-hour clock
 * and no milliseconds, and a Z form with a 24-hour clock and milliseconds. Every FromString call
 * gets Default as its fallback, and ValueText prints that as "default", so a rejected text shows
 * by name. Make encodes test parts, and PartsText prints decoded parts field by field.
 */
#include "dataobject/Zyph_DateTime.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

// Passed as the fallback to every FromString call and returned by Make when the parts do not
// encode.
constexpr TDateTime Default = -12345.25;

// A failed encoding is recorded without stopping the test, and Default is returned so the caller
// can go on.
TDateTime Make(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0, int AMs = 0)
{
    const auto value = DateTimeUtil::TryEncodeDateTime({AYear, AMonth, ADay, AHour, AMinute, ASecond, AMs});
    EXPECT_TRUE(value.has_value()) << AYear << "-" << AMonth << "-" << ADay;
    return value.value_or(Default);
}

std::string PartsText(const TDateTimeParts& AP)
{
    char text[64];
    // The fixed-width form, for example "2015-03-07 15:04:05.123", lets two results be compared as
    // text.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", AP.Year, AP.Month, AP.Day, AP.Hour, AP.Minute, AP.Second,
                  AP.MilliSecond);
    return text;
}

// Comparing the decoded parts shows which field went wrong, not just two doubles.
std::string ValueText(TDateTime AValue)
{
    if (AValue == Default)
        return "default";
    return PartsText(DateTimeUtil::Decode(AValue));
}

int CurrentYear()
{
    return QDate::currentDate().year();
}

int CurrentCentury()
{
    // Drops the last two digits of the year; for example a year 2137 gives 2100.
    return CurrentYear() / 100 * 100;
}

// ---- calendar arithmetic

TEST(DateTimeUtil, EncodesKnownDayCounts)
{
    const struct
    {
        int Year, Month, Day;
        double Expected;
    } cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},    {1899, 12, 29, -1},  {1900, 1, 1, 2},    {1900, 2, 28, 60},       {1900, 3, 1, 61},
        {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2015, 3, 7, 42070}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1600, 3, 1, -109511},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
        const auto value = DateTimeUtil::TryEncodeDate(c.Year, c.Month, c.Day);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.Expected);
        const TDateTimeParts parts = DateTimeUtil::Decode(c.Expected);
        EXPECT_EQ(parts.Year, c.Year);
        EXPECT_EQ(parts.Month, c.Month);
        EXPECT_EQ(parts.Day, c.Day);
    }
}

TEST(DateTimeUtil, RejectsInvalidDatesAndTimes)
{
    const struct
    {
        int Year, Month, Day;
        bool Valid;
    } dates[] = {
        {2015, 2, 29, false}, {2016, 2, 29, true},  {2016, 2, 30, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2015, 4, 31, false}, {2015, 12, 31, true}, {2015, 13, 1, false}, {2015, 0, 1, false},  {2015, 1, 0, false},
        {0, 1, 1, false},     {10000, 1, 1, false}, {-5, 1, 1, false},    {9999, 12, 31, true}, {1, 1, 1, true},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
        EXPECT_EQ(DateTimeUtil::IsValidDate(c.Year, c.Month, c.Day), c.Valid);
        EXPECT_EQ(DateTimeUtil::TryEncodeDate(c.Year, c.Month, c.Day).has_value(), c.Valid);
    }

    const struct
    {
        int Hour, Minute, Second, Ms;
        bool Valid;
    } times[] = {
        {0, 0, 0, 0, true},   {23, 59, 59, 999, true}, {24, 0, 0, 0, false}, {0, 60, 0, 0, false},
        {0, 0, 60, 0, false}, {0, 0, 0, 1000, false},  {-1, 0, 0, 0, false}, {0, 0, 0, -1, false},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(testing::Message() << c.Hour << ":" << c.Minute << ":" << c.Second << "." << c.Ms);
        EXPECT_EQ(DateTimeUtil::IsValidTime(c.Hour, c.Minute, c.Second, c.Ms), c.Valid);
        EXPECT_EQ(DateTimeUtil::TryEncodeTime(c.Hour, c.Minute, c.Second, c.Ms).has_value(), c.Valid);
    }
    // A date and time fails as a whole when either the date or the time is invalid.
    EXPECT_FALSE(DateTimeUtil::TryEncodeDateTime({2015, 2, 29, 1, 0, 0, 0}).has_value());
    EXPECT_FALSE(DateTimeUtil::TryEncodeDateTime({2015, 3, 7, 24, 0, 0, 0}).has_value());
}

// Every day from year 1 to 9999 decodes to a valid date one day after the
// previous one and encodes back to its own day count.
TEST(DateTimeUtil, EveryDayRoundTripsAndFollowsThePreviousOne)
{
    // -693594 + 1 is -693593, year 1 day 1; the loop then runs through about 3.65 million days up
    // to 9999-12-31.
    TDateTimeParts previous = DateTimeUtil::Decode(-693594 + 1);
    ASSERT_EQ(PartsText(previous), "0001-01-01 00:00:00.000");
    for (std::int64_t day = -693592; day <= 2958465; ++day) {
        const TDateTimeParts p = DateTimeUtil::Decode(static_cast<double>(day));
        const bool nextDay = p.Day == previous.Day + 1 && p.Month == previous.Month && p.Year == previous.Year;
        const bool nextMonth = p.Day == 1 && p.Month == previous.Month + 1 && p.Year == previous.Year;
        const bool nextYear = p.Day == 1 && p.Month == 1 && previous.Month == 12 && p.Year == previous.Year + 1;
        // Each day must follow the previous one as next day, first of next month or first of next
        // year, be a valid date and encode back to its own count; FAIL ends the test at the first
        // day that does not.
        if (!(nextDay || nextMonth || nextYear) || !DateTimeUtil::IsValidDate(p.Year, p.Month, p.Day)
            || DateTimeUtil::TryEncodeDate(p.Year, p.Month, p.Day) != static_cast<double>(day)) {
            FAIL() << "day " << day << " decodes to " << PartsText(p) << " after " << PartsText(previous);
        }
        previous = p;
    }
    EXPECT_EQ(PartsText(previous), "9999-12-31 00:00:00.000");
}

TEST(DateTimeUtil, DecodesTimeOfDayToTheNearestMillisecond)
{
    // One millisecond as a fraction of a day, which holds 86,400,000 of them; 0.4 of it rounds
    // down and 0.6 rounds up.
    const double ms = 1.0 / 86'400'000;
    const struct
    {
        double Value;
        const char* Expected;
    } cases[] = {
        {42070.5, "2015-03-07 12:00:00.000"},
        {42070 + 0.4 * ms, "2015-03-07 00:00:00.000"},
        {42070 + 0.6 * ms, "2015-03-07 00:00:00.001"},
        // Rounding up at the end of the day carries into the next date.
        {42071 - 0.4 * ms, "2015-03-08 00:00:00.000"},
        // Before 1899 the fraction is the time of day taken as its absolute value.
        {-1.25, "1899-12-29 06:00:00.000"},
        {-0.75, "1899-12-30 18:00:00.000"},
        {-2 + 0.4 * ms, "1899-12-30 00:00:00.000"}, // 29 Dec 23:59:59.9996 rounds to midnight
        {-693593.5, "0001-01-01 12:00:00.000"},
        // Held to year 1 to 9999 rather than failing.
        {1e12, "9999-12-31 23:59:59.999"},
        {-1e12, "0001-01-01 00:00:00.000"},
        {std::nan(""), "1899-12-30 00:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(PartsText(DateTimeUtil::Decode(c.Value)), c.Expected);
    }
}

TEST(DateTimeUtil, DateTimeBefore1899KeepsTheTimeOfDay)
{
    // The value is negative, and the time of day must still come back exactly, which rests on the
    // absolute-fraction reading shown in the Decode cases.
    const TDateTime value = Make(1850, 6, 1, 18, 30, 15, 250);
    EXPECT_LT(value, 0);
    EXPECT_EQ(PartsText(DateTimeUtil::Decode(value)), "1850-06-01 18:30:15.250");
}

// ---- text forms

TEST(DateTimeTool, FormatsAllSixForms)
{
    const struct
    {
        TDateTime Value;
        const char *DateTime, *Time, *DateTimeZ, *TimeZ;
    } cases[] = {
        {Make(2015, 3, 7), "2015/03/07 - 12:00:00 AM", "12:00:00 AM", "2015/03/07 - 00:00:00.000", "00:00:00.000"},
        {Make(2015, 3, 7, 12), "2015/03/07 - 12:00:00 PM", "12:00:00 PM", "2015/03/07 - 12:00:00.000", "12:00:00.000"},
        {Make(2015, 3, 7, 15, 4, 5, 999), "2015/03/07 - 3:04:05 PM", "3:04:05 PM", "2015/03/07 - 15:04:05.999", "15:04:05.999"},
        {Make(2015, 3, 7, 0, 0, 0, 1), "2015/03/07 - 12:00:00 AM", "12:00:00 AM", "2015/03/07 - 00:00:00.001", "00:00:00.001"},
        {Make(2015, 3, 7, 11, 59, 59), "2015/03/07 - 11:59:59 AM", "11:59:59 AM", "2015/03/07 - 11:59:59.000", "11:59:59.000"},
        {Make(2015, 3, 7, 12, 30), "2015/03/07 - 12:30:00 PM", "12:30:00 PM", "2015/03/07 - 12:30:00.000", "12:30:00.000"},
        {Make(2015, 12, 31, 23, 59, 59, 999), "2015/12/31 - 11:59:59 PM", "11:59:59 PM", "2015/12/31 - 23:59:59.999", "23:59:59.999"},
        {Make(2015, 3, 7, 1, 2, 3), "2015/03/07 - 1:02:03 AM", "1:02:03 AM", "2015/03/07 - 01:02:03.000", "01:02:03.000"},
        {Make(1, 1, 1, 13, 0, 0, 7), "0001/01/01 - 1:00:00 PM", "1:00:00 PM", "0001/01/01 - 13:00:00.007", "13:00:00.007"},
        {Make(999, 10, 9), "0999/10/09 - 12:00:00 AM", "12:00:00 AM", "0999/10/09 - 00:00:00.000", "00:00:00.000"},
        {Make(1850, 6, 1, 18, 30), "1850/06/01 - 6:30:00 PM", "6:30:00 PM", "1850/06/01 - 18:30:00.000", "18:30:00.000"},
        {Make(9999, 12, 31, 23, 59, 59, 999), "9999/12/31 - 11:59:59 PM", "11:59:59 PM", "9999/12/31 - 23:59:59.999", "23:59:59.999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DateTimeZ);
        // Both date forms must give the first ten characters of the Z form.
        const QString date = QString::fromLatin1(c.DateTimeZ).left(10);
        EXPECT_EQ(TDateTimeTool::DateTime_ToString(c.Value), QLatin1StringView(c.DateTime));
        EXPECT_EQ(TDateTimeTool::Date_ToString(c.Value), date);
        EXPECT_EQ(TDateTimeTool::Time_ToString(c.Value), QLatin1StringView(c.Time));
        EXPECT_EQ(TDateTimeTool::DateTimeZ_ToString(c.Value), QLatin1StringView(c.DateTimeZ));
        EXPECT_EQ(TDateTimeTool::DateZ_ToString(c.Value), date);
        EXPECT_EQ(TDateTimeTool::TimeZ_ToString(c.Value), QLatin1StringView(c.TimeZ));
    }
}

TEST(DateTimeTool, DateTimeFromStringSplitsTrimsAndRejects)
{
    const struct
    {
        const char* Text;
        const char* Expected; // decoded parts, or "default"
    } cases[] = {
        {"2015/03/07 - 3:04:05 PM", "2015-03-07 15:04:05.000"},
        {"2015/03/07 - 12:00:00 AM", "2015-03-07 00:00:00.000"},
        {"2015/03/07 - 12:00:00 PM", "2015-03-07 12:00:00.000"},
        {"2015/3/7 15:04", "2015-03-07 15:04:00.000"},
        {"2015/03/07 - 15:04:05.123", "2015-03-07 15:04:05.123"},
        {"\t 2015/03/07 - 3:04:05 PM \r\n", "2015-03-07 15:04:05.000"},
        {"2015/03/07\t-\t3:04:05 pm", "default"}, // no " - ", first blank absent too
        {"2015/03/07 -  3:04:05 pm", "2015-03-07 15:04:05.000"},
        {"2015/03/07   3:04:05", "2015-03-07 03:04:05.000"},
        {"2015/03/07/ 3:04", "2015-03-07 03:04:00.000"},
        {"1850/06/01 - 6:30:00 PM", "1850-06-01 18:30:00.000"},
        {"2015/03/07", "default"},
        {"2015-03-07T15:04:05", "default"},
        {"2015/02/30 - 1:00:00 AM", "default"},
        {"2015/03/07 - 13:00:00 PM", "default"},
        {"2015/03/07 - 0:00:00 AM", "default"},
        {"2015/03/07 - ", "default"},
        {" - 3:04:05 PM", "default"},
        {"", "default"},
        {"2015/03/07 - 3:04:05 PM x", "default"},
        {"2015/03/07 - 3:04:05 PM - 1", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ValueText(TDateTimeTool::DateTime_FromString(QString::fromLatin1(c.Text), Default)), c.Expected);
    }
}

TEST(DateTimeTool, DateRule)
{
    const std::string thisYear = std::to_string(CurrentYear());
    // Only the century digits are kept, so "15/3/7" expects the current century followed by 15.
    const std::string century = std::to_string(CurrentCentury() / 100);
    const struct
    {
        const char* Text;
        std::string Expected; // decoded date, or "default"
    } cases[] = {
        {"2015/03/07", "2015-03-07"},
        {"2015/3/7", "2015-03-07"},
        {"2015/03/07/", "2015-03-07"},
        {"  2015/ 3/ 7  ", "2015-03-07"},
        {"15/3/7", century + "15-03-07"},
        {"5/3/7", century + "05-03-07"},
        {"0015/3/7", "0015-03-07"}, // four digits: the year as written
        {"015/3/7", "0015-03-07"},
        {"3/7", thisYear + "-03-07"},
        {"12/31", thisYear + "-12-31"},
        {"2016/02/29", "2016-02-29"},
        {"2015/02/29", "default"},
        {"2015/13/01", "default"},
        {"2015/00/01", "default"},
        {"0000/01/01", "default"},
        {"20150/03/07", "default"}, // the year stops at 2015, then "0" is no separator
        {"2015 /03/07", "default"}, // blanks only before numbers
        {"2015-03-07", "default"},
        {"2015/03", "default"}, // month 2015, day 3 of this year
        {"3/7/", "default"},
        {"2015/03/07//", "default"},
        {"2015/03/07 x", "default"},
        {"2015/03/07 3:04", "default"},
        {"/03/07", "default"},
        {"2015/03/", "default"},
        {"", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Date forms return midnight, so the expected text gets a zero time added.
        const std::string expected = c.Expected == "default" ? c.Expected : c.Expected + " 00:00:00.000";
        EXPECT_EQ(ValueText(TDateTimeTool::Date_FromString(QString::fromLatin1(c.Text), Default)), expected);
        EXPECT_EQ(ValueText(TDateTimeTool::DateZ_FromString(QString::fromLatin1(c.Text), Default)), expected);
    }
}

TEST(DateTimeTool, TimeRule)
{
    const struct
    {
        const char* Text;
        const char* Expected; // decoded time on 1899-12-30, or "default"
    } cases[] = {
        {"15:04:05.123", "15:04:05.123"},
        {"15:04:05", "15:04:05.000"},
        {"15:04", "15:04:00.000"},
        {"15", "15:00:00.000"},
        {"3:04:05 PM", "15:04:05.000"},
        {"3:04:05 pm", "15:04:05.000"},
        {"3:04:05PM", "15:04:05.000"},
        {"PM 3:04:05", "15:04:05.000"},
        {"pm3:04", "15:04:00.000"},
        {"Am 11:59", "11:59:00.000"},
        {"12:00 AM", "00:00:00.000"},
        {"12:00 PM", "12:00:00.000"},
        {"12:30:00.5 AM", "00:30:00.005"}, // milliseconds are a plain number
        {"1 PM", "13:00:00.000"},
        {" 7: 8: 9. 10 ", "07:08:09.010"},
        {"0:0:0.0", "00:00:00.000"},
        {"23:59:59.999", "23:59:59.999"},
        {"007:08", "07:08:00.000"},
        {"13:00 PM", "default"},
        {"0:00 AM", "default"},
        {"PM 3:04 PM", "default"},
        {"AM PM 3", "default"},
        {"24:00", "default"},
        {"23:60", "default"},
        {"23:59:60", "default"},
        {"23:59:59.1000", "default"},
        {"15.5", "default"}, // milliseconds only after seconds
        {"15:", "default"},
        {"15:04:", "default"},
        {"15:04:05.", "default"},
        {"15 :04", "default"},
        {"15:04:05:06", "default"},
        {"15h04", "default"},
        {"3:04 P", "default"},
        {"3:04 PMX", "default"},
        {"", "default"},
        {"PM", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Time forms return the time on day 0, 1899-12-30.
        const std::string expected = std::string(c.Expected) == "default" ? "default" : "1899-12-30 " + std::string(c.Expected);
        EXPECT_EQ(ValueText(TDateTimeTool::Time_FromString(QString::fromLatin1(c.Text), Default)), expected);
        EXPECT_EQ(ValueText(TDateTimeTool::TimeZ_FromString(QString::fromLatin1(c.Text), Default)), expected);
    }
}

// The plain forms trim characters up to U+0020; the Z forms take the text as it
// is, where only blanks before numbers and at the end are accepted.
TEST(DateTimeTool, OnlyThePlainFormsTrim)
{
    const TDateTime expected = Make(2015, 3, 7, 15, 4, 5, 123);
    const QString text = QStringLiteral("2015/03/07 - 15:04:05.123");
    EXPECT_EQ(TDateTimeTool::DateTime_FromString("\t" + text, Default), expected);
    EXPECT_EQ(TDateTimeTool::DateTimeZ_FromString(text, Default), expected);
    EXPECT_EQ(TDateTimeTool::DateTimeZ_FromString("\t" + text, Default), Default);
    EXPECT_EQ(TDateTimeTool::DateTimeZ_FromString(text + "\n", Default), Default);
    EXPECT_EQ(TDateTimeTool::DateTimeZ_FromString(" " + text + "  ", Default), expected);
    // The split at " - " leaves a tab at the end of the date part; the Z form rejects it, while
    // the plain form reads the same text.
    EXPECT_EQ(TDateTimeTool::DateTimeZ_FromString(QStringLiteral("2015/03/07\t - 15:04:05.123"), Default), Default);
    EXPECT_EQ(TDateTimeTool::DateTime_FromString(QStringLiteral("2015/03/07\t - 15:04:05.123"), Default), expected);

    EXPECT_EQ(TDateTimeTool::Date_FromString("\t2015/03/07\r\n", Default), Make(2015, 3, 7));
    EXPECT_EQ(TDateTimeTool::DateZ_FromString("\t2015/03/07", Default), Default);
    EXPECT_EQ(TDateTimeTool::Time_FromString("\t15:04\t", Default), Make(1899, 12, 30, 15, 4));
    EXPECT_EQ(TDateTimeTool::TimeZ_FromString("\t15:04", Default), Default);
    EXPECT_EQ(TDateTimeTool::TimeZ_FromString("15:04\t", Default), Default);
}

// Values spread over years 1 to 9999 survive a write and a read in the Z form to
// the exact double, and in the plain form to the second.
TEST(DateTimeTool, FormsRoundTrip)
{
    // The fixed seed keeps the 20000 checked values the same on every run.
    std::mt19937 random(20150307);
    std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 31), hour(0, 23), minute(0, 59), milli(0, 999);
    int checked = 0;
    while (checked < 20000) {
        // Seconds are drawn from the same 0 to 59 range as minutes; day 31 in shorter months, and
        // 29 February in other than leap years, fail to encode and are skipped without counting.
        const TDateTimeParts p{year(random), month(random), day(random), hour(random), minute(random), minute(random), milli(random)};
        const auto value = DateTimeUtil::TryEncodeDateTime(p);
        if (!value)
            continue;
        ++checked;
        SCOPED_TRACE(PartsText(p));

        const QString z = TDateTimeTool::DateTimeZ_ToString(*value);
        // The Z form keeps milliseconds, so the read value must equal the double exactly.
        ASSERT_EQ(TDateTimeTool::DateTimeZ_FromString(z, Default), *value) << z.toStdString();

        // The plain form drops milliseconds, so 15:04:05.999 must read back as 15:04:05.000.
        TDateTimeParts seconds = p;
        seconds.MilliSecond = 0;
        const QString plain = TDateTimeTool::DateTime_ToString(*value);
        ASSERT_EQ(TDateTimeTool::DateTime_FromString(plain, Default), *DateTimeUtil::TryEncodeDateTime(seconds)) << plain.toStdString();

        // The date alone reads back as midnight of that day, and the time alone as that time on
        // day 0.
        ASSERT_EQ(TDateTimeTool::DateZ_FromString(TDateTimeTool::DateZ_ToString(*value), Default),
                  *DateTimeUtil::TryEncodeDate(p.Year, p.Month, p.Day));
        ASSERT_EQ(TDateTimeTool::TimeZ_FromString(TDateTimeTool::TimeZ_ToString(*value), Default),
                  *DateTimeUtil::TryEncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond));
    }
}

} // namespace
