/*
 * Converts file modification times to the packed DOS date-and-time integer and back, and reads a
 * regular file's size and local modification time. FileAge packs QFileInfo's time through
 * PackDosDateTime. LocalFileInfo fills its fields from one stat() and localtime_r, and uses
 * QFileInfo only for times the C library branch does not take.
 */
#include "core/FileAge.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <ctime>
#include <limits>

std::int32_t PackDosDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond)
{
    // Seven bits hold the year minus 1980, so 0 to 127; month, day and the clock fields are not
    // range-checked here.
    if (AYear < 1980 || AYear > 2107)
        return -1;
    const std::uint32_t date = std::uint32_t(AYear - 1980) << 9 | std::uint32_t(AMonth) << 5 | std::uint32_t(ADay);
    // Seconds are halved into five bits: 45 packs as 22 and unpacks as 44, so odd seconds are
    // lost.
    const std::uint32_t time = std::uint32_t(AHour) << 11 | std::uint32_t(AMinute) << 5 | std::uint32_t(ASecond / 2);
    return std::int32_t(date << 16 | time);
}

bool UnpackDosDateTime(std::int32_t AValue, QDate& ADate, QTime& ATime)
{
    const auto v = std::uint32_t(AValue);
    const QDate date(int(v >> 25) + 1980, int(v >> 21 & 0x0F), int(v >> 16 & 0x1F));
    const QTime time(int(v >> 11 & 0x1F), int(v >> 5 & 0x3F), int(v & 0x1F) * 2);
    // Zero and negative values, -1 included, never unpack; a field out of range, such as month 13,
    // makes the date or time invalid.
    if (AValue <= 0 || !date.isValid() || !time.isValid())
        return false;
    ADate = date;
    ATime = time;
    return true;
}

std::int32_t FileAge(const QString& APath)
{
    const QFileInfo info(APath);
    if (APath.isEmpty() || !info.exists())
        return -1;
    const QDateTime t = info.lastModified().toLocalTime();
    if (!t.isValid())
        return -1;
    const QDate d = t.date();
    const QTime c = t.time();
    return PackDosDateTime(d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second());
}

std::optional<TLocalFileInfo> LocalFileInfo(const QString& APath)
{
    // One stat instead of QFileInfo's; the poster makes one per track.
    const QByteArray native = QFile::encodeName(APath);
    struct stat st
    {};
    // An embedded NUL would cut the path short for stat(), so such a path is refused.
    if (native.isEmpty() || native.contains('\0') || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    TLocalFileInfo info;
    info.Size = st.st_size;
    const time_t seconds = st.st_mtim.tv_sec;
    tm local{};
    // Where Qt's local time is the C library's; unlike Qt, this does not
    // re-read the time zone each time.
    if (seconds >= 0 && seconds <= std::numeric_limits<std::int32_t>::max() && localtime_r(&seconds, &local)) {
        info.Year = local.tm_year + 1900;
        info.Month = local.tm_mon + 1;
        info.Day = local.tm_mday;
        info.Hour = local.tm_hour;
        info.Minute = local.tm_min;
        info.Second = local.tm_sec;
    } else {
        const QDateTime modified = QFileInfo(APath).lastModified(); // local time
        info.Year = modified.date().year();
        info.Month = modified.date().month();
        info.Day = modified.date().day();
        info.Hour = modified.time().hour();
        info.Minute = modified.time().minute();
        info.Second = modified.time().second();
    }
    return info;
}
