/*
 * Builds the text lines of the status displays: 12-hour clock times with lowercase am/pm, short
 * dates with the locale's month name, server entry status lines, the library's status and check
 * lines, and a rescan's outcome. Every function is static and builds its string from its arguments
 * alone, keeping no state.
 */
#include "shell/ShellTexts.h"

#include "core/FileAge.h"
#include "shell/XmlStatus.h"

namespace {

QString TimeAmPm(const QTime& ATime, int AHourDigits)
{
    // Hours 0 and 12 both show as 12, the others modulo 12: 00:05:09 gives "12:05:09 am", and
    // 13:07:02 gives "1:07:02 pm" with one hour digit or "01:07:02 pm" with two.
    const int hour12 = ATime.hour() % 12 == 0 ? 12 : ATime.hour() % 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour12, AHourDigits, 10, QLatin1Char('0'))
        .arg(ATime.minute(), 2, 10, QLatin1Char('0'))
        .arg(ATime.second(), 2, 10, QLatin1Char('0'))
        .arg(ATime.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

} // namespace

QString TShellTexts::Time_h_nn_ss(const QTime& ATime)
{
    return TimeAmPm(ATime, 1);
}

QString TShellTexts::Time_hh_nn_ss(const QTime& ATime)
{
    return TimeAmPm(ATime, 2);
}

QString TShellTexts::Date_mmm_d_yyyy(const QDate& ADate, const QLocale& ALocale)
{
    QString month = ALocale.monthName(ADate.month(), QLocale::ShortFormat);
    // A locale without a short month name falls back to the C locale's name, so the date never
    // starts with a blank.
    if (month.isEmpty())
        month = QLocale::c().monthName(ADate.month(), QLocale::ShortFormat);
    // The year is padded to four digits, so year 987 shows as "0987".
    return QStringLiteral("%1 %2, %3").arg(month).arg(ADate.day()).arg(ADate.year(), 4, 10, QLatin1Char('0'));
}

QString TShellTexts::ZAQ_Working()
{
    return QStringLiteral("Working...");
}

QString TShellTexts::ZAQ_Posted(const QTime& ANow)
{
    return QStringLiteral("Data posted on ") + Time_hh_nn_ss(ANow);
}

QString TShellTexts::ZAQ_Error(const QString& AErrorMsg)
{
    return QStringLiteral("Error: ") + AErrorMsg;
}

QString TShellTexts::XmlStatusLine(std::uint8_t AStatus, std::int32_t AFileAge, const QString& AErrorMsg, const QLocale& ALocale)
{
    switch (AStatus) {
    case xsReading: return QStringLiteral("Reading...");
    case xsRead: {
        // An age that unpacks to no valid moment shows the zero date-time.
        QDate date(1899, 12, 30);
        QTime time(0, 0);
        UnpackDosDateTime(AFileAge, date, time);
        return QStringLiteral("Not changed since: ") + Time_h_nn_ss(time) + QStringLiteral(" (") + Date_mmm_d_yyyy(date, ALocale)
            + QLatin1Char(')');
    }
    case xsError: return QStringLiteral("Last error: ") + AErrorMsg;
    // xsNone, and any value outside the four states, gives an empty line.
    default: return {};
    }
}

QString TShellTexts::XmlCheckLine(TDateTime ALastCheckDTS, std::int32_t ASecondsTillCheck)
{
    const TDateTimeParts parts = DateTimeUtil::Decode(ALastCheckDTS);
    QString line = QStringLiteral("Last Checked: ") + Time_h_nn_ss(QTime(parts.Hour, parts.Minute, parts.Second));
    // Truncated toward zero, as C++ division is.
    const std::int32_t minutes = ASecondsTillCheck / 60;
    const std::int32_t seconds = ASecondsTillCheck % 60;
    // 125 seconds gives "(Checking again in 2:05 minutes)", 45 gives "(Checking again in 45
    // seconds)", and exactly 60 gives "1:00 minutes".
    if (minutes > 0)
        line += QStringLiteral(" (Checking again in %1:%2 minutes)").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
    else
        line += QStringLiteral(" (Checking again in %1 seconds)").arg(seconds);
    return line;
}

QString TShellTexts::XmlCheckLine_Initial()
{
    return QStringLiteral("Last checked...?");
}

QString TShellTexts::RescanOutcome(const QString& AIPAddress, bool ASuccess, const QString& AReason)
{
    if (ASuccess)
        return QStringLiteral("Rescan requested on %1.").arg(AIPAddress);
    // An empty reason shows as "no answer".
    return QStringLiteral("Rescan request to %1 failed: %2").arg(AIPAddress, AReason.isEmpty() ? QStringLiteral("no answer") : AReason);
}
