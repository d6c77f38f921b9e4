/*
 * Tests TqelAutostart, which writes, detects and deletes a .desktop entry in an autostart folder
 * below either a user or a system base folder. The fixture builds both base folders inside a
 * QTemporaryDir, and each test hands them over with SetFolders before any get or set call. The
 * tests check the entry text written, that only the chosen folder is touched, how entries written
 * by others are judged, that unusable names and empty paths produce no file, and how QuotedExec
 * turns a path into an Exec value.
 */
#include "config/Util_Application_Autostart.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::ReadFile;
using TestSupport::WriteFile;

class Autostart : public ::testing::Test
{
protected:
    // A failed temporary folder stops the test here, before any folder path is built from it.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFolders.User = FDir.filePath(QStringLiteral("user"));
        FFolders.System = FDir.filePath(QStringLiteral("system"));
    }
    // Full path of the per-user entry for AName; for example "Arvelle" gives
    // user/autostart/Arvelle.desktop inside the temporary folder.
    QString UserEntry(const QString& AName) const { return FFolders.User + "/autostart/" + AName + ".desktop"; }

    // Holds every file the tests write and is removed together with the fixture.
    QTemporaryDir FDir;
    TConfigFolders FFolders;
};

TEST_F(Autostart, WritesReadsAndRemovesTheUserEntry)
{
    TqelAutostart a(nullptr, QStringLiteral("dOredi Dorodi"), QStringLiteral("/opt/Arvelle/bin/arvelle"));
    a.SetFolders(FFolders);
    // No entry exists yet in the fresh folders, so GetAutostart must report false.
    EXPECT_FALSE(a.GetAutostart());

    a.SetAutostart(true);
    EXPECT_TRUE(a.GetAutostart());
    const QString entry = QString::fromUtf8(ReadFile(UserEntry(QStringLiteral("dOredi Dorodi"))));
    // Each key is matched with a newline on both sides so it must stand on a line of its own; the
    // Exec value is the quoted path that QuotedExec produces.
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/Arvelle/bin/arvelle\"\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=dOredi Dorodi\n")));

    a.SetAutostart(false);
    EXPECT_FALSE(a.GetAutostart());
    EXPECT_FALSE(QFileInfo::exists(UserEntry(QStringLiteral("dOredi Dorodi"))));
    a.SetAutostart(false); // nothing there: no harm
}

TEST_F(Autostart, AllUsersUseTheSystemFolder)
{
    TqelAutostart a(nullptr, QStringLiteral("Arvelle"), QStringLiteral("/usr/bin/arvelle"));
    a.SetFolders(FFolders);
    // With per-user off, SetAutostart must write into the system folder and leave the user folder
    // empty.
    a.SetPerUser(false);
    a.SetAutostart(true);
    EXPECT_TRUE(QFileInfo::exists(FFolders.System + "/autostart/Arvelle.desktop"));
    EXPECT_FALSE(QFileInfo::exists(UserEntry(QStringLiteral("Arvelle"))));
    // GetAutostart looks only at the folder currently chosen, so after switching back it reports
    // false although the system entry is still there.
    a.SetPerUser(true);
    EXPECT_FALSE(a.GetAutostart());
}

TEST_F(Autostart, EntriesWrittenByOthers)
{
    struct TCase
    {
        const char* Name;
        QByteArray Content;
        bool Autostart;
    };
    // Any entry whose [Desktop Entry] group has a non-empty Exec counts as autostart, whatever
    // program it names; an Exec that is in another group, commented out, empty or absent does not
    // count, nor does an empty file.
    const TCase cases[] = {
        {"another program counts", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other --flag\n", true},
        {"blanks around the key", "[Desktop Entry]\n  Exec = x\n", true},
        {"empty Exec", "[Desktop Entry]\nExec=\nName=A\n", false},
        {"Exec of another group", "[Desktop Action new]\nExec=/usr/bin/a\n", false},
        {"no Exec", "[Desktop Entry]\nName=A\n", false},
        {"comment", "[Desktop Entry]\n# Exec=/usr/bin/a\n", false},
        {"empty file", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same file is written in every round because the SetAutostart(false) at the end of
        // the round before removed it; mkpath also succeeds when the folder already exists.
        QDir().mkpath(FFolders.User + "/autostart");
        ASSERT_TRUE(WriteFile(UserEntry(QStringLiteral("Arvelle")), c.Content));
        // No program path is given, since this test only reads and removes entries.
        TqelAutostart a(nullptr, QStringLiteral("Arvelle"), QString());
        a.SetFolders(FFolders);
        EXPECT_EQ(a.GetAutostart(), c.Autostart);
        // Removal does not look at the content.
        a.SetAutostart(false);
        EXPECT_FALSE(QFileInfo::exists(UserEntry(QStringLiteral("Arvelle"))));
    }
}

TEST_F(Autostart, NothingWrittenWithoutNameOrPath)
{
    // Without a program path SetAutostart(true) must not write any file.
    TqelAutostart noPath(nullptr, QStringLiteral("Arvelle"), QString());
    noPath.SetFolders(FFolders);
    noPath.SetAutostart(true);
    EXPECT_FALSE(QFileInfo::exists(UserEntry(QStringLiteral("Arvelle"))));

    // Names that would leave the autostart folder are no names.
    for (const QString& name : {QString(), QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("a\nb")}) {
        // The empty name, a name with a folder step, the name ".." and a name with a newline are
        // all refused, so GetAutostart stays false after SetAutostart(true).
        TqelAutostart a(nullptr, name, QStringLiteral("/usr/bin/arvelle"));
        a.SetFolders(FFolders);
        a.SetAutostart(true);
        EXPECT_FALSE(a.GetAutostart());
    }
    // These are the paths that plain joining would give: "../escape" leads to user/escape.desktop,
    // and ".." followed by ".desktop" gives "...desktop".
    EXPECT_FALSE(QFileInfo::exists(FFolders.User + "/escape.desktop"));
    EXPECT_FALSE(QFileInfo::exists(FFolders.User + "/autostart/...desktop"));
}

// Each expected value is the path in double quotes with "%" doubled, and two backslashes put
// before each double quote, "$" and backquote; a backslash becomes four. A path with a newline,
// and the empty path, give an empty result.
TEST(AutostartExec, QuotesAndEscapesThePath)
{
    struct TCase
    {
        QString Path;
        QString Exec;
    };
    const TCase cases[] = {
        {"/usr/bin/arvelle", "\"/usr/bin/arvelle\""},
        {"/opt/My Apps/arvelle", "\"/opt/My Apps/arvelle\""},
        {"/opt/100%/a", "\"/opt/100%%/a\""},
        {"/opt/\"q\"/a", "\"/opt/\\\\\"q\\\\\"/a\""},
        {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/new\nline", ""},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TqelAutostart::QuotedExec(c.Path), c.Exec) << c.Path.toStdString();
}
