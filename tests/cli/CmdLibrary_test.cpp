/*
 * Checks the "library" command, which reads a music library property list and prints the document
 * the program posts. Library and Key build synthetic property lists of any size, which the fixture
 * writes into a per-test temporary folder. The tests compare the tool's output byte for byte with
 * TDOC_iTunesLibrary run in-process, check the summary counts, the errors and usage codes, and the
 * behaviour against a pipe that closes early. When a corpus of real libraries sits beside the
 * sources, each file is also checked field by field and by a save after reloading.
 */
#include "library/Data_iTunesLibrary.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDomDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TRun
{
    int ExitCode = -1;
    // Starts as CrashExit so that a run that never finished is not taken for a normal exit.
    QProcess::ExitStatus Status = QProcess::CrashExit;
    QByteArray Out;
    QByteArray Err;
};

// Status is returned beside the code because exitCode() means nothing after a crash.
TRun RunCli(const QStringList& AArgs)
{
    QProcess p;
    p.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), AArgs);
    EXPECT_TRUE(p.waitForStarted());
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.exitStatus(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Builds one property list entry. For example, Key("Name", "string", "x") gives
// "<key>Name</key><string>x</string>\n". The value is inserted unescaped, so callers pass already
// escaped text such as "&amp;".
QByteArray Key(const QByteArray& AKey, const QByteArray& AKind, const QByteArray& AValue)
{
    return "<key>" + AKey + "</key><" + AKind + ">" + AValue + "</" + AKind + ">\n";
}

// Builds ATracks tracks with IDs 1 to ATracks, persistent IDs "p1", "p2" and so on, and one
// playlist "All" that lists every track twice. Library(3) therefore has 3 tracks, 1 playlist and 6
// entries. AExtra is appended inside every track dict to add a field.
QByteArray Library(int ATracks, const QByteArray& AExtra = {})
{
    QByteArray tracks;
    QByteArray items;
    for (int i = 1; i <= ATracks; ++i) {
        const QByteArray id = QByteArray::number(i);
        tracks += "<key>" + id + "</key><dict>" + Key("Track ID", "integer", id) + Key("Persistent ID", "string", "p" + id)
            + Key("Name", "string", "Song &amp; " + id) + Key("Location", "string", "file://localhost/C:/Music/" + id + ".mp3") + AExtra
            + "</dict>\n";
        items += "<dict>" + Key("Track ID", "integer", id) + "</dict>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        + Key("Music Folder", "string", "file://localhost/C:/Music/") + Key("Library Persistent ID", "string", "LIB")
        + "<key>Tracks</key><dict>" + tracks + "</dict><key>Playlists</key><array><dict>" + Key("Name", "string", "All")
        + "<key>Playlist Items</key><array>" + items + items + "</array></dict></array></dict></plist>\n";
}

// The reference output: the same file read and written by the library class in this process.
QByteArray InProcessDocument(const QString& APath)
{
    TDOC_iTunesLibrary library;
    QString error;
    EXPECT_TRUE(TDOC_iTunesLibrary::ReadFromPListXML(APath, &library, error)) << error.toStdString();
    return library.SaveTo_Bytes(QString());
}

// Each test gets a fresh temporary folder in FDir. Write stores content there and returns the
// path.
class CmdLibrary : public ::testing::Test
{
protected:
    QString Write(const QByteArray& AContent, const QString& AName = QStringLiteral("lib.xml"))
    {
        const QString path = FDir.filePath(AName);
        EXPECT_TRUE(TestSupport::WriteFile(path, AContent));
        return path;
    }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(CmdLibrary, WritesTheDocumentAPosterSends)
{
    const QString path = Write(Library(3));
    const TRun r = RunCli({QStringLiteral("library"), path});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Err.isEmpty());
    EXPECT_TRUE(
        r.Out.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><Configuration><itunes_library "));
    // Byte-for-byte equality with the in-process document shows the tool adds or changes nothing.
    EXPECT_EQ(r.Out, InProcessDocument(path));
}

TEST_F(CmdLibrary, Summary)
{
    const TRun r = RunCli({QStringLiteral("library"), QStringLiteral("--summary"), Write(Library(3))});
    EXPECT_EQ(r.ExitCode, 0);
    // 6 entries come from the three tracks each listed twice.
    EXPECT_EQ(r.Out, "tracks: 3\nplaylists: 1\nplaylist entries: 6\npersistent id: LIB\n");
    EXPECT_TRUE(r.Err.isEmpty());
}

TEST_F(CmdLibrary, FailuresAndUsage)
{
    const QString missing = FDir.filePath(QStringLiteral("missing.xml"));
    struct TCase
    {
        const char* What;
        QStringList Args;
        int ExitCode;
        QByteArray Err; // expected start of standard error
    };
    const TCase cases[] = {
        {"missing file", {"library", missing}, 1, "error: iTunes Music Library XML not found at (" + missing.toUtf8() + ")\n"},
        {"missing file, summary", {"library", "--summary", missing}, 1, "error: iTunes Music Library XML not found at ("},
        {"no property list",
         {"library", Write("<dict/>", QStringLiteral("d.xml"))},
         1,
         "error: This doesn't look like a PList. (Missing \"plist\" root)\n"},
        {"invalid date",
         {"library", Write(Library(1, Key("Date Added", "date", "2019-13-01")), QStringLiteral("bad.xml"))},
         1,
         "error: Invalid date in iTunes Music Library XML: \"2019-13-01\"\n"},
        {"no file", {"library"}, 2, "usage: arvelle-cli library "},
        {"two files", {"library", "a", "b"}, 2, "usage: arvelle-cli library "},
        {"unknown option", {"library", "--fast", "a"}, 2, "usage: arvelle-cli library "},
    };
    for (const TCase& c : cases) {
        const TRun r = RunCli(c.Args);
        EXPECT_EQ(r.Status, QProcess::NormalExit) << c.What;
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.What;
        EXPECT_TRUE(r.Err.startsWith(c.Err)) << c.What << ": " << r.Err.toStdString();
        // No failure writes anything to standard output.
        EXPECT_TRUE(r.Out.isEmpty()) << c.What;
    }
}

TEST_F(CmdLibrary, AClosedPipeEndsOutputWithoutACrash)
{
    // A document far bigger than a pipe's buffer, to a reader that leaves at once.
    const QString path = Write(Library(4000));
    // bash binds "$0" to the tool and "$1" to the file. head leaves after 10 bytes, and
    // PIPESTATUS[0] prints the tool's own exit status rather than that of head.
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" library \"$1\" | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}"),
                 TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), path});
    ASSERT_TRUE(shell.waitForFinished(60000));
    // 1 for the failed write; a death by SIGPIPE would give 141.
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), "1");
}

TEST(CmdLibraryRealLibraries, DocumentsMatchWhatTheReaderKept)
{
    // Optional corpus next to the source tree; without it the test is skipped, not failed.
    const QString dir = QDir::cleanPath(TestSupport::SourceDir() + QStringLiteral("/../shared/corpus/real"));
    if (!QDir(dir).exists())
        GTEST_SKIP() << "no corpus of real libraries at " << dir.toStdString() << "; skipped";
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir + u'/' + name;
        const TRun r = RunCli({QStringLiteral("library"), path});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();

        TDOC_iTunesLibrary kept;
        QString error;
        ASSERT_TRUE(TDOC_iTunesLibrary::ReadFromPListXML(path, &kept, error));

        QDomDocument doc;
        // mid(3) drops the three bytes before the XML declaration so that the DOM parser sees the
        // document only.
        ASSERT_TRUE(bool(doc.setContent(r.Out.mid(3)))) << "not well-formed";
        const QDomElement library = doc.documentElement().firstChildElement(QStringLiteral("itunes_library"));
        EXPECT_EQ(library.attribute(QStringLiteral("persistent_id")), kept.PersistentID());
        const QDomNodeList tracks = library.firstChildElement(QStringLiteral("tracks")).childNodes();
        // Tracks appear in the document in the reader's order, so index i matches kept.Track(i).
        ASSERT_EQ(tracks.size(), kept.TrackCount());
        for (int i = 0; i < tracks.size(); ++i) {
            const QDomElement t = tracks.at(i).toElement();
            const TDOC_iTunesLibrary_Track& k = *kept.Track(i);
            EXPECT_EQ(t.tagName(), QStringLiteral("track"));
            EXPECT_EQ(t.firstChildElement(QStringLiteral("id")).text(), QString::number(k.ID()));
            EXPECT_EQ(t.firstChildElement(QStringLiteral("persistent_id")).text(), k.PersistentID());
            EXPECT_EQ(t.firstChildElement(QStringLiteral("name")).text(), k.Name());
            EXPECT_EQ(t.firstChildElement(QStringLiteral("relative_location")).text(), k.RelativeLocation());
            // Every track element carries the same fixed count of child nodes, whether or not the
            // source track had the fields.
            EXPECT_EQ(t.childNodes().size(), 18);
        }
        const QDomNodeList playlists = library.firstChildElement(QStringLiteral("playlists")).childNodes();
        ASSERT_EQ(playlists.size(), kept.PlaylistCount());
        for (int i = 0; i < playlists.size(); ++i) {
            const QDomElement p = playlists.at(i).toElement();
            QStringList ids;
            const QDomNodeList entries = p.firstChildElement(QStringLiteral("tracks")).childNodes();
            for (int j = 0; j < entries.size(); ++j)
                ids << entries.at(j).toElement().text();
            EXPECT_EQ(p.firstChildElement(QStringLiteral("name")).text(), kept.Playlist(i)->Name());
            // Playlist entries are written as track persistent IDs and compared in order.
            EXPECT_EQ(ids, kept.Playlist(i)->TrackPersistentIDs());
        }
        // And loaded back, the document is the same library.
        TDOC_iTunesLibrary reloaded;
        // Reading the output back and saving it again must give the same bytes, so the document
        // holds everything it needs.
        ASSERT_TRUE(reloaded.LoadFrom_String(QString::fromUtf8(r.Out.mid(3))));
        EXPECT_EQ(reloaded.SaveTo_Bytes(QString()), r.Out);
    }
}
