// Real iTunes libraries published by other people. They stay outside the
// repository; the test reads them where the team keeps them.
#include "RealLibraries.h"
#include "library/Data_iTunesLibrary.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// One row of INDEX.md: a file name and the counts a read of it must give. Entries is the total
// number of playlist entries over all playlists.
struct TExpected
{
    QString File;
    int Tracks = 0;
    int Playlists = 0;
    int Entries = 0;
};

// The rows "| file | tracks | playlists | entries | ... |" of INDEX.md.
std::vector<TExpected> ExpectedCounts(const QString& ADir)
{
    std::vector<TExpected> rows;
    const QString index = QString::fromUtf8(TestSupport::ReadFile(ADir + QStringLiteral("/INDEX.md")));
    // A row must begin with "|", then have a cell ending in ".xml" and three cells of digits;
    // later cells are ignored. Header and separator rows do not match because their cells are not
    // numbers.
    static const QRegularExpression row(QStringLiteral(R"(^\|\s*(\S+\.xml)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|)"),
                                        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(index); it.hasNext();) {
        const auto m = it.next();
        // Each count is the text of a \d+ match; toInt gives 0 for a number too large for int.
        rows.push_back({m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()});
    }
    return rows;
}

} // namespace

TEST(RealLibraries, ReadWithTheCountsOfTheIndex)
{
    const QString dir = RealLibrariesDir();
    // Skipped rather than failed, so machines without the corpus still pass.
    if (dir.isEmpty())
        GTEST_SKIP() << "no corpus of real libraries found above " << TestSupport::SourceDir().toStdString() << "; skipped";
    const std::vector<TExpected> rows = ExpectedCounts(dir);
    ASSERT_FALSE(rows.empty()) << "INDEX.md lists no files";
    // Every file of the folder is listed, so none goes untested.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files).size(), qsizetype(rows.size()));
    for (const TExpected& e : rows) {
        SCOPED_TRACE(e.File.toStdString());
        TDOC_iTunesLibrary library;
        QString error;
        // ASSERT ends the whole test at the first file that cannot be read, so later files go
        // unchecked in that run.
        ASSERT_TRUE(TDOC_iTunesLibrary::ReadFromPListXML(dir + u'/' + e.File, &library, error)) << error.toStdString();
        EXPECT_EQ(library.TrackCount(), e.Tracks);
        EXPECT_EQ(library.PlaylistCount(), e.Playlists);
        int entries = 0;
        for (const auto& p : library.Playlists())
            entries += int(p->TrackPersistentIDs().size());
        EXPECT_EQ(entries, e.Entries);
        EXPECT_FALSE(library.PersistentID().isEmpty());
        for (const auto& t : library.Tracks()) {
            EXPECT_TRUE(t->IsValid());
            // Every track's relative location must not begin with a slash.
            EXPECT_FALSE(t->RelativeLocation().startsWith(u'/'));
        }
    }
}
