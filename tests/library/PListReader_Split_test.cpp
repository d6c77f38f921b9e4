// Large libraries are read in two halves on two threads; whatever the file
// and wherever the second half starts, the result is that of one parse.
#include "PListFixture.h"
#include "RealLibraries.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <tuple>

namespace {

// One music-folder root key, built once with the fixture's static Key helper, so the libraries in
// both split tests share the same root entry.
const QByteArray kMusicFolder = TPListFixture::Key("Music Folder", "string", "file://localhost/C:/Music/");

// Joins the gtest fixture to the PList helpers (Key, PList, Tracks, Write, ReadOutcome) that build
// documents and read them back.
class PListSplitRead : public ::testing::Test, public TPListFixture
{};

} // namespace

// Large files are parsed in two halves at once; the second starts at what looks
// like a track entry and only counts when the first half arrives there at the
// top of the "Tracks" dictionary. Either way the result is that of one parse.
TEST_F(PListSplitRead, TwoHalvesGiveWhatOneParseGives)
{
    // Month 13 makes this date invalid, so any read that reaches it throws TInvalidDateTimeError.
    // Cases place it before or after the split to show that the throw and the partly filled
    // library come out as in one parse.
    const QByteArray bad = Key("Date Added", "date", "2019-13-01");
    // Text shaped like a track entry: a numeric key followed by a dict with Name and Location.
    // Cases hide it where no real track is (comment, CDATA, nested dict, playlist), so the split
    // search can land on it but the halves must not be joined.
    const QByteArray lure = "<key>9</key><dict>" + Key("Name", "string", "lure") + Key("Location", "string", "x") + "</dict>";
    struct TCase
    {
        const char* What;
        QByteArray Content;
        QByteArray SplitNear; // the split is sought from here on
        // Whether the halves are expected to be joined, compared against stats.SplitUsed after
        // each read.
        bool Used;
    };
    // Cases with Used false start the second half somewhere the first half never reaches at the
    // top of the first "Tracks" dictionary: a lure, or the real Tracks after an empty one.
    const TCase cases[] = {
        {"plain library",
         PList(kMusicFolder + Tracks(Track(1, "A") + Track(2, "B") + Track(3, "C")) + Playlists(Playlist("p", ItemID(3) + ItemID(1)))),
         "<key>2</key>", true},
        {"music folder, playlists and a second Tracks after the split",
         PList(Tracks(Track(1, "A") + Track(2, "B")) + Key("Music Folder", "string", "file://localhost/C:/") + Tracks(Track(5, "E"))
               + Playlists(Playlist("p", ItemID(5) + ItemID(1)))),
         "<key>2</key>", true},
        {"playlists before the tracks", PList(Playlists(Playlist("p", ItemID(2))) + Tracks(Track(1, "A") + Track(2, "B"))), "<key>2</key>",
         true},
        {"bad date before the split", PList(Tracks(Track(1, "A", bad) + Track(2, "B"))), "<key>2</key>", true},
        {"bad date after the split", PList(Tracks(Track(1, "A") + Track(2, "B") + Track(3, "C", bad) + Track(4, "D"))), "<key>2</key>",
         true},
        {"bad date before the split, another Tracks after it", PList(Tracks(Track(1, "A", bad) + Track(2, "B")) + Tracks(Track(3, "C"))),
         "<key>2</key>", true},
        {"a track entry inside a comment", PList(Tracks(Track(1, "A") + "<!--" + lure + "-->" + Track(2, "B"))), "<!--", false},
        {"a track entry inside a CDATA name",
         PList(Tracks(Track(1, "A", "<key>Name</key><string><![CDATA[" + lure + "]]></string>") + Track(2, "B"))), "CDATA", false},
        {"a track entry inside a track", PList(Tracks(Track(1, "A", "<key>Sub</key><dict>" + lure + "</dict>") + Track(2, "B"))),
         "<key>Sub", false},
        {"a track entry inside a playlist", PList(Tracks(Track(1, "A")) + Playlists(Playlist("p", ItemID(1), lure))),
         "<key>Name</key><string>p", false},
        {"an empty Tracks dictionary before the real one",
         PList("<key>Tracks</key><dict/>\n" + Tracks(Track(1, "A") + Track(2, "B") + Track(3, "C"))
               + Playlists(Playlist("p", ItemID(3) + ItemID(1)))),
         "<key>2</key>", false},
        {"a file broken after the split",
         [] {
             // A whole three-track library, cut below so that it ends inside the third track's
             // location.
             const QByteArray whole = PList(Tracks(Track(1, "A") + Track(2, "B") + Track(3, "C")));
             // Cut before "t3.mp3", the document is no longer well formed. The joined halves must
             // then fail with the same error as one parse.
             return whole.left(whole.indexOf("t3.mp3"));
         }(),
         "<key>2</key>", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = Write(c.Content);
        // The offset just past "<key>Tracks</key>\n<dict>": 17 bytes of key, 1 newline and 6 of
        // "<dict>" give 24. The empty "<key>Tracks</key><dict/>" has no newline before its dict,
        // so this finds the real Tracks dictionary.
        const qsizetype tracksAt = c.Content.indexOf("<key>Tracks</key>\n<dict>") + 24;
        // The first occurrence of SplitNear after the start of Tracks; the assert keeps every
        // split point inside or after the tracks.
        const qsizetype near = c.Content.indexOf(c.SplitNear, tracksAt);
        ASSERT_GT(near, tracksAt);

        // Runs one read and packs the success flag, error text, any invalid-date message and the
        // saved library into a tuple, so a single EXPECT_EQ compares everything. The exception is
        // caught rather than passed on so that the partly filled library is compared as well.
        auto outcome = [&](const ::PListReader::TOptions& AOptions) {
            TDOC_iTunesLibrary library;
            QString error;
            std::string thrown;
            bool ok = false;
            try {
                ok = ::PListReader::Read(path, &library, error, AOptions);
            } catch (const TInvalidDateTimeError& e) {
                thrown = e.what();
            }
            return std::make_tuple(ok, error, thrown, library.SaveTo_Bytes());
        };
        ::PListReader::TOptions whole;
        // With SplitFrom at the largest int64, no file is large enough to be split, so this read
        // is the single-parse reference.
        whole.SplitFrom = std::numeric_limits<std::int64_t>::max();
        const auto expected = outcome(whole);
        ::PListReader::TOptions halves;
        ::PListReader::TStats stats;
        // SplitFrom 0 lets even these tiny documents be split.
        halves.SplitFrom = 0;
        // Where the split search begins, given as the share of the bytes from the start of the
        // Tracks contents to the end of the file that lie before near. For example, 100 bytes
        // before near out of 400 gives 0.25.
        halves.SplitFraction = double(near - tracksAt) / double(c.Content.size() - tracksAt);
        halves.Stats = &stats;
        EXPECT_EQ(outcome(halves), expected);
        // A split is attempted every time; only whether it is used depends on the case.
        EXPECT_TRUE(stats.SplitTried);
        EXPECT_EQ(stats.SplitUsed, c.Used);
        // The same bytes from memory, where the search for the track entry
        // runs into the end of a buffer rather than of a file.
        stats = {};
        EXPECT_EQ(ReadOutcome(c.Content, path, halves), expected);
        EXPECT_EQ(stats.SplitUsed, c.Used);
    }
}

// The second half may start anywhere; only where the first half arrives in
// exactly the state the second one started from are the halves joined.
TEST_F(PListSplitRead, AwkwardSplitPointsGiveWhatOneParseGives)
{
    // The same track-shaped lure as in the test above, hidden inside a CDATA section and a comment
    // below.
    const QByteArray lure = "<key>9</key><dict>" + Key("Name", "string", "lure") + Key("Location", "string", "x") + "</dict>";
    // Tracks seeded with awkward split spots: a two-byte UTF-8 character, a character reference, a
    // CDATA section and a comment each holding the lure, an empty <true/> element, and odd
    // characters in a genre.
    const QByteArray tracks
        = Track(1, "A", Key("Artist", "string", "Caf\xC3\xA9 &#38; <![CDATA[" + lure + "]]>") + "<key>Loved</key><true/>\n") + "<!--" + lure
        + "-->\n" + Track(2, "B") + Track(3, "C", Key("Genre", "string", "G\x01&#1;"));
    const QByteArray playlists = Playlists(Playlist("p", ItemID(3) + ItemID(1)));
    // The same tracks in three documents: plain, with an empty Tracks dictionary first, and cut
    // short.
    const QByteArray plain = PList(kMusicFolder + Tracks(tracks) + playlists);
    const QByteArray emptyFirst = PList(kMusicFolder + "<key>Tracks</key><dict/>\n" + Tracks(tracks) + playlists);
    // Ends before "t3.mp3", so the third track and everything after it are missing.
    const QByteArray broken = plain.left(plain.indexOf("t3.mp3"));
    // Every split offset must lie after the first Tracks key; the loop asserts this before
    // reading.
    const qsizetype inTracks = plain.indexOf("<key>Tracks</key>");
    struct TCase
    {
        const char* What;
        // Refers to one of the three documents above, which outlive the cases array.
        const QByteArray& Content;
        // The exact byte offset where the second half starts, with no search for a track entry.
        // Offsets past the end of the file are allowed.
        qsizetype At;
        bool Used;
    };
    const TCase cases[] = {
        {"at a track entry", plain, plain.indexOf("<key>2</key>"), true},
        {"at a track entry after dropped characters", plain, plain.indexOf("<key>3</key>"), true},
        {"at a track entry of a file broken further on", broken, broken.indexOf("<key>3</key>"), true},
        {"inside a tag", plain, plain.indexOf("<key>2</key>") + 2, false},
        {"inside an end tag", plain, plain.indexOf("</key>", plain.indexOf("<key>2</key>")) + 3, false},
        {"inside an entity", plain, plain.indexOf("&#38;") + 2, false},
        {"inside a multi-byte character", plain, plain.indexOf("\xC3\xA9") + 1, false},
        {"at a track entry inside a comment", plain, plain.indexOf("<!--") + 4, false},
        {"at a track entry inside a CDATA section", plain, plain.indexOf("<![CDATA[") + 9, false},
        {"right after an empty element", plain, plain.indexOf("<true/>") + 7, false},
        {"at the element after an empty element", plain, plain.indexOf("</dict>", plain.indexOf("<true/>")), false},
        {"at a key inside a track", plain, plain.indexOf("<key>Name</key>", plain.indexOf("<key>2</key>")), false},
        {"at the end of the tracks", plain, plain.indexOf("</dict>\n<key>Playlists"), false},
        {"at a playlist", plain, plain.indexOf("<dict>", plain.indexOf("<key>Playlists")), false},
        {"in whitespace before a track entry", plain, plain.indexOf("<key>2</key>") - 1, false},
        {"at the end of the file", plain, plain.size(), false},
        {"beyond the end of the file", plain, plain.size() + 100, false},
        {"after an empty Tracks dictionary, at a track entry of the real one", emptyFirst, emptyFirst.indexOf("<key>2</key>"), false},
        // Here both halves are at the top of the root dictionary, after the same Tracks: they agree.
        {"after an empty Tracks dictionary, at the next root key", emptyFirst, emptyFirst.indexOf("<key>Tracks</key>\n<dict>"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_GT(c.At, inTracks);
        const QString path = Write(c.Content);
        // With a 3-byte chunk size, chunk boundaries fall all around the split point; 1 << 20
        // reads these small files in one piece.
        for (int chunk : {3, 1 << 20}) {
            SCOPED_TRACE(chunk);
            ::PListReader::TOptions whole;
            whole.ChunkSize = chunk;
            // The one-parse reference, read with the same chunk size as the halves.
            whole.SplitFrom = std::numeric_limits<std::int64_t>::max();
            const auto expected = ReadOutcome(path, whole);
            // The tail on a thread of its own or first on the caller's, from
            // the file or from the same bytes in memory: one result.
            for (const bool tailThread : {true, false}) {
                for (const bool inMemory : {false, true}) {
                    SCOPED_TRACE(tailThread ? "tail thread" : "one thread");
                    SCOPED_TRACE(inMemory ? "in memory" : "file");
                    ::PListReader::TOptions halves = whole;
                    ::PListReader::TStats stats;
                    halves.SplitFrom = 0;
                    halves.SplitAt = c.At;
                    halves.TailThread = tailThread;
                    halves.Stats = &stats;
                    // The in-memory overload gets the bytes and the path, so both sources are
                    // compared against the same file-based expectation.
                    EXPECT_EQ(inMemory ? ReadOutcome(c.Content, path, halves) : ReadOutcome(path, halves), expected);
                    EXPECT_TRUE(stats.SplitTried);
                    EXPECT_EQ(stats.SplitUsed, c.Used);
                }
            }
        }
    }
}

// Real libraries, split at many places, give what one parse gives.
TEST_F(PListSplitRead, RealLibrariesReadTheSameInTwoHalves)
{
    // When no corpus is found, the test is skipped rather than failed.
    const QString dir = RealLibrariesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no corpus of real libraries found above " << TestSupport::SourceDir().toStdString() << "; skipped";
    // Only files ending in .xml in the corpus folder are read.
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString path = dir + u'/' + file;
        const qint64 size = QFileInfo(path).size();
        ::PListReader::TOptions whole;
        whole.SplitFrom = std::numeric_limits<std::int64_t>::max();
        const auto expected = ReadOutcome(path, whole);
        // Every corpus file must read cleanly in one parse; otherwise the comparisons below would
        // prove little.
        ASSERT_TRUE(std::get<0>(expected)) << std::get<1>(expected).toStdString();
        // Counts, per file, the splits that were actually joined.
        int used = 0;
        // Nineteen splits per file. Odd i searches for a track entry from fraction i/20; even i
        // starts the tail at byte size*i/20, so a 1,000,000-byte file with i = 4 splits at byte
        // 200,000.
        for (int i = 1; i < 20; ++i) {
            ::PListReader::TOptions halves;
            ::PListReader::TStats stats;
            halves.SplitFrom = 0;
            halves.Stats = &stats;
            if (i % 2)
                halves.SplitFraction = double(i) / 20; // at a track entry
            else
                halves.SplitAt = size * i / 20; // anywhere
            EXPECT_EQ(ReadOutcome(path, halves), expected) << i;
            used += stats.SplitUsed;
        }
        // At least one of the nineteen splits must be joined, so the joining path is exercised on
        // real data and not only the fallback.
        EXPECT_GT(used, 0);
    }
}
