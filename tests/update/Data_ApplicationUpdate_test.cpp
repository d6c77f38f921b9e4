/*
 * Checks the update descriptor document: how update kinds convert to and from text, which
 * descriptors announce an update for a given running version, and how loading and saving treat
 * each field. Descriptor wraps an inner fragment in the root and application_update elements.
 * kComplete supplies the Windows file name and download address, which an available update needs
 * beside a version and a known kind. Each case loads a fresh document from that text and asks
 * UpdateAvailable with a current version string.
 */
#include "update/Data_ApplicationUpdate.h"

#include <gtest/gtest.h>

TEST(ApplicationUpdateKind, TextForms)
{
    struct TCase
    {
        QString Text;
        TApplicationUpdateKind Kind;
    };
    // Parsing is expected to ignore surrounding whitespace, including tabs and newlines, and
    // letter case, but not blanks inside the word. Only ZIP and EXE are known; any other text, the
    // empty one included, maps to ukUnknown.
    const TCase cases[] = {
        {" zip ", ukZIP}, {"Exe", ukEXE},      {"EXE", ukEXE},     {"MSI", ukUnknown},
        {"", ukUnknown},  {"E XE", ukUnknown}, {"\tZIP\n", ukZIP}, {"zıp", ukUnknown}, // dotless i is no ASCII letter
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TApplicationUpdateKind_Helper::FromString(c.Text), c.Kind) << c.Text.toStdString();
    EXPECT_EQ(TApplicationUpdateKind_Helper::ToString(ukEXE), QStringLiteral("EXE"));
    EXPECT_EQ(TApplicationUpdateKind_Helper::ToString(ukZIP), QStringLiteral("ZIP"));
    // ukUnknown has no text form and becomes an empty string, which is also how an empty kind
    // element is written back.
    EXPECT_EQ(TApplicationUpdateKind_Helper::ToString(ukUnknown), QString());
}

namespace {

QString Descriptor(const QString& AInner)
{
    return QStringLiteral(
               "<?xml version=\"1.0\"?><ZAQv2_Application_Update><application_update>%1</application_update></ZAQv2_Application_Update>")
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
        {"no address", "<version>9</version><setup_win_filename>a.zip</setup_win_filename><setup_win_kind>ZIP</setup_win_kind>", "1",
         false},
        {"only the mac entries",
         "<version>9</version><setup_mac_filename>a</setup_mac_filename><setup_mac_url>http://h/a</setup_mac_url>"
         "<setup_mac_kind>ZIP</setup_mac_kind>",
         "1", false},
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
    // The stale values set first show that LoadFrom_String resets every field. Elements absent
    // from the text come back empty or ukUnknown rather than keeping earlier values.
    TDOC_ApplicationUpdate doc;
    doc.SetUpdater_Win_Url(QStringLiteral("stale"));
    doc.SetSetup_Win_Kind(ukEXE);
    ASSERT_TRUE(doc.LoadFrom_String(Descriptor("<version> 2.1 </version><setup_win_url>https://h/s.zip</setup_win_url>")));
    // Element text is trimmed on load, so " 2.1 " reads as 2.1.
    EXPECT_EQ(doc.Version(), QStringLiteral("2.1"));
    EXPECT_EQ(doc.Setup_Url(), QStringLiteral("https://h/s.zip"));
    EXPECT_TRUE(doc.Updater_Url().isEmpty());
    EXPECT_TRUE(doc.AppName().isEmpty());
    EXPECT_EQ(doc.Setup_Win_Kind(), ukUnknown);
    EXPECT_EQ(doc.Setup_Mac_Kind(), ukUnknown);

    doc.SetSetup_Win_Kind(ukZIP);
    doc.SetSetup_Win_Filename(QStringLiteral("Arvelle.zip"));
    // Saving writes every element in a fixed order, with empty ones as self-closing tags.
    const QString text = doc.SaveTo_String();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<ZAQv2_Application_Update><application_update><application_name/><version>2.1</version><updater_win_url/><updater_mac_url/>"
        "<setup_win_filename>Arvelle.zip</setup_win_filename><setup_win_url>https://h/s.zip</setup_win_url><setup_win_kind>ZIP</"
        "setup_win_kind>"
        "<setup_mac_filename/><setup_mac_url/><setup_mac_kind/></application_update></ZAQv2_Application_Update>")));
    // The copy alone answers the update check, so the copy constructor must carry the version, the
    // Windows entries and the kind. Setup_Kind reports ZIP, the kind set for Windows, while the
    // Mac kind stays ukUnknown.
    TDOC_ApplicationUpdate copy(doc);
    EXPECT_TRUE(copy.UpdateAvailable(QStringLiteral("2.0")));
    EXPECT_EQ(copy.Setup_Kind(), ukZIP);
}
