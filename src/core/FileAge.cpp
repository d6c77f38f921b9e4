#include "core/FileAge.h"

#include <QDateTime>
#include <QFileInfo>

std::int32_t PackDosDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond)
{
    if (AYear < 1980 || AYear > 2107)
        return -1;
    const std::uint32_t date = std::uint32_t(AYear - 1980) << 9 | std::uint32_t(AMonth) << 5 | std::uint32_t(ADay);
    const std::uint32_t time = std::uint32_t(AHour) << 11 | std::uint32_t(AMinute) << 5 | std::uint32_t(ASecond / 2);
    return std::int32_t(date << 16 | time);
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
