#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <stdexcept>

// Major, minor, release, build.
using TFourIntArray = std::array<int, 4>;

enum TCompareApplicationVersion : std::uint8_t { cavGreaterThan, cavLessThan, cavEquals, cavNotEquals };

// Raised by Version_AsString when a program's version cannot be read.
class TApplicationVersionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Version texts "major.minor.release.build": the running program's own, their
// parts and their order.
class TqelUtil_ApplicationVersion
{
public:
    // The version of the given program as four numbers joined by ".". Only the
    // running program carries one here (the project version, compiled in): an
    // empty argument or the running program's path gives it, any other path
    // raises TApplicationVersionError.
    static QString Version_AsString(const QString& AExecutable_FQFilename_or_Bundle_FQFolder = QString());

    // The first run of up to four dot-separated numbers in the text; missing
    // parts and parts that are no 32-bit number are 0.
    static void Split(const QString& AVersion, int& AMajor, int& AMinor, int& ARelease, int& ABuild);
    static void Split(const QString& AVersion, TFourIntArray& AInts);

    // 1 when Left is newer, -1 when older, 0 when all four parts are equal.
    static int Compare(const QString& ALeft, const QString& ARight);
    static bool Compare(const QString& AVersionA, TCompareApplicationVersion AComparison, const QString& AVersionB);

    // The operating system's name, kernel and word size, then the processor:
    // " on Intel (x86)", " on Intel (x64)", " on ARM (32-bit)" or nothing.
    static QString OSDescription();
};
