#pragma once

#include <QString>

// Escaping for hand-built XML text (the property-list export).
class TXmlCoder
{
public:
    static QString Escape(const QString& AString);
    static QString Unescape(const QString& AString);
};
