/*
 * Keeps one table, indexed by the status value, that gives each library state its name and its
 * pair of lamp colours; the conversions and the colour lookup all read it.
 */
#include "shell/XmlStatus.h"

#include <array>

namespace {

struct TEntry
{
    const char* Name;
    TXmlStatusColors Colors;
};

const std::array<TEntry, 4> kTable = {{
    {"xsNone", {0xA9A9A9, 0xFAEBD7}},    // dark grey, antique white
    {"xsReading", {0xB8860B, 0xFFFFE0}}, // dark goldenrod, light yellow
    {"xsRead", {0x006400, 0x90EE90}},    // dark green, light green
    {"xsError", {0x8B0000, 0xFFC0CB}},   // dark red, pink
}};

const TEntry& EntryOf(TXmlStatus AValue)
{
    // Any value past xsError reads the xsNone row.
    return kTable[AValue < kTable.size() ? AValue : xsNone];
}

} // namespace

QString TXmlStatusHelper::ToString(TXmlStatus AValue)
{
    return QString::fromLatin1(EntryOf(AValue).Name);
}

TXmlStatus TXmlStatusHelper::FromString(const QString& AValue)
{
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (AValue == QLatin1String(kTable[i].Name))
            return TXmlStatus(i);
    return xsNone;
}

TXmlStatusColors TXmlStatusHelper::Colors(TXmlStatus AValue)
{
    return EntryOf(AValue).Colors;
}
