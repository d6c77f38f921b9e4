/*
 * Checks that characters XML forbids, whether raw bytes or numeric references, are dropped from
 * string values while the rest of the library is still read. Each case puts one bad name in a
 * track's Artist and in a playlist's Name. It then reads the file with several chunk sizes, so the
 * streamed reader meets the bad characters split across chunk boundaries.
 */
#include "PListFixture.h"

namespace {

// Every case's document starts with this root entry before its Tracks.
const QByteArray kMusicFolder = TPListFixture::Key("Music Folder", "string", "file://localhost/C:/Music/");

class PListCharFilter : public ::testing::Test, public TPListFixture
{};

} // namespace

// Names taken from bad tags carry characters that XML forbids; the library
// around them must still be read, without those characters.
TEST_F(PListCharFilter, ForbiddenCharactersAreDroppedAndTheRestIsRead)
{
    struct TCase
    {
        const char* What;
        QByteArray Name; // as written in the file
        QString Read;
    };
    const TCase cases[] = {
        {"a raw control character", "Bad\x01Tag", QStringLiteral("BadTag")},
        {"every raw control character but tab, line feed and carriage return",
         QByteArray("a\x00\x02\x03\x04\x05\x06\x07\x08\x0B\x0C\x0E\x0F\x10\x1A\x1F|b", 18), QStringLiteral("a|b")},
        {"a decimal reference", "Bad&#1;Tag", QStringLiteral("BadTag")},
        {"a hexadecimal reference with leading zeros", "Bad&#x001F;Tag", QStringLiteral("BadTag")},
        {"a reference to NUL", "Bad&#0;Tag", QStringLiteral("BadTag")},
        {"references to non-characters and surrogates", "a&#xFFFE;b&#xffff;c&#xD800;d&#1114112;e", QStringLiteral("abcde")},
        {"many in a row", QByteArray(3000, '\x01') + "x" + QByteArray(500, '\x02'), QStringLiteral("x")},
        {"allowed references stay", "a&#38;b&#9;c&#x41;d&amp;#1;", QStringLiteral("a&b\tcAd&#1;")},
        {"Korean text around one", "\xEC\x95\x88\x01\xEB\x85\x95", QStringLiteral("안녕")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Track 1 carries the bad name as its Artist. Track 2 is the playlist's only item, so the
        // playlist has an entry and is kept.
        const QByteArray content = PList(kMusicFolder + Tracks(Track(1, "A", Key("Artist", "string", c.Name)) + Track(2, "B"))
                                         + Playlists(Playlist(c.Name, ItemID(2))));
        const QString path = Write(content);
        // Pieces of every size cut references and runs of them in every place.
        for (int chunk : {1, 2, 3, 5, 1 << 20}) {
            // 1 << 20 is larger than any of these documents, so that pass hands the reader the
            // whole file in one piece.
            SCOPED_TRACE(chunk);
            TDOC_iTunesLibrary library;
            QString error;
            ::PListReader::TOptions options;
            options.ChunkSize = chunk;
            ASSERT_TRUE(::PListReader::Read(path, &library, error, options)) << error.toStdString();
            ASSERT_EQ(TrackNames(library), (QStringList{QStringLiteral("Track 1"), QStringLiteral("Track 2")}));
            EXPECT_EQ(library.Track(0)->Artist(), c.Read);
            ASSERT_EQ(library.PlaylistCount(), 1);
            EXPECT_EQ(library.Playlist(0)->Name(), c.Read.trimmed());
        }
    }

    // A reference that is not one stays for expat to judge.
    TDOC_iTunesLibrary library;
    QString error;
    // "&#1" has no semicolon, so it is not a reference and nothing drops it; the bare & leaves the
    // XML ill-formed and the read fails.
    EXPECT_FALSE(Read(PList(Tracks(Track(1, "A", Key("Artist", "string", "&#1")))), library, error));
    // Only the prefix is checked; the rest of the message is whatever the parser reports.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Failed to read "))) << error.toStdString();
}
