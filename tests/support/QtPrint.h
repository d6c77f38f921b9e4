#pragma once

#include <QString>

#include <ostream>

// Readable gtest messages for Qt strings and string lists.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}
