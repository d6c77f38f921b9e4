#pragma once

#include <QString>
#include <QStringView>

// Dotted IPv4 addresses as the system reads them everywhere: four decimal
// numbers of one to three digits, each up to 255, leading zeros decimal too
// (010 is ten). libcurl and the C library would read 010 as octal, so an
// address becomes a URL only in its canonical form.
class TIPv4Address
{
public:
    TIPv4Address() = delete;

    // The address written without leading zeros; empty when AText is no
    // dotted address (blanks around it included).
    static QString Canonical(QStringView AText);
    // What goes into a URL for the address: its canonical form, or the text
    // unchanged when it is no dotted address (a host name).
    static QString UrlHost(const QString& AText);
};
