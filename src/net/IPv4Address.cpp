/*
 * Reads a dotted address digit by digit and rebuilds it from its four numbers, so leading zeros
 * drop out. UrlHost falls back to the text itself for anything that is not such an address.
 */
#include "net/IPv4Address.h"

#include <array>

QString TIPv4Address::Canonical(QStringView AText)
{
    std::array<int, 4> parts{};
    size_t part = 0;
    int digits = 0;
    for (const QChar c : AText) {
        if (c == u'.') {
            // An empty part, as in "1..2", or a fourth dot fails.
            if (digits == 0 || ++part == parts.size())
                return QString();
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            if (++digits > 3)
                return QString();
            parts[part] = parts[part] * 10 + (c.unicode() - u'0');
            if (parts[part] > 255)
                return QString();
        } else {
            return QString();
        }
    }
    // Needs exactly four parts with the last one not empty, so "1.2.3." fails.
    if (part != 3 || digits == 0)
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

QString TIPv4Address::UrlHost(const QString& AText)
{
    const QString canonical = Canonical(AText);
    return canonical.isEmpty() ? AText : canonical;
}
