/*
 * Pins down the static address helpers of TqelNetwork_Calculator with tables of inputs and
 * expected results. Validity is strict: no surrounding blanks or line breaks, and exactly four
 * dotted parts of one to three ASCII digits, each at most 255, with leading zeros allowed. The
 * network, broadcast and byte conversions trim blanks first and read leading zeros as decimal.
 * Invalid text gives empty strings, all-zero bytes or a zero mask length. Mask lengths outside 0
 * to 32 are clamped.
 */
#include "discovery/Zyph_Network_Calculator.h"

#include <gtest/gtest.h>

namespace {

using Calc = TqelNetwork_Calculator;

TEST(NetworkCalculator, AddressValidity)
{
    struct
    {
        const char* Text;
        bool Valid;
    } const cases[] = {
        {"0.0.0.0", true},         {"255.255.255.255", true}, {"010.001.000.255", true},
        {"192.168.1.20", true},    {" 192.168.1.20", false},  {"192.168.1.20 ", false},
        {"192.168.1.20\n", false}, // "$" alone would let a final line break through
        {"\n192.168.1.20", false}, {"192.168.1", false},      {"192.168.1.20.5", false},
        {"192.168.1.0004", false}, {"192.168.1.256", false},  {"192.168.1.-1", false},
        {"192.168..1", false},     {"a.b.c.d", false},        {"", false},
        {"１.2.3.4", false}, // full-width digit
    };
    // The text is printed in quotes on failure, so leading or trailing blanks and line breaks stay
    // visible.
    for (const auto& c : cases)
        EXPECT_EQ(Calc::IsAddressValid(QString::fromUtf8(c.Text)), c.Valid) << '"' << c.Text << '"';
}

TEST(NetworkCalculator, NetworkAndBroadcastAddresses)
{
    struct
    {
        const char* Address;
        const char* Mask;
        const char* Network;
        const char* Broadcast;
    } const cases[] = {
        {"192.168.1.37", "255.255.255.0", "192.168.1.0", "192.168.1.255"},
        {"10.20.30.40", "255.255.240.0", "10.20.16.0", "10.20.31.255"},
        {"010.020.030.040", "255.255.255.0", "10.20.30.0", "10.20.30.255"},
        {"10.20.30.40", "255.0.255.0", "10.0.30.0", "10.255.30.255"},
        {"10.20.30.40", "0.0.0.0", "0.0.0.0", "255.255.255.255"},
        {" 192.168.1.37\t", "\t255.255.255.0 ", "192.168.1.0", "192.168.1.255"},
        {"192.168.1.256", "255.255.255.0", "", ""},
        {"192.168.1.37", "255.255.255", "", ""},
        {"", "255.255.255.0", "", ""},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.Address), m = QString::fromUtf8(c.Mask);
        EXPECT_EQ(Calc::NetworkAddress(a, m), QString::fromUtf8(c.Network)) << c.Address << " / " << c.Mask;
        EXPECT_EQ(Calc::BroadcastAddress(a, m), QString::fromUtf8(c.Broadcast)) << c.Address << " / " << c.Mask;
    }
}

TEST(NetworkCalculator, StringToBytes)
{
    EXPECT_EQ(Calc::StringToBytes(QStringLiteral("192.168.1.37")), (TFourByteArray{192, 168, 1, 37}));
    // "010" reads as 10, not as octal 8, once the blanks are trimmed.
    EXPECT_EQ(Calc::StringToBytes(QStringLiteral(" 010.0.0.9 ")), (TFourByteArray{10, 0, 0, 9}));
    // An out-of-range part fails the whole conversion and yields four zeros, the same as
    // unparsable text.
    EXPECT_EQ(Calc::StringToBytes(QStringLiteral("1.2.3.300")), (TFourByteArray{0, 0, 0, 0}));
    EXPECT_EQ(Calc::StringToBytes(QStringLiteral("garbage")), Calc::StringToBytes(QStringLiteral("0.0.0.0")));
}

TEST(NetworkCalculator, MaskToNumber)
{
    struct
    {
        const char* Mask;
        int Bits;
    } const cases[] = {
        {"255.255.240.0", 20}, {"255.255.255.255", 32}, {"0.0.0.0", 0},        {"255.255.250.0", 16},
        {"255.0.255.0", 8},    {"255.255.255.1", 24},   {"254.0.0.0", 7},      {"255.255.255.254", 31},
        {"128.0.0.0", 1},      {" 255.255.255.0", 0},   {"255.255.255.0 ", 0}, {"255.255.256.0", 0},
    };
    // The cases expect counting octet by octet: each 255 adds 8, and the first other octet adds
    // its bits only if they run unbroken from the top. So 254 adds 7 and 250 or 1 adds nothing,
    // and counting stops at that octet. Untrimmed or invalid text gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(Calc::Mask_ToNumber(QString::fromUtf8(c.Mask)), c.Bits) << '"' << c.Mask << '"';
}

TEST(NetworkCalculator, MaskFromNumber)
{
    struct
    {
        int Bits;
        const char* Mask;
    } const cases[] = {
        {20, "255.255.240.0"},   {7, "254.0.0.0"},          {32, "255.255.255.255"}, {0, "0.0.0.0"},          {-5, "0.0.0.0"},
        {33, "255.255.255.255"}, {1000, "255.255.255.255"}, {24, "255.255.255.0"},   {31, "255.255.255.254"}, {1, "128.0.0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Calc::Mask_FromNumber(c.Bits), QString::fromUtf8(c.Mask)) << c.Bits;
    // Every length from 0 to 32 survives the round trip through both conversions.
    for (int bits = 0; bits <= 32; ++bits)
        EXPECT_EQ(Calc::Mask_ToNumber(Calc::Mask_FromNumber(bits)), bits);
}

} // namespace
