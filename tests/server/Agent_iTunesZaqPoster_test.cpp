/*
 * Tests the library poster end to end against the simulator. A post checks readiness, queries each
 * accepted track's stored timestamp, uploads files that are missing or newer, and finally stores
 * the library document. TLibraryOnDisk builds a library whose tracks point at real files of chosen
 * ages. Post runs one poster to its end and copies out what its callback saw. Actions,
 * StoredRelNames and ReadWire read the simulator's request log to check order, counts and overlap.
 * The cases cover name encoding, the local timestamp, refusals, extension filtering, upload
 * failures, a server that stops answering, cancellation and the connection pool.
 */
#include "server/Agent_iTunesZaqPoster.h"
#include "support/LoopbackAddress.h"
#include "support/ShortLimits.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>

using TestSupport::LoopbackAddress;
using TestSupport::ShortLimits;

namespace {

// Every upload is stored under a folder of this name, and the library document under this name
// plus .xml.
const QString Pid = QStringLiteral("1A2B3C4D5E6F7081");

// A library whose tracks name real files below a music folder, as the reader
// makes it from a property list.
class TLibraryOnDisk
{
public:
    TLibraryOnDisk()
    {
        // The music folder lives in a temporary directory, which is removed together with this
        // object.
        FMusic = FDir.filePath(QStringLiteral("iTunes Media"));
        QDir().mkpath(FMusic);
        Library.SetPersistentID(Pid);
        // The folder is given as an encoded file URL with a trailing slash, and relative locations
        // such as Song.MP3 are taken below it.
        Library.SetOriginalMusicFolder(QUrl::fromLocalFile(FMusic + QLatin1Char('/')).toString(QUrl::FullyEncoded));
    }

    // Adds a track for ARelPath below the music folder and writes its file
    // (unless AContent is null); gives the file's path.
    QString Add(const QString& ARelPath, const QByteArray& AContent, int AAgeSeconds = 3600)
    {
        const QString path = FMusic + QLatin1Char('/') + ARelPath;
        // A null AContent adds a track whose file does not exist. An empty but non-null array
        // writes an empty file, which still counts as a file to upload.
        if (!AContent.isNull()) {
            QDir().mkpath(QFileInfo(path).path());
            EXPECT_TRUE(TestSupport::WriteFile(path, AContent));
            SetAge(path, AAgeSeconds);
        }
        auto track = std::make_unique<TDOC_iTunesLibrary_Track>();
        // IDs start at 100 and persistent IDs count up from 0000000000000001, both taken from the
        // track count before this track is added.
        track->SetID(Library.TrackCount() + 100);
        track->SetName(QFileInfo(path).baseName());
        track->SetPersistentID(QStringLiteral("%1").arg(Library.TrackCount() + 1, 16, 10, QLatin1Char('0')));
        track->SetOriginalLocation(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        track->SetRelativeLocation(
            TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(track->HostLocation(), Library.HostMusicLocation()));
        Library.AddTrack(std::move(track));
        return path;
    }

    // Backdates the modification time by ASeconds. Add uses an hour by default, so a new file is
    // older than the timestamp the server reports.
    static void SetAge(const QString& APath, int ASeconds)
    {
        QFile f(APath);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ASeconds), QFileDevice::FileModificationTime));
    }

    TDOC_iTunesLibrary Library;

private:
    QTemporaryDir FDir;
    QString FMusic;
};

struct TPostOutcome
{
    bool Called = false;
    bool Success = false;
    QString ErrorMsg;
    bool DriveOK = false;
    TPosterProgress Progress;
};

// Builds and runs one poster with the given filter, limits and pool size. Both reply bounds are
// set to the reply timeout, so the library upload also waits no longer than ALimits allows.
// AExtensions is passed by address and must outlive the poster, which the wait for destruction
// ensures.
TPostOutcome Post(const QString& AAddress, const TDOC_iTunesLibrary* ALibrary, const QStringList& AExtensions = {},
                  const THttpLimits& ALimits = ShortLimits(), int AConnections = TAgent_iTunesZaqPoster::DefaultConnections)
{
    TPostOutcome out;
    auto* poster = new TAgent_iTunesZaqPoster(AAddress, ALibrary, &AExtensions);
    poster->SetConnections(AConnections);
    bool gone = false;
    QObject::connect(poster, &QObject::destroyed, [&] { gone = true; });
    poster->SetLimits(ALimits);
    poster->SetReplyBounds({ALimits.ReplyTimeout, ALimits.ReplyTimeout});
    poster->SetOnTerminate([&](TAgent_iTunesZaqPoster& A) {
        out.Called = true;
        out.Success = A.Success();
        out.ErrorMsg = A.ErrorMsg();
        out.DriveOK = A.Status_DriveOK();
        out.Progress = A.Progress();
    });
    poster->start();
    // Sixty seconds allows for the hundred-track cases. out is read only after the poster is gone,
    // so its callback can no longer write to it.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return gone; }, std::chrono::seconds(60)));
    EXPECT_TRUE(out.Called);
    return out;
}

QStringList Actions(const TSimProcess& ASim)
{
    QStringList actions;
    for (const QString& line : ASim.RequestLines()) {
        const qsizetype at = line.indexOf(QStringLiteral("action="));
        // Takes the value of action= up to the next ampersand, once for each logged request in
        // order.
        actions << line.mid(at + 7).section(QLatin1Char('&'), 0, 0);
    }
    return actions;
}

// The relname of each media_store request in log order, still query-encoded as it went over the
// wire.
QStringList StoredRelNames(const TSimProcess& ASim)
{
    QStringList names;
    for (const QString& line : ASim.RequestLines())
        if (line.contains(QStringLiteral("action=media_store")))
            names << line.section(QStringLiteral("&relname="), 1).section(QLatin1Char('&'), 0, 0);
    return names;
}

// What the server saw of one post, from a request log with end lines.
struct TWire
{
    // Targets of the query and upload requests, in the order they started.
    QStringList Queries, Uploads;
    int Library = 0;
    // Set when an upload starts while another upload is still open.
    bool UploadsOverlapped = false;
    // Set when the library request starts while an upload is still open.
    bool LibraryBeforeAnUploadEnded = false;
    // The largest number of timestamp queries open at the same time.
    int MostQueriesAtOnce = 0;
};

// Walks a log written with --log-ends: a request line opens an entry, an END line closes it, and
// counters of open requests per action produce the overlap flags. For example, POST upload, POST
// upload, END, END sets UploadsOverlapped, because the second upload starts while one is open.
TWire ReadWire(const QStringList& ALines)
{
    TWire wire;
    int uploadsOpen = 0, queriesOpen = 0;
    for (const QString& line : ALines) {
        const bool end = line.startsWith(QStringLiteral("END "));
        // An END line has three words before its target (END, the status, the method), and a
        // request line has one, so the target is field 3 or field 1.
        const QString target = line.section(QLatin1Char(' '), end ? 3 : 1);
        const QString action = target.section(QStringLiteral("action="), 1).section(QLatin1Char('&'), 0, 0);
        if (action == QStringLiteral("media_store")) {
            if (!end) {
                wire.Uploads << target;
                wire.UploadsOverlapped = wire.UploadsOverlapped || uploadsOpen > 0;
            }
            uploadsOpen += end ? -1 : 1;
        } else if (action == QStringLiteral("media_getdts")) {
            if (!end)
                wire.Queries << target;
            queriesOpen += end ? -1 : 1;
            // Taken after the increment, so a single open query counts as 1.
            wire.MostQueriesAtOnce = std::max(wire.MostQueriesAtOnce, queriesOpen);
        } else if (action == QStringLiteral("xml_store") && !end) {
            ++wire.Library;
            wire.LibraryBeforeAnUploadEnded = wire.LibraryBeforeAnUploadEnded || uploadsOpen > 0;
        }
    }
    return wire;
}

} // namespace

TEST(Poster, UploadsMissingAndNewerFilesOnlyOverOneConnectionEachPost)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    TLibraryOnDisk disk;
    // 70000 + 3 + 0 bytes gives the 70003 checked below. The empty file still counts as an
    // uploaded file.
    const QString a = disk.Add(QStringLiteral("Music/A/01 One.mp3"), QByteArray(70000, 'a'));
    const QString b = disk.Add(QStringLiteral("Music/B/02 Two.m4a"), QByteArray("two"));
    const QString c = disk.Add(QStringLiteral("Music/C/03 Three.mp3"), QByteArray(""));

    // One connection: every request in walk order (the pool's order is tested below).
    const auto post = [&] { return Post(sim.Address(), &disk.Library, {}, ShortLimits(), 1); };
    TPostOutcome first = post();
    EXPECT_TRUE(first.Success) << first.ErrorMsg.toStdString();
    EXPECT_TRUE(first.DriveOK);
    EXPECT_EQ(first.Progress.FilesUploaded, 3);
    EXPECT_EQ(first.Progress.BytesUploaded, 70003);
    EXPECT_EQ(Actions(sim),
              QStringList(
                  {"is_ready", "media_getdts", "media_store", "media_getdts", "media_store", "media_getdts", "media_store", "xml_store"}));
    // The simulator's connection count is cumulative, so the second post below makes it 2.
    EXPECT_EQ(sim.Connections(), 1);
    for (const QString& path : {a, b, c})
        EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/") + Pid + path.mid(path.indexOf(QStringLiteral("/Music/")))),
                  TestSupport::ReadFile(path));
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/") + Pid + QStringLiteral(".xml")), disk.Library.SaveTo_Bytes());

    // Unchanged: nothing goes up again.
    TPostOutcome second = post();
    EXPECT_TRUE(second.Success);
    // All three tracks are accepted again, but the server's timestamps are not older, so nothing
    // is due.
    EXPECT_EQ(second.Progress.TracksAccepted, 3);
    EXPECT_EQ(second.Progress.FilesToUpload, 0);
    EXPECT_EQ(sim.ActionCount(QStringLiteral("media_store")), 3);
    EXPECT_EQ(sim.ActionCount(QStringLiteral("xml_store")), 2);
    EXPECT_EQ(sim.Connections(), 2);

    // A file changed after the server's copy goes again; equal ones do not.
    TLibraryOnDisk::SetAge(b, 60);
    TestSupport::WriteFile(b, "two, changed");
    // Writing sets the time to now, so the age is set again afterwards. Sixty seconds ago is later
    // than the hour-old time the server holds, so b goes up again.
    TLibraryOnDisk::SetAge(b, 60);
    TPostOutcome third = post();
    EXPECT_TRUE(third.Success);
    // mid(3) skips the three uploads of the first post; the second post sent none.
    EXPECT_EQ(StoredRelNames(sim).mid(3), QStringList({QStringLiteral("Music%2FB%2F02+Two.m4a")}));
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/") + Pid + QStringLiteral("/Music/B/02 Two.m4a")),
              QByteArray("two, changed"));
}

TEST(Poster, RelativeNameGoesDecodedAndQueryEncoded)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    TLibraryOnDisk disk;
    const QString path = disk.Add(QStringLiteral("Music/Café Live.mp3"), QByteArray("live"));
    // The library keeps the relative location percent-encoded. The lines below show it goes
    // decoded and query-encoded again, with + for the space.
    ASSERT_EQ(disk.Library.Track(0)->RelativeLocation(), QStringLiteral("Music/Caf%C3%A9%20Live.mp3"));
    ASSERT_TRUE(path.endsWith(QStringLiteral("Café Live.mp3")));
    EXPECT_TRUE(Post(sim.Address(), &disk.Library).Success);
    const QStringList lines = sim.RequestLines();
    // Readiness, query, upload and library: one request each.
    ASSERT_EQ(lines.size(), 4);
    const QString prefix = QStringLiteral("/zaq/api/1/manage/itunes/extended?action=");
    EXPECT_EQ(lines[1],
              QStringLiteral("GET ") + prefix + QStringLiteral("media_getdts&itunespid=") + Pid
                  + QStringLiteral("&relname=Music%2FCaf%C3%A9+Live.mp3"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("POST ") + prefix + QStringLiteral("media_store&itunespid=") + Pid
                                    + QStringLiteral("&relname=Music%2FCaf%C3%A9+Live.mp3&dts=")));
    EXPECT_EQ(lines[3], QStringLiteral("POST ") + prefix + QStringLiteral("xml_store&itunespid=") + Pid);
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/") + Pid + QStringLiteral("/Music/Café Live.mp3")), QByteArray("live"));
    // The timestamp sent is the file's local modification time, to the even second.
    const QDateTime modified = QFileInfo(path).lastModified();
    const QString dts = lines[2].section(QStringLiteral("&dts="), 1);
    // Odd seconds are rounded down, so 12:00:07 is sent as 12:00:06, and the colons travel as %3A.
    EXPECT_EQ(dts, modified.addSecs(-(modified.time().second() % 2)).toString(QStringLiteral("yyyy-MM-dd_HH'%3A'mm'%3A'ss")));
}

TEST(Poster, LocalFileTimeIsTheLocalModificationTimeToTheEvenSecond)
{
    // Summer time by rule in every year, so that an offset taken wrongly shows.
    struct TZone
    {
        QByteArray Old = qgetenv("TZ");
        bool Had = qEnvironmentVariableIsSet("TZ");
        // Setting TZ and then calling tzset makes the C library reload the zone. The destructor
        // restores the old value, or unsets TZ if it had none.
        TZone() { qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0"), ::tzset(); }
        ~TZone() { Had ? qputenv("TZ", Old) : qunsetenv("TZ"), ::tzset(); }
    } zone;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.mp3"));
    ASSERT_TRUE(TestSupport::WriteFile(path, "a"));
    const QDateTime times[] = {
        QDateTime(QDate(2001, 3, 4), QTime(5, 6, 7, 800)), QDateTime(QDate(2021, 7, 31), QTime(23, 59, 58)),
        QDateTime(QDate(1969, 7, 20), QTime(20, 17, 41)), // before the epoch
        QDateTime(QDate(2040, 6, 1), QTime(12, 0, 1)),    // beyond 32-bit seconds
    };
    for (const QDateTime& time : times) {
        SCOPED_TRACE(qPrintable(time.toString(Qt::ISODateWithMs)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
        file.close();
        const QDateTime modified = QFileInfo(path).lastModified();
        TDateTimeParts parts;
        parts.Year = modified.date().year();
        parts.Month = modified.date().month();
        parts.Day = modified.date().day();
        parts.Hour = modified.time().hour();
        parts.Minute = modified.time().minute();
        // Integer division drops an odd second: 41 becomes 40 and 7 becomes 6. The 800 ms of the
        // first time are dropped as well.
        parts.Second = modified.time().second() / 2 * 2;
        // The expected value goes through the same encoder, so what is checked is the local-time
        // reading and the rounding.
        EXPECT_EQ(TAgent_iTunesZaqPoster::LocalFileTime(path), DateTimeUtil::TryEncodeDateTime(parts));
    }
    // A folder, a missing file and a path with an embedded null character all give no time.
    EXPECT_FALSE(TAgent_iTunesZaqPoster::LocalFileTime(dir.path()));
    EXPECT_FALSE(TAgent_iTunesZaqPoster::LocalFileTime(dir.filePath(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(TAgent_iTunesZaqPoster::LocalFileTime(path + QChar(0) + QStringLiteral("x")));
}

TEST(Poster, NotReadyNoLibraryNoPersistentId)
{
    TLibraryOnDisk disk;
    disk.Add(QStringLiteral("x.mp3"), QByteArray("x"));
    TDOC_iTunesLibrary noPid;
    // A copy of the library with its persistent ID cleared.
    noPid.Duplicate(&disk.Library);
    noPid.SetPersistentID(QString());
    const QString notReady = QStringLiteral("The Corvana is not ready for iTunes.");

    struct TCase
    {
        QString Address;
        QStringList SimArgs; // no simulator when empty
        const TDOC_iTunesLibrary* Library;
        QString ErrorMsg;
        bool DriveOK;
        QStringList Requests;
    } cases[] = {
        {LoopbackAddress(), {"--fault", "is_ready=204"}, &disk.Library, notReady, false, {"is_ready"}},
        {LoopbackAddress(), {"--drives", "blank"}, &disk.Library, notReady, false, {"is_ready"}},
        {LoopbackAddress(), {}, &disk.Library, notReady, false, {}},
        {LoopbackAddress(), {"--drives", "two"}, nullptr, QStringLiteral("No library to process."), true, {"is_ready"}},
        {LoopbackAddress(), {"--drives", "formatted"}, &noPid, QStringLiteral("iTunes is missing a Persistent ID"), true, {"is_ready"}},
    };
    // The case with no simulator arguments starts no simulator, so readiness is refused and no log
    // is checked. A missing library or persistent ID is found only after readiness, which is why
    // DriveOK is true in those two cases.
    for (const auto& c : cases) {
        std::unique_ptr<TSimProcess> sim;
        if (!c.SimArgs.isEmpty()) {
            sim = std::make_unique<TSimProcess>(c.Address, c.SimArgs);
            ASSERT_TRUE(sim->Started());
        }
        TPostOutcome out = Post(c.Address, c.Library);
        EXPECT_FALSE(out.Success) << c.Address.toStdString();
        EXPECT_EQ(out.ErrorMsg, c.ErrorMsg) << c.Address.toStdString();
        EXPECT_EQ(out.DriveOK, c.DriveOK) << c.Address.toStdString();
        if (sim) {
            EXPECT_EQ(Actions(*sim), c.Requests) << c.Address.toStdString();
        }
    }
}

TEST(Poster, ExtensionsAndMissingFilesDecideWhichTracksAreQueried)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    TLibraryOnDisk disk;
    disk.Add(QStringLiteral("Song.MP3"), QByteArray("1"));
    disk.Add(QStringLiteral("Song.flac"), QByteArray("2"));
    disk.Add(QStringLiteral("Song.m4a"), QByteArray()); // listed, but no file
    disk.Add(QStringLiteral("dir.mp3/noext"), QByteArray("3"));
    // The listed m4a has no file, and the changed ending still names nothing on disk.
    disk.Library.Track(2)->SetOriginalLocation(disk.Library.Track(2)->OriginalLocation() + QStringLiteral("-gone.m4a"));

    // The filter ignores case, so Song.MP3 passes .mp3. The flac does not match, the m4a has no
    // file, and noext takes no extension from its folder dir.mp3, which leaves one accepted track
    // of four.
    TPostOutcome filtered = Post(sim.Address(), &disk.Library, {QStringLiteral(".mp3"), QStringLiteral(".m4a")});
    EXPECT_TRUE(filtered.Success);
    EXPECT_EQ(filtered.Progress.TracksExamined, 4);
    EXPECT_EQ(filtered.Progress.TracksAccepted, 1);
    EXPECT_EQ(StoredRelNames(sim), QStringList({QStringLiteral("Song.MP3")}));

    // With no filter three tracks are accepted; only the missing file is left out.
    TPostOutcome all = Post(sim.Address(), &disk.Library);
    EXPECT_TRUE(all.Success);
    EXPECT_EQ(all.Progress.TracksAccepted, 3);
    // Song.MP3 appears once, because the second post finds it unchanged on the server.
    EXPECT_EQ(StoredRelNames(sim), QStringList({"Song.MP3", "Song.flac", "dir.mp3%2Fnoext"}));
}

TEST(Poster, TrackWithATextXmlCannotHoldLeavesTheDocumentWritable)
{
    TSimProcess sim(QStringLiteral("127.0.3.67"));
    ASSERT_TRUE(sim.Started());
    TLibraryOnDisk disk;
    disk.Add(QStringLiteral("Music/a.mp3"), QByteArray("a"));
    auto radio = std::make_unique<TDOC_iTunesLibrary_Track>();
    radio->SetID(900);
    radio->SetName(QStringLiteral("Live"));
    radio->SetPersistentID(QStringLiteral("00000000000000FF"));
    radio->SetOriginalLocation(QStringLiteral("http://radio.example/live%01.mp3"));
    radio->SetRelativeLocation(
        TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(radio->HostLocation(), disk.Library.HostMusicLocation()));
    // The streamed track's host location holds the 0x01 character. The document must still be
    // stored, with all three tracks.
    ASSERT_TRUE(radio->HostLocation().contains(QChar(0x01)));
    disk.Library.AddTrack(std::move(radio));
    disk.Add(QStringLiteral("Music/b.mp3"), QByteArray("b"));

    TPostOutcome out = Post(sim.Address(), &disk.Library);
    EXPECT_TRUE(out.Success) << out.ErrorMsg.toStdString();
    const QByteArray stored = TestSupport::ReadFile(sim.Root() + QStringLiteral("/") + Pid + QStringLiteral(".xml"));
    EXPECT_EQ(stored, disk.Library.SaveTo_Bytes());
    EXPECT_EQ(stored.count("<track>"), 3);
    EXPECT_TRUE(stored.contains("<original_location>http://radio.example/live%01.mp3</original_location>"));
    EXPECT_TRUE(stored.contains("<host_location>http://radio.example/live\xEF\xBF\xBD.mp3</host_location>"));
    // Only the two local files go up; the streamed track is not uploaded.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("media_store")), 2);
}

TEST(Poster, EmptyLibrarySendsReadinessAndDocumentOnly)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    TDOC_iTunesLibrary empty;
    empty.SetPersistentID(Pid);
    EXPECT_TRUE(Post(sim.Address(), &empty).Success);
    // With no tracks there is no query and no upload, but the library document is still stored.
    EXPECT_EQ(Actions(sim), QStringList({"is_ready", "xml_store"}));
}

TEST(Poster, UploadFailuresAndTheLibraryUploadsOutcome)
{
    TLibraryOnDisk disk;
    disk.Add(QStringLiteral("a.mp3"), QByteArray(4 * 1024 * 1024, 'a'));
    disk.Add(QStringLiteral("b.mp3"), QByteArray(4 * 1024 * 1024, 'b'));
    // ErrorMsg holds an upload's failure reason when one was given. After 201 uploads, which give
    // none, the library's 202 gets a message of its own. A 201 upload counts as failed without a
    // message.
    struct TCase
    {
        QString Address;
        QStringList Faults;
        bool Success;
        QString ErrorMsg;
        int FilesFailed;
    } cases[] = {
        // A failed file does not fail the post; its reason stays in ErrorMsg.
        {LoopbackAddress(), {"media_store=500"}, true, QStringLiteral("Internal Server Error"), 2},
        // A dropped connection mid-upload fails that file only.
        {LoopbackAddress(), {"media_store=drop"}, true, QStringLiteral("The server closed the connection without answering"), 2},
        {LoopbackAddress(), {"media_store=201"}, true, QString(), 2},
        // Closed unanswered after the upload was read: each goes once.
        {LoopbackAddress(),
         {"media_store=drop-after-read", "xml_store=drop-after-read"},
         false,
         QStringLiteral("The server closed the connection without answering"),
         2},
        // Every failure of the library upload says what went wrong.
        {LoopbackAddress(), {"xml_store=cut"}, false, QStringLiteral("The server's reply broke off"), 0},
        {LoopbackAddress(), {"xml_store=garbage"}, false, QStringLiteral("The server's reply was not understood"), 0},
        {LoopbackAddress(), {"xml_store=drip:100"}, false, QStringLiteral("The server's reply took too long"), 0},
        {LoopbackAddress(), {"media_store=201", "xml_store=202"}, false, QStringLiteral("The server answered 202 Accepted"), 2},
        {LoopbackAddress(), {"xml_store=503"}, false, QStringLiteral("Service Unavailable"), 0},
        // A 2xx other than 200 fails the library upload without a message of its own.
        {LoopbackAddress(), {"media_store=404", "xml_store=202"}, false, QStringLiteral("Not Found"), 2},
        {LoopbackAddress(), {"xml_store=hang"}, false, QStringLiteral("The server did not answer in time"), 0},
        // No timestamp on the server: the file goes up.
        {LoopbackAddress(), {"media_getdts=500"}, true, QString(), 0},
    };
    for (const auto& c : cases) {
        QStringList args;
        for (const QString& f : c.Faults)
            args << QStringLiteral("--fault") << f;
        TSimProcess sim(c.Address, args);
        ASSERT_TRUE(sim.Started());
        QElapsedTimer timer;
        timer.start();
        TPostOutcome out = Post(sim.Address(), &disk.Library);
        EXPECT_EQ(out.Success, c.Success) << c.Address.toStdString();
        EXPECT_EQ(out.ErrorMsg, c.ErrorMsg) << c.Address.toStdString();
        EXPECT_EQ(out.Progress.FilesFailed, c.FilesFailed) << c.Address.toStdString();
        // Ten seconds bounds each case, including the hang on xml_store.
        EXPECT_LT(timer.elapsed(), 10000) << c.Address.toStdString();
        // Whatever the fault, each query and each upload goes exactly once and the library once:
        // nothing is sent again after a drop.
        EXPECT_EQ(sim.ActionCount(QStringLiteral("media_getdts")), 2) << c.Address.toStdString();
        EXPECT_EQ(sim.ActionCount(QStringLiteral("media_store")), 2) << c.Address.toStdString();
        EXPECT_EQ(sim.ActionCount(QStringLiteral("xml_store")), 1) << c.Address.toStdString();
    }
}

TEST(Poster, ServerThatStopsAnsweringEndsThePost)
{
    TLibraryOnDisk disk;
    for (int i = 0; i < 10; ++i)
        disk.Add(QStringLiteral("t%1.mp3").arg(i), QByteArray(100, char('a' + i)));
    // The counts 2, 1, 0 follow from three unanswered requests in a row: query, upload and query
    // go out, then the post ends without the library. A count of -1 is skipped because, with four
    // connections, queries ahead of the walk may already have gone out.
    struct TCase
    {
        const char* Address;
        QStringList Faults;
        bool Success;
        QString ErrorMsg;
        int Queried, Stored, Library; // -1: not counted
        int Connections = 1;
    } cases[] = {
        // Query, upload, query: three in a row without a reply.
        {"127.0.3.64", {"media_getdts=hang", "media_store=hang"}, false, QStringLiteral("The Corvana stopped answering."), 2, 1, 0},
        // The same when the server reads each request and closes: no request goes again.
        {"127.0.3.65",
         {"media_getdts=drop-after-read", "media_store=drop-after-read"},
         false,
         QStringLiteral("The Corvana stopped answering."),
         2,
         1,
         0},
        // Uploads that get no reply between answered queries: the server is there.
        {"127.0.3.66",
         {"media_store=drop-after-read"},
         true,
         QStringLiteral("The server closed the connection without answering"),
         10,
         10,
         1},
        // Queries that run ahead may have gone out, but the walk ends all the same.
        {"127.0.3.74", {"media_getdts=hang", "media_store=hang"}, false, QStringLiteral("The Corvana stopped answering."), -1, -1, 0, 4},
    };
    for (const auto& c : cases) {
        QStringList args;
        for (const QString& f : c.Faults)
            args << QStringLiteral("--fault") << f;
        TSimProcess sim(QString::fromLatin1(c.Address), args);
        ASSERT_TRUE(sim.Started());
        QElapsedTimer timer;
        timer.start();
        TPostOutcome out = Post(sim.Address(), &disk.Library, {}, ShortLimits(), c.Connections);
        EXPECT_EQ(out.Success, c.Success) << c.Address;
        EXPECT_EQ(out.ErrorMsg, c.ErrorMsg) << c.Address;
        if (c.Queried >= 0) {
            EXPECT_EQ(sim.ActionCount(QStringLiteral("media_getdts")), c.Queried) << c.Address;
        }
        if (c.Stored >= 0) {
            EXPECT_EQ(sim.ActionCount(QStringLiteral("media_store")), c.Stored) << c.Address;
        }
        EXPECT_EQ(sim.ActionCount(QStringLiteral("xml_store")), c.Library) << c.Address;
        // Eight seconds bounds every case, including the one with the pool of four.
        EXPECT_LT(timer.elapsed(), 8000) << c.Address;
    }
}

TEST(Poster, HangingReadinessEndsWithinTheTimeOuts)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("is_ready=hang")});
    ASSERT_TRUE(sim.Started());
    TLibraryOnDisk disk;
    QElapsedTimer timer;
    timer.start();
    TPostOutcome out = Post(sim.Address(), &disk.Library);
    EXPECT_FALSE(out.DriveOK);
    EXPECT_EQ(out.ErrorMsg, QStringLiteral("The Corvana is not ready for iTunes."));
    // Only readiness hangs, so the post ends after one reply timeout.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(Poster, CancelledMidWalkStillSendsTheLibraryAndNeverCallsBack)
{
    // Each query is slowed, so the walk is still running when it is abandoned.
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("media_getdts=slow:50")});
    ASSERT_TRUE(sim.Started());
    TLibraryOnDisk disk;
    for (int i = 0; i < 40; ++i)
        disk.Add(QStringLiteral("t%1.mp3").arg(i), QByteArray(100, char('a' + i % 26)));

    auto* poster = new TAgent_iTunesZaqPoster(sim.Address(), &disk.Library, nullptr);
    bool called = false;
    bool gone = false;
    QObject::connect(poster, &QObject::destroyed, [&] { gone = true; });
    poster->SetOnTerminate([&](TAgent_iTunesZaqPoster&) { called = true; });
    poster->start();
    // Progress is readable while it runs.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return poster->Progress().FilesUploaded >= 3; }));
    const TPosterProgress during = poster->Progress();
    EXPECT_EQ(during.Phase, TPosterProgress::TPhase::Walking);
    EXPECT_EQ(during.TracksTotal, 40);
    EXPECT_GE(during.TracksExamined, 3);
    // Abandoning mid-walk still stores the library document before the poster is destroyed, and
    // never calls back.
    poster->Abandon();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return gone; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(sim.ActionCount(QStringLiteral("xml_store")), 1);
    const int queried = sim.ActionCount(QStringLiteral("media_getdts"));
    EXPECT_GE(queried, 3);
    // Fewer than 40 queries shows that the walk stopped early.
    EXPECT_LT(queried, 40);
    EXPECT_EQ(Actions(sim).last(), QStringLiteral("xml_store"));
}

// Timestamp queries overlap on a pool of connections; uploads go one at a
// time, each once and after its own query, and the library document last.
TEST(Poster, QueriesOverlapWhileUploadsGoOneAtATimeAndTheLibraryLast)
{
    TLibraryOnDisk disk;
    const int tracks = 100;
    for (int i = 0; i < tracks; ++i)
        disk.Add(QStringLiteral("Music/t%1.mp3").arg(i), QByteArray(2000 + i, char('a' + i % 26)));
    struct TCase
    {
        const char* Address;
        int Connections;
        QStringList Faults;
        bool Cancel;
    } cases[] = {
        {"127.0.3.70", 1, {"media_getdts=slow:5"}, false},
        {"127.0.3.71", 4, {"media_getdts=slow:5"}, false},
        {"127.0.3.72", 4, {"media_getdts=slow:5", "media_store=500"}, false},
        {"127.0.3.73", 4, {"media_getdts=slow:20", "media_store=slow:5"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        // --log-ends adds an END line with the status each time a reply finishes, which ReadWire
        // relies on.
        QStringList args{QStringLiteral("--log-ends")};
        for (const QString& f : c.Faults)
            args << QStringLiteral("--fault") << f;
        TSimProcess sim(QString::fromLatin1(c.Address), args);
        ASSERT_TRUE(sim.Started());

        auto* poster = new TAgent_iTunesZaqPoster(sim.Address(), &disk.Library, nullptr);
        poster->SetLimits(ShortLimits());
        poster->SetConnections(c.Connections);
        bool gone = false;
        TPostOutcome out;
        QObject::connect(poster, &QObject::destroyed, [&] { gone = true; });
        poster->SetOnTerminate([&](TAgent_iTunesZaqPoster& A) {
            out.Called = true;
            out.Success = A.Success();
            out.Progress = A.Progress();
        });
        poster->start();
        if (c.Cancel) {
            ASSERT_TRUE(TestSupport::WaitFor([&] { return poster->Progress().FilesUploaded >= 5; }));
            QElapsedTimer cancelled;
            cancelled.start();
            poster->Abandon();
            ASSERT_TRUE(TestSupport::WaitFor([&] { return gone; }));
            EXPECT_LT(cancelled.elapsed(), 5000); // the queries in flight, the upload in flight, the library
            EXPECT_FALSE(out.Called);
        } else {
            ASSERT_TRUE(TestSupport::WaitFor([&] { return gone; }, std::chrono::seconds(60)));
            EXPECT_TRUE(out.Success);
        }

        // The library's END line can be logged after the poster is gone, so the log is polled
        // until its last line is an END.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return sim.RequestLines().last().startsWith(QStringLiteral("END ")); }));
        const TWire wire = ReadWire(sim.RequestLines());
        EXPECT_EQ(wire.Library, 1);
        EXPECT_FALSE(wire.UploadsOverlapped);
        EXPECT_FALSE(wire.LibraryBeforeAnUploadEnded);
        EXPECT_TRUE(sim.RequestLines().last().startsWith(QStringLiteral("END 200 POST"))); // the library's
        EXPECT_EQ(Actions(sim).last(), QStringLiteral("xml_store"));
        // Every query and upload once; every upload after its own query.
        const QSet<QString> queried(wire.Queries.begin(), wire.Queries.end());
        EXPECT_EQ(queried.size(), wire.Queries.size());
        const QSet<QString> uploaded(wire.Uploads.begin(), wire.Uploads.end());
        EXPECT_EQ(uploaded.size(), wire.Uploads.size());
        const QStringList lines = sim.RequestLines();
        for (const QString& upload : wire.Uploads) {
            const QString relname = upload.section(QStringLiteral("&relname="), 1).section(QLatin1Char('&'), 0, 0);
            // This matches the END of the query for the same relname, so each upload must follow
            // the completion of its own query, not only its start.
            const qsizetype query = lines.indexOf(QRegularExpression(QStringLiteral("^END \\d+ GET .*action=media_getdts&.*&relname=")
                                                                     + QRegularExpression::escape(relname) + u'$'));
            const qsizetype sent = lines.indexOf(QStringLiteral("POST ") + upload);
            EXPECT_GE(query, 0) << relname.toStdString();
            EXPECT_LT(query, sent) << relname.toStdString();
        }
        if (c.Cancel) {
            // The queries run only a short way ahead of the walk.
            EXPECT_LT(wire.Queries.size(), tracks);
            EXPECT_LT(wire.Uploads.size(), tracks);
        } else {
            EXPECT_EQ(wire.Queries.size(), tracks);
            EXPECT_EQ(wire.Uploads.size(), tracks);
            // With every upload answered 500 none counts as uploaded; otherwise all 100 do.
            EXPECT_EQ(out.Progress.FilesUploaded, c.Faults.join(u' ').contains(QStringLiteral("500")) ? 0 : tracks);
        }
        // One connection never has two queries open at once. A pool of four must have had more
        // than one open at some point.
        if (c.Connections > 1)
            EXPECT_GT(wire.MostQueriesAtOnce, 1);
        else
            EXPECT_EQ(wire.MostQueriesAtOnce, 1);
    }
}
