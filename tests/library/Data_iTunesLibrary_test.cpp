/*
 * Tests the in-memory library model. Setters trim and ASCII-uppercase persistent IDs, and
 * locations derive host forms. Texts always read back as last set, in whatever order they were
 * set. The tests cover track and playlist validity, index and ID lookups, sorting with ID
 * renumbering, deep copies and Duplicate. They also cover the date-time helper's
 * locale-independent text form.
 */
#include "library/Data_iTunesLibrary.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The defaults give a valid track: a positive ID, a non-empty name and a location.
std::unique_ptr<TDOC_iTunesLibrary_Track> MakeTrack(std::int32_t AID, const QString& APersistentID,
                                                    const QString& AName = QStringLiteral("n"),
                                                    const QString& ALocation = QStringLiteral("file://localhost/C:/m/a.mp3"))
{
    auto track = std::make_unique<TDOC_iTunesLibrary_Track>();
    track->SetID(AID);
    track->SetPersistentID(APersistentID);
    track->SetName(AName);
    track->SetOriginalLocation(ALocation);
    return track;
}

std::unique_ptr<TDOC_iTunesLibrary_Playlist> MakePlaylist(std::int32_t AID, const QString& AName, const QStringList& AIDs)
{
    auto playlist = std::make_unique<TDOC_iTunesLibrary_Playlist>();
    playlist->SetID(AID);
    playlist->SetName(AName);
    playlist->TrackPersistentIDs() = AIDs;
    return playlist;
}

TDateTime At(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond)
{
    return *DateTimeUtil::TryEncodeDateTime({AYear, AMonth, ADay, AHour, AMinute, ASecond, 0});
}

} // namespace

TEST(LibraryModel, SettersTrimAndUpperCaseAsStored)
{
    TDOC_iTunesLibrary_Track track;
    // Persistent IDs are trimmed and then uppercased, so " abcdef0123456789 " is stored as
    // "ABCDEF0123456789".
    track.SetPersistentID(QStringLiteral(" abcdef0123456789 "));
    EXPECT_EQ(track.PersistentID(), QStringLiteral("ABCDEF0123456789"));
    // Only ASCII letters change case.
    track.SetPersistentID(QStringLiteral("\tä-b\n"));
    EXPECT_EQ(track.PersistentID(), QStringLiteral("ä-B"));

    track.SetOriginalLocation(QStringLiteral("  file://localhost/C:/x%20y.mp3\r\n"));
    EXPECT_EQ(track.OriginalLocation(), QStringLiteral("file://localhost/C:/x%20y.mp3"));
    EXPECT_EQ(track.HostLocation(), QStringLiteral("C:/x%20y.mp3"));
    EXPECT_TRUE(track.RelativeLocation().isEmpty());

    TDOC_iTunesLibrary library;
    library.AddTrack(MakeTrack(1, QStringLiteral("A")));
    // The library's music folder is trimmed too, and HostMusicLocation derives from it the same
    // way, here giving "C:/m/".
    library.SetOriginalMusicFolder(QStringLiteral(" file://localhost/C:/m/ "));
    EXPECT_EQ(library.OriginalMusicFolder(), QStringLiteral("file://localhost/C:/m/"));
    EXPECT_EQ(library.HostMusicLocation(), QStringLiteral("C:/m/"));
    // Tracks already present are not derived again.
    EXPECT_TRUE(library.GetTrack(0)->RelativeLocation().isEmpty());
}

// Texts are kept compactly, locations sharing bytes; every field must still
// read back exactly what was set last, whatever the order of the sets.
TEST(LibraryModel, TextsReadBackAsSetInAnyOrder)
{
    // An original location containing both percent escapes and non-ASCII letters, so that host and
    // relative locations can be checked as tails of it or not.
    const QString original = QStringLiteral("file://localhost/C:/Music/Caf%C3%A9/\u00e9t\u00e9.mp3");
    struct TCase
    {
        const char* Why;
        QString Host;
        QString Relative;
    } cases[] = {
        {"tails of the original", QStringLiteral("C:/Music/Caf%C3%A9/\u00e9t\u00e9.mp3"), QStringLiteral("Caf%C3%A9/\u00e9t\u00e9.mp3")},
        {"the relative location alone a tail", QStringLiteral("/elsewhere/a.mp3"), QStringLiteral("a.mp3")},
        {"no tails", QStringLiteral("D:/x.mp3"), QStringLiteral("Musique/\u266b \U0001F3B5.mp3")},
        {"equal to the original", original, original},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        // Order 0 sets the original first. Order 1 sets it after the host and relative locations,
        // then sets the host again. Order 2 sets an original with a leading space last, which
        // trims it and derives the host again.
        for (int order = 0; order < 3; ++order) {
            TDOC_iTunesLibrary_Track track;
            track.SetArtist(QStringLiteral("AC/DC & \u00c9dith"));
            if (order == 0)
                track.SetOriginalLocation(original);
            track.SetHostLocation(c.Host);
            track.SetRelativeLocation(c.Relative);
            if (order == 1) {
                // The original set last replaces the host location it shared bytes with.
                track.SetOriginalLocation(original);
                track.SetHostLocation(c.Host);
            }
            track.SetName(QStringLiteral("Name"));
            if (order == 2)
                track.SetOriginalLocation(QStringLiteral(" ") + original); // derives the host location again
            // In order 2 the host location comes from the original, not from the case.
            const QString host = order == 2 ? QStringLiteral("C:/Music/Caf%C3%A9/\u00e9t\u00e9.mp3") : c.Host;
            SCOPED_TRACE(std::string(c.Why) + ", order " + std::to_string(order));
            EXPECT_EQ(track.OriginalLocation(), original);
            EXPECT_EQ(track.HostLocation(), host);
            EXPECT_EQ(track.RelativeLocation(), c.Relative);
            EXPECT_EQ(track.Artist(), QStringLiteral("AC/DC & \u00c9dith"));
            EXPECT_EQ(track.Name(), QStringLiteral("Name"));
            EXPECT_TRUE(track.Album().isEmpty());

            // The copy must keep its own texts after the source is changed.
            const TDOC_iTunesLibrary_Track copy(track);
            track.SetRelativeLocation(QStringLiteral("changed"));
            EXPECT_EQ(copy.HostLocation(), host);
            EXPECT_EQ(copy.RelativeLocation(), c.Relative);
        }
    }

    // A lone surrogate has no UTF-8 form: it reads back as the replacement
    // character, as it is written into a document.
    TDOC_iTunesLibrary_Track track;
    track.SetName(QString(QChar(0xD800)) + u'x');
    EXPECT_EQ(track.Name(), QStringLiteral("\uFFFDx"));
    // Initialize clears every text field, locations included.
    track.Initialize();
    EXPECT_TRUE(track.Name().isEmpty());
    EXPECT_TRUE(track.OriginalLocation().isEmpty());
}

TEST(LibraryModel, Validity)
{
    struct TCase
    {
        std::int32_t ID;
        const char* Name;
        const char* Location;
        bool Valid;
    };
    // A track is valid only with a positive ID, a non-empty name and a non-empty location; each
    // case breaks one of these.
    const TCase cases[] = {
        {5, "n", "", false}, {5, "n", "x", true}, {0, "n", "x", false}, {-1, "n", "x", false}, {5, "", "x", false},
    };
    for (const TCase& c : cases) {
        TDOC_iTunesLibrary_Track track;
        track.SetID(c.ID);
        track.SetName(QString::fromUtf8(c.Name));
        track.SetOriginalLocation(QString::fromUtf8(c.Location));
        EXPECT_EQ(track.IsValid(), c.Valid) << c.ID << " '" << c.Name << "' '" << c.Location << "'";
    }

    struct TPCase
    {
        std::int32_t ID;
        const char* PersistentID;
        const char* Name;
        bool Valid;
    };
    // A playlist with ID 0 needs both a persistent ID and a name. With ID 3, neither is needed.
    const TPCase playlists[] = {
        {0, "P", "", false},
        {0, "", "n", false},
        {0, "P", "n", true},
        {3, "", "", true},
    };
    for (const TPCase& c : playlists) {
        TDOC_iTunesLibrary_Playlist playlist;
        playlist.SetID(c.ID);
        playlist.SetPersistentID(QString::fromUtf8(c.PersistentID));
        playlist.SetName(QString::fromUtf8(c.Name));
        EXPECT_EQ(playlist.IsValid(), c.Valid) << c.ID << " '" << c.PersistentID << "' '" << c.Name << "'";
    }
}

TEST(LibraryModel, ListAccessAndLookups)
{
    TDOC_iTunesLibrary library;
    // Null tracks and playlists are ignored rather than added.
    library.AddTrack(nullptr);
    library.AddPlaylist(nullptr);
    EXPECT_EQ(library.TrackCount(), 0);
    EXPECT_EQ(library.PlaylistCount(), 0);

    library.AddTrack(MakeTrack(7, QStringLiteral("000a1b2c3d4e5f60"), QStringLiteral("first")));
    library.AddTrack(MakeTrack(7, QStringLiteral("FFFF"), QStringLiteral("second")));
    library.AddTrack(MakeTrack(9, QStringLiteral("000A1B2C3D4E5F60"), QStringLiteral("third")));
    // GetTrack returns nullptr for an index below 0 or at the count.
    for (int bad : {-1, 3})
        EXPECT_EQ(library.GetTrack(bad), nullptr) << bad;
    EXPECT_EQ(library.Track(2)->Name(), QStringLiteral("third"));

    // First match in list order; persistent IDs ignore ASCII case but are not trimmed.
    EXPECT_EQ(library.FindTrack(7)->Name(), QStringLiteral("first"));
    EXPECT_EQ(library.FindTrack(8), nullptr);
    // The lowercase query matches the stored uppercase ID.
    EXPECT_EQ(library.FindTrack(QStringLiteral("000a1b2c3d4e5f60"))->Name(), QStringLiteral("first"));
    // The query is not trimmed, so a leading space finds nothing.
    EXPECT_EQ(library.FindTrack(QStringLiteral(" 000a1b2c3d4e5f60")), nullptr);
    EXPECT_EQ(library.FindTrack(QStringLiteral("ffff"))->Name(), QStringLiteral("second"));
    // Only ASCII letters fold; a lone surrogate matches no stored text.
    library.AddTrack(MakeTrack(10, QStringLiteral("ab\u00e9"), QStringLiteral("fourth")));
    EXPECT_EQ(library.FindTrack(QStringLiteral("AB\u00e9"))->Name(), QStringLiteral("fourth"));
    EXPECT_EQ(library.FindTrack(QStringLiteral("ab\u00c9")), nullptr);
    library.AddTrack(MakeTrack(11, QStringLiteral("\uFFFD"), QStringLiteral("fifth")));
    EXPECT_EQ(library.FindTrack(QString(QChar(0xDC00))), nullptr);

    // Two playlists share ID 4, so FindPlaylist(4) returns the first one in list order.
    library.AddPlaylist(MakePlaylist(4, QStringLiteral("Straße"), {}));
    library.AddPlaylist(MakePlaylist(4, QStringLiteral("Mix"), {}));
    EXPECT_EQ(library.GetPlaylist(-1), nullptr);
    EXPECT_EQ(library.GetPlaylist(2), nullptr);
    EXPECT_EQ(library.FindPlaylist(4)->Name(), QStringLiteral("Straße"));
    EXPECT_EQ(library.FindPlaylist(5), nullptr);
    // The second argument selects case-sensitive matching: false lets "mix" find "Mix", true does
    // not.
    EXPECT_EQ(library.FindPlaylist(QStringLiteral("mix"), false)->Name(), QStringLiteral("Mix"));
    EXPECT_EQ(library.FindPlaylist(QStringLiteral("mix"), true), nullptr);
    EXPECT_EQ(library.FindPlaylist(QStringLiteral("Mix"), true)->Name(), QStringLiteral("Mix"));
}

TEST(LibraryModel, SortAndNormalizeTrackIDs)
{
    TDOC_iTunesLibrary empty;
    // Normalizing an empty library is a no-op.
    empty.NormalizeTrackIDs(0);
    EXPECT_EQ(empty.TrackCount(), 0);

    TDOC_iTunesLibrary one;
    one.AddTrack(MakeTrack(42, QStringLiteral("A")));
    // A single track takes the start value as its ID, here 0.
    one.NormalizeTrackIDs(0);
    EXPECT_EQ(one.Track(0)->ID(), 0);

    TDOC_iTunesLibrary library;
    for (int id : {90, 12, 45})
        library.AddTrack(MakeTrack(id, QString::number(id)));
    library.AddPlaylist(MakePlaylist(1, QStringLiteral("p"), {QStringLiteral("90")}));
    // Tracks end up in the order 12, 45, 90 and are numbered 1, 2, 3 from the start value.
    // Playlist entries refer to tracks by persistent ID and are left unchanged.
    library.NormalizeTrackIDs(1);
    const QString order[] = {QStringLiteral("12"), QStringLiteral("45"), QStringLiteral("90")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(library.Track(i)->PersistentID(), order[i]);
        EXPECT_EQ(library.Track(i)->ID(), i + 1);
    }
    EXPECT_EQ(library.Playlist(0)->TrackPersistentIDs(), QStringList{QStringLiteral("90")});
}

TEST(LibraryModel, CopiesAreDeepAndReplaceWhatWasThere)
{
    TDOC_iTunesLibrary source;
    source.SetApplicationVersion(QStringLiteral("12.9"));
    source.SetOriginalMusicFolder(QStringLiteral("file://localhost/C:/m/"));
    source.SetPersistentID(QStringLiteral("lib"));
    for (int i = 1; i <= 3; ++i) {
        auto track = MakeTrack(i, QString::number(i));
        track->SetDateAdded(At(2019, 5, 4, 13, 7, 9));
        track->SetRelativeLocation(QStringLiteral("rel"));
        source.AddTrack(std::move(track));
    }
    // The entry " 1\t" is stored as given and comes out trimmed in copies.
    source.AddPlaylist(MakePlaylist(1, QStringLiteral("a"), {QStringLiteral(" 1\t"), QStringLiteral("2")}));
    source.AddPlaylist(MakePlaylist(2, QStringLiteral("b"), {}));

    TDOC_iTunesLibrary target;
    for (int i = 0; i < 10; ++i)
        target.AddTrack(MakeTrack(100 + i, QStringLiteral("old")));
    // Duplicate replaces all ten existing tracks instead of appending to them.
    target.Duplicate(&source);

    ASSERT_EQ(target.TrackCount(), 3);
    ASSERT_EQ(target.PlaylistCount(), 2);
    // Identical serialized bytes show that every library, track and playlist field was copied.
    EXPECT_EQ(target.SaveTo_Bytes(), source.SaveTo_Bytes());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(target.Track(i), source.Track(i));
    EXPECT_NE(target.Playlist(0), source.Playlist(0));
    // Entries are copied trimmed.
    EXPECT_EQ(target.Playlist(0)->TrackPersistentIDs(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // The copy constructor is deep as well: changing the copy's tracks and playlist entries leaves
    // the source alone.
    TDOC_iTunesLibrary copy(source);
    copy.Track(0)->SetName(QStringLiteral("changed"));
    copy.Playlist(0)->TrackPersistentIDs().append(QStringLiteral("3"));
    EXPECT_EQ(source.Track(0)->Name(), QStringLiteral("n"));
    EXPECT_EQ(source.Playlist(0)->TrackPersistentIDs().size(), 2);
}

TEST(LibraryModel, DuplicateFromAnotherClassOrNothingLeavesAnEmptyObject)
{
    TDOC_iTunesLibrary library;
    library.SetPersistentID(QStringLiteral("x"));
    library.AddTrack(MakeTrack(1, QStringLiteral("A")));
    const TDOC_iTunesLibrary_Track track;
    // Duplicating from a track clears the library's fields and tracks, and the library's NodeName
    // then reads "track".
    library.Duplicate(&track);
    EXPECT_EQ(library.TrackCount(), 0);
    EXPECT_TRUE(library.PersistentID().isEmpty());
    EXPECT_EQ(library.NodeName(), QStringLiteral("track"));

    TDOC_iTunesLibrary_Playlist playlist;
    playlist.SetName(QStringLiteral("p"));
    playlist.TrackPersistentIDs() << QStringLiteral("A");
    // Duplicating from nullptr clears the playlist's name and entries but keeps its node name.
    playlist.Duplicate(nullptr);
    EXPECT_TRUE(playlist.Name().isEmpty());
    EXPECT_TRUE(playlist.TrackPersistentIDs().isEmpty());
    EXPECT_EQ(playlist.NodeName(), QStringLiteral("playlist"));
}

TEST(LibraryDateTimeHelper, ToStringIgnoresTheLocale)
{
    const QLocale saved;
    // The default locale changes only for this test and is restored below.
    QLocale::setDefault(QLocale(QLocale::Finnish)); // writes times with dots
    // The form is always "yyyy-MM-dd_HH:mm:ss", with a 24-hour clock and zero padding.
    EXPECT_EQ(TiTunesLibrary_DateTimeHelper::ToString(At(2019, 5, 4, 13, 7, 9)), QStringLiteral("2019-05-04_13:07:09"));
    EXPECT_EQ(TiTunesLibrary_DateTimeHelper::ToString(At(1999, 12, 31, 0, 0, 0)), QStringLiteral("1999-12-31_00:00:00"));
    QLocale::setDefault(saved);
}

TEST(LibraryDateTimeHelper, FromString)
{
    struct TCase
    {
        const char* Text;
        std::optional<TDateTime> Expected;
    };
    // The time part is optional and may use single digits. Any field out of range gives nullopt,
    // and in those cases FromString throws TInvalidDateTimeError instead.
    const TCase cases[] = {
        {"2019-05-04_13:07:09", At(2019, 5, 4, 13, 7, 9)},
        {"2019-05-04_23:59:59", At(2019, 5, 4, 23, 59, 59)},
        {"2019-05-04", At(2019, 5, 4, 0, 0, 0)},
        {"2019-05-04_7:5", At(2019, 5, 4, 7, 5, 0)},
        {"2019-13-01_00:00:00", std::nullopt},
        {"2019-05-32", std::nullopt},
        {"2019-05-04_24:00:00", std::nullopt},
        {"2019-05-04_12:60:00", std::nullopt},
        {"", std::nullopt},
        {"2019-05-x4", std::nullopt}, // a field that is no number counts as 0
    };
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(TiTunesLibrary_DateTimeHelper::TryFromString(text), c.Expected) << c.Text;
        if (c.Expected)
            EXPECT_EQ(TiTunesLibrary_DateTimeHelper::FromString(text), *c.Expected) << c.Text;
        else
            EXPECT_THROW(TiTunesLibrary_DateTimeHelper::FromString(text), TInvalidDateTimeError) << c.Text;
    }
}
