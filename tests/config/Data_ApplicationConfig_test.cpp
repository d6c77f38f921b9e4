/*
 * Tests the application identity object. It loads from a string or from a file named after the
 * executable, saves back to a string, and copies itself together with its support part. Every load
 * starts from the built-in defaults and sets only the elements present. A load that fails leaves
 * all defaults. Elements are read only where they are nested inside app_config, under any root
 * name.
 */
#include "config/Data_ApplicationConfig.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Default values that match a fresh TDOC_ApplicationConfig, as the unreadable-file test confirms.
// Cases change single fields of it.
struct TIdentity
{
    QString ApplicationName = QStringLiteral("Application");
    QString ProductNameLong = QStringLiteral("Corvana Product");
    QString ProductNameShort = QStringLiteral("Corvana");
    QString ManufacturerName = QStringLiteral("Veltrane");
    QString TelephoneHours = QStringLiteral("8:30 - 4:30 PST");
    QString UpdateUrl;
};

void ExpectIdentity(const TDOC_ApplicationConfig& AConfig, const TIdentity& AWanted)
{
    EXPECT_EQ(AConfig.ApplicationName(), AWanted.ApplicationName);
    EXPECT_EQ(AConfig.ProductNameLong(), AWanted.ProductNameLong);
    EXPECT_EQ(AConfig.ProductNameShort(), AWanted.ProductNameShort);
    EXPECT_EQ(AConfig.ManufacturerName(), AWanted.ManufacturerName);
    EXPECT_EQ(AConfig.Support().TelephoneHours(), AWanted.TelephoneHours);
    EXPECT_EQ(AConfig.UpdateUrl(), AWanted.UpdateUrl);
}

} // namespace

// The stale update URL set before each load must be gone afterwards, which shows a load starts
// from defaults. Values are trimmed. Support elements are read only inside app_config. An empty
// element gives an empty value, not the default. The support fields no case sets must stay at
// their defaults.
TEST(ApplicationConfig, PartialFilesKeepTheOtherDefaults)
{
    const TDOC_ApplicationConfig_Support defaults;
    struct TCase
    {
        const char* Name;
        QString Xml;
        TIdentity Wanted;
    };
    // Builds the default identity and applies one change, so each case states only what differs.
    auto with = [](auto AChange) {
        TIdentity identity;
        AChange(identity);
        return identity;
    };
    const TCase cases[] = {
        {"only the name", "<ZAQv2_AppConfig><app_config><application_name>Arvelle</application_name></app_config></ZAQv2_AppConfig>",
         with([](TIdentity& AI) { AI.ApplicationName = "Arvelle"; })},
        {"blanks dropped",
         "<x><app_config><manufacturer_name>  Acme \n</manufacturer_name><update_url>\thttps://u.example/app.xml "
         "</update_url></app_config></x>",
         with([](TIdentity& AI) {
             AI.ManufacturerName = "Acme";
             AI.UpdateUrl = "https://u.example/app.xml";
         })},
        {"support with only the hours",
         "<x><app_config><app_config_support><telephone_hours> 9 - 5 </telephone_hours></app_config_support></app_config></x>",
         with([](TIdentity& AI) { AI.TelephoneHours = "9 - 5"; })},
        {"support element outside app_config is not read",
         "<x><app_config_support><telephone_hours>9 - 5</telephone_hours></app_config_support><app_config/></x>", TIdentity{}},
        {"empty name element reads as empty", "<x><app_config><application_name/></app_config></x>",
         with([](TIdentity& AI) { AI.ApplicationName = ""; })},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDOC_ApplicationConfig config;
        config.SetUpdateUrl(QStringLiteral("stale")); // a load starts from the defaults
        ASSERT_TRUE(config.LoadFrom_String(c.Xml));
        ExpectIdentity(config, c.Wanted);
        EXPECT_EQ(config.Support().WebSiteUrl(), defaults.WebSiteUrl());
        EXPECT_EQ(config.Support().EmailAddress(), defaults.EmailAddress());
        EXPECT_EQ(config.Support().TelephoneNumber(), defaults.TelephoneNumber());
    }
}

// Empty text, elements without app_config, app_config as root, and truncated text must each make
// the load return false and leave every default.
TEST(ApplicationConfig, UnreadableFilesLeaveEveryDefault)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("<ZAQv2_AppConfig><application_name>X</application_name></ZAQv2_AppConfig>"),
        QStringLiteral("<app_config><application_name>X</application_name></app_config>"),
        QStringLiteral("<x><app_config><application_name>X</application_name>"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        TDOC_ApplicationConfig config;
        EXPECT_FALSE(config.LoadFrom_String(text));
        ExpectIdentity(config, TIdentity{});
    }
}

// The support part is copied deeply: changing the original's email leaves the copy's. The saved
// text keeps a fixed element order with the support block before update_url, and the name set with
// blanks comes out as "Arvelle".
TEST(ApplicationConfig, SavesInOrderAndCopiesDeeply)
{
    TDOC_ApplicationConfig config;
    config.SetApplicationName(QStringLiteral(" Arvelle "));
    config.Support().SetEmailAddress(QStringLiteral("help@example.org"));
    config.SetUpdateUrl(QStringLiteral("https://updates.example/a.xml"));

    TDOC_ApplicationConfig copy(config);
    config.Support().SetEmailAddress(QStringLiteral("changed"));
    EXPECT_EQ(copy.Support().EmailAddress(), QStringLiteral("help@example.org"));

    const QString text = copy.SaveTo_String();
    EXPECT_TRUE(text.contains(QStringLiteral("<ZAQv2_AppConfig><app_config><application_name>Arvelle</application_name>"
                                             "<product_name_long>Corvana Product</product_name_long>"
                                             "<product_name_short>Corvana</product_name_short>"
                                             "<manufacturer_name>Veltrane</manufacturer_name><app_config_support>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<telephone_hours>8:30 - 4:30 PST</telephone_hours></app_config_support>"
                                             "<update_url>https://updates.example/a.xml</update_url></app_config></ZAQv2_AppConfig>")));
    TDOC_ApplicationConfig back;
    ASSERT_TRUE(back.LoadFrom_String(text));
    EXPECT_EQ(back.ApplicationName(), QStringLiteral("Arvelle"));
    EXPECT_EQ(back.Support().EmailAddress(), QStringLiteral("help@example.org"));
}

TEST(ApplicationConfig, FileBesideTheExecutable)
{
    struct TCase
    {
        QString Executable;
        QString Identity;
    };
    // Only the last suffix is replaced by ".xml", or ".xml" is appended when there is none. For
    // example, "arvelle.1.2" becomes "arvelle.1.xml", and the dot in "app.d" is left alone.
    const TCase cases[] = {
        {"/opt/build/bin/arvelle", "/opt/build/bin/arvelle.xml"},
        {"/opt/app/Arvelle.exe", "/opt/app/Arvelle.xml"},
        {"/opt/app.d/arvelle.1.2", "/opt/app.d/arvelle.1.xml"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDOC_ApplicationConfig::FQFilenameFor(c.Executable), c.Identity);

    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("arvelle"));
    TDOC_ApplicationConfig config;
    // Fails while no file sits beside the executable. Once written, the file is read, including
    // its leading prefix bytes.
    EXPECT_FALSE(config.LoadBesideExecutable(exe));
    ASSERT_TRUE(TestSupport::WriteFile(
        dir.filePath(QStringLiteral("arvelle.xml")),
        "\xEF\xBB\xBF<ZAQv2_AppConfig><app_config><application_name>Lab</application_name></app_config></ZAQv2_AppConfig>"));
    EXPECT_TRUE(config.LoadBesideExecutable(exe));
    EXPECT_EQ(config.ApplicationName(), QStringLiteral("Lab"));
}
