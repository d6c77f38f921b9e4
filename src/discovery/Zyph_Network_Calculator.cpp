/*
 * Parses dotted IPv4 text into four bytes with one shared pattern and a range check, and builds
 * network, broadcast and mask conversions on that parse. Every public method apart from
 * Mask_FromNumber and BytesToString goes through ParseAddress, and BytesToString writes results
 * back without leading zeros.
 */
#include "discovery/Zyph_Network_Calculator.h"

#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "discovery/Zyph_RegEx.h"

bool TqelNetwork_Calculator::ParseAddress(const QString& AText, TFourByteArray& ABytes)
{
    ABytes = {0, 0, 0, 0};
    // Compiled on the first match and shared by every copy: a compile costs
    // far more than a match, and every discovery reply is checked here.
    static const TRegularExpression kAddress(QStringLiteral(R"(^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$)"));
    // Exec keeps its match in the object, so each call matches on its own copy rather than on the
    // shared constant.
    TRegularExpression re = kAddress;
    // "$" also matches before a final line break; an address followed by one is not an address.
    if (!re.Exec(AText) || re.MatchCount() != 5 || !re.MatchedWhole())
        return false;
    TFourByteArray parsed{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // The pattern admits up to three digits, so "256" gets here and fails the range, while
        // "007" reads as 7 in base 10.
        const int value = re.Match(i + 1).toInt(&ok, 10);
        if (!ok || value < 0 || value > 255)
            return false;
        parsed[size_t(i)] = std::uint8_t(value);
    }
    ABytes = parsed;
    return true;
}

QString TqelNetwork_Calculator::BytesToString(const TFourByteArray& ABytes)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ABytes[0]).arg(ABytes[1]).arg(ABytes[2]).arg(ABytes[3]);
}

bool TqelNetwork_Calculator::IsAddressValid(const QString& Address)
{
    TFourByteArray bytes;
    return ParseAddress(Address, bytes);
}

QString TqelNetwork_Calculator::NetworkAddress(const QString& AIPAddress, const QString& ASubnetMask)
{
    TFourByteArray address, mask;
    if (!ParseAddress(TrimControl(AIPAddress), address) || !ParseAddress(TrimControl(ASubnetMask), mask))
        return QString();
    TFourByteArray result;
    for (size_t i = 0; i < 4; ++i)
        result[i] = std::uint8_t(address[i] & mask[i]);
    return BytesToString(result);
}

QString TqelNetwork_Calculator::BroadcastAddress(const QString& AIPAddress, const QString& ASubnetMask)
{
    TFourByteArray address, mask;
    if (!ParseAddress(TrimControl(AIPAddress), address) || !ParseAddress(TrimControl(ASubnetMask), mask))
        return QString();
    TFourByteArray result;
    // The host bits are set, so the same pair gives 192.168.1.255.
    for (size_t i = 0; i < 4; ++i)
        result[i] = std::uint8_t(address[i] | std::uint8_t(~mask[i]));
    return BytesToString(result);
}

TFourByteArray TqelNetwork_Calculator::StringToBytes(const QString& AIPAddress)
{
    TFourByteArray bytes;
    ParseAddress(TrimControl(AIPAddress), bytes);
    return bytes;
}

int TqelNetwork_Calculator::Mask_ToNumber(const QString& ASubnetMask)
{
    TFourByteArray mask;
    if (!ParseAddress(ASubnetMask, mask))
        return 0;
    int result = 0;
    size_t i = 0;
    while (i < 4 && mask[i] == 255) {
        result += 8;
        ++i;
    }
    if (i == 4)
        return 32;
    switch (mask[i]) {
    case 128: return result + 1;
    case 192: return result + 2;
    case 224: return result + 3;
    case 240: return result + 4;
    case 248: return result + 5;
    case 252: return result + 6;
    case 254: return result + 7;
    default: return result;
    }
}

QString TqelNetwork_Calculator::Mask_FromNumber(int ASubnetNumber)
{
    static constexpr std::uint8_t kPartial[8] = {0, 128, 192, 224, 240, 248, 252, 254};
    TFourByteArray bytes{0, 0, 0, 0};
    int remaining = ASubnetNumber;
    size_t filled = 0;
    while (remaining >= 8 && filled < 4) {
        bytes[filled++] = 255;
        remaining -= 8;
    }
    if (filled < 4 && remaining >= 1 && remaining <= 7)
        bytes[filled] = kPartial[remaining];
    return BytesToString(bytes);
}
