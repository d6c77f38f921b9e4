#pragma once

#include <QByteArray>
#include <QString>

#include <bitset>

// A set of 8-bit character codes that EncodeEx percent-encodes.
using TUnsafeCharSet = std::bitset<256>;

// Percent-coding of query values, mail-link parts and file URLs. Decode gives
// one character per decoded byte; UnUTF8 turns such bytes back into text.
class TUriCoder
{
public:
    static QString Encode(const QString& ASrc);
    // Appends what Encode gives, as the ASCII bytes it consists of.
    static void AppendEncoded(QByteArray& ATarget, QStringView ASrc);
    static QString EncodeEx(const QString& AS, const TUnsafeCharSet& AUnsafeChars);
    static QString Decode(const QString& ASrc);
    static bool IsUTF8(const QString& AS);
    static QString UnUTF8(const QString& AS);
    // Decode, then read the bytes as UTF-8 where they are UTF-8: file URLs.
    static QString DecodeUTF8(const QString& ASrc) { return UnUTF8(Decode(ASrc)); }
};
