/*
 * Tests two operations. MergeLibraries combines several libraries into a new one. ExportToPListXML
 * writes a library as property-list lines, with a fixed header, one dict per track keyed by track
 * ID, and a playlists array. Tab-indented lines are compared exactly, with Between cutting out the
 * block of interest.
 */
#include "library/Data_iTunesLibrary.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

namespace {

// Builds a track with just enough fields for merging and export; the location comes only from
// ARelative.
std::unique_ptr<TDOC_iTunesLibrary_Track> MakeTrack(int AID, const QString& APid, const QString& ARelative)
{
    auto t = std::make_unique<TDOC_iTunesLibrary_Track>();
    t->SetID(AID);
    t->SetPersistentID(APid);
    t->SetName(QStringLiteral("Track %1").arg(AID));
    t->SetRelativeLocation(ARelative);
    return t;
}

std::unique_ptr<TDOC_iTunesLibrary_Playlist> MakePlaylist(const QString& AName, const QStringList& ATracks)
{
    auto p = std::make_unique<TDOC_iTunesLibrary_Playlist>();
    p->SetName(AName);
    p->TrackPersistentIDs() = ATracks;
    return p;
}

// Returns the lines strictly between the first AFrom and the next ATo after it. For example, with
// lines a,x,y,b and markers a and b, from is 0, ATo is found at 3, and mid(1, 2) gives x,y.
QStringList Between(const QStringList& ALines, const QString& AFrom, const QString& ATo)
{
    const qsizetype from = ALines.indexOf(AFrom);
    return ALines.mid(from + 1, ALines.indexOf(ATo, from + 1) - from - 1);
}

} // namespace

TEST(LibraryMerge, TracksGoBelowTheirLibrarysFolderAndSameNamedPlaylistsJoin)
{
    // Merging an empty list gives no library at all.
    EXPECT_EQ(TDOC_iTunesLibrary::MergeLibraries({}), nullptr);

    TDOC_iTunesLibrary first;
    first.SetPersistentID(QStringLiteral("1A2B3C4D5E6F7081"));
    first.SetApplicationVersion(QStringLiteral("12.1"));
    first.AddTrack(MakeTrack(5, QStringLiteral("AAAA"), QStringLiteral("Music/A/01.mp3")));
    first.AddPlaylist(MakePlaylist(QStringLiteral("Jazz"), {QStringLiteral("AAAA")}));
    TDOC_iTunesLibrary second;
    // The expected location below is "FFEE\b.mp3": an ID that already ends in a backslash gets no
    // second backslash.
    second.SetPersistentID(QStringLiteral("FFEE\\"));
    second.AddTrack(MakeTrack(5, QStringLiteral("AAAA"), QStringLiteral("b.mp3")));
    second.AddPlaylist(MakePlaylist(QStringLiteral("JAZZ"), {QStringLiteral("AAAA"), QStringLiteral("AAAA")}));
    second.AddPlaylist(MakePlaylist(QStringLiteral("Rock"), {QStringLiteral("BBBB")}));
    TDOC_iTunesLibrary third; // no persistent ID

    third.AddTrack(MakeTrack(7, QStringLiteral("CCCC"), QStringLiteral("c.mp3")));

    // The merged library has no persistent ID or version of its own. Each track is copied with its
    // relative location prefixed by its source library's persistent ID and a backslash, which
    // gives "\c.mp3" for the library without an ID. Playlists whose names differ only in case are
    // joined under the first name, with entries appended in order, duplicates included.
    auto merged = TDOC_iTunesLibrary::MergeLibraries({&first, &second, &third});
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->PersistentID().isEmpty());
    EXPECT_TRUE(merged->ApplicationVersion().isEmpty());
    ASSERT_EQ(merged->TrackCount(), 3);
    EXPECT_EQ(merged->Track(0)->RelativeLocation(), QStringLiteral("1A2B3C4D5E6F7081\\Music/A/01.mp3"));
    EXPECT_EQ(merged->Track(1)->RelativeLocation(), QStringLiteral("FFEE\\b.mp3"));
    EXPECT_EQ(merged->Track(2)->RelativeLocation(), QStringLiteral("\\c.mp3"));
    EXPECT_EQ(merged->Track(1)->ID(), 5); // IDs are not renumbered
    EXPECT_NE(merged->Track(0), first.Track(0));
    ASSERT_EQ(merged->PlaylistCount(), 2);
    EXPECT_EQ(merged->Playlist(0)->Name(), QStringLiteral("Jazz"));
    EXPECT_EQ(merged->Playlist(0)->TrackPersistentIDs(), QStringList({"AAAA", "AAAA", "AAAA"}));
    EXPECT_EQ(merged->Playlist(1)->Name(), QStringLiteral("Rock"));
    // The sources are untouched.
    EXPECT_EQ(first.Track(0)->RelativeLocation(), QStringLiteral("Music/A/01.mp3"));
    EXPECT_EQ(first.Playlist(0)->TrackPersistentIDs().size(), 1);
}

TEST(LibraryExport, FrameOfAnEmptyLibrary)
{
    // Without a library nothing is produced, whatever the root.
    EXPECT_FALSE(TDOC_iTunesLibrary::ExportToPListXML(nullptr, QStringLiteral("/x")));
    TDOC_iTunesLibrary empty;
    // An empty library still yields the full header, an empty Tracks dict and an empty Playlists
    // array.
    const auto lines = TDOC_iTunesLibrary::ExportToPListXML(&empty, QString());
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines,
              QStringList({
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                  "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
                  "<plist version=\"1.0\">",
                  "<dict>",
                  "\t<key>Tracks</key>",
                  "\t<dict>",
                  "\t</dict>",
                  "\t<key>Playlists</key>",
                  "\t<array>",
                  "\t</array>",
                  "</dict>",
                  "</plist>",
              }));
}

TEST(LibraryExport, TrackAndPlaylistLines)
{
    TDOC_iTunesLibrary lib;
    auto t = MakeTrack(42, QStringLiteral("AAAA"), QStringLiteral("Music/Some%20Artist/01%20Song.m4a"));
    t->SetSizeInBytes(1234);
    t->SetTimeInSeconds(215000);
    t->SetTrackNumber(3);
    t->SetYear(1999);
    t->SetDateModified(*DateTimeUtil::TryEncodeDateTime({2019, 5, 4, 13, 7, 9, 0}));
    t->SetDateAdded(*DateTimeUtil::TryEncodeDateTime({2001, 12, 31, 0, 0, 1, 0}));
    t->SetBitRate(256);
    t->SetSampleRate(44100);
    t->SetName(QStringLiteral("Rock & <Roll>"));
    t->SetArtist(QStringLiteral("Ann"));
    lib.AddTrack(std::move(t));
    // A second track with the same persistent ID, used to show which track ID playlist entries
    // resolve to.
    lib.AddTrack(MakeTrack(43, QStringLiteral("AAAA"), QStringLiteral("dup.mp3"))); // same persistent ID
    lib.AddPlaylist(MakePlaylist(QStringLiteral("Mix"), {QStringLiteral("AAAA"), QStringLiteral("ZZZZ"), QStringLiteral("AAAA")}));

    const auto lines = TDOC_iTunesLibrary::ExportToPListXML(&lib, QStringLiteral("/Volumes/Music"));
    ASSERT_TRUE(lines);
    EXPECT_EQ(Between(*lines, QStringLiteral("\t\t<key>42</key>"), QStringLiteral("\t\t</dict>")),
              QStringList({
                  "\t\t<dict>",
                  "\t\t\t<key>Track ID</key><integer>42</integer>",
                  "\t\t\t<key>Size</key><integer>1234</integer>",
                  "\t\t\t<key>Total Time</key><integer>215000</integer>",
                  "\t\t\t<key>Track Number</key><integer>3</integer>",
                  "\t\t\t<key>Year</key><integer>1999</integer>",
                  "\t\t\t<key>Date Modified</key><date>2019-05-04T13:07:09Z</date>",
                  "\t\t\t<key>Date Added</key><date>2001-12-31T00:00:01Z</date>",
                  "\t\t\t<key>Bit Rate</key><integer>256</integer>",
                  "\t\t\t<key>Sample Rate</key><integer>44100</integer>",
                  "\t\t\t<key>Persistent ID</key><string>AAAA</string>",
                  "\t\t\t<key>Name</key><string>Rock &amp; &lt;Roll&gt;</string>",
                  "\t\t\t<key>Artist</key><string>Ann</string>",
                  "\t\t\t<key>Album</key><string></string>",
                  "\t\t\t<key>Genre</key><string></string>",
                  "\t\t\t<key>Location</key><string>file://localhost/Volumes/Music/Music/Some&#37;20Artist/01&#37;20Song.m4a</string>",
              }));
    // Both references to the shared persistent ID get the first track's ID; the unknown one is left out.
    EXPECT_EQ(Between(*lines, QStringLiteral("\t<key>Playlists</key>"), QStringLiteral("\t</array>")),
              QStringList({
                  "\t<array>",
                  "\t\t<dict>",
                  "\t\t\t<key>Name</key><string>Mix</string>",
                  "\t\t\t<key>Playlist Items</key>",
                  "\t\t\t<array>",
                  "\t\t\t\t<dict>",
                  "\t\t\t\t\t<key>Track ID</key><integer>42</integer>",
                  "\t\t\t\t</dict>",
                  "\t\t\t\t<dict>",
                  "\t\t\t\t\t<key>Track ID</key><integer>42</integer>",
                  "\t\t\t\t</dict>",
                  "\t\t\t</array>",
                  "\t\t</dict>",
              }));
}

// Shows how the root is joined to the relative location. "a/b" and "///a/b/" both become "/a/b/".
// An empty root and a bare "/" both give "//x.mp3".
TEST(LibraryExport, LocationPrefixFromTheRoot)
{
    TDOC_iTunesLibrary lib;
    lib.AddTrack(MakeTrack(1, QStringLiteral("AAAA"), QStringLiteral("x.mp3")));
    struct TCase
    {
        const char* Root;
        const char* Location;
    } cases[] = {
        {"", "file://localhost//x.mp3"},
        {"///a/b/", "file://localhost/a/b/x.mp3"},
        {"a/b", "file://localhost/a/b/x.mp3"},
        {"/", "file://localhost//x.mp3"},
    };
    for (const auto& c : cases) {
        const auto lines = TDOC_iTunesLibrary::ExportToPListXML(&lib, QString::fromLatin1(c.Root));
        ASSERT_TRUE(lines);
        const QString expected = QStringLiteral("\t\t\t<key>Location</key><string>%1</string>").arg(QLatin1String(c.Location));
        EXPECT_TRUE(lines->contains(expected)) << c.Root;
    }
}
