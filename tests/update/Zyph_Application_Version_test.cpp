#include "update/Data_ApplicationUpdate.h"
#include "update/Zyph_Application_Version.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using V = TqelUtil_ApplicationVersion;

TEST(ApplicationVersion, Splits)
{
    struct TCase
    {
        QString Text;
        TFourIntArray Parts;
    };
    const TCase cases[] = {
        {"2.1.0.14", {2, 1, 0, 14}},
        {"2.1", {2, 1, 0, 0}},
        {"release 3.10 beta", {3, 10, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"no digits", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"007.08", {7, 8, 0, 0}},
        {"1..2", {1, 0, 0, 0}},
        {"v1.2a.3", {1, 2, 0, 0}},
        {"123456789012.5", {0, 5, 0, 0}},
        {"2147483647.2147483648", {2147483647, 0, 0, 0}},
        {"\xD9\xA3.1", {1, 0, 0, 0}}, // Arabic-Indic digit three is no digit here
    };
    for (const TCase& c : cases) {
        TFourIntArray parts{9, 9, 9, 9};
        V::Split(c.Text, parts);
        EXPECT_EQ(parts, c.Parts) << c.Text.toStdString();
        int a = -1, b = -1, r = -1, d = -1;
        V::Split(c.Text, a, b, r, d);
        EXPECT_EQ((TFourIntArray{a, b, r, d}), c.Parts) << c.Text.toStdString();
    }
}

TEST(ApplicationVersion, Compares)
{
    struct TCase
    {
        QString Left;
        QString Right;
        int Result;
    };
    const TCase cases[] = {
        {"2.1", "2.1.0.0", 0},
        {"2.10", "2.9", 1},
        {"2.9", "2.10", -1},
        {" 1.0.0.2 ", "1.0.0.1", 1},
        {"1.0.0.1", "1.0.1.0", -1},
        {"", "0.0.0.1", -1},
        {"", "", 0},
        {"1.123456789012", "1.0", 0},
        {"3", "2.99.99.99", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.Left + " vs " + c.Right).toStdString());
        EXPECT_EQ(V::Compare(c.Left, c.Right), c.Result);
        EXPECT_EQ(V::Compare(c.Left, cavGreaterThan, c.Right), c.Result > 0);
        EXPECT_EQ(V::Compare(c.Left, cavLessThan, c.Right), c.Result < 0);
        EXPECT_EQ(V::Compare(c.Left, cavEquals, c.Right), c.Result == 0);
        EXPECT_EQ(V::Compare(c.Left, cavNotEquals, c.Right), c.Result != 0);
    }
}

TEST(ApplicationVersion, OwnVersionIsTheProjectVersion)
{
    const QString own = V::Version_AsString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(own).hasMatch()) << own.toStdString();
    EXPECT_EQ(V::Compare(own, QStringLiteral("0.0.0.0")), 1);
    EXPECT_EQ(V::Version_AsString(QStringLiteral("  ")), own);
    EXPECT_EQ(V::Version_AsString(QCoreApplication::applicationFilePath()), own);
    EXPECT_THROW(V::Version_AsString(QStringLiteral("/bin/sh")), TApplicationVersionError);
    EXPECT_FALSE(V::OSDescription().isEmpty());
}

TEST(ApplicationUpdateKind, TextForms)
{
    struct TCase
    {
        QString Text;
        TApplicationUpdateKind Kind;
    };
    const TCase cases[] = {
        {" zip ", ukZIP}, {"Exe", ukEXE}, {"EXE", ukEXE}, {"MSI", ukUnknown}, {"", ukUnknown},
        {"E XE", ukUnknown}, {"\tZIP\n", ukZIP}, {"zıp", ukUnknown}, // dotless i is no ASCII letter
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TApplicationUpdateKind_Helper::FromString(c.Text), c.Kind) << c.Text.toStdString();
    EXPECT_EQ(TApplicationUpdateKind_Helper::ToString(ukEXE), QStringLiteral("EXE"));
    EXPECT_EQ(TApplicationUpdateKind_Helper::ToString(ukZIP), QStringLiteral("ZIP"));
    EXPECT_EQ(TApplicationUpdateKind_Helper::ToString(ukUnknown), QString());
}

namespace {

QString Descriptor(const QString& AInner)
{
    return QStringLiteral("<?xml version=\"1.0\"?><ZAQv2_Application_Update><application_update>%1</application_update></ZAQv2_Application_Update>")
        .arg(AInner);
}

const QString kComplete = QStringLiteral("<setup_win_filename>a.zip</setup_win_filename><setup_win_url>http://h/a.zip</setup_win_url>");

} // namespace

TEST(ApplicationUpdate, WhenAnUpdateIsAvailable)
{
    struct TCase
    {
        const char* Name;
        QString Inner;
        QString Current;
        bool Available;
    };
    const TCase cases[] = {
        {"newer zip", "<version>2.0</version>" + kComplete + "<setup_win_kind>ZIP</setup_win_kind>", "1.9", true},
        {"newer exe", "<version>2.0</version>" + kComplete + "<setup_win_kind>exe</setup_win_kind>", "1.9", true},
        {"same version", "<version>2.0</version>" + kComplete + "<setup_win_kind>ZIP</setup_win_kind>", "2.0.0.0", false},
        {"older", "<version>1.0</version>" + kComplete + "<setup_win_kind>ZIP</setup_win_kind>", "1.9", false},
        {"2.10 after 2.9", "<version>2.10</version>" + kComplete + "<setup_win_kind>ZIP</setup_win_kind>", "2.9", true},
        {"empty current version", "<version>0.0.0.1</version>" + kComplete + "<setup_win_kind>ZIP</setup_win_kind>", "", true},
        {"no kind", "<version>99</version>" + kComplete, "1.0", false},
        {"unknown kind", "<version>99</version>" + kComplete + "<setup_win_kind>MSI</setup_win_kind>", "1.0", false},
        {"no version", kComplete + "<setup_win_kind>ZIP</setup_win_kind>", "", false},
        {"blank version", "<version>  </version>" + kComplete + "<setup_win_kind>ZIP</setup_win_kind>", "", false},
        {"no file name", "<version>9</version><setup_win_url>http://h/a</setup_win_url><setup_win_kind>ZIP</setup_win_kind>", "1", false},
        {"no address", "<version>9</version><setup_win_filename>a.zip</setup_win_filename><setup_win_kind>ZIP</setup_win_kind>", "1", false},
        {"only the mac entries", "<version>9</version><setup_mac_filename>a</setup_mac_filename><setup_mac_url>http://h/a</setup_mac_url>"
                                 "<setup_mac_kind>ZIP</setup_mac_kind>", "1", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDOC_ApplicationUpdate doc;
        ASSERT_TRUE(doc.LoadFrom_String(Descriptor(c.Inner)));
        EXPECT_EQ(doc.UpdateAvailable(c.Current), c.Available);
    }
}

TEST(ApplicationUpdate, ReadsIntoAFreshDocumentAndRoundTrips)
{
    TDOC_ApplicationUpdate doc;
    doc.SetUpdater_Win_Url(QStringLiteral("stale"));
    doc.SetSetup_Win_Kind(ukEXE);
    ASSERT_TRUE(doc.LoadFrom_String(Descriptor("<version> 2.1 </version><setup_win_url>https://h/s.zip</setup_win_url>")));
    EXPECT_EQ(doc.Version(), QStringLiteral("2.1"));
    EXPECT_EQ(doc.Setup_Url(), QStringLiteral("https://h/s.zip"));
    EXPECT_TRUE(doc.Updater_Url().isEmpty());
    EXPECT_TRUE(doc.AppName().isEmpty());
    EXPECT_EQ(doc.Setup_Win_Kind(), ukUnknown);
    EXPECT_EQ(doc.Setup_Mac_Kind(), ukUnknown);

    doc.SetSetup_Win_Kind(ukZIP);
    doc.SetSetup_Win_Filename(QStringLiteral("Arvelle.zip"));
    const QString text = doc.SaveTo_String();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<ZAQv2_Application_Update><application_update><application_name/><version>2.1</version><updater_win_url/><updater_mac_url/>"
        "<setup_win_filename>Arvelle.zip</setup_win_filename><setup_win_url>https://h/s.zip</setup_win_url><setup_win_kind>ZIP</setup_win_kind>"
        "<setup_mac_filename/><setup_mac_url/><setup_mac_kind/></application_update></ZAQv2_Application_Update>")));
    TDOC_ApplicationUpdate copy(doc);
    EXPECT_TRUE(copy.UpdateAvailable(QStringLiteral("2.0")));
    EXPECT_EQ(copy.Setup_Kind(), ukZIP);
}
