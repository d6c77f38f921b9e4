// The version splitter against a plain reading of its rule, and the order it gives.
#include "FuzzSupport.h"

#include "update/Zyph_Application_Version.h"

#include <limits>

namespace {

bool IsDigit(QChar AChar)
{
    return AChar >= u'0' && AChar <= u'9';
}

// A run of digits as a 32-bit number; 0 when it is too large.
int Number(QStringView ADigits)
{
    std::int64_t value = 0;
    for (const QChar c : ADigits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return 0;
    }
    return int(value);
}

// The first digit run, then up to three ".digits" right after it.
TFourIntArray Reference(const QString& AText)
{
    TFourIntArray parts{0, 0, 0, 0};
    qsizetype i = 0;
    while (i < AText.size() && !IsDigit(AText[i]))
        ++i;
    for (int part = 0; part < 4 && i < AText.size(); ++part) {
        if (part > 0) {
            if (AText[i] != u'.' || i + 1 >= AText.size() || !IsDigit(AText[i + 1]))
                break;
            ++i;
        }
        const qsizetype start = i;
        while (i < AText.size() && IsDigit(AText[i]))
            ++i;
        parts[std::size_t(part)] = Number(QStringView(AText).sliced(start, i - start));
    }
    return parts;
}

QString Show(const TFourIntArray& A)
{
    return QStringLiteral("%1.%2.%3.%4").arg(A[0]).arg(A[1]).arg(A[2]).arg(A[3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const qsizetype bar = all.indexOf(u'|');
    const QString left = bar < 0 ? all : all.first(bar);
    const QString right = bar < 0 ? QString() : all.sliced(bar + 1);

    TFourIntArray parts;
    TqelUtil_ApplicationVersion::Split(left, parts);
    FUZZ_CHECK(parts == Reference(left), QStringLiteral("Split of '%1'").arg(left), Show(Reference(left)), Show(parts));

    using V = TqelUtil_ApplicationVersion;
    const int order = V::Compare(left, right);
    FUZZ_CHECK(order >= -1 && order <= 1, "Compare out of range");
    FUZZ_CHECK(V::Compare(right, left) == -order, QStringLiteral("Compare is not antisymmetric: '%1' '%2'").arg(left, right));
    FUZZ_CHECK(V::Compare(left, left) == 0, "Compare is not reflexive", left);
    FUZZ_CHECK(V::Compare(left, cavGreaterThan, right) == (order > 0), "cavGreaterThan");
    FUZZ_CHECK(V::Compare(left, cavLessThan, right) == (order < 0), "cavLessThan");
    FUZZ_CHECK(V::Compare(left, cavEquals, right) == (order == 0), "cavEquals");
    FUZZ_CHECK(V::Compare(left, cavNotEquals, right) == (order != 0), "cavNotEquals");
    // The text form of the parts reads as the same version.
    FUZZ_CHECK(V::Compare(Show(parts), left) == 0, "the parts' text is another version", left, Show(parts));
    return 0;
}
