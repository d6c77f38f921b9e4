/*
 * Tests the server system API helpers: the table mapping path ordinals to relative path strings,
 * the URL builder, and IPv4 address canonicalisation. The table test walks every ordinal,
 * requiring a unique slash-prefixed string that parses back to the same ordinal. It also pins a
 * few ordinals to fixed strings, and checks that out-of-range ordinals and near-miss strings map
 * to empty or invalid. The URL tests compare built URLs with literal strings. The last test
 * requires TIPv4Address::Canonical to accept exactly the texts TqelNetwork_Calculator accepts,
 * with the same decimal result.
 */
#include "discovery/Zyph_Network_Calculator.h"
#include "net/IPv4Address.h"
#include "server/Constants.h"

#include <gtest/gtest.h>

#include <set>

using U = TUriTool_ServerSystemAPI;

TEST(ServerSystemAPI, PathTableRoundTripsAndIsExact)
{
    std::set<QString> seen;
    // Starts at ordinal 1 and stops before ServerSystemAPI_RelPathCount, so every ordinal from 1
    // to RelPathCount - 1 must have a path.
    for (int i = 1; i < ServerSystemAPI_RelPathCount; ++i) {
        const auto path = TUri_ServerSystemAPI_RelPath(i);
        const QString text = U::RelPath_ToString(path);
        ASSERT_TRUE(text.startsWith(QLatin1Char('/'))) << i;
        // insert returns false in second when the string is already in the set, which catches two
        // ordinals sharing one path.
        EXPECT_TRUE(seen.insert(text).second) << "duplicate path " << text.toStdString();
        EXPECT_EQ(U::RelPath_FromString(text), path);
    }
    // The ordinals are the servers' own.
    EXPECT_EQ(U::RelPath_ToString(TUri_ServerSystemAPI_RelPath(1)), QStringLiteral("/discover"));
    // Fixed ordinals are pinned so that reordering or inserting table entries fails here rather
    // than changing the path a number means.
    EXPECT_EQ(U::RelPath_ToString(TUri_ServerSystemAPI_RelPath(28)), QStringLiteral("/manage/externalmusicdrive"));
    EXPECT_EQ(U::RelPath_ToString(TUri_ServerSystemAPI_RelPath(29)), QStringLiteral("/manage/itunes/extended"));
    EXPECT_EQ(U::RelPath_ToString(TUri_ServerSystemAPI_RelPath(40)), QStringLiteral("/sms/spotify/v1"));

    EXPECT_TRUE(U::RelPath_ToString(sarpInvalid).isEmpty());
    EXPECT_TRUE(U::RelPath_ToString(TUri_ServerSystemAPI_RelPath(41)).isEmpty());
    EXPECT_TRUE(U::RelPath_ToString(TUri_ServerSystemAPI_RelPath(255)).isEmpty());
    EXPECT_EQ(U::FullPath_ToString(sarpInvalid), QStringLiteral("/zaq/api/1"));
    // FromString is exact: case, trailing slash, missing slash and leading space all give
    // sarpInvalid.
    for (const char* text : {"", "/DISCOVER", "/discover/", "discover", " /discover"})
        EXPECT_EQ(U::RelPath_FromString(QString::fromLatin1(text)), sarpInvalid) << text;
}

// A blank or whitespace-only host, or a port of 0 or below, yields a host-less relative URL. The
// host is trimmed, and the action is query-encoded: "a b&c=d" becomes "a+b%26c%3Dd". An empty
// action still appends "?action=".
TEST(ServerSystemAPI, Urls)
{
    struct TCase
    {
        QString Url;
        const char* Expected;
    } cases[] = {
        {U::GetUrl(QStringLiteral("192.168.1.20"), sarpDiscover), "http://192.168.1.20:9720/zaq/api/1/discover"},
        {U::GetUrl(QStringLiteral("192.168.1.20"), sarpManage_iTunes_Extended, QStringLiteral("is_ready")),
         "http://192.168.1.20:9720/zaq/api/1/manage/itunes/extended?action=is_ready"},
        {U::GetUrl(QStringLiteral(" \t192.168.1.20 "), sarpDiscover), "http://192.168.1.20:9720/zaq/api/1/discover"},
        {U::GetUrl(QString(), sarpDiscover), "/zaq/api/1/discover"},
        {U::GetUrl(QStringLiteral("10.0.0.1"), 0, sarpDiscover), "/zaq/api/1/discover"},
        {U::GetUrl(QStringLiteral("10.0.0.1"), -5, sarpDiscover), "/zaq/api/1/discover"},
        {U::GetUrl(QStringLiteral("10.0.0.1"), 8080, sarpDiscover), "http://10.0.0.1:8080/zaq/api/1/discover"},
        {U::GetUrl(QStringLiteral("10.0.0.1"), sarpManage_ExternalMusicDrive, QString()),
         "http://10.0.0.1:9720/zaq/api/1/manage/externalmusicdrive?action="},
        {U::GetUrl(QStringLiteral("10.0.0.1"), 8080, sarpManage_ExternalMusicDrive, QStringLiteral("a b&c=d")),
         "http://10.0.0.1:8080/zaq/api/1/manage/externalmusicdrive?action=a+b%26c%3Dd"},
        {U::GetUrl(QString(), sarpInvalid, QStringLiteral("x")), "/zaq/api/1?action=x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Url, QString::fromLatin1(c.Expected));
}

TEST(ServerSystemAPI, AddressGoesIntoTheUrlInItsDecimalForm)
{
    struct TCase
    {
        const char* Address;
        const char* Host;
    } cases[] = {
        {"127.0.9.010", "127.0.9.10"}, // libcurl would read 010 as octal: 8
        {" 010.001.000.255\t", "10.1.0.255"},
        {"192.168.1.20", "192.168.1.20"},
        {"0.0.0.0", "0.0.0.0"},
        // No dotted address by the system's reading: left as it is.
        {"0004.1.1.1", "0004.1.1.1"},
        {"127.1", "127.1"},
        {"1.2.3.256", "1.2.3.256"},
        {"server.example", "server.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U::GetUrl(QString::fromLatin1(c.Address), sarpDiscover),
                  QStringLiteral("http://%1:9720/zaq/api/1/discover").arg(QLatin1String(c.Host)))
            << c.Address;
}

TEST(ServerSystemAPI, CanonicalAddressReadsAsTheNetworkCalculatorDoes)
{
    const char* const texts[]
        = {"010.020.030.040", "255.255.255.255", "0.0.0.0", "1.2.3.4", "001.002.003.004", "1.2.3",   "1.2.3.4.5", "1.2.3.256", "1.2.3.0004",
           " 1.2.3.4",        "1.2.3.4\n",       "1..2.3",  "1.2.3.",  ".1.2.3",          "a.b.c.d", "",          "1.2.3.-4",  "１.2.3.4"};
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        const QString canonical = TIPv4Address::Canonical(text);
        // Canonical must be non-empty exactly when the calculator accepts the text.
        EXPECT_EQ(!canonical.isEmpty(), TqelNetwork_Calculator::IsAddressValid(text)) << t;
        if (!canonical.isEmpty()) {
            // Compared only for valid text, since StringToBytes on rejected input is not what this
            // test checks.
            EXPECT_EQ(canonical, TqelNetwork_Calculator::BytesToString(TqelNetwork_Calculator::StringToBytes(text))) << t;
        }
    }
}
