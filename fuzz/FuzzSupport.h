/*
 * Gives the fuzz targets a property check and a byte reader. FUZZ_CHECK evaluates its condition
 * once and, when it is false, prints the file, the line and the condition's text, hands any extra
 * arguments to the Explain overload of matching count, then aborts. The Explain overloads take
 * zero to three strings and print them as UTF-8 under separator lines. TInput keeps one position
 * into the input, so the order of calls decides which bytes each value is built from.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken property makes the fuzzer stop with a reproducer: print what broke
// and abort, which libFuzzer reports as a crash.
#define FUZZ_CHECK(cond, ...)                                                                                                              \
    do {                                                                                                                                   \
        if (!(cond)) {                                                                                                                     \
            std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n", __FILE__, __LINE__, #cond);                                           \
            FuzzSupport::Explain(__VA_ARGS__);                                                                                             \
            std::abort();                                                                                                                  \
        }                                                                                                                                  \
    } while (false)

namespace FuzzSupport {

// FUZZ_CHECK calls Explain even when it is given no extra arguments; this overload prints nothing
// then.
inline void Explain()
{}

inline void Explain(const QString& AWhat)
{
    std::fprintf(stderr, "%s\n", AWhat.toUtf8().constData());
}

inline void Explain(const QString& AWhat, const QString& AValue)
{
    std::fprintf(stderr, "%s\n--- value:\n%s\n", AWhat.toUtf8().constData(), AValue.toUtf8().constData());
}

inline void Explain(const QString& AWhat, const QString& AFirst, const QString& ASecond)
{
    std::fprintf(stderr, "%s\n--- first:\n%s\n--- second:\n%s\n", AWhat.toUtf8().constData(), AFirst.toUtf8().constData(),
                 ASecond.toUtf8().constData());
}

// Reads the input front to back; past its end every read gives zeros.
class TInput
{
public:
    TInput(const std::uint8_t* AData, std::size_t ASize) : FData(AData), FSize(ASize) {}

    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    // Only the lowest bit decides, so any even byte, and the end of the input, gives false.
    bool Bool() { return Byte() & 1; }
    std::uint64_t Bits64()
    {
        std::uint64_t value = 0;
        // The first byte read becomes the most significant: bytes 01 02 followed by the end give
        // 0x0102000000000000.
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | Byte();
        return value;
    }
    // Copies every unread byte and moves to the end, so later Byte calls give zero and a second
    // Rest is empty.
    QByteArray Rest()
    {
        const QByteArray rest(reinterpret_cast<const char*>(FData + FPos), qsizetype(FSize - FPos));
        FPos = FSize;
        return rest;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    // Only grows and never passes FSize: Byte advances only while it is below FSize, and Rest sets
    // it to FSize.
    std::size_t FPos = 0;
};

} // namespace FuzzSupport
