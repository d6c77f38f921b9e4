#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>

// The file's last-write time in local time, packed in the DOS date-and-time
// layout (year-1980 in bits 31..25, month, day, hour, minute, second/2); -1
// when the file is missing or its time cannot be packed.
std::int32_t FileAge(const QString& APath);

// The packed value for a local date and time; -1 outside the years 1980-2107.
std::int32_t PackDosDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond);
// The date and time a packed value holds (seconds twice the low field); false,
// leaving both untouched, when it holds no valid date and time.
bool UnpackDosDateTime(std::int32_t AValue, QDate& ADate, QTime& ATime);

// A regular file's last-write time in local time and its size, from one stat.
// Local time as the C library has it: call tzset() before a run of these when
// the time zone may have changed since.
struct TLocalFileInfo
{
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    std::int64_t Size = 0;
};

// Nothing when the path is no regular file or cannot be looked at.
std::optional<TLocalFileInfo> LocalFileInfo(const QString& APath);
