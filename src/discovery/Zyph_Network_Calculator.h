#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The four numbers of a dotted IPv4 address in written order.
using TFourByteArray = std::array<std::uint8_t, 4>;

// Class operations on dotted-decimal IPv4 addresses and masks.
class TqelNetwork_Calculator
{
public:
    TqelNetwork_Calculator() = delete;

    // No trimming: blanks around the address make it invalid.
    static bool IsAddressValid(const QString& Address);
    // Both trimmed; empty text when either is invalid.
    static QString NetworkAddress(const QString& AIPAddress, const QString& ASubnetMask);
    static QString BroadcastAddress(const QString& AIPAddress, const QString& ASubnetMask);
    // Trimmed; four zero bytes when invalid.
    static TFourByteArray StringToBytes(const QString& AIPAddress);
    // Not trimmed; 0 when the mask is not a valid address.
    static int Mask_ToNumber(const QString& ASubnetMask);
    static QString Mask_FromNumber(int ASubnetNumber);

    static QString BytesToString(const TFourByteArray& ABytes);

private:
    static bool ParseAddress(const QString& AText, TFourByteArray& ABytes);
};
