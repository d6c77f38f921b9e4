/*
 * Tests FindMusicLibrary_DefaultLocation with an injected Music-folder provider. On each failure
 * it returns an empty string and writes a specific message to the error argument. On success it
 * returns the path of "iTunes Music Library.xml" inside the "iTunes" subfolder and leaves the
 * error untouched.
 */
#include "library/Data_iTunesLibrary.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class DefaultLocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FMusic = FDir.filePath(QStringLiteral("Music"));
        ASSERT_TRUE(QDir().mkpath(FMusic));
    }
    // The lambda stands in for the lookup of the user's Music folder, so each test decides which
    // folder is searched.
    QString Find(const QString& AMusic, QString& AError)
    {
        return TDOC_iTunesLibrary::FindMusicLibrary_DefaultLocation([AMusic] { return AMusic; }, AError);
    }

    QTemporaryDir FDir;
    QString FMusic;
};

TEST_F(DefaultLocation, ThreeWaysToFailAndOneToSucceed)
{
    QString error = QStringLiteral("untouched");
    // An empty Music folder gives the first error, before any file system check.
    EXPECT_EQ(Find(QString(), error), QString());
    EXPECT_EQ(error, QStringLiteral("Unable to acquire the user's Music folder."));

    EXPECT_EQ(Find(FMusic, error), QString());
    EXPECT_EQ(error, "Unable to locate the user's iTunes folder (" + FMusic + "/iTunes/).");

    // A file named iTunes is no folder.
    ASSERT_TRUE(TestSupport::WriteFile(FMusic + "/iTunes", "x"));
    EXPECT_EQ(Find(FMusic, error), QString());
    EXPECT_EQ(error, "Unable to locate the user's iTunes folder (" + FMusic + "/iTunes/).");
    QFile::remove(FMusic + "/iTunes");

    ASSERT_TRUE(QDir().mkpath(FMusic + "/iTunes"));
    const QString file = FMusic + "/iTunes/iTunes Music Library.xml";
    // A trailing slash on the Music folder still yields ".../Music/iTunes/iTunes Music
    // Library.xml" with a single separator.
    EXPECT_EQ(Find(FMusic + "/", error), QString());
    EXPECT_EQ(error, "Unable to find the user's iTunes Music Library file (" + file + ").");

    // Only the file's existence is checked; its contents are never parsed.
    ASSERT_TRUE(TestSupport::WriteFile(file, "not even a property list"));
    error = QStringLiteral("untouched");
    EXPECT_EQ(Find(FMusic, error), file);
    EXPECT_EQ(Find(FMusic + "/", error), file); // no doubled separator
    EXPECT_EQ(error, QStringLiteral("untouched"));
}

// A symbolic link named iTunes is followed. A file under another name does not count, but a link
// that carries the expected file name does.
TEST_F(DefaultLocation, LinksCount)
{
    const QString real = FDir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(TestSupport::WriteFile(real + "/library.xml", "x"));
    ASSERT_TRUE(QFile::link(real, FMusic + "/iTunes"));
    QString error;
    EXPECT_EQ(Find(FMusic, error), QString());
    ASSERT_TRUE(QFile::link(real + "/library.xml", real + "/iTunes Music Library.xml"));
    EXPECT_EQ(Find(FMusic, error), FMusic + "/iTunes/iTunes Music Library.xml");
}
