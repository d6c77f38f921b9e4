/*
 * Converts the system's day-count date-time values to and from calendar parts and two fixed text
 * forms. Encoding and decoding use proleptic-Gregorian day arithmetic counted from 1 January 1970,
 * shifted by UnixEpochDay onto the 30 December 1899 origin. Decode clamps to years 1 to 9999 so
 * that every value can be formatted. Each TDateTimeTool method picks one of two TFormatSet tables
 * and hands it to shared Format* and Scan* helpers. Parsing runs a TScanner cursor over a date
 * part and a time part, and a part that does not fully match gives back the caller's default
 * value.
 */
#include "dataobject/Zyph_DateTime.h"

#include <QDate>
#include <QLatin1StringView>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The time of day is the fraction of a day, so 43,200,000 ms is 0.5.
constexpr std::int64_t MSecsPerDay = 86'400'000;
// 1 January 1970 in the day count; the civil-date arithmetic below counts from there.
constexpr std::int64_t UnixEpochDay = 25'569;

// Proleptic Gregorian calendar, after H. Hinnant's days_from_civil / civil_from_days.
constexpr std::int64_t DaysFromCivil(std::int64_t AYear, int AMonth, int ADay)
{
    // The year is taken to start on 1 March, so the leap day falls last and January and February
    // count in the year before. Example 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135,080,
    // and 4 × 146,097 + 135,080 − 719,468 = 0.
    const std::int64_t y = AYear - (AMonth <= 2 ? 1 : 0);
    // Floor division for negative years keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // (153 × month index + 2) / 5 gives the days before the month in the March-based year: 0 for
    // March, 306 for January.
    const std::int64_t doy = (153 * (AMonth + (AMonth > 2 ? -3 : 9)) + 2) / 5 + ADay - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146,097 days make a 400-year era; 719,468 moves the count from 1 March of year 0 to 1
    // January 1970.
    return era * 146'097 + doe - 719'468;
}

struct TCivilDate
{
    int Year, Month, Day;
};

constexpr TCivilDate CivilFromDays(std::int64_t ADays)
{
    // Inverse of DaysFromCivil. Example 0: z 719,468, era 4, doe 135,080, yoe 369, doy 306, mp 10,
    // giving day 1, month 1, year 369 + 1,600 + 1 = 1970.
    const std::int64_t z = ADays + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    // Removes the leap days inside the era so that dividing by 365 yields the year of the era.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months are counted from March, so January and February belong to the next civil year.
    return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// The first and last representable days, 0001-01-01 and 9999-12-31. Decode clamps to them, and
// IsValidDate admits the same years.
constexpr std::int64_t MinDay = DaysFromCivil(1, 1, 1) + UnixEpochDay;
constexpr std::int64_t MaxDay = DaysFromCivil(9999, 12, 31) + UnixEpochDay;
static_assert(DaysFromCivil(1899, 12, 30) + UnixEpochDay == 0);
static_assert(MinDay == -693'593 && MaxDay == 2'958'465);

bool IsLeapYear(int AYear)
{
    return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

// AMonth must lie in 1 to 12 because it indexes the table; IsValidDate checks the month before
// calling.
int DaysInMonth(int AYear, int AMonth)
{
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return AMonth == 2 && IsLeapYear(AYear) ? 29 : Days[AMonth - 1];
}

// Before 1899 the value is the negative day minus the time of day, so the time
// of day is always the fraction's absolute value.
TDateTime Combine(TDateTime ADate, TDateTime ATime)
{
    // Example: date −1 (29 December 1899) with 6:00 (0.25) gives −1.25.
    return ADate >= 0 ? ADate + ATime : ADate - ATime;
}

// The two fixed format sets. They differ only in the time form: the plain set
// writes "h:nn:ss AMPM", the Z set "hh:nn:ss.zzz".
struct TFormatSet
{
    char16_t DateSeparator;
    char16_t TimeSeparator;
    char16_t DecimalSeparator;
    const char* TimeAMString;
    const char* TimePMString;
    // Only the writing side reads this; ScanTime accepts an AM or PM marker with either set.
    bool TwelveHourClock;
};

constexpr TFormatSet PlainFormat{u'/', u':', u'.', "AM", "PM", true};
constexpr TFormatSet ZFormat{u'/', u':', u'.', "AM", "PM", false};

// Written between date and time, and the split point ScanDateTime tries first.
constexpr QLatin1StringView DateTimeSeparator(" - ");

// ---- formatting

void AppendPadded(QString& AText, int AValue, int AWidth)
{
    // Digits are collected lowest first, then written in reverse after the leading zeros; AValue
    // is expected to be non-negative. Width pads but never cuts: 7 at width 2 gives "07", and 2015
    // at width 2 stays "2015".
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + AValue % 10);
        AValue /= 10;
    } while (AValue > 0);
    for (int i = n; i < AWidth; ++i)
        AText.append(u'0');
    while (n > 0)
        AText.append(QChar(digits[--n]));
}

void AppendDate(QString& AText, const TDateTimeParts& AParts, const TFormatSet& AFormat)
{
    // Year 42 is written "0042", so the date keeps a fixed width.
    AppendPadded(AText, AParts.Year, 4);
    AText.append(QChar(AFormat.DateSeparator));
    AppendPadded(AText, AParts.Month, 2);
    AText.append(QChar(AFormat.DateSeparator));
    AppendPadded(AText, AParts.Day, 2);
}

void AppendTime(QString& AText, const TDateTimeParts& AParts, const TFormatSet& AFormat)
{
    if (AFormat.TwelveHourClock) {
        // Hour 0 shows as 12 AM, 12 as 12 PM and 15 as 3 PM; this hour is not zero-padded.
        const int hour = AParts.Hour % 12;
        AppendPadded(AText, hour == 0 ? 12 : hour, 1);
    } else {
        AppendPadded(AText, AParts.Hour, 2);
    }
    AText.append(QChar(AFormat.TimeSeparator));
    AppendPadded(AText, AParts.Minute, 2);
    AText.append(QChar(AFormat.TimeSeparator));
    AppendPadded(AText, AParts.Second, 2);
    if (AFormat.TwelveHourClock) {
        AText.append(u' ');
        AText.append(QLatin1StringView(AParts.Hour < 12 ? AFormat.TimeAMString : AFormat.TimePMString));
    } else {
        AText.append(QChar(AFormat.DecimalSeparator));
        AppendPadded(AText, AParts.MilliSecond, 3);
    }
}

// ---- parsing

// Characters up to U+0020 count as blank for trimming, as everywhere in documents.
QStringView TrimLow(QStringView AText)
{
    while (!AText.isEmpty() && AText.front().unicode() <= 0x20)
        AText = AText.sliced(1);
    while (!AText.isEmpty() && AText.back().unicode() <= 0x20)
        AText.chop(1);
    return AText;
}

struct TNumber
{
    int Value;
    // Counts the characters read, leading zeros included, so ScanDate can tell "15" from "015".
    qsizetype Digits;
};

// A forward-only cursor. ReadChar and ReadMarker move FPos only on a match, and ReadNumber skips
// blanks before trying digits.
class TScanner
{
public:
    explicit TScanner(QStringView AText) : FText(AText) {}

    bool AtEnd() const { return FPos >= FText.size(); }

    // Only U+0020 is skipped; a tab before a number is an error.
    void SkipBlanks()
    {
        while (!AtEnd() && FText[FPos] == u' ')
            ++FPos;
    }

    bool AtEndAfterBlanks()
    {
        SkipBlanks();
        return AtEnd();
    }

    bool ReadChar(char16_t AChar)
    {
        if (AtEnd() || FText[FPos] != AChar)
            return false;
        ++FPos;
        return true;
    }

    // Reading stops once the value has reached 1000, so "20150" is 2015 followed by "0".
    std::optional<TNumber> ReadNumber()
    {
        SkipBlanks();
        const qsizetype start = FPos;
        int value = 0;
        while (!AtEnd() && value < 1000) {
            const char16_t c = FText[FPos].unicode();
            if (c < u'0' || c > u'9')
                break;
            value = value * 10 + (c - u'0');
            ++FPos;
        }
        // No digit after the blanks is a failed read, but the skipped blanks stay consumed.
        if (FPos == start)
            return std::nullopt;
        return TNumber{value, FPos - start};
    }

    bool ReadMarker(const char* AMarker)
    {
        const QLatin1StringView marker(AMarker);
        // Matches regardless of case, so "pm" and "Pm" both read as PM.
        if (!FText.sliced(FPos).startsWith(marker, Qt::CaseInsensitive))
            return false;
        FPos += marker.size();
        return true;
    }

private:
    QStringView FText;
    qsizetype FPos = 0;
};

enum class TMarker { None, AM, PM };

TMarker ReadMarker(TScanner& AScanner, const TFormatSet& AFormat)
{
    if (AScanner.ReadMarker(AFormat.TimeAMString))
        return TMarker::AM;
    if (AScanner.ReadMarker(AFormat.TimePMString))
        return TMarker::PM;
    return TMarker::None;
}

std::optional<TDateTime> ScanDate(QStringView AText, const TFormatSet& AFormat)
{
    TScanner scanner(AText);
    // Three numbers are read as year/month/day, two as month/day; ReadNumber skips spaces around
    // each number.
    const auto first = scanner.ReadNumber();
    if (!first || !scanner.ReadChar(AFormat.DateSeparator))
        return std::nullopt;
    const auto second = scanner.ReadNumber();
    if (!second)
        return std::nullopt;

    int year = 0, month = 0, day = 0;
    if (scanner.ReadChar(AFormat.DateSeparator)) {
        const auto third = scanner.ReadNumber();
        if (!third)
            return std::nullopt;
        year = first->Value;
        // A one- or two-digit year takes the current century: "15/3/7" read in any year from 2000
        // to 2099 is 2015-03-07, while "015" stays year 15.
        if (first->Digits <= 2)
            year += QDate::currentDate().year() / 100 * 100;
        month = second->Value;
        day = third->Value;
        // One trailing separator after the day is allowed, as in "2015/3/7/".
        scanner.ReadChar(AFormat.DateSeparator);
    } else {
        // With two numbers, "3/7" is 7 March of the current year.
        year = QDate::currentDate().year();
        month = first->Value;
        day = second->Value;
    }
    if (!scanner.AtEndAfterBlanks())
        return std::nullopt;
    // Range checks are left to TryEncodeDate, which rejects, for example, month 13 or 29 February
    // in a non-leap year.
    return DateTimeUtil::TryEncodeDate(year, month, day);
}

std::optional<TDateTime> ScanTime(QStringView AText, const TFormatSet& AFormat)
{
    TScanner scanner(AText);
    // The AM/PM marker may come before the hour, as in "PM 3:04", or after the time, as in "3:04
    // PM". When one comes first, no second marker is read.
    TMarker marker = ReadMarker(scanner, AFormat);

    const auto hour = scanner.ReadNumber();
    if (!hour)
        return std::nullopt;
    int minute = 0, second = 0, milliSecond = 0;
    // Minutes, seconds and milliseconds are each optional, but only in that order: "3" is 3:00:00
    // and "3:04" is 3:04:00.
    if (scanner.ReadChar(AFormat.TimeSeparator)) {
        const auto n = scanner.ReadNumber();
        if (!n)
            return std::nullopt;
        minute = n->Value;
        if (scanner.ReadChar(AFormat.TimeSeparator)) {
            const auto s = scanner.ReadNumber();
            if (!s)
                return std::nullopt;
            second = s->Value;
            if (scanner.ReadChar(AFormat.DecimalSeparator)) {
                const auto ms = scanner.ReadNumber();
                if (!ms)
                    return std::nullopt;
                milliSecond = ms->Value;
            }
        }
    }
    if (marker == TMarker::None) {
        scanner.SkipBlanks();
        marker = ReadMarker(scanner, AFormat);
    }
    if (!scanner.AtEndAfterBlanks())
        return std::nullopt;

    int hour24 = hour->Value;
    // With a marker the hour must be 1 to 12: 12 AM gives 0, 12 PM stays 12 and 3 PM gives 15.
    // Without one the hour is taken as 0 to 23 and checked by TryEncodeTime.
    if (marker != TMarker::None) {
        if (hour24 < 1 || hour24 > 12)
            return std::nullopt;
        hour24 %= 12;
        if (marker == TMarker::PM)
            hour24 += 12;
    }
    return DateTimeUtil::TryEncodeTime(hour24, minute, second, milliSecond);
}

// Date and time separated by " - " or, failing that, by the first blank.
TDateTime ScanDateTime(QStringView AText, bool ATrim, const TFormatSet& AFormat, TDateTime ADefault)
{
    if (ATrim)
        AText = TrimLow(AText);
    // Example: "2015/03/07 - 3:04:05 PM" splits at " - ". "2015/03/07 15:04" has no " - ", so it
    // splits at its first blank.
    qsizetype split = AText.indexOf(DateTimeSeparator);
    qsizetype skip = DateTimeSeparator.size();
    if (split < 0) {
        split = AText.indexOf(u' ');
        skip = 1;
    }
    // Without either separator there is no time part, so a date alone gives ADefault.
    if (split < 0)
        return ADefault;

    QStringView dateText = AText.first(split);
    QStringView timeText = AText.sliced(split + skip);
    // The Z set does not trim, but ReadNumber and AtEndAfterBlanks still pass over spaces around
    // the numbers.
    if (ATrim) {
        dateText = TrimLow(dateText);
        timeText = TrimLow(timeText);
    }
    const auto date = ScanDate(dateText, AFormat);
    const auto time = ScanTime(timeText, AFormat);
    // Both parts must parse; if either fails, the result is ADefault.
    if (!date || !time)
        return ADefault;
    return Combine(*date, *time);
}

TDateTime ValueOr(const std::optional<TDateTime>& AValue, TDateTime ADefault)
{
    return AValue ? *AValue : ADefault;
}

QString FormatDateTime(TDateTime AValue, const TFormatSet& AFormat)
{
    const TDateTimeParts parts = DateTimeUtil::Decode(AValue);
    QString text;
    text.reserve(28);
    AppendDate(text, parts, AFormat);
    text.append(DateTimeSeparator);
    AppendTime(text, parts, AFormat);
    return text;
}

QString FormatDate(TDateTime AValue, const TFormatSet& AFormat)
{
    QString text;
    text.reserve(10);
    AppendDate(text, DateTimeUtil::Decode(AValue), AFormat);
    return text;
}

QString FormatTime(TDateTime AValue, const TFormatSet& AFormat)
{
    QString text;
    text.reserve(12);
    AppendTime(text, DateTimeUtil::Decode(AValue), AFormat);
    return text;
}

} // namespace

// ---- DateTimeUtil

bool DateTimeUtil::IsValidDate(int AYear, int AMonth, int ADay)
{
    // The year range matches MinDay to MaxDay. The month is checked before DaysInMonth uses it as
    // a table index.
    return AYear >= 1 && AYear <= 9999 && AMonth >= 1 && AMonth <= 12 && ADay >= 1 && ADay <= DaysInMonth(AYear, AMonth);
}

bool DateTimeUtil::IsValidTime(int AHour, int AMinute, int ASecond, int AMilliSecond)
{
    return AHour >= 0 && AHour < 24 && AMinute >= 0 && AMinute < 60 && ASecond >= 0 && ASecond < 60 && AMilliSecond >= 0
        && AMilliSecond < 1000;
}

std::optional<TDateTime> DateTimeUtil::TryEncodeDate(int AYear, int AMonth, int ADay)
{
    if (!IsValidDate(AYear, AMonth, ADay))
        return std::nullopt;
    // Example: 1899-12-30 gives −25,569 + 25,569 = 0.
    return static_cast<TDateTime>(DaysFromCivil(AYear, AMonth, ADay) + UnixEpochDay);
}

std::optional<TDateTime> DateTimeUtil::TryEncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond)
{
    if (!IsValidTime(AHour, AMinute, ASecond, AMilliSecond))
        return std::nullopt;
    // 60LL keeps the sum in 64 bits. Example: 12:00:00.000 is 43,200,000 ms, which is 0.5 of a
    // day.
    const std::int64_t ms = ((AHour * 60LL + AMinute) * 60 + ASecond) * 1000 + AMilliSecond;
    return static_cast<TDateTime>(ms) / MSecsPerDay;
}

std::optional<TDateTime> DateTimeUtil::TryEncodeDateTime(const TDateTimeParts& AParts)
{
    const auto date = TryEncodeDate(AParts.Year, AParts.Month, AParts.Day);
    const auto time = TryEncodeTime(AParts.Hour, AParts.Minute, AParts.Second, AParts.MilliSecond);
    if (!date || !time)
        return std::nullopt;
    // Both halves must be valid. Combine then adds the time or, before 1899, subtracts it.
    return Combine(*date, *time);
}

// Values beyond year 1 to 9999 (or not finite) are held to that range, so
// formatting never fails.
TDateTimeParts DateTimeUtil::Decode(TDateTime AValue)
{
    // A NaN or infinity decodes as 0, which is 1899-12-30 00:00:00.000.
    if (!std::isfinite(AValue))
        AValue = 0;
    double whole = 0;
    // modf keeps the sign on both parts: −1.25 gives −1 and −0.25. fabs then turns the fraction
    // into the time of day, 6:00 on 29 December 1899.
    const double fraction = std::modf(AValue, &whole);
    // These defaults hold for a value below MinDay: 0001-01-01 00:00:00.000.
    std::int64_t day = MinDay;
    std::int64_t ms = 0;
    // Above MaxDay the result is 9999-12-31 23:59:59.999.
    if (whole > double(MaxDay)) {
        day = MaxDay;
        ms = MSecsPerDay - 1;
    } else if (whole >= double(MinDay)) {
        day = static_cast<std::int64_t>(whole);
        ms = std::llround(std::fabs(fraction) * MSecsPerDay);
        // Rounding to the nearest millisecond can reach a full day: 0.9999999999 gives 86,400,000
        // ms, carried as 00:00 on day 1. On MaxDay no carry happens, and the min below holds the
        // time at 23:59:59.999.
        if (ms >= MSecsPerDay && day < MaxDay) {
            ms -= MSecsPerDay;
            ++day;
        }
        ms = std::min(ms, MSecsPerDay - 1);
    }

    const TCivilDate date = CivilFromDays(day - UnixEpochDay);
    TDateTimeParts parts;
    parts.Year = date.Year;
    parts.Month = date.Month;
    parts.Day = date.Day;
    // The milliseconds are split by successive division: 55,445,123 ms is 15:24:05.123.
    parts.MilliSecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    parts.Second = static_cast<int>(ms % 60);
    ms /= 60;
    parts.Minute = static_cast<int>(ms % 60);
    parts.Hour = static_cast<int>(ms / 60);
    return parts;
}

// ---- TDateTimeTool

QString TDateTimeTool::DateTime_ToString(TDateTime AValue)
{
    return FormatDateTime(AValue, PlainFormat);
}

QString TDateTimeTool::Date_ToString(TDateTime AValue)
{
    return FormatDate(AValue, PlainFormat);
}

QString TDateTimeTool::Time_ToString(TDateTime AValue)
{
    return FormatTime(AValue, PlainFormat);
}

QString TDateTimeTool::DateTimeZ_ToString(TDateTime AValue)
{
    return FormatDateTime(AValue, ZFormat);
}

QString TDateTimeTool::DateZ_ToString(TDateTime AValue)
{
    return FormatDate(AValue, ZFormat);
}

QString TDateTimeTool::TimeZ_ToString(TDateTime AValue)
{
    return FormatTime(AValue, ZFormat);
}

TDateTime TDateTimeTool::DateTime_FromString(const QString& AValue, TDateTime ADefaultValue)
{
    // The plain date-time form is trimmed with TrimLow, both as a whole and per part;
    // Date_FromString and Time_FromString trim too.
    return ScanDateTime(AValue, true, PlainFormat, ADefaultValue);
}

TDateTime TDateTimeTool::Date_FromString(const QString& AValue, TDateTime ADefaultValue)
{
    return ValueOr(ScanDate(TrimLow(AValue), PlainFormat), ADefaultValue);
}

TDateTime TDateTimeTool::Time_FromString(const QString& AValue, TDateTime ADefaultValue)
{
    return ValueOr(ScanTime(TrimLow(AValue), PlainFormat), ADefaultValue);
}

TDateTime TDateTimeTool::DateTimeZ_FromString(const QString& AValue, TDateTime ADefaultValue)
{
    // The Z forms are not trimmed, so a tab or line break around the text makes parsing fail,
    // while spaces are still skipped by the scanner.
    return ScanDateTime(AValue, false, ZFormat, ADefaultValue);
}

TDateTime TDateTimeTool::DateZ_FromString(const QString& AValue, TDateTime ADefaultValue)
{
    return ValueOr(ScanDate(AValue, ZFormat), ADefaultValue);
}

TDateTime TDateTimeTool::TimeZ_FromString(const QString& AValue, TDateTime ADefaultValue)
{
    return ValueOr(ScanTime(AValue, ZFormat), ADefaultValue);
}
