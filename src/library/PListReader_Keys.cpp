/*
 * Converts property-list value texts: trims them, parses integers through the shared TDOX_Base
 * conversion, and splits them at delimiters.
 */
#include "library/PListReader_Keys.h"

#include "dataobject/Zyph_XML_DataObject_Base.h"

#include <array>

namespace PListReader {

QString TrimmedText(std::string_view AText)
{
    const std::string_view t = TrimBytes(AText);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

std::int32_t IntegerOf(std::string_view AText)
{
    std::int32_t value = 0;
    std::array<char16_t, 32> buffer;
    // An ASCII text of at most 32 bytes is widened byte by byte into a stack buffer, so no QString
    // is allocated. Longer or non-ASCII texts are decoded from UTF-8.
    if (AText.size() <= buffer.size()
        && std::all_of(AText.begin(), AText.end(), [](char AC) { return static_cast<unsigned char>(AC) < 0x80; })) {
        std::copy(AText.begin(), AText.end(), buffer.begin());
        return TDOX_Base::TryTextToInteger(QStringView(buffer.data(), qsizetype(AText.size())), value) ? value : 0;
    }
    const QString text = QString::fromUtf8(AText.data(), qsizetype(AText.size()));
    return TDOX_Base::TryTextToInteger(text, value) ? value : 0;
}

std::string_view TakeField(std::string_view& ARest, char ADelimiter)
{
    // With no delimiter, the whole rest is the field and ARest becomes empty, so later calls give
    // empty fields.
    const std::size_t at = ARest.find(ADelimiter);
    if (at == std::string_view::npos) {
        const std::string_view field = ARest;
        ARest = {};
        return field;
    }
    const std::string_view field = ARest.substr(0, at);
    ARest.remove_prefix(at + 1);
    return field;
}

} // namespace PListReader
