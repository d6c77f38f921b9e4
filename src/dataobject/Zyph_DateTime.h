#pragma once

#include <QString>

#include <optional>

// The system's date-time value: days since 30 December 1899, the fraction being
// the time of day. No time zone is attached.
using TDateTime = double;

struct TDateTimeParts
{
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Calendar arithmetic on TDateTime values. The Try forms give nothing for an
// invalid date or time of day.
namespace DateTimeUtil {
bool IsValidDate(int AYear, int AMonth, int ADay);
bool IsValidTime(int AHour, int AMinute, int ASecond, int AMilliSecond);
std::optional<TDateTime> TryEncodeDate(int AYear, int AMonth, int ADay);
std::optional<TDateTime> TryEncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond);
std::optional<TDateTime> TryEncodeDateTime(const TDateTimeParts& AParts);
// Splits to the nearest millisecond.
TDateTimeParts Decode(TDateTime AValue);
} // namespace DateTimeUtil

// The fixed text forms of date-time values inside data objects. The plain set
// writes "2015/03/07 - 3:04:05 PM", the Z set "2015/03/07 - 15:04:05.123".
class TDateTimeTool
{
public:
    static QString DateTime_ToString(TDateTime AValue);
    static QString Date_ToString(TDateTime AValue);
    static QString Time_ToString(TDateTime AValue);
    static QString DateTimeZ_ToString(TDateTime AValue);
    static QString DateZ_ToString(TDateTime AValue);
    static QString TimeZ_ToString(TDateTime AValue);

    static TDateTime DateTime_FromString(const QString& AValue, TDateTime ADefaultValue);
    static TDateTime Date_FromString(const QString& AValue, TDateTime ADefaultValue);
    static TDateTime Time_FromString(const QString& AValue, TDateTime ADefaultValue);
    static TDateTime DateTimeZ_FromString(const QString& AValue, TDateTime ADefaultValue);
    static TDateTime DateZ_FromString(const QString& AValue, TDateTime ADefaultValue);
    static TDateTime TimeZ_FromString(const QString& AValue, TDateTime ADefaultValue);
};
