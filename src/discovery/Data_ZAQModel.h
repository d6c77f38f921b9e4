#pragma once

#include <QString>

#include <cstdint>

// The Corvana server models; ordinals are stored, keep the order.
enum TZAQModel : std::uint8_t {
    omUnknown,
    omVARN,
    omVenn,
    omDAX,
    omPalo,
    omZAQ1,
    omZAQ2,
    omZAQ3,
    omVARN2,
    omCardo,
};

// Texts and player counts per model. Ordinals outside the table count as omUnknown.
class TZAQModelHelper
{
public:
    TZAQModelHelper() = delete;

    // The form stored in the discovered-server record.
    static QString ToString(TZAQModel AModel);
    // The form for people ("ZAQ 2").
    static QString ToPrettyString(TZAQModel AModel);
    static int PlayerCount(TZAQModel AModel);
    // Never fails: text that names no model gives omUnknown.
    static TZAQModel FromString(const QString& AModel);
};
