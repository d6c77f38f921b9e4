#pragma once

#include <QString>

#include <cstdint>

// The four states of the library status display.
enum TXmlStatus : std::uint8_t { xsNone, xsReading, xsRead, xsError };

// The status lamp: outline and first gradient colour dark, second light;
// opaque RGB as 0xRRGGBB.
struct TXmlStatusColors
{
    std::uint32_t Dark = 0;
    std::uint32_t Light = 0;
};

class TXmlStatusHelper
{
public:
    static QString ToString(TXmlStatus AValue);
    // Falls back to xsNone for a text that names no state.
    static TXmlStatus FromString(const QString& AValue);
    static TXmlStatusColors Colors(TXmlStatus AValue);
};
