#include "library/Data_iTunesLibrary.h"

#include <gtest/gtest.h>

namespace {

using Track = TDOC_iTunesLibrary_Track;

const QString kMusicFolder = QStringLiteral("file://localhost/C:/Users/Ann/Music/iTunes/iTunes%20Media/");

} // namespace

TEST(LocationDerivation, WorkedExamples)
{
    const QString hostMusic = Track::OriginalLocation_to_HostLocation(kMusicFolder);
    ASSERT_EQ(hostMusic, QStringLiteral("C:/Users/Ann/Music/iTunes/iTunes%20Media/"));

    struct TCase
    {
        const char* Original;
        const char* Host;
        const char* Relative;
    };
    const TCase cases[] = {
        {"file://localhost/C:/Users/Ann/Music/iTunes/iTunes%20Media/Music/Some%20Artist/Some%20Album/01%20Song.m4a",
         "C:/Users/Ann/Music/iTunes/iTunes%20Media/Music/Some%20Artist/Some%20Album/01%20Song.m4a",
         "Music/Some%20Artist/Some%20Album/01%20Song.m4a"},
        {"FILE://LOCALHOST/C:/Users/Ann/Music/iTunes/iTunes%20Media/Podcasts/p.mp3",
         "C:/Users/Ann/Music/iTunes/iTunes%20Media/Podcasts/p.mp3", "Podcasts/p.mp3"},
        {"file://localhost/D:/Audio/Live/Track%2001.mp3", "D:/Audio/Live/Track%2001.mp3", "D/Audio/Live/Track%2001.mp3"},
        {"file://localhost//nas/share/Music/x.mp3", "//nas/share/Music/x.mp3", "nas/share/Music/x.mp3"},
        {"file://nas/share/x.mp3", "nas/share/x.mp3", "nas/share/x.mp3"},
        {"file:///Volumes/Music/x.mp3", "//Volumes/Music/x.mp3", "Volumes/Music/x.mp3"},
        {"D:/Audio/Caf%C3%A9+Live.mp3", "D:/Audio/Café Live.mp3", "D/Audio/Café Live.mp3"},
        // Only this branch decodes, so it no longer matches the encoded music folder.
        {"C:/Users/Ann/Music/iTunes/iTunes%20Media/Music/a.mp3", "C:/Users/Ann/Music/iTunes/iTunes Media/Music/a.mp3",
         "C/Users/Ann/Music/iTunes/iTunes Media/Music/a.mp3"},
        {"", "", ""},
        {"file://localhostX/y", "X/y", "X/y"},
        {"file://localhost/c:/users/ann/music/itunes/itunes%20media/a.mp3", "c:/users/ann/music/itunes/itunes%20media/a.mp3",
         "c/users/ann/music/itunes/itunes%20media/a.mp3"},
        {"file://localhost/", "/", ""},
        {"file://", "", ""},
        {"http://example.com/a%20b.mp3", "http://example.com/a b.mp3", "http://example.com/a b.mp3"},
        // Spaces and controls that decoding puts at either end go, as the
        // library document would drop them on writing.
        {"+ile://localhost/C:/Music/", "ile://localhost/C:/Music/", "ile://localhost/C:/Music/"},
        {"%09a.mp3%20+", "a.mp3", "a.mp3"},
        {"file:// x.mp3", "x.mp3", "x.mp3"},
    };
    for (const TCase& c : cases) {
        const QString host = Track::OriginalLocation_to_HostLocation(QString::fromUtf8(c.Original));
        EXPECT_EQ(host, QString::fromUtf8(c.Host)) << c.Original;
        EXPECT_EQ(Track::HostLocation_to_RelativeLocation(host, hostMusic), QString::fromUtf8(c.Relative)) << c.Original;
    }
}

TEST(LocationDerivation, RelativeLocationRules)
{
    struct TCase
    {
        const char* Host;
        const char* Music;
        const char* Relative;
    };
    const TCase cases[] = {
        // Without a music folder only slashes and the drive colon go.
        {"C:/Users/Ann/Music/iTunes/iTunes%20Media/Music/a.m4a", "", "C/Users/Ann/Music/iTunes/iTunes%20Media/Music/a.m4a"},
        // The prefix test is textual, not by path element.
        {"C:/Music2/x.mp3", "C:/Music", "2/x.mp3"},
        // A music folder without its trailing slash leaves several slashes, all removed.
        {"C:/Music///x.mp3", "C:/Music", "x.mp3"},
        {"a/b.mp3", "", "a/b.mp3"},
        {"", "C:/Music/", ""},
        {"C:/Music/", "C:/Music/", ""},
        {"///x:", "", "x"},
        // Trimmed, as the library document writes it.
        {"/ /a.mp3", "", "/a.mp3"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Track::HostLocation_to_RelativeLocation(QString::fromUtf8(c.Host), QString::fromUtf8(c.Music)),
                  QString::fromUtf8(c.Relative))
            << c.Host << " in " << c.Music;
}
