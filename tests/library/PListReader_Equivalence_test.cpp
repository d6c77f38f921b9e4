// The streamed reader must give what a plain walk over the whole document tree
// gives, whatever the order and repetition of keys. This file holds such a walk,
// written the simple way (DOM, linear lookups), and compares both on many
// generated property lists full of the odd cases.
#include "PListFixture.h"

#include <QDomDocument>

#include <limits>
#include <random>

namespace {

// These texts must equal the streamed reader's messages exactly, because the test compares errors
// as strings.
const QString kNotPList = QStringLiteral("This doesn't look like a PList. (Missing \"plist\" root)");
const QString kNotDict = QStringLiteral("This doesn't look like a PList. (Missing \"dict\" element)");
const QString kNoTracks = QStringLiteral("This doesn't look like an iTunes library. (Missing \"Tracks\" dictionary)");

// ---------------------------------------------------------------- the reference walk

class TReferenceReader
{
public:
    // Holds the library by reference, so the library must outlive the reader.
    explicit TReferenceReader(TDOC_iTunesLibrary& ALibrary) : FLibrary(ALibrary) {}

    bool Read(const QByteArray& AContent, QString& AErrorMsg)
    {
        QDomDocument doc;
        // The result of setContent is ignored: a document that fails to parse leaves
        // documentElement null, which reports kNotPList.
        doc.setContent(AContent);
        const QDomElement root = doc.documentElement();
        if (root.isNull() || root.tagName() != u"plist") {
            AErrorMsg = kNotPList;
            return false;
        }
        // Only the very first child is checked, so a comment, non-blank text or another element
        // placed before the dict gives kNotDict, as the generator's prefix sometimes does.
        const QDomNode first = root.firstChild();
        if (!first.isElement() || first.toElement().tagName() != u"dict") {
            AErrorMsg = kNotDict;
            return false;
        }
        QDomElement tracks;
        QDomElement playlists;
        // The whole root dict is walked before any track is read, so Music Folder is known even
        // when it comes after Tracks. Setters run in document order, so a repeated key's last
        // value of the right kind wins.
        WalkDict(first.toElement(), [&](const QString& AKey, const QDomNode& AValue) {
            // A value of the wrong kind is ignored here, but WalkDict still consumes it, so an
            // earlier value of the right kind is kept.
            if (AKey == u"Application Version" && IsKind(AValue, "string"))
                FLibrary.SetApplicationVersion(Text(AValue));
            else if (AKey == u"Music Folder" && IsKind(AValue, "string"))
                FLibrary.SetOriginalMusicFolder(Text(AValue));
            else if (AKey == u"Library Persistent ID" && IsKind(AValue, "string"))
                FLibrary.SetPersistentID(Text(AValue));
            else if (AKey == u"Tracks" && IsKind(AValue, "dict"))
                tracks = AValue.toElement();
            else if (AKey == u"Playlists" && IsKind(AValue, "array"))
                playlists = AValue.toElement();
        });
        // Also reached when every Tracks key had a value that was not a dict.
        if (tracks.isNull()) {
            AErrorMsg = kNoTracks;
            return false;
        }
        // Tracks come before playlists, so items resolve whatever the order of the Tracks and
        // Playlists keys.
        ReadTracks(tracks);
        if (!playlists.isNull())
            for (QDomElement p = playlists.firstChildElement(QStringLiteral("dict")); !p.isNull();
                 p = p.nextSiblingElement(QStringLiteral("dict")))
                ReadPlaylist(p);
        return true;
    }

private:
    // Level 0 holds the root keys, 1 the track keys, 2 the playlist keys and 3 the playlist item
    // keys.
    static const QStringList& Wanted(int ALevel)
    {
        static const QStringList levels[] = {
            {"Application Version", "Music Folder", "Library Persistent ID", "Tracks", "Playlists"},
            {"Track ID", "Persistent ID", "Name", "Artist", "Album", "Genre", "Sort Artist", "Track Number", "Year", "Date Added",
             "Date Modified", "Size", "Bit Rate", "Sample Rate", "Total Time", "Location"},
            {"Playlist ID", "Playlist Persistent ID", "Name", "Playlist Items"},
            {"Track ID", "Track Persistent ID"},
        };
        return levels[ALevel];
    }

    // Calls AOnValue for every wanted key with the very next child node (which
    // may be of any kind); a wanted key without a next child ends the walk.
    template <class TOnValue>
    void WalkDict(const QDomElement& ADict, TOnValue AOnValue, int ALevel = 0)
    {
        for (QDomNode n = ADict.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (!n.isElement() || n.toElement().tagName() != u"key")
                continue;
            const QString key = n.toElement().text();
            // An unwanted key does not consume its value; the value node is met next, and since it
            // is not a key it is skipped too.
            if (!Wanted(ALevel).contains(key))
                continue;
            // nextSibling, not nextSiblingElement: a comment, text, CDATA or processing
            // instruction right after the key becomes the value, so the key gets no value of its
            // kind.
            const QDomNode value = n.nextSibling();
            if (value.isNull())
                return;
            AOnValue(key, value);
            // Resuming after the value means a value that is itself a key element, such as the
            // generator's "<key>Name</key>" gap, is never read as a key.
            n = value;
        }
    }

    static bool IsKind(const QDomNode& ANode, const char* AKind)
    {
        return ANode.isElement() && ANode.toElement().tagName() == QLatin1String(AKind);
    }

    // Every string value passes through TrimControl before it is stored or used for a lookup.
    static QString Text(const QDomNode& ANode) { return TrimControl(ANode.toElement().text()); }

    static std::int32_t Integer(const QDomNode& ANode)
    {
        std::int32_t value = 0;
        // Text that does not parse, such as "x", "12x" or an empty value, reads as 0.
        return TDOX_Base::TryTextToInteger(Text(ANode), value) ? value : 0;
    }

    static TDateTime Date(const QDomNode& ANode)
    {
        // Dates use the raw element text without TrimControl.
        const QByteArray text = ANode.toElement().text().toUtf8();
        const auto value = PListReader::PListDate_to_DateTime(std::string_view(text.constData(), std::size_t(text.size())));
        if (!value)
            throw TInvalidDateTimeError("Invalid date in iTunes Music Library XML: \"" + text.toStdString() + "\"");
        return *value;
    }

    void ReadTracks(const QDomElement& ADict)
    {
        for (QDomNode n = ADict.firstChild(); !n.isNull(); n = n.nextSibling()) {
            // Non-key nodes between entries, such as a stray integer or a comment, are skipped.
            if (!IsKind(n, "key"))
                continue;
            // The dictionary key's own text is parsed as an ID, and used below when the track
            // gives none: a key "x" gives 0.
            const std::int32_t dictID = Integer(n);
            const QDomNode value = n.nextSibling();
            // A key at the very end of the Tracks dict ends the loop.
            if (value.isNull())
                return;
            // The value is consumed even when it is not a dict, so a key followed by a string or
            // an empty array is skipped as a whole.
            n = value;
            if (!IsKind(value, "dict"))
                continue;
            auto track = std::make_unique<TDOC_iTunesLibrary_Track>();
            TDOC_iTunesLibrary_Track& t = *track;
            WalkDict(
                value.toElement(),
                [&](const QString& AKey, const QDomNode& AValue) {
                    // The kind is tested first, then the key: a known key with the wrong kind, or
                    // a kind such as data or true, sets nothing.
                    if (IsKind(AValue, "integer")) {
                        const std::int32_t v = Integer(AValue);
                        if (AKey == u"Track ID")
                            t.SetID(v);
                        else if (AKey == u"Track Number")
                            t.SetTrackNumber(v);
                        else if (AKey == u"Year")
                            t.SetYear(v);
                        else if (AKey == u"Size")
                            t.SetSizeInBytes(v);
                        else if (AKey == u"Bit Rate")
                            t.SetBitRate(v);
                        else if (AKey == u"Sample Rate")
                            t.SetSampleRate(v);
                        else if (AKey == u"Total Time")
                            t.SetTimeInSeconds(v);
                    } else if (IsKind(AValue, "string")) {
                        const QString v = Text(AValue);
                        if (AKey == u"Persistent ID")
                            t.SetPersistentID(v);
                        else if (AKey == u"Name")
                            t.SetName(v);
                        else if (AKey == u"Artist")
                            t.SetArtist(v);
                        else if (AKey == u"Album")
                            t.SetAlbum(v);
                        else if (AKey == u"Genre")
                            t.SetGenre(v);
                        else if (AKey == u"Sort Artist")
                            t.SetSortArtist(v);
                        else if (AKey == u"Location") {
                            t.SetOriginalLocation(v);
                            // The relative location uses the library's host music location at this
                            // moment, which Read has already set from the root before reading
                            // tracks.
                            t.SetRelativeLocation(
                                TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(t.HostLocation(), FLibrary.HostMusicLocation()));
                        }
                    } else if (IsKind(AValue, "date")) {
                        if (AKey == u"Date Added")
                            t.SetDateAdded(Date(AValue));
                        else if (AKey == u"Date Modified")
                            t.SetDateModified(Date(AValue));
                    }
                },
                1);
            // A track dict under <key>7</key> with no Track ID, or with one that reads as 0, gets
            // ID 7.
            if (t.ID() == 0)
                t.SetID(dictID);
            // Tracks that fail IsValid are dropped.
            if (t.IsValid())
                FLibrary.AddTrack(std::move(track));
        }
    }

    void ReadPlaylist(const QDomElement& ADict)
    {
        auto playlist = std::make_unique<TDOC_iTunesLibrary_Playlist>();
        QDomElement items;
        // Playlist keys are walked in order, so a repeated key's last value of the right kind
        // wins; the last array seen under "Playlist Items" is the one read.
        WalkDict(
            ADict,
            [&](const QString& AKey, const QDomNode& AValue) {
                if (AKey == u"Playlist ID" && IsKind(AValue, "integer"))
                    playlist->SetID(Integer(AValue));
                else if (AKey == u"Playlist Persistent ID" && IsKind(AValue, "string"))
                    playlist->SetPersistentID(Text(AValue));
                else if (AKey == u"Name" && IsKind(AValue, "string"))
                    playlist->SetName(Text(AValue));
                else if (AKey == u"Playlist Items" && IsKind(AValue, "array"))
                    items = AValue.toElement();
            },
            2);
        // When there is no items array, items stays null and the loop does not run; non-dict items
        // are skipped.
        for (QDomElement item = items.firstChildElement(QStringLiteral("dict")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("dict"))) {
            WalkDict(
                item,
                [&](const QString& AKey, const QDomNode& AValue) {
                    // Each wanted key in an item is resolved on its own, so an item with both a
                    // Track ID and a Track Persistent ID, or with one key twice, can add several
                    // entries.
                    const TDOC_iTunesLibrary_Track* track = nullptr;
                    if (AKey == u"Track ID" && IsKind(AValue, "integer"))
                        track = FLibrary.FindTrack(Integer(AValue));
                    else if (AKey == u"Track Persistent ID" && IsKind(AValue, "string"))
                        track = FLibrary.FindTrack(Text(AValue));
                    // A track without a persistent ID adds nothing.
                    if (track && !track->PersistentID().isEmpty())
                        playlist->TrackPersistentIDs().append(track->PersistentID());
                },
                3);
        }
        // A playlist with no resolved entries is dropped, even if it has a name or an ID.
        if (!playlist->TrackPersistentIDs().isEmpty())
            FLibrary.AddPlaylist(std::move(playlist));
    }

    TDOC_iTunesLibrary& FLibrary;
};

// ---------------------------------------------------------------- generated property lists

// Every draw from the generator is a statement of its own: the order in which
// a compiler evaluates the operands of one expression is unspecified, and the
// documents must be the same whichever compiler built the test.
class TGenerator
{
public:
    // The seed alone decides the document, so the seed printed by a failing case rebuilds the same
    // input.
    explicit TGenerator(unsigned ASeed) : FRandom(ASeed) {}

    QByteArray Document()
    {
        QByteArray body;
        // Up to nine root entries. Picks 3–4 and 5–6 give Tracks and Playlists double weight, 7
        // writes a wanted key with a random kind and the value "1", and 8–10 add noise. Tracks may
        // appear several times or not at all.
        const int entries = Pick(0, 9);
        for (int i = 0; i < entries; ++i) {
            switch (Pick(0, 10)) {
            case 0: body += Entry("Application Version", "string", Text()); break;
            case 1:
                body
                    += Entry("Music Folder", "string",
                             Choose({"file://localhost/C:/Music/", "file://localhost/D:/Other/", "C:/Music/", "", " file:///Volumes/M/ "}));
                break;
            case 2: body += Entry("Library Persistent ID", "string", PersistentID()); break;
            case 3:
            case 4:
                body += "<key>Tracks</key>" + Gap();
                body += TracksDict();
                break;
            case 5:
            case 6:
                body += "<key>Playlists</key>" + Gap();
                body += PlaylistsArray();
                break;
            case 7: {
                const QByteArray key = Choose({"Tracks", "Playlists", "Music Folder"});
                body += Entry(key, Choose({"array", "integer", "dict", "string"}), "1");
                break;
            }
            default: body += Noise(); break;
            }
        }
        if (Chance(10))
            body += "<key>Music Folder</key>"; // dangling
        // A node before the dict exercises the kNotDict error.
        QByteArray prefix = Chance(10) ? Choose({"<!-- c -->", " x ", "<array/>"}) : QByteArray();
        return TPListFixture::Header() + "<plist version=\"1.0\">" + prefix + "<dict>" + body + "</dict></plist>\n";
    }

private:
    // Both bounds are inclusive: Pick(0, 10) yields eleven outcomes.
    int Pick(int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(FRandom); }
    // True when the draw from 1 to 100 is at most APercent, so Chance(10) holds for 10 of the 100
    // values.
    bool Chance(int APercent) { return Pick(1, 100) <= APercent; }
    QByteArray Choose(std::initializer_list<const char*> AItems) { return QByteArray(*(AItems.begin() + Pick(0, int(AItems.size()) - 1))); }

    // What stands between a wanted key and its value: mostly whitespace,
    // sometimes a node that takes the value's place.
    QByteArray Gap()
    {
        // About 4% of gaps put a node between key and value that takes the value's place.
        if (Chance(4))
            return Choose({"<!--c-->", " t ", "<![CDATA[]]>", "<?pi x?>", "<key>Name</key>"});
        return Choose({"", "\n\t\t", " "});
    }

    QByteArray Entry(const QByteArray& AKey, const QByteArray& AKind, const QByteArray& AValue)
    {
        // About 8% of entries get a random kind, so readers must ignore values of the wrong kind.
        const QByteArray kind = Chance(8) ? Choose({"string", "integer", "date", "data", "true"}) : AKind;
        return "<key>" + AKey + "</key>" + Gap() + "<" + kind + ">" + AValue + "</" + kind + ">\n";
    }

    QByteArray Noise()
    {
        // Some look like track entries where they are none, to mislead a split.
        return Choose({"<key>Major Version</key><integer>1</integer>", "<integer>5</integer>", "<!-- note -->", "text",
                       "<key>Features</key><dict><key>Tracks</key><dict/></dict>", "<true/>", "<!-- <key>2</key><dict> -->",
                       "<key>Sub</key><dict><key>3</key><dict></dict></dict>"});
    }

    QByteArray Text()
    {
        // Markup inside a string and CDATA that looks like track entries check that a value's text
        // is taken whole and never read as structure.
        return Choose({"a", " padded ", "R&amp;B", "Caf\xC3\xA9", "\xEC\x82\xAC\xEB\x9E\x91", "", "x<b>y</b>z", "<![CDATA[<c>]]>",
                       "&#9;tab", "<![CDATA[<key>5</key><dict>]]>"});
    }

    // IDs that differ only in case or padding, and an empty one, exercise lookups by persistent
    // ID.
    QByteArray PersistentID() { return Choose({"A1", "a1", " B2 ", "b2", "C3", "", "d4", "A1 "}); }

    QByteArray TracksDict()
    {
        QByteArray body;
        const int count = Pick(0, 7);
        for (int i = 0; i < count; ++i) {
            // Keys include padded, non-numeric and zero ones, so the fallback from the dictionary
            // key to an ID gets varied input.
            body += "<key>" + Choose({"1", "2", "3", "4", "5", " 6 ", "x", "0"}) + "</key>";
            body += Gap();
            // One time in ten the value is not a track dict: a string, nothing at all, or an empty
            // array.
            if (Chance(90))
                body += TrackDict();
            else
                body += Choose({"<string>s</string>", "", "<array/>"});
            if (Chance(5))
                body += Noise();
        }
        return "<dict>" + body + "</dict>\n";
    }

    QByteArray TrackDict()
    {
        QByteArray body;
        const int count = Pick(0, 12);
        for (int i = 0; i < count; ++i) {
            switch (Pick(0, 12)) {
            case 0: body += Entry("Track ID", "integer", Choose({"1", "2", "3", "7", "0", "-1", "x", " 4 "})); break;
            case 1: body += Entry("Persistent ID", "string", PersistentID()); break;
            case 2:
            case 3: body += Entry("Name", "string", Text()); break;
            case 4:
            case 5:
                body += Entry("Location", "string",
                              Choose({"file://localhost/C:/Music/a%20b.mp3", "file://localhost/D:/Other/x.m4a", "file:///Volumes/M/y.mp3",
                                      "C:/Music/c%C3%A9.mp3", " ", "http://h/x"}));
                break;
            case 6: body += Entry(Choose({"Artist", "Album", "Genre", "Sort Artist"}), "string", Text()); break;
            case 7: {
                const QByteArray key = Choose({"Track Number", "Year", "Size", "Bit Rate", "Sample Rate", "Total Time"});
                // Values include the largest int32, one past it, a negative number, an empty value
                // and trailing garbage.
                body += Entry(key, "integer", Choose({"1", "2147483647", "2147483648", "-5", "", "12x"}));
                break;
            }
            case 8: {
                const QByteArray key = Choose({"Date Added", "Date Modified"});
                // About 3% of dates are invalid, which drives both readers down the throwing path.
                const QByteArray value = Chance(97) ? Choose({"2019-05-04T13:07:09Z", "2001-01-01", "1999-12-31T23:59:59Z"})
                                                    : Choose({"2019-13-01T00:00:00Z", ""});
                body += Entry(key, "date", value);
                break;
            }
            // A key written without a value, which may end the track dict or be followed by the
            // next entry's key.
            case 9: body += "<key>" + Choose({"Name", "Location", "Track ID"}) + "</key>"; break; // possibly dangling
            default: body += Noise(); break;
            }
        }
        return "<dict>" + body + "</dict>\n";
    }

    QByteArray PlaylistsArray()
    {
        QByteArray body;
        const int count = Pick(0, 4);
        for (int i = 0; i < count; ++i) {
            if (Chance(10))
                body += Noise();
            QByteArray playlist;
            const int keys = Pick(0, 6);
            for (int k = 0; k < keys; ++k) {
                switch (Pick(0, 5)) {
                case 0: playlist += Entry("Name", "string", Text()); break;
                case 1: playlist += Entry("Playlist ID", "integer", Choose({"1", "0", "9"})); break;
                case 2: playlist += Entry("Playlist Persistent ID", "string", PersistentID()); break;
                default:
                    playlist += "<key>Playlist Items</key>" + Gap();
                    playlist += Items();
                    break;
                }
            }
            body += "<dict>" + playlist + "</dict>\n";
        }
        return "<array>" + body + "</array>\n";
    }

    QByteArray Items()
    {
        QByteArray body;
        const int count = Pick(0, 6);
        for (int i = 0; i < count; ++i) {
            QByteArray item;
            const int keys = Pick(0, 2);
            for (int k = 0; k < keys; ++k)
                item += Chance(60) ? Entry("Track ID", "integer", Choose({"1", "2", "3", "4", "7", "9"}))
                                   : Entry("Track Persistent ID", "string", PersistentID());
            // One item in ten is a string rather than a dict and must be skipped.
            body += Chance(90) ? "<dict>" + item + "</dict>" : "<string>1</string>";
        }
        return "<array>" + body + "</array>";
    }

    std::mt19937 FRandom;
};

struct TOutcome
{
    bool Ok = false;
    QString Error;
    std::string Thrown;
    QByteArray Document;
};

template <class TRead>
TOutcome Outcome(TRead ARead)
{
    // Both readers start from a library prepared the same way.
    TDOC_iTunesLibrary library;
    // Sometimes the library holds tracks before the read; items resolve against them too.
    auto before = std::make_unique<TDOC_iTunesLibrary_Track>();
    // The track with ID 3 and persistent ID "b2" exists before the read, so items naming 3 or "b2"
    // resolve even when the document has no such track.
    before->SetID(3);
    before->SetPersistentID(QStringLiteral("b2"));
    library.AddTrack(std::move(before));
    TOutcome outcome;
    try {
        outcome.Ok = ARead(library, outcome.Error);
    } catch (const TInvalidDateTimeError& e) {
        outcome.Thrown = e.what();
    }
    // Serialised even after a failed or thrown read, so partial state must match too.
    outcome.Document = library.SaveTo_Bytes();
    return outcome;
}

} // namespace

// Every generated file is read whole and, where a track entry can be found
// after the split point, in two halves on two threads as large files are.
TEST(PListEquivalence, StreamedReadEqualsTheTreeWalk)
{
    constexpr unsigned kDocuments = 1000;
    TPListFixture files;
    int succeeded = 0;
    int threw = 0;
    int splitUsed = 0;
    int splitRefused = 0;
    for (unsigned seed = 1; seed <= kDocuments; ++seed) {
        TGenerator generator(seed);
        const QByteArray content = generator.Document();
        const QString path = files.Write(content);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + content.toStdString());

        // The reference reads the bytes from memory, while the streamed reader below reads the
        // written file.
        const TOutcome expected = Outcome([&](TDOC_iTunesLibrary& AL, QString& AE) { return TReferenceReader(AL).Read(content, AE); });
        for (bool split : {false, true}) {
            PListReader::TOptions options;
            PListReader::TStats stats;
            // Chunk sizes from 1 to 97 vary with the seed: seed 100 gives 4.
            options.ChunkSize = 1 + seed % 97;
            // SplitFrom 0 lets every file try a split; the maximum value keeps the unsplit pass
            // from ever trying one.
            options.SplitFrom = split ? 0 : std::numeric_limits<std::int64_t>::max();
            // The fraction runs from 0.0 to 0.9 with the seed: seed 23 gives 0.3.
            options.SplitFraction = double(seed % 10) / 10;
            options.Stats = &stats;
            const TOutcome actual = Outcome([&](TDOC_iTunesLibrary& AL, QString& AE) { return PListReader::Read(path, &AL, AE, options); });
            EXPECT_EQ(actual.Ok, expected.Ok) << "split " << split;
            EXPECT_EQ(actual.Error, expected.Error) << "split " << split;
            EXPECT_EQ(actual.Thrown, expected.Thrown) << "split " << split;
            EXPECT_EQ(actual.Document, expected.Document) << "split " << split;
            splitUsed += stats.SplitUsed;
            // A refusal is a split that was tried but not used.
            splitRefused += stats.SplitTried && !stats.SplitUsed;
        }
        succeeded += expected.Ok;
        threw += !expected.Thrown.empty();
        // Stops at the first failing seed, so the output shows one document rather than many.
        if (HasFailure())
            break;
    }
    // The generator must reach the interesting paths, not just fail early.
    // (1000 documents give 433 read, 11 thrown, 79 split and 188 split refused.)
    EXPECT_GT(succeeded, 375);
    EXPECT_GT(threw, 7);
    EXPECT_GT(splitUsed, 60);
    EXPECT_GT(splitRefused, 50);
}
