/*
 * Tests for reading an iTunes library property list into a TDOC_iTunesLibrary, most of them
 * building XML with the fixture's helpers and reading it through Read, ReadOk, ReadOutcome or
 * TDOC_iTunesLibrary::ReadFromPListXML. Together they pin down which root, track and playlist keys
 * are taken and how, that key order does not matter and later occurrences win, and how the track,
 * tracks and playlist dictionaries are walked. They also cover how playlist items resolve to track
 * persistent IDs, the exact error messages for non-plists, missing, unreadable and broken files,
 * and invalid dates. Finally they check how encodings are detected, that entities outside the
 * document add nothing, that chunk sizes do not matter, and the integer and date converters
 * themselves. Whole libraries are usually compared through SaveTo_Bytes or the ReadOutcome tuple.
 */
#include "PListFixture.h"

#include <QFile>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <tuple>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using F = TPListFixture;

// Builds the expected TDateTime for a calendar time with zero milliseconds. The optional is
// dereferenced unchecked, so only valid dates may be passed.
TDateTime At(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond)
{
    return *DateTimeUtil::TryEncodeDateTime({AYear, AMonth, ADay, AHour, AMinute, ASecond, 0});
}

// The root music-folder entry that most documents below start with, so each track's relative
// location can be derived.
const QByteArray kMusicFolder = F::Key("Music Folder", "string", "file://localhost/C:/Music/");

// Adds ReadOk to the shared PList fixture.
class PListReading : public ::testing::Test, public TPListFixture
{
protected:
    // Reads and expects success.
    std::unique_ptr<TDOC_iTunesLibrary> ReadOk(const QByteArray& AContent)
    {
        // Owned through unique_ptr, so callers can chain ->Track(0) and similar calls on the
        // returned library.
        auto library = std::make_unique<TDOC_iTunesLibrary>();
        QString error;
        // EXPECT rather than ASSERT, so a failed read still returns the library and later checks
        // report what was read.
        EXPECT_TRUE(Read(AContent, *library, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return library;
    }
};

} // namespace

TEST_F(PListReading, ReadsTheWantedKeysOfAnITunesLibrary)
{
    // One track with every wanted key plus ones that are not read (Loved, Track Type, Kind, Album
    // Artist). The name has outer spaces and &amp;, which come back trimmed and decoded as "Summer
    // & Ocean".
    const QByteArray track = "<key>1001</key>\n<dict>\n" + Key("Track ID", "integer", "1001") + Key("Size", "integer", "3282968")
        + Key("Total Time", "integer", "553798") + Key("Disc Number", "integer", "1") + Key("Track Number", "integer", "9")
        + Key("Year", "integer", "1975") + Key("Date Modified", "date", "2019-02-05T05:01:59Z")
        + Key("Date Added", "date", "2003-04-07T22:43:46Z") + Key("Bit Rate", "integer", "320") + Key("Sample Rate", "integer", "44100")
        + Key("Play Count", "integer", "3") + "<key>Loved</key><true/>\n" + Key("Persistent ID", "string", "b7b77f99645f1fb7")
        + Key("Track Type", "string", "File") + Key("Name", "string", " Summer &amp; Ocean ") + Key("Artist", "string", "Time Home")
        + Key("Album Artist", "string", "x") + Key("Album", "string", "Moon") + Key("Genre", "string", "Electronic")
        + Key("Kind", "string", "MPEG audio file") + Key("Sort Artist", "string", "Home, Time")
        + Key("Location", "string", "file://localhost/C:/Music/Time%20Home/Moon/09%20Caf%C3%A9.mp3") + "</dict>\n";
    // The track sits between root keys that are read and ones that are not, and the playlist
    // carries its own ID and persistent ID.
    const auto library
        = ReadOk(PList(Key("Major Version", "integer", "1") + Key("Application Version", "string", "12.9.4.102") + kMusicFolder
                       + Key("Library Persistent ID", "string", "5d7132bb36a2592e") + Tracks(track)
                       + Playlists(Playlist("Library", ItemID(1001),
                                            Key("Playlist ID", "integer", "5") + Key("Playlist Persistent ID", "string", " 0aBc ")))));

    EXPECT_EQ(library->ApplicationVersion(), QStringLiteral("12.9.4.102"));
    EXPECT_EQ(library->OriginalMusicFolder(), QStringLiteral("file://localhost/C:/Music/"));
    EXPECT_EQ(library->HostMusicLocation(), QStringLiteral("C:/Music/"));
    EXPECT_EQ(library->PersistentID(), QStringLiteral("5d7132bb36a2592e"));

    ASSERT_EQ(library->TrackCount(), 1);
    const TDOC_iTunesLibrary_Track& t = *library->Track(0);
    EXPECT_EQ(t.ID(), 1001);
    // Track persistent IDs are upper-cased.
    EXPECT_EQ(t.PersistentID(), QStringLiteral("B7B77F99645F1FB7"));
    // The name is trimmed and &amp; decoded.
    EXPECT_EQ(t.Name(), QStringLiteral("Summer & Ocean"));
    EXPECT_EQ(t.Artist(), QStringLiteral("Time Home"));
    EXPECT_EQ(t.Album(), QStringLiteral("Moon"));
    EXPECT_EQ(t.Genre(), QStringLiteral("Electronic"));
    EXPECT_EQ(t.SortArtist(), QStringLiteral("Home, Time"));
    EXPECT_EQ(t.TrackNumber(), 9);
    EXPECT_EQ(t.Year(), 1975);
    EXPECT_EQ(t.DateAdded(), At(2003, 4, 7, 22, 43, 46));
    EXPECT_EQ(t.DateModified(), At(2019, 2, 5, 5, 1, 59));
    EXPECT_EQ(t.SizeInBytes(), 3282968);
    EXPECT_EQ(t.BitRate(), 320);
    EXPECT_EQ(t.SampleRate(), 44100);
    // "Total Time" is stored unchanged in TimeInSeconds, with no division.
    EXPECT_EQ(t.TimeInSeconds(), 553798);
    EXPECT_EQ(t.OriginalLocation(), QStringLiteral("file://localhost/C:/Music/Time%20Home/Moon/09%20Caf%C3%A9.mp3"));
    EXPECT_EQ(t.HostLocation(), QStringLiteral("C:/Music/Time%20Home/Moon/09%20Caf%C3%A9.mp3"));
    // The relative location is the host location minus the music folder, with percent escapes left
    // as they are.
    EXPECT_EQ(t.RelativeLocation(), QStringLiteral("Time%20Home/Moon/09%20Caf%C3%A9.mp3"));

    ASSERT_EQ(library->PlaylistCount(), 1);
    const TDOC_iTunesLibrary_Playlist& p = *library->Playlist(0);
    EXPECT_EQ(p.ID(), 5);
    // A playlist persistent ID is trimmed but keeps its case, unlike a track's.
    EXPECT_EQ(p.PersistentID(), QStringLiteral("0aBc"));
    EXPECT_EQ(p.Name(), QStringLiteral("Library"));
    // Playlist items come back as the persistent IDs of the tracks they resolve to.
    EXPECT_EQ(p.TrackPersistentIDs(), QStringList{QStringLiteral("B7B77F99645F1FB7")});
}

// The order of the top-level keys never changes the result.
TEST_F(PListReading, TopLevelKeyOrderDoesNotMatter)
{
    const QByteArray tracks = Tracks(Track(1, "A") + Track(2, "B"));
    const QByteArray playlists = Playlists(Playlist("p", ItemID(2) + ItemPID("a")));
    const QByteArray id = Key("Library Persistent ID", "string", "L");
    // The reference for every key order below, taken from the order the file normally has.
    const QByteArray expected = ReadOk(PList(kMusicFolder + id + tracks + playlists))->SaveTo_Bytes();
    // This relative location shows that the music folder was applied to the track.
    ASSERT_EQ(ReadOk(PList(kMusicFolder + id + tracks + playlists))->Track(0)->RelativeLocation(), QStringLiteral("t1.mp3"));

    // Each order puts Music Folder somewhere else, including after the tracks, so the folder must
    // reach tracks that were read before it.
    const QByteArray orders[] = {
        tracks + kMusicFolder + playlists + id,
        playlists + tracks + id + kMusicFolder,
        id + playlists + kMusicFolder + tracks,
        playlists + id + tracks + kMusicFolder,
    };
    for (const QByteArray& body : orders)
        EXPECT_EQ(ReadOk(PList(body))->SaveTo_Bytes(), expected) << body.toStdString();
}

TEST_F(PListReading, LastOccurrencesWin)
{
    struct TCase
    {
        const char* What;
        QByteArray Body;
        QStringList Names;     // tracks kept
        QStringList Playlists; // playlists kept
        const char* MusicFolder;
    };
    // A second folder, used to tell which music-folder entry won.
    const QByteArray otherFolder = Key("Music Folder", "string", "file://localhost/D:/Other/");
    // Each body is prefixed with kMusicFolder below. A Music Folder value of the wrong kind
    // (integer) and a Tracks value of the wrong kind (array) are ignored, keeping the earlier
    // right-kind value.
    const TCase cases[] = {
        {"last Tracks dictionary", Tracks(Track(1, "A")) + Tracks(Track(2, "B") + Track(3, "C")), {"Track 2", "Track 3"}, {}, "C:/Music/"},
        {"Tracks of the wrong kind keeps the earlier one",
         Tracks(Track(1, "A")) + "<key>Tracks</key><array/>\n",
         {"Track 1"},
         {},
         "C:/Music/"},
        {"last Playlists array",
         Tracks(Track(1, "A")) + Playlists(Playlist("first", ItemID(1))) + Playlists(Playlist("second", ItemID(1))),
         {"Track 1"},
         {"second"},
         "C:/Music/"},
        {"last music folder, applied to every track",
         otherFolder + Tracks(Track(1, "A")) + kMusicFolder + Key("Music Folder", "integer", "5"),
         {"Track 1"},
         {},
         "C:/Music/"},
        {"music folder after tracks", Tracks(Track(1, "A")) + otherFolder, {"Track 1"}, {}, "D:/Other/"},
    };
    for (const TCase& c : cases) {
        // The shared folder goes first, so "D:/Other/" can win only by coming later in the body.
        const auto library = ReadOk(PList(kMusicFolder + c.Body));
        EXPECT_EQ(TrackNames(*library), c.Names) << c.What;
        QStringList playlists;
        for (const auto& p : library->Playlists())
            playlists << p->Name();
        EXPECT_EQ(playlists, c.Playlists) << c.What;
        EXPECT_EQ(library->HostMusicLocation(), QString::fromUtf8(c.MusicFolder)) << c.What;
        // Each track's relative location must agree with the final music folder, even when the
        // folder was read after that track.
        for (const auto& t : library->Tracks())
            EXPECT_EQ(t->RelativeLocation(),
                      TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(t->HostLocation(), library->HostMusicLocation()))
                << c.What;
    }
}

// How one track dictionary is walked: wanted keys take the very next child node
// when it is of the right kind; everything else is stepped over.
TEST_F(PListReading, TrackDictionaryWalk)
{
    // A minimal valid track: ID, name and location. Each case adds to it or replaces it.
    const QByteArray base
        = Key("Track ID", "integer", "7") + Key("Name", "string", "N") + Key("Location", "string", "file://localhost/C:/Music/x.mp3");
    struct TCase
    {
        const char* What;
        QByteArray DictKey;
        QByteArray Body;
        // Receives the only track read, or null when the track was dropped.
        std::function<void(const TDOC_iTunesLibrary_Track*)> Check;
    };
    // Builds a Check that requires a track and compares one getter's value with the expected one.
    auto expectField = [](auto AGetter, auto AExpected) {
        return [=](const TDOC_iTunesLibrary_Track* AT) {
            ASSERT_NE(AT, nullptr);
            EXPECT_EQ(AGetter(*AT), AExpected);
        };
    };
    auto artist = [](const TDOC_iTunesLibrary_Track& AT) { return AT.Artist(); };
    // Check for cases in which the track must be discarded.
    auto dropped = [](const TDOC_iTunesLibrary_Track* AT) { EXPECT_EQ(AT, nullptr); };
    // Each case is the body of the only entry of the Tracks dictionary, listed under DictKey.
    const TCase cases[] = {
        {"wrong kind leaves the field and the next key works", "7", base + Key("Artist", "integer", "5") + Key("Genre", "string", "G"),
         [](const TDOC_iTunesLibrary_Track* AT) {
             ASSERT_NE(AT, nullptr);
             EXPECT_TRUE(AT->Artist().isEmpty());
             EXPECT_EQ(AT->Genre(), QStringLiteral("G"));
         }},
        {"last right-kind value wins", "7",
         base + Key("Artist", "string", "a") + Key("Artist", "string", "b") + Key("Artist", "integer", "c"),
         expectField(artist, QStringLiteral("b"))},
        {"a key right after a wanted key is its (wrong) value", "7", base + "<key>Artist</key><key>Genre</key><string>G</string>\n",
         [](const TDOC_iTunesLibrary_Track* AT) {
             ASSERT_NE(AT, nullptr);
             EXPECT_TRUE(AT->Artist().isEmpty());
             EXPECT_TRUE(AT->Genre().isEmpty());
         }},
        {"an unwanted key does not consume the next child", "7", base + "<key>Kind</key><key>Artist</key><string>A</string>\n",
         expectField(artist, QStringLiteral("A"))},
        {"a comment is the next child", "7", base + "<key>Artist</key><!-- c --><string>A</string>\n", expectField(artist, QString())},
        {"text is the next child", "7", base + "<key>Artist</key> x <string>A</string>\n", expectField(artist, QString())},
        {"a CDATA section is the next child", "7", base + "<key>Artist</key><![CDATA[ ]]><string>A</string>\n",
         expectField(artist, QString())},
        {"whitespace is no child", "7", base + "<key>Artist</key>\n\t\t \r\n<string>A</string>\n",
         expectField(artist, QStringLiteral("A"))},
        {"element text takes all descendant text", "7",
         base + "<key>Artist</key><string> a<b>b<i>c</i></b><![CDATA[<d>]]>&#38;e </string>\n",
         expectField(artist, QStringLiteral("abc<d>&e"))},
        {"key text is compared exactly", "7", base + "<key>artist</key><string>A</string><key>Artist </key><string>B</string>\n",
         expectField(artist, QString())},
        {"booleans and unknown keys are stepped over", "7",
         base + "<key>Loved</key><true/><key>Artist</key><string>A</string><key>Compilation</key><false/>\n",
         expectField(artist, QStringLiteral("A"))},
        {"a dangling key ends the walk", "7", base + Key("Artist", "string", "A") + "<key>Genre</key>\n",
         expectField(artist, QStringLiteral("A"))},
        {"no Track ID: the dictionary key gives it", "4711", Key("Name", "string", "N") + Key("Location", "string", "x"),
         expectField([](const auto& AT) { return AT.ID(); }, 4711)},
        {"Track ID wins over the dictionary key", "4711", base, expectField([](const auto& AT) { return AT.ID(); }, 7)},
        {"Track ID 0 takes the dictionary key", " 12 ",
         Key("Track ID", "integer", "0") + Key("Name", "string", "N") + Key("Location", "string", "x"),
         expectField([](const auto& AT) { return AT.ID(); }, 12)},
        {"no name", "7", Key("Track ID", "integer", "7") + Key("Location", "string", "x"), dropped},
        {"no location", "7", Key("Track ID", "integer", "7") + Key("Name", "string", "N"), dropped},
        {"blank location", "7", Key("Track ID", "integer", "7") + Key("Name", "string", "N") + Key("Location", "string", " \t "), dropped},
        {"no ID at all", "x", Key("Name", "string", "N") + Key("Location", "string", "x"), dropped},
        {"negative ID", "7", Key("Track ID", "integer", "-3") + Key("Name", "string", "N") + Key("Location", "string", "x"), dropped},
        {"persistent ID upper-cased", "7", base + Key("Persistent ID", "string", " 00ab12cd "),
         expectField([](const auto& AT) { return AT.PersistentID(); }, QStringLiteral("00AB12CD"))},
        {"size beyond 32 bits is 0", "7", base + Key("Size", "integer", "2147483648"),
         expectField([](const auto& AT) { return AT.SizeInBytes(); }, 0)},
        {"largest size", "7", base + Key("Size", "integer", " 2147483647\n"),
         expectField([](const auto& AT) { return AT.SizeInBytes(); }, 2147483647)},
        {"integer that is no number is 0", "7", base + Key("Year", "integer", "1e3"),
         expectField([](const auto& AT) { return AT.Year(); }, 0)},
        {"date", "7", base + Key("Date Added", "date", "2019-05-04T13:07:09Z"),
         expectField([](const auto& AT) { return AT.DateAdded(); }, At(2019, 5, 4, 13, 7, 9))},
        {"date without time is midnight", "7", base + Key("Date Modified", "date", "2019-05-04"),
         expectField([](const auto& AT) { return AT.DateModified(); }, At(2019, 5, 4, 0, 0, 0))},
        {"date of the wrong kind is not converted", "7", base + Key("Date Added", "string", "garbage"),
         expectField([](const auto& AT) { return AT.DateAdded(); }, 0.0)},
        {"total time is kept as is", "7", base + Key("Total Time", "integer", "553798"),
         expectField([](const auto& AT) { return AT.TimeInSeconds(); }, 553798)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The dictionary key and body are wrapped by hand so that the key can be odd, such as " 12
        // " or "x".
        const auto library = ReadOk(PList(kMusicFolder + Tracks("<key>" + c.DictKey + "</key>\n<dict>\n" + c.Body + "</dict>\n")));
        // Hands null to Check when the track was not kept.
        c.Check(library->TrackCount() == 1 ? library->Track(0) : nullptr);
        // No case may create more than one track.
        EXPECT_LE(library->TrackCount(), 1);
    }
}

TEST_F(PListReading, TracksDictionaryWalk)
{
    // A key whose next child is no dictionary is stepped over with it.
    const auto library = ReadOk(PList(Tracks("<key>1</key><string>x</string>\n" + Track(2, "B") + "<key>3</key><key>4</key>\n"
                                             + Track(5, "E") + "<dict><key>Name</key></dict>\n<key>6</key>")));
    EXPECT_EQ(TrackNames(*library), (QStringList{QStringLiteral("Track 2"), QStringLiteral("Track 5")}));
}

TEST_F(PListReading, PlaylistItemsResolve)
{
    // Two entries have ID 1, "aa" and "CC", so a lookup by ID finds the first. Entry 3 has no
    // location and is dropped. Entry 4 is kept but has no persistent ID, so items naming it
    // resolve to nothing. Expected IDs are the names upper-cased.
    const QByteArray tracks
        = Tracks(Track(1, "aa") + Track(2, "BB") + Track(1, "CC") + "<key>3</key><dict>" + Key("Name", "string", "no location")
                 + "</dict>\n" + "<key>4</key><dict>" + Key("Name", "string", "no pid") + Key("Location", "string", "x") + "</dict>\n");
    struct TCase
    {
        const char* What;
        QByteArray Playlists;
        QList<QStringList> Expected;
    };
    const TCase cases[] = {
        {"by ID, first match in list order, duplicates kept", Playlist("p", ItemID(1) + ItemID(2) + ItemID(1)), {{"AA", "BB", "AA"}}},
        {"by persistent ID, trimmed, any case", Playlist("p", ItemPID(" bb ") + ItemPID("cC") + ItemPID("AA")), {{"BB", "CC", "AA"}}},
        {"an item naming its track both ways counts twice",
         Playlist("p", "<dict>" + Key("Track ID", "integer", "2") + Key("Track Persistent ID", "string", "aa") + "</dict>"),
         {{"BB", "AA"}}},
        {"unknown, invalid and persistent-ID-less tracks add nothing",
         Playlist("p", ItemID(9) + ItemID(3) + ItemID(4) + ItemPID("zz") + ItemID(2)),
         {{"BB"}}},
        {"a playlist without resolvable tracks is dropped", Playlist("empty", ItemID(3)) + Playlist("kept", ItemID(2)), {{"BB"}}},
        {"only the last item array counts",
         "<dict><key>Playlist Items</key><array>" + ItemID(1) + "</array><key>Playlist Items</key><array>" + ItemID(2)
             + "</array></dict>\n",
         {{"BB"}}},
        {"items of the wrong kind and non-dictionary children are ignored",
         Playlist("p", "<string>1</string><dict>" + Key("Track ID", "string", "1") + Key("Track ID", "integer", "2") + "</dict>"),
         {{"BB"}}},
        {"a playlist without ID, persistent ID or name stays when it has tracks",
         "<dict><key>Playlist Items</key><array>" + ItemID(2) + "</array></dict>\n",
         {{"BB"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Playlists before and after the tracks give the same.
        for (const QByteArray& body : {tracks + Playlists(c.Playlists), Playlists(c.Playlists) + tracks}) {
            const auto library = ReadOk(PList(body));
            QList<QStringList> actual;
            for (const auto& p : library->Playlists())
                actual << p->TrackPersistentIDs();
            EXPECT_EQ(actual, c.Expected);
        }
    }
}

TEST_F(PListReading, ItemsResolveAgainstTracksAlreadyInTheLibrary)
{
    // The library already holds two tracks before Read adds two more. Resolution searches these
    // earlier tracks too.
    TDOC_iTunesLibrary library;
    auto before = std::make_unique<TDOC_iTunesLibrary_Track>();
    before->SetID(2); // first with this ID, but without a persistent ID
    before->SetName(QStringLiteral("before"));
    library.AddTrack(std::move(before));
    auto named = std::make_unique<TDOC_iTunesLibrary_Track>();
    named->SetID(50);
    named->SetPersistentID(QStringLiteral("OLD"));
    library.AddTrack(std::move(named));

    QString error;
    // ID 2 finds the earlier track without a persistent ID first, so that item adds nothing rather
    // than falling through to the new BB. ID 50 and "old" (any case) both give OLD.
    ASSERT_TRUE(Read(PList(Tracks(Track(2, "BB") + Track(3, "old")) + Playlists(Playlist("p", ItemID(2) + ItemID(50) + ItemPID("old")))),
                     library, error));
    // Two tracks were present beforehand and two come from the file.
    ASSERT_EQ(library.TrackCount(), 4);
    ASSERT_EQ(library.PlaylistCount(), 1);
    EXPECT_EQ(library.Playlist(0)->TrackPersistentIDs(), (QStringList{QStringLiteral("OLD"), QStringLiteral("OLD")}));
}

TEST_F(PListReading, FailuresGiveTheirMessage)
{
    // These three texts are what callers see; the cases compare them exactly.
    const QString notPList = QStringLiteral("This doesn't look like a PList. (Missing \"plist\" root)");
    const QString notDict = QStringLiteral("This doesn't look like a PList. (Missing \"dict\" element)");
    const QString noTracks = QStringLiteral("This doesn't look like an iTunes library. (Missing \"Tracks\" dictionary)");
    struct TCase
    {
        const char* What;
        QByteArray Content;
        QString Message;
    };
    const TCase cases[] = {
        {"root is dict", Header() + "<dict>" + Tracks(Track(1, "A")) + "</dict>", notPList},
        {"first child is an array", Header() + "<plist><array/><dict>" + Tracks(Track(1, "A")) + "</dict></plist>", notDict},
        {"first child is a comment", Header() + "<plist><!-- x --><dict>" + Tracks(Track(1, "A")) + "</dict></plist>", notDict},
        {"first child is text", Header() + "<plist> x <dict>" + Tracks(Track(1, "A")) + "</dict></plist>", notDict},
        {"no child", Header() + "<plist> \n </plist>", notDict},
        {"no Tracks", PList(kMusicFolder + Playlists("")), noTracks},
        {"Tracks of the wrong kind", PList("<key>Tracks</key><array/>"), noTracks},
    };
    for (const TCase& c : cases) {
        TDOC_iTunesLibrary library;
        // Preset to show that a failed read overwrites the error and does not keep what was there.
        QString error = QStringLiteral("stale");
        EXPECT_FALSE(Read(c.Content, library, error)) << c.What;
        EXPECT_EQ(error, c.Message) << c.What;
    }

    QString error;
    TDOC_iTunesLibrary library;
    // The path is reported in parentheses in the error.
    const QString missing = FDir.filePath(QStringLiteral("missing.xml"));
    EXPECT_FALSE(TDOC_iTunesLibrary::ReadFromPListXML(missing, &library, error));
    EXPECT_EQ(error, QStringLiteral("iTunes Music Library XML not found at (") + missing + u')');

    // A null library fails with its own message before the file is read.
    EXPECT_FALSE(TDOC_iTunesLibrary::ReadFromPListXML(Write(PList(Tracks(""))), nullptr, error));
    EXPECT_EQ(error, QStringLiteral("iTunesLibrary must be assigned before call."));

    // A folder of that name is no library file.
    EXPECT_FALSE(TDOC_iTunesLibrary::ReadFromPListXML(FDir.path(), &library, error));
    EXPECT_EQ(error, QStringLiteral("iTunes Music Library XML not found at (") + FDir.path() + u')');

    // Tracks without a single valid one still succeed.
    EXPECT_TRUE(TDOC_iTunesLibrary::ReadFromPListXML(Write(PList(Tracks(""))), &library, error));
    EXPECT_TRUE(error.isEmpty());
}

#ifdef Q_OS_UNIX
// A named pipe in place of the library must not hold the reader's thread in
// open() until some writer comes.
TEST_F(PListReading, ANamedPipeFailsAtOnce)
{
    // A FIFO in the fixture's folder, readable and writable only by the owner.
    const QString path = FDir.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    TDOC_iTunesLibrary library;
    QString error;
    // The read runs on another thread, so a blocking open cannot hang the test itself.
    auto read = std::async(std::launch::async, [&] { return TDOC_iTunesLibrary::ReadFromPListXML(path, &library, error); });
    // Twenty seconds is far longer than a read that checks the file type first needs.
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Release the blocked reader before failing, so the test ends.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        read.wait();
        ::close(writer);
        FAIL() << "the read blocked on the named pipe";
    }
    EXPECT_FALSE(read.get());
    // The reader must reject the path as not a regular file without opening it for reading.
    EXPECT_EQ(error, QStringLiteral("Failed to read ") + path + QStringLiteral(": not a regular file"));
}
#endif

// A file read while iTunes writes it breaks off somewhere; posting what came
// before the break would replace every server's full library with a part.
TEST_F(PListReading, ADocumentThatBreaksOffIsAFailedRead)
{
    // A full library with root strings, three tracks and two playlists, laid out so the lines and
    // columns below are stable.
    const QByteArray full
        = PList(kMusicFolder + Key("Library Persistent ID", "string", "L") + Tracks(Track(1, "A") + Track(2, "B") + Track(3, "C"))
                + Playlists(Playlist("one", ItemID(1)) + Playlist("two", ItemID(1) + ItemID(2))));
    // Keeps everything before the last occurrence of ABefore, as if the file stopped there.
    auto cut = [&](const QByteArray& ABefore) { return full.left(full.lastIndexOf(ABefore)); };
    // Copies full and replaces every occurrence of AWhat.
    auto replaced = [&](const QByteArray& AWhat, const QByteArray& AWith) { return QByteArray(full).replace(AWhat, AWith); };
    struct TCase
    {
        const char* What;
        QByteArray Content;
        const char* Where; // line, column and expat's reason
    };
    const TCase cases[] = {
        {"cut inside the third track's location", cut("t3.mp3"), "line 28, column 54: no element found"},
        {"cut between tracks", cut("<key>3</key>"), "line 23, column 1: no element found"},
        {"cut inside the second playlist", cut("<key>Track ID</key><integer>2"), "line 47, column 7: no element found"},
        {"cut before the end of the root", cut("</dict>\n</plist>"), "line 52, column 1: no element found"},
        {"a mismatched tag", replaced("<key>2</key>\n<dict>", "<key>2</key>\n<dict></array>"), "line 17, column 9: mismatched tag"},
        {"a stray ampersand", replaced("Track 2", "Track & 2"), "line 20, column 31: not well-formed (invalid token)"},
        {"garbage after the root", full + "<plist/>", "line 54, column 1: junk after document element"},
        {"a binary property list", "bplist00\x01\x02", "line 1, column 1: syntax error"},
        {"an empty file, as iTunes starts writing", "", "line 1, column 1: no element found"},
        {"the prolog only", Header(), "line 3, column 1: no element found"},
        {"cut before the first child", Header() + "<plist>\n", "line 4, column 1: no element found"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = Write(c.Content);
        TDOC_iTunesLibrary library;
        QString error;
        EXPECT_FALSE(TDOC_iTunesLibrary::ReadFromPListXML(path, &library, error));
        // The error names the path and passes on expat's line, column and reason.
        EXPECT_EQ(error, QStringLiteral("Failed to read ") + path + QStringLiteral(": ") + QString::fromUtf8(c.Where))
            << error.toStdString();
        // Nothing of a broken file reaches the library.
        EXPECT_EQ(library.TrackCount(), 0);
        EXPECT_EQ(library.PlaylistCount(), 0);
        // Even the Library Persistent ID, which precedes the break, must stay unset.
        EXPECT_TRUE(library.PersistentID().isEmpty());
    }
}

TEST_F(PListReading, AnInvalidDateEndsTheReadWithAnError)
{
    // Month 13 is invalid, so reading this date throws.
    const QByteArray bad = Key("Date Added", "date", "2019-13-01T00:00:00Z");
    // The bad date is in the second of three tracks; a playlist and an application version follow
    // it in the file.
    const QByteArray content
        = PList(Key("Library Persistent ID", "string", "L") + Tracks(Track(1, "A") + Track(2, "B", bad) + Track(3, "C"))
                + Playlists(Playlist("p", ItemID(1))) + Key("Application Version", "string", "12"));
    TDOC_iTunesLibrary library;
    QString error;
    try {
        // Read throws instead of returning false; its result is not checked.
        Read(content, library, error);
        FAIL() << "no error";
    } catch (const TInvalidDateTimeError& e) {
        EXPECT_STREQ(e.what(), "Invalid date in iTunes Music Library XML: \"2019-13-01T00:00:00Z\"");
    }
    // What the walk had done before the bad date stays.
    EXPECT_EQ(TrackNames(library), QStringList{QStringLiteral("Track 1")});
    // The playlists follow the bad track and are never added.
    EXPECT_EQ(library.PlaylistCount(), 0);
    EXPECT_EQ(library.PersistentID(), QStringLiteral("L"));
    // The application version is set even though it follows the bad date in the file.
    EXPECT_EQ(library.ApplicationVersion(), QStringLiteral("12"));

    struct TCase
    {
        const char* What;
        QByteArray Body;
    };
    // A bad date does no harm where it is never converted: in a Tracks dictionary that is replaced
    // later, as a string, under a key that is not read, or in a dict that is not a track.
    const TCase harmless[] = {
        {"in a tracks dictionary that a later one replaces", Tracks(Track(2, "B", bad)) + Tracks(Track(1, "A"))},
        {"as a value of the wrong kind", Tracks(Track(1, "A", Key("Date Added", "string", "2019-13-01")))},
        {"under a key that is not read", Tracks(Track(1, "A", Key("Play Date UTC", "date", "2019-13-01")))},
        {"in a dictionary that is no track", Tracks("<key>1</key><string/><dict>" + bad + "</dict>" + Track(1, "A"))},
    };
    for (const TCase& c : harmless) {
        TDOC_iTunesLibrary lib;
        EXPECT_NO_THROW(EXPECT_TRUE(Read(PList(c.Body), lib, error))) << c.What;
        EXPECT_EQ(TrackNames(lib), QStringList{QStringLiteral("Track 1")}) << c.What;
    }

    // Invalid: February 30, hour 24, minute 60, an empty text and a leading space. Each must
    // throw.
    const char* invalid[] = {"2019-02-30T00:00:00Z", "2019-05-04T24:00:00Z", "2019-05-04T12:60:00Z", "", " 2019-05-04"};
    for (const char* text : invalid) {
        TDOC_iTunesLibrary lib;
        EXPECT_THROW(Read(PList(Tracks(Track(1, "A", Key("Date Modified", "date", text)))), lib, error), TInvalidDateTimeError) << text;
    }
}

TEST_F(PListReading, EncodingComesFromTheFile)
{
    // "é" exists in every encoding below, while "€" has no Latin-1 byte, which is why the
    // ISO-8859-1 case drops it.
    const QString name = QStringLiteral("Café €");
    const QByteArray body = "<plist version=\"1.0\"><dict><key>Tracks</key><dict><key>1</key><dict>"
                            "<key>Name</key><string>NAME</string><key>Location</key><string>x</string></dict></dict></dict></plist>";
    struct TCase
    {
        const char* What;
        QByteArray Content;
    };
    const QString utf16
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + QString::fromUtf8(body).replace(QStringLiteral("NAME"), name);
    // UTF-16LE is built by hand, low byte first after a byte-order mark. Every character here is
    // in the Basic Multilingual Plane, so one code unit per character is enough.
    QByteArray utf16le = "\xFF\xFE";
    for (QChar c : utf16)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const TCase cases[] = {
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + QByteArray(body).replace("NAME", name.toUtf8())},
        {"UTF-16 little endian", utf16le},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + QByteArray(body).replace("NAME", "Caf\xE9 \x80")},
    };
    for (const TCase& c : cases) {
        const auto library = ReadOk(c.Content);
        ASSERT_EQ(library->TrackCount(), 1) << c.What;
        EXPECT_EQ(library->Track(0)->Name(), name) << c.What;
    }
    // Declared ISO-8859-1, so only "Café" is checked.
    const auto latin1 = ReadOk("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + QByteArray(body).replace("NAME", "Caf\xE9"));
    ASSERT_EQ(latin1->TrackCount(), 1);
    EXPECT_EQ(latin1->Track(0)->Name(), QStringLiteral("Café"));
}

TEST_F(PListReading, NeverLoadsTheDtdOrExternalEntities)
{
    // Files that the DTD and external entities would name, placed next to the library.
    Write("SECRET", QStringLiteral("secret.txt"));
    Write("<!ENTITY inner \"LEAKED\">", QStringLiteral("evil.dtd"));
    const QByteArray content = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"evil.dtd\" [\n"
                               "<!ENTITY word \"W\">\n"
                               "<!ENTITY ext SYSTEM \"secret.txt\">\n<!ENTITY % pe SYSTEM \"evil.dtd\">\n%pe;\n]>\n"
                               "<plist><dict><key>Tracks</key><dict><key>1</key><dict>"
                               "<key>Name</key><string>a&ext;b&inner;c&word;</string><key>Location</key><string>x</string>"
                               "</dict></dict></dict></plist>";
    const auto library = ReadOk(content);
    ASSERT_EQ(library->TrackCount(), 1);
    // Only the internal entity word expands, giving W. The external entity ext and inner, which
    // only the external DTD declares, contribute nothing, so "abcW" results.
    EXPECT_EQ(library->Track(0)->Name(), QStringLiteral("abcW"));
}

TEST_F(PListReading, ChunkBoundariesDoNotMatter)
{
    struct TCase
    {
        const char* What;
        QByteArray Content;
        bool Reads;
        // When false, only the line of the error must match across chunk sizes, not its column.
        bool SameColumn = true;
    };
    const TCase cases[] = {
        {"a library",
         PList(kMusicFolder
               + Tracks(Track(1, "a", Key("Artist", "string", "Caf\xC3\xA9 &amp; x") + Key("Date Added", "date", "2019-05-04T13:07:09Z"))
                        + Track(2, "b"))
               + Playlists(Playlist("p", ItemID(2) + ItemPID("A") + ItemID(1)))),
         true},
        // Its first byte alone looks like UTF-8, its first two like UTF-16:
        // expat must not guess the encoding from a first piece of one byte.
        {"a NUL as the second byte", QByteArray("\xCF\x00\x00\x00\x00\x10\x00\x20\x00\x10\x00", 11), false},
        // After the document element expat takes a piece that ends inside a
        // name as junk at once; whole, the same text is an invalid token a
        // column further on. Broken either way, on the same line.
        {"junk after the document element", PList(Tracks(Track(1, "a"))) + "vx^rsi\n", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = Write(c.Content);
        // The reference read with default options.
        const auto whole = ReadOutcome(path, {});
        EXPECT_EQ(std::get<0>(whole), c.Reads) << std::get<1>(whole).toStdString();
        // Sizes from one byte upwards, so boundaries fall inside tags, UTF-8 sequences and the
        // header.
        for (int chunk : {1, 2, 3, 7, 64}) {
            ::PListReader::TOptions options;
            options.ChunkSize = chunk;
            auto chunked = ReadOutcome(path, options);
            // Compares the error only up to ", column", then copies the whole-read error over so
            // the rest of the tuple can still be compared exactly.
            if (!c.SameColumn) {
                const auto upToColumn = [](const QString& AError) { return AError.left(AError.indexOf(QStringLiteral(", column"))); };
                EXPECT_EQ(upToColumn(std::get<1>(chunked)), upToColumn(std::get<1>(whole))) << chunk;
                std::get<1>(chunked) = std::get<1>(whole);
            }
            EXPECT_EQ(chunked, whole) << chunk << ": " << std::get<1>(chunked).toStdString();
        }
    }
}

TEST_F(PListReading, IntegerAndDateConversions)
{
    struct TIntCase
    {
        const char* Text;
        std::int32_t Value;
    };
    // Only an optionally signed decimal within int32 converts, with surrounding whitespace
    // allowed. Overflow, fractions, hex, inner spaces, an empty text and non-ASCII digits all give
    // 0.
    const TIntCase ints[] = {
        {"42", 42},
        {" -7\n", -7},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"4.2", 0},
        {"", 0},
        {"0x1F", 0},
        {"1 2", 0},
        {"٣", 0},
    };
    // PListInteger is called directly, without a document.
    for (const TIntCase& c : ints)
        EXPECT_EQ(::PListReader::PListInteger(c.Text), c.Value) << c.Text;

    struct TDateCase
    {
        const char* Text;
        std::optional<TDateTime> Value;
    };
    // Missing seconds or a missing time count as zero. Month 00 gives no value. After "+01:00" the
    // seconds field does not convert and counts as 0.
    const TDateCase dates[] = {
        {"2019-05-04T13:07:09Z", At(2019, 5, 4, 13, 7, 9)},
        {"2019-05-04T13:07:09", At(2019, 5, 4, 13, 7, 9)},
        {"2019-05-04T13:07", At(2019, 5, 4, 13, 7, 0)},
        {"2019-05-04", At(2019, 5, 4, 0, 0, 0)},
        {"1899-12-29T18:00:00Z", At(1899, 12, 29, 18, 0, 0)},
        {"2019-00-04T00:00:00Z", std::nullopt},
        // Fields end at their delimiter; what does not convert counts as 0.
        {"2019-05-04T13:07:09+01:00", At(2019, 5, 4, 13, 7, 0)},
    };
    // An invalid date is returned as nullopt here rather than thrown, as the expected values show.
    for (const TDateCase& c : dates)
        EXPECT_EQ(::PListReader::PListDate_to_DateTime(c.Text), c.Value) << c.Text;
}
