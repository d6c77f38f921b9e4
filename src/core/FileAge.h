#pragma once

#include <QString>

#include <cstdint>

// The file's last-write time in local time, packed in the DOS date-and-time
// layout (year-1980 in bits 31..25, month, day, hour, minute, second/2); -1
// when the file is missing or its time cannot be packed.
std::int32_t FileAge(const QString& APath);

// The packed value for a local date and time; -1 outside the years 1980-2107.
std::int32_t PackDosDateTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond);
