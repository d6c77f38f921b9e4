/*
 * Tests the library's own XML document form. SaveTo_Bytes output is compared byte for byte,
 * including the BOM, the XML declaration, attribute order and element order. LoadFrom_String must
 * read that output back to identical bytes. Reading tolerates missing elements, unknown elements
 * and any root element name.
 */
#include "library/Data_iTunesLibrary.h"

#include <gtest/gtest.h>

namespace {

// The UTF-8 byte order mark that SaveTo_Bytes writes before the declaration.
const QByteArray kBOM = "\xEF\xBB\xBF";
const QByteArray kDeclaration = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)";

// Dereferences the optional without checking it, so callers must pass a valid date and time.
TDateTime At(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond)
{
    return *DateTimeUtil::TryEncodeDateTime({AYear, AMonth, ADay, AHour, AMinute, ASecond, 0});
}

} // namespace

TEST(LibraryDocument, EmptyLibrary)
{
    const TDOC_iTunesLibrary library;
    // Even an empty library writes all four attributes and empty tracks and playlists elements.
    EXPECT_EQ(
        library.SaveTo_Bytes(QString()),
        kBOM + kDeclaration
            + R"(<Configuration><itunes_library application_version="" original_music_folder="" host_music_folder="" persistent_id="">)"
              R"(<tracks/><playlists/></itunes_library></Configuration>)");
}

TEST(LibraryDocument, ExactFormOfTracksAndPlaylists)
{
    TDOC_iTunesLibrary library;
    library.SetApplicationVersion(QStringLiteral("12.9.4.102"));
    library.SetOriginalMusicFolder(QStringLiteral("file://localhost/C:/M%20A/"));
    library.SetPersistentID(QStringLiteral("5d7132bb36a2592e"));

    auto track = std::make_unique<TDOC_iTunesLibrary_Track>();
    track->SetID(1001);
    track->SetPersistentID(QStringLiteral("b7b77f99645f1fb7"));
    // Surrounding spaces are trimmed on set, and the markup characters are escaped on writing, as
    // the expected name element shows.
    track->SetName(QStringLiteral(" Rock & <Roll> "));
    track->SetAlbum(QStringLiteral("Café"));
    track->SetGenre(QStringLiteral("Pop"));
    track->SetTrackNumber(9);
    // A negative year is stored and written unchanged.
    track->SetYear(-7);
    track->SetDateAdded(At(2019, 5, 4, 13, 7, 9));
    track->SetSizeInBytes(2147483647);
    track->SetBitRate(320);
    track->SetSampleRate(44100);
    track->SetTimeInSeconds(553798);
    track->SetOriginalLocation(QStringLiteral("file://localhost/C:/M%20A/x&y.mp3"));
    // The relative location is the host location with the library's host music folder removed:
    // "C:/M%20A/x&y.mp3" minus "C:/M%20A/" gives "x&y.mp3".
    track->SetRelativeLocation(
        TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(track->HostLocation(), library.HostMusicLocation()));
    library.AddTrack(std::move(track));

    auto playlist = std::make_unique<TDOC_iTunesLibrary_Playlist>();
    playlist->SetID(77);
    playlist->SetPersistentID(QStringLiteral("aa"));
    playlist->SetName(QStringLiteral("Mix \"1\""));
    // Duplicate entries in a playlist are kept and written twice.
    playlist->TrackPersistentIDs() << QStringLiteral("B7B77F99645F1FB7") << QStringLiteral("B7B77F99645F1FB7");
    library.AddPlaylist(std::move(playlist));
    // A default playlist is still written, with id 0 and empty persistent_id, name and tracks
    // elements.
    library.AddPlaylist(std::make_unique<TDOC_iTunesLibrary_Playlist>());

    // Dates use "yyyy/MM/dd - h:mm:ss AP" form. The unset date_modified is written as 1899/12/30
    // 12:00:00 AM, the zero date.
    const QByteArray expected = kBOM + kDeclaration
        + R"(<Configuration><itunes_library application_version="12.9.4.102" original_music_folder="file://localhost/C:/M%20A/" host_music_folder="C:/M%20A/" persistent_id="5d7132bb36a2592e">)"
          R"(<tracks><track><id>1001</id><persistent_id>B7B77F99645F1FB7</persistent_id><name>Rock &amp; &lt;Roll&gt;</name><artist/>)"
          "<album>Caf\xC3\xA9</album>"
          R"(<genre>Pop</genre><sort_artist/><track_number>9</track_number><year>-7</year>)"
          R"(<date_added>2019/05/04 - 1:07:09 PM</date_added><date_modified>1899/12/30 - 12:00:00 AM</date_modified>)"
          R"(<size_in_bytes>2147483647</size_in_bytes><bit_rate>320</bit_rate><sample_rate>44100</sample_rate><time_in_seconds>553798</time_in_seconds>)"
          R"(<original_location>file://localhost/C:/M%20A/x&amp;y.mp3</original_location><host_location>C:/M%20A/x&amp;y.mp3</host_location>)"
          R"(<relative_location>x&amp;y.mp3</relative_location></track></tracks>)"
          R"(<playlists><playlist><id>77</id><persistent_id>aa</persistent_id><name>Mix "1"</name>)"
          R"(<tracks><persistent_id>B7B77F99645F1FB7</persistent_id><persistent_id>B7B77F99645F1FB7</persistent_id></tracks></playlist>)"
          R"(<playlist><id>0</id><persistent_id/><name/><tracks/></playlist></playlists></itunes_library></Configuration>)";
    EXPECT_EQ(library.SaveTo_Bytes(QString()), expected);

    // And back: every field survives, markup characters included.
    TDOC_iTunesLibrary reread;
    // mid(3) drops the three BOM bytes so that only the XML text is parsed.
    ASSERT_TRUE(reread.LoadFrom_String(QString::fromUtf8(expected.mid(3))));
    EXPECT_EQ(reread.SaveTo_Bytes(QString()), expected);
    // The name reads back with its entities decoded and without the trimmed spaces.
    EXPECT_EQ(reread.Track(0)->Name(), QStringLiteral("Rock & <Roll>"));
    EXPECT_EQ(reread.Track(0)->DateAdded(), At(2019, 5, 4, 13, 7, 9));
}

TEST(LibraryDocument, ReadingIsLenientAboutMissingParts)
{
    TDOC_iTunesLibrary library;
    // This track is discarded by the load below; only the parsed tracks remain afterwards.
    library.AddTrack(std::make_unique<TDOC_iTunesLibrary_Track>());
    ASSERT_TRUE(library.LoadFrom_String(
        QStringLiteral("<Configuration><itunes_library>"
                       "<tracks><track><id>5</id><name>only</name></track><other/><track/></tracks>"
                       "<playlists><playlist><persistent_id> pl </persistent_id><tracks>"
                       "<persistent_id>ABC</persistent_id><persistent_id> abc </persistent_id><x>no</x></tracks></playlist></playlists>"
                       "</itunes_library></Configuration>")));
    EXPECT_TRUE(library.ApplicationVersion().isEmpty());
    EXPECT_TRUE(library.PersistentID().isEmpty());

    // Every "track" element becomes a track, valid or not.
    ASSERT_EQ(library.TrackCount(), 2);
    const TDOC_iTunesLibrary_Track& first = *library.Track(0);
    EXPECT_EQ(first.ID(), 5);
    EXPECT_EQ(first.Name(), QStringLiteral("only"));
    EXPECT_TRUE(first.Artist().isEmpty());
    EXPECT_TRUE(first.HostLocation().isEmpty());
    EXPECT_EQ(first.DateAdded(), 0);
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(library.Track(1)->ID(), 0);

    ASSERT_EQ(library.PlaylistCount(), 1);
    // Playlist entries are trimmed and ASCII-uppercased on reading, so " pl " becomes "pl" and "
    // abc " becomes "ABC", and the "x" element is skipped.
    EXPECT_EQ(library.Playlist(0)->PersistentID(), QStringLiteral("pl"));
    EXPECT_EQ(library.Playlist(0)->TrackPersistentIDs(), (QStringList{QStringLiteral("ABC"), QStringLiteral("ABC")}));

    // The root element name is not checked. This load also clears the earlier tracks and
    // playlists, yet the persistent_id attribute keeps its surrounding spaces.
    ASSERT_TRUE(library.LoadFrom_String(QStringLiteral("<a><itunes_library persistent_id=\" x \"/></a>")));
    EXPECT_EQ(library.TrackCount(), 0);
    EXPECT_EQ(library.PlaylistCount(), 0);
    EXPECT_EQ(library.PersistentID(), QStringLiteral(" x "));
}
