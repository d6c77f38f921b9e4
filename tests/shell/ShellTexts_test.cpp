/*
 * Pins the exact text the shell shows: twelve-hour times, server status words, the countdown line
 * of the library check, library status lines in a given locale, and the status lamp colours and
 * names. Cases are tables of input and expected string, compared exactly.
 */
#include "core/FileAge.h"
#include "shell/ShellTexts.h"
#include "shell/XmlStatus.h"

#include <gtest/gtest.h>

namespace {

// Builds a date-time on 2016-03-05. The fields used here are always valid, so the result is
// dereferenced without a check.
TDateTime At(int AHour, int AMinute, int ASecond)
{
    return *DateTimeUtil::TryEncodeDateTime({2016, 3, 5, AHour, AMinute, ASecond, 0});
}

} // namespace

TEST(ShellTexts, TimesOfTheTwelveHourClock)
{
    // The short form drops the hour's leading zero and the long form pads it to two digits. Hours
    // 0 and 12 both show as 12, and am ends at 11:59:59. For example, 15:04:05 gives 3:04:05 pm
    // and 03:04:05 pm.
    struct
    {
        QTime Time;
        const char* Short;
        const char* Long;
    } cases[] = {
        {QTime(0, 0, 0), "12:00:00 am", "12:00:00 am"},    {QTime(0, 59, 59), "12:59:59 am", "12:59:59 am"},
        {QTime(9, 15, 2), "9:15:02 am", "09:15:02 am"},    {QTime(11, 59, 59), "11:59:59 am", "11:59:59 am"},
        {QTime(12, 0, 0), "12:00:00 pm", "12:00:00 pm"},   {QTime(15, 4, 5), "3:04:05 pm", "03:04:05 pm"},
        {QTime(23, 59, 58), "11:59:58 pm", "11:59:58 pm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TShellTexts::Time_h_nn_ss(c.Time), QLatin1String(c.Short)) << c.Short;
        EXPECT_EQ(TShellTexts::Time_hh_nn_ss(c.Time), QLatin1String(c.Long)) << c.Long;
    }
    // The posted status uses the long, padded form of the time.
    EXPECT_EQ(TShellTexts::ZAQ_Posted(QTime(15, 4, 5)), QStringLiteral("Data posted on 03:04:05 pm"));
    EXPECT_EQ(TShellTexts::ZAQ_Working(), QStringLiteral("Working..."));
    EXPECT_EQ(TShellTexts::ZAQ_Error(QStringLiteral("No library to process.")), QStringLiteral("Error: No library to process."));
}

TEST(ShellTexts, CheckLineCountdown)
{
    // Below 60 seconds the wait is given in whole seconds. From 60 on it is minutes and two-digit
    // seconds, so 61 gives 1:01 and 599 gives 9:59; minutes are not carried into hours, so 36000
    // gives 600:00. The check time uses the short form.
    struct
    {
        TDateTime LastCheck;
        int Seconds;
        const char* Line;
    } cases[] = {
        {At(9, 15, 2), 599, "Last Checked: 9:15:02 am (Checking again in 9:59 minutes)"},
        {At(9, 15, 2), 600, "Last Checked: 9:15:02 am (Checking again in 10:00 minutes)"},
        {At(9, 15, 2), 61, "Last Checked: 9:15:02 am (Checking again in 1:01 minutes)"},
        {At(9, 15, 2), 60, "Last Checked: 9:15:02 am (Checking again in 1:00 minutes)"},
        {At(9, 15, 2), 59, "Last Checked: 9:15:02 am (Checking again in 59 seconds)"},
        {At(15, 0, 0), 45, "Last Checked: 3:00:00 pm (Checking again in 45 seconds)"},
        {At(15, 0, 0), 1, "Last Checked: 3:00:00 pm (Checking again in 1 seconds)"},
        {At(15, 0, 0), 0, "Last Checked: 3:00:00 pm (Checking again in 0 seconds)"},
        // A negative interval from the settings is shown as it is.
        {At(15, 0, 0), -5, "Last Checked: 3:00:00 pm (Checking again in -5 seconds)"},
        {At(15, 0, 0), -65, "Last Checked: 3:00:00 pm (Checking again in -5 seconds)"},
        // Before the first check: the zero date-time.
        {0, 3599, "Last Checked: 12:00:00 am (Checking again in 59:59 minutes)"},
        {0, 36000, "Last Checked: 12:00:00 am (Checking again in 600:00 minutes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TShellTexts::XmlCheckLine(c.LastCheck, c.Seconds), QLatin1String(c.Line)) << c.Line;
    // Before any check, a fixed placeholder is shown instead.
    EXPECT_EQ(TShellTexts::XmlCheckLine_Initial(), QStringLiteral("Last checked...?"));
}

TEST(ShellTexts, LibraryStatusLines)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // PackDosDateTime packs date and time into one 32-bit value, the file-time form XmlStatusLine
    // takes.
    const std::int32_t march5 = PackDosDateTime(2016, 3, 5, 15, 4, 6);
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsRead, march5, {}, english), QStringLiteral("Not changed since: 3:04:06 pm (Mar 5, 2016)"));
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsRead, PackDosDateTime(2021, 12, 31, 0, 0, 58), {}, english),
              QStringLiteral("Not changed since: 12:00:58 am (Dec 31, 2021)"));
    // The month's short name is the user's locale's; am/pm are not localised.
    const QLocale german(QLocale::German, QLocale::Germany);
    // The expected text is built from the locale's own short month name, so the test does not
    // depend on that locale's data.
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsRead, march5, {}, german),
              QStringLiteral("Not changed since: 3:04:06 pm (") + german.monthName(3, QLocale::ShortFormat) + QStringLiteral(" 5, 2016)"));
    // The C locale gives English month names.
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsRead, march5, {}, QLocale::c()), QStringLiteral("Not changed since: 3:04:06 pm (Mar 5, 2016)"));
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsReading, march5, {}, english), QStringLiteral("Reading..."));
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsError, march5, QStringLiteral("bad"), english), QStringLiteral("Last error: bad"));
    // xsNone shows nothing, even when error text is given.
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsNone, march5, QStringLiteral("bad"), english), QString());
    // A read that gave no file time shows the zero date-time instead of garbage.
    EXPECT_EQ(TShellTexts::XmlStatusLine(xsRead, -1, {}, english), QStringLiteral("Not changed since: 12:00:00 am (Dec 30, 1899)"));
}

TEST(ShellTexts, StatusLampColoursAndNames)
{
    struct
    {
        TXmlStatus State;
        const char* Name;
        std::uint32_t Dark, Light;
    } cases[] = {
        {xsNone, "xsNone", 0xA9A9A9, 0xFAEBD7},
        {xsReading, "xsReading", 0xB8860B, 0xFFFFE0},
        {xsRead, "xsRead", 0x006400, 0x90EE90},
        {xsError, "xsError", 0x8B0000, 0xFFC0CB},
    };
    // Each state's name must also round-trip through FromString.
    for (const auto& c : cases) {
        EXPECT_EQ(TXmlStatusHelper::Colors(c.State).Dark, c.Dark) << c.Name;
        EXPECT_EQ(TXmlStatusHelper::Colors(c.State).Light, c.Light) << c.Name;
        EXPECT_EQ(TXmlStatusHelper::ToString(c.State), QLatin1String(c.Name));
        EXPECT_EQ(TXmlStatusHelper::FromString(QLatin1String(c.Name)), c.State);
    }
    // An unknown name maps to xsNone, and an out-of-range state gets xsNone's colours.
    EXPECT_EQ(TXmlStatusHelper::FromString(QStringLiteral("xsBogus")), xsNone);
    EXPECT_EQ(TXmlStatusHelper::Colors(TXmlStatus(7)).Dark, 0xA9A9A9u);
}
