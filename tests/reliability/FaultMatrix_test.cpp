// Every request the program makes, against every way a server can misbehave:
// each cell ends within its bound with the documented outcome or a failure
// that says why, leaves no worker running, no file half-written, and sends
// nothing twice.

#include "discovery/CliTool_DiscoverZAQ.h"
#include "drive/Data_ExternalMusicDrive.h"
#include "server/Agent_HttpToSystem.h"
#include "server/Agent_iTunesZaqPoster.h"
#include "server/Constants.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"
#include "update/CliTool_FetchAppUpdate.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>

using namespace std::chrono_literals;
using TestSupport::WaitFor;

namespace {

// Each request kind the matrix exercises. Cells pairs each one with every TFault, and the test
// body chooses which Run helper drives it from the kind.
enum class TAction {
    IsReady,
    MediaGetDts,
    MediaStore,
    XmlStore,
    Discover,
    Fetch,
    Format,
    Mount,
    Dismount,
    Rescan,
    UpdateDescriptor,
    UpdateDownload
};

// Each way the server can misbehave for one action. None is a healthy server and Refused means no
// server at all, so only the remaining eleven reach the simulator as a --fault value.
enum class TFault {
    None,
    Refused,
    NotFound,
    ServerError,
    Hang,
    DropMidRequest,
    DropMidReply,
    DropAfterRead,
    Drip,
    Endless,
    Oversize,
    NotXml,
    Nested
};

// Cells iterates these arrays rather than the enumerations, so an enumerator left out of an array
// is never tested.
const TAction AllActions[]
    = {TAction::IsReady, TAction::MediaGetDts, TAction::MediaStore, TAction::XmlStore, TAction::Discover,         TAction::Fetch,
       TAction::Format,  TAction::Mount,       TAction::Dismount,   TAction::Rescan,   TAction::UpdateDescriptor, TAction::UpdateDownload};
// Twelve actions against thirteen faults make 156 cells, indexed 0 to 155 in action-major order.
const TFault AllFaults[] = {TFault::None,           TFault::Refused,      TFault::NotFound,      TFault::ServerError, TFault::Hang,
                            TFault::DropMidRequest, TFault::DropMidReply, TFault::DropAfterRead, TFault::Drip,        TFault::Endless,
                            TFault::Oversize,       TFault::NotXml,       TFault::Nested};

// One parameter of the suite. SetUp turns Index into an address of the cell's own, so no two cells
// share a server address.
struct TCell
{
    TAction Action;
    TFault Fault;
    int Index; // gives the cell its own address
};

// Feeds both PrintTo and the generated test names, so each result must contain only letters,
// digits and underscores. The final return is reached only for a value outside the enumeration.
const char* ActionName(TAction A)
{
    switch (A) {
    case TAction::IsReady: return "IsReady";
    case TAction::MediaGetDts: return "MediaGetDts";
    case TAction::MediaStore: return "MediaStore";
    case TAction::XmlStore: return "XmlStore";
    case TAction::Discover: return "Discover";
    case TAction::Fetch: return "Fetch";
    case TAction::Format: return "Format";
    case TAction::Mount: return "Mount";
    case TAction::Dismount: return "Dismount";
    case TAction::Rescan: return "Rescan";
    case TAction::UpdateDescriptor: return "UpdateDescriptor";
    case TAction::UpdateDownload: return "UpdateDownload";
    }
    return "?";
}

// Some names differ from the enumerators, so the test name says what the server did: None prints
// as Healthy and NotFound as NotFound404.
const char* FaultName(TFault AF)
{
    switch (AF) {
    case TFault::None: return "Healthy";
    case TFault::Refused: return "Refused";
    case TFault::NotFound: return "NotFound404";
    case TFault::ServerError: return "ServerError500";
    case TFault::Hang: return "Hang";
    case TFault::DropMidRequest: return "DropMidRequest";
    case TFault::DropMidReply: return "DropMidReply";
    case TFault::DropAfterRead: return "DropAfterRead";
    case TFault::Drip: return "SlowDrip";
    case TFault::Endless: return "EndlessBody";
    case TFault::Oversize: return "OversizeBody";
    case TFault::NotXml: return "NotXml";
    case TFault::Nested: return "DeeplyNestedXml";
    }
    return "?";
}

// The simulator's name for the action, under which faults and counts go.
QString SimAction(TAction A)
{
    switch (A) {
    case TAction::IsReady: return QStringLiteral("is_ready");
    case TAction::MediaGetDts: return QStringLiteral("media_getdts");
    case TAction::MediaStore: return QStringLiteral("media_store");
    case TAction::XmlStore: return QStringLiteral("xml_store");
    case TAction::Discover: return QStringLiteral("discover");
    case TAction::Fetch: return QStringLiteral("fetch");
    case TAction::Format: return QStringLiteral("format");
    case TAction::Mount: return QStringLiteral("mount");
    case TAction::Dismount: return QStringLiteral("dismount");
    case TAction::Rescan: return QStringLiteral("rescan");
    // The two update actions are counted under the file names the fetcher requests, which
    // RunUpdate writes into the simulator's root.
    case TAction::UpdateDescriptor: return QStringLiteral("update.xml");
    case TAction::UpdateDownload: return QStringLiteral("update.zip");
    }
    return {};
}

// Readable in test names and failure messages.
void PrintTo(const TCell& ACell, std::ostream* AOut)
{
    *AOut << ActionName(ACell.Action) << " against " << FaultName(ACell.Fault);
}

// Spells the fault in the simulator's --fault syntax. The number after drip's colon is passed on
// as it is.
QString SimFault(TFault AF)
{
    switch (AF) {
    case TFault::NotFound: return QStringLiteral("404");
    case TFault::ServerError: return QStringLiteral("500");
    case TFault::Hang: return QStringLiteral("hang");
    case TFault::DropMidRequest: return QStringLiteral("drop");
    case TFault::DropMidReply: return QStringLiteral("cut");
    case TFault::DropAfterRead: return QStringLiteral("drop-after-read");
    case TFault::Drip: return QStringLiteral("drip:50");
    case TFault::Endless: return QStringLiteral("endless");
    case TFault::Oversize: return QStringLiteral("oversize");
    case TFault::NotXml: return QStringLiteral("notxml");
    case TFault::Nested: return QStringLiteral("nested");
    case TFault::None:
    // Both give an empty string, because SetUp passes no --fault for either.
    case TFault::Refused: return {};
    }
    return {};
}

// A 200 whose body the client may read: the request itself went well.
bool ReplyIsWhole200(TFault AF)
{
    // The other ten faults are the ones the Run helpers treat as failing: Refused, 404, 500, Hang,
    // the three drops, Drip, Endless and Oversize.
    return AF == TFault::None || AF == TFault::NotXml || AF == TFault::Nested;
}

bool IsPosterAction(TAction A)
{
    // The four requests one post makes, in the order is_ready, media_getdts, media_store,
    // xml_store. All four run through RunPoster and get a four-request bound.
    return A == TAction::IsReady || A == TAction::MediaGetDts || A == TAction::MediaStore || A == TAction::XmlStore;
}

// Shortens every limit the HTTP layer applies, so that a Hang or Drip cell ends within about a
// second instead of at THttpLimits' defaults.
THttpLimits ShortLimits()
{
    THttpLimits limits;
    limits.ConnectTimeout = 1000ms;
    limits.ReplyTimeout = 500ms;
    limits.StallTime = 500ms;
    limits.SmallReplyTime = 500ms;
    return limits;
}

// The most one request may take under ShortLimits, with room for rounding.
constexpr auto PerRequest = 1500ms;
// Added to each cell's bound for start-up, teardown and scheduling. RunAgent abandons an agent
// after bound plus Slack, and the test fails if the whole run takes longer than that.
constexpr auto Slack = 2000ms;
// 4 << 20 is 4,194,304 bytes, above the 307,207-byte archive RunUpdate serves, so the healthy
// archive fits under the cap.
constexpr std::int64_t MaxDownload = 4 << 20;

// Gives the comm name of every thread in this process from /proc/self/task, joined by spaces, for
// the message shown when a worker outlives its cell.
QString ThreadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names << QString::fromUtf8(TestSupport::ReadFile(QStringLiteral("/proc/self/task/%1/comm").arg(task)).trimmed());
    return names.join(u' ');
}

// Reads the Threads: line of /proc/self/status. Gives -1 if the file cannot be opened or has no
// such line.
int ThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Fills ASize bytes from a 32-bit linear congruential sequence seeded with 12345, keeping the top
// eight bits of each step. The same size always gives the same bytes, so a cut or reordered upload
// shows as a mismatch.
QByteArray Payload(int ASize)
{
    QByteArray bytes(ASize, '\0');
    quint32 x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 24);
    }
    return bytes;
}

// Files below ADir whose name marks them as unfinished.
QStringList PartFiles(const QString& ADir)
{
    QStringList found;
    // Hidden is needed because the unfinished files start with a dot. Subdirectories reaches the
    // per-library folders that uploads are written under.
    QDirIterator it(ADir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QStringLiteral(".part-")))
            found << path;
    }
    return found;
}

// The library's persistent ID. The simulator stores the upload and the library document under this
// name, which RunPoster reads back.
const QString Pid = QStringLiteral("0123456789ABCDEF");

// What a cell ended with, for the checks common to all cells.
struct TOutcome
{
    // True when the agent's terminate callback ran, or when discovery went idle, within bound plus
    // Slack.
    bool Ended = false;
    // The action's own notion of success. When it is false, the test body requires Reason to be
    // non-blank.
    bool Ok = false;
    QString Reason;
};

// One instance per cell. SetUp starts the simulator if the cell needs one and records the thread
// count. The test body then runs the matching Run helper and checks the time taken, leftover
// threads and the simulator's records.
class FaultMatrix : public ::testing::TestWithParam<TCell>
{
protected:
    // Qt starts a thread of its own for the whole process (the system proxy
    // lookup) when the first socket binds: started here, before any cell
    // counts threads.
    static void SetUpTestSuite() { TCliTool_DiscoverZAQ warmUp(nullptr, QList<QHostAddress>{}); }

    void SetUp() override
    {
        const TCell& cell = GetParam();
        FAddress = QStringLiteral("127.0.113.%1").arg(cell.Index + 1);
        // Refused: nothing listens at the server's address. The update archive
        // alone is refused on a port of its own, after a healthy descriptor.
        const bool serverUp = cell.Fault != TFault::Refused || cell.Action == TAction::UpdateDownload;
        if (serverUp) {
            QStringList args;
            // Healthy and Refused cells pass no fault. A Refused UpdateDownload starts a healthy
            // server for the descriptor.
            if (cell.Fault != TFault::None && cell.Fault != TFault::Refused)
                args << QStringLiteral("--fault") << SimAction(cell.Action) + QLatin1Char('=') + SimFault(cell.Fault);
            FSim.emplace(FAddress, args);
            // A fatal failure in SetUp makes gtest skip the test body for this cell.
            ASSERT_TRUE(FSim->Started());
        }
        // Counted after the simulator is up, so the baseline includes whatever starting it left in
        // this process.
        FThreadsBefore = ThreadCount();
    }

    // The agent's thread is gone and every other worker of the cell with it.
    void ExpectNoWorkerLeft()
    {
        // Threads end some time after an agent is destroyed, so the count is polled for up to
        // three seconds rather than read once.
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= FThreadsBefore; }, 3s))
            << ThreadCount() << " threads, " << FThreadsBefore << " before the cell: " << ThreadNames().toStdString();
    }

    // Runs an agent to its end or until the bound has passed; abandons it then.
    template <class TAgentT>
    bool RunAgent(TAgentT* AAgent, std::chrono::milliseconds ABound, std::function<void(TAgentT&)> AOnDone)
    {
        // The agent is destroyed when it ends. The QPointer clears at that moment, which is how
        // the waits below see the end.
        QPointer<TAgentT> guard(AAgent);
        bool called = false;
        // The callback captures locals by reference, which is why both waits below run before this
        // function returns.
        AAgent->SetOnTerminate([&](TAgentT& A) {
            called = true;
            AOnDone(A);
        });
        AAgent->start();
        // A cell still running after bound plus Slack is abandoned and reported as not ended.
        WaitFor([&] { return guard.isNull(); }, ABound + Slack);
        if (!guard.isNull()) {
            // Abandon ends the agent without calling back, so called stays false and Ended reports
            // the overrun.
            guard->Abandon();
            WaitFor([&] { return guard.isNull(); }, 10s);
        }
        return called;
    }

    TOutcome RunPoster(std::chrono::milliseconds ABound);
    TOutcome RunDiscover(std::chrono::milliseconds ABound);
    TOutcome RunSystemAgent(std::chrono::milliseconds ABound);
    TOutcome RunRescan(std::chrono::milliseconds ABound);
    TOutcome RunUpdate(std::chrono::milliseconds ABound);

    QString FAddress;
    // Empty for a Refused cell, so nothing listens at FAddress. The Run helpers test it before
    // reading the simulator's counts.
    std::optional<TSimProcess> FSim;
    int FThreadsBefore = 0;
    // Scratch folder for the cell's music file and the update fetcher's temp folder, removed
    // together with the fixture.
    QTemporaryDir FLocal;
};

// Builds a one-track library on disk, posts it with every limit shortened, and checks the outcome
// the cell's fault should give at the step it targets.
TOutcome FaultMatrix::RunPoster(std::chrono::milliseconds ABound)
{
    const TCell& cell = GetParam();
    // One track, older than the server's nothing, so every call is made.
    const QString music = FLocal.filePath(QStringLiteral("Music"));
    QDir().mkpath(music + QStringLiteral("/Artist"));
    const QString path = music + QStringLiteral("/Artist/Song.mp3");
    const QByteArray content = Payload(256 * 1024);
    EXPECT_TRUE(TestSupport::WriteFile(path, content));
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    TDOC_iTunesLibrary library;
    library.SetPersistentID(Pid);
    library.SetOriginalMusicFolder(QUrl::fromLocalFile(music + QLatin1Char('/')).toString(QUrl::FullyEncoded));
    auto track = std::make_unique<TDOC_iTunesLibrary_Track>();
    track->SetID(100);
    track->SetName(QStringLiteral("Song"));
    track->SetPersistentID(QStringLiteral("00000000000000A1"));
    track->SetOriginalLocation(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    // Derived from the host location against the library's music folder. The poster sends it as
    // relname.
    track->SetRelativeLocation(
        TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(track->HostLocation(), library.HostMusicLocation()));
    library.AddTrack(std::move(track));

    // With no extensions, every track passes the filter.
    const QStringList extensions;
    // The poster is destroyed when it ends, and RunAgent follows it through a QPointer, so it is
    // not deleted here.
    auto* poster = new TAgent_iTunesZaqPoster(FAddress, &library, &extensions);
    poster->SetLimits(ShortLimits());
    // The library upload's own, longer bound is shortened as well.
    TServerReplyBounds bounds;
    bounds.Usual = bounds.Slow = ShortLimits().ReplyTimeout;
    poster->SetReplyBounds(bounds);
    bool success = false, driveOK = false;
    QString error;
    TPosterProgress progress;
    TOutcome out;
    out.Ended = RunAgent<TAgent_iTunesZaqPoster>(poster, ABound, [&](TAgent_iTunesZaqPoster& A) {
        success = A.Success();
        driveOK = A.Status_DriveOK();
        error = A.ErrorMsg();
        progress = A.Progress();
    });
    out.Ok = success;
    out.Reason = error;

    // True for the ten faults without a whole 200. For NotXml and Nested, the checks below expect
    // what a healthy server gives.
    const bool faultBites = !ReplyIsWhole200(cell.Fault);
    // Nothing listening refuses every call: the post ends at readiness.
    switch (cell.Fault == TFault::Refused ? TAction::IsReady : cell.Action) {
    case TAction::IsReady:
        // Any readiness reply but a whole 200 ends the post before it starts.
        EXPECT_EQ(driveOK, !faultBites);
        EXPECT_EQ(success, !faultBites);
        if (faultBites) {
            EXPECT_EQ(error, QStringLiteral("The Corvana is not ready for iTunes."));
        }
        break;
    case TAction::MediaGetDts:
        // No usable timestamp counts as none: the file goes anyway.
        EXPECT_TRUE(success) << error.toStdString();
        EXPECT_EQ(progress.FilesUploaded, 1);
        break;
    case TAction::MediaStore:
        // A failed upload does not fail the post, but it is said why.
        EXPECT_TRUE(success) << error.toStdString();
        EXPECT_EQ(progress.FilesFailed, faultBites ? 1 : 0);
        if (faultBites) {
            EXPECT_FALSE(error.isEmpty());
        }
        break;
    // The library document decides the post: unless its store gets a whole 200, the post fails.
    case TAction::XmlStore: EXPECT_EQ(success, !faultBites); break;
    // The test body sends only the four poster actions here.
    default: break;
    }
    // Only a healthy cell checks the stored copy: the file's bytes under the library folder and
    // the document beside it.
    if (cell.Fault == TFault::None) {
        EXPECT_EQ(TestSupport::ReadFile(FSim->Root() + QStringLiteral("/") + Pid + QStringLiteral("/Artist/Song.mp3")), content);
        EXPECT_TRUE(QFile::exists(FSim->Root() + QStringLiteral("/") + Pid + QStringLiteral(".xml")));
    }
    // A failed readiness check must stop the post before any query or document goes out. FSim is
    // empty for Refused.
    if (FSim && cell.Action == TAction::IsReady && faultBites) {
        EXPECT_EQ(FSim->ActionCount(QStringLiteral("media_getdts")), 0);
        EXPECT_EQ(FSim->ActionCount(QStringLiteral("xml_store")), 0);
    }
    // Whatever the fault, each poster request goes at most once: a drop or a timeout must not lead
    // to a resend.
    if (FSim)
        for (const char* action : {"is_ready", "media_getdts", "media_store", "xml_store"}) {
            EXPECT_LE(FSim->ActionCount(QString::fromLatin1(action)), 1) << action << " was sent twice";
        }
    return out;
}

// AddZAQ marks the client busy through the callback, and the cell has ended when busy goes back to
// false.
TOutcome FaultMatrix::RunDiscover(std::chrono::milliseconds ABound)
{
    const TCell& cell = GetParam();
    TOutcome out;
    struct TRecord
    {
        QString IPAddress, SwSerialNo;
    };
    std::optional<TRecord> record;
    {
        TCliTool_DiscoverZAQ client(nullptr, QList<QHostAddress>{});
        client.SetFetchLimits(ShortLimits());
        bool busy = false;
        client.SetOnBusyChange([&](QObject*, bool AIsBusy) { busy = AIsBusy; });
        EXPECT_TRUE(client.AddZAQ(FAddress));
        // If AddZAQ did not set busy at once, the wait below would pass immediately.
        EXPECT_TRUE(busy);
        out.Ended = WaitFor([&] { return !busy; }, ABound + Slack);
        if (!client.Discovered().empty())
            record = TRecord{client.Discovered().front()->IPAddress(), client.Discovered().front()->SwSerialNo()};
        // Called even after a clean end, so a fetch still running past the bound is stopped before
        // the client goes.
        client.Cancel();
    }
    out.Ok = record.has_value();
    // A fetch that fails adds nothing and tells nobody; a 200 that is no
    // document still adds the server, without serial numbers.
    out.Reason = out.Ok ? QString() : QStringLiteral("nothing added");
    EXPECT_EQ(out.Ok, ReplyIsWhole200(cell.Fault));
    if (record) {
        EXPECT_EQ(record->IPAddress, FAddress);
        // A healthy server reports SIM00000001. NotXml and Nested still add the server, but with
        // an empty serial.
        EXPECT_EQ(record->SwSerialNo, cell.Fault == TFault::None ? QStringLiteral("SIM00000001") : QString());
    }
    return out;
}

// Drives Fetch, Format, Mount and Dismount as drive-management requests whose reply is read as a
// drive document.
TOutcome FaultMatrix::RunSystemAgent(std::chrono::milliseconds ABound)
{
    const TCell& cell = GetParam();
    const QString action = SimAction(cell.Action);
    QString url = TUriTool_ServerSystemAPI::GetUrl(FAddress, sarpManage_ExternalMusicDrive, action);
    // Format and Mount carry a device parameter, already query-encoded.
    if (cell.Action == TAction::Format || cell.Action == TAction::Mount)
        url += QStringLiteral("&device=%2Fdev%2Fsdb");
    using TDriveAgent = TAgent_HttpToSystem<TDOC_ExternalMusicDrive>;
    auto* agent = new TDriveAgent(url);
    agent->SetLimits(ShortLimits());
    TOutcome out;
    int code = 0;
    bool received = false, available = false;
    out.Ended = RunAgent<TDriveAgent>(agent, ABound, [&](TDriveAgent& A) {
        out.Ok = A.Success();
        out.Reason = A.ResponseText();
        code = A.ResponseCode();
        received = A.Data_Received() != nullptr;
        available = received && A.Data_Received()->Available();
    });
    // Success means exactly a whole 200. 404, 500, timeouts and broken bodies all fail.
    EXPECT_EQ(out.Ok, ReplyIsWhole200(cell.Fault));
    // Received exactly on success; a reply that is no drive document leaves its defaults.
    EXPECT_EQ(received, out.Ok);
    if (ReplyIsWhole200(cell.Fault) && cell.Fault != TFault::None) {
        EXPECT_FALSE(available);
    }
    // An HTTP error keeps the status code and the reason phrase, which also serves as the
    // non-blank Reason the test body requires.
    if (cell.Fault == TFault::NotFound || cell.Fault == TFault::ServerError) {
        EXPECT_EQ(code, cell.Fault == TFault::NotFound ? 404 : 500);
        EXPECT_EQ(out.Reason, cell.Fault == TFault::NotFound ? QStringLiteral("Not Found") : QStringLiteral("Internal Server Error"));
    }
    return out;
}

// Rescan replies with plain text, read by the text agent instead of a document. A healthy server
// answers OK.
TOutcome FaultMatrix::RunRescan(std::chrono::milliseconds ABound)
{
    const TCell& cell = GetParam();
    auto* agent = new TAgent_HttpToText(TUriTool_ServerSystemAPI::GetUrl(FAddress, sarpManage_iTunes_Extended, QStringLiteral("rescan")));
    agent->SetLimits(ShortLimits());
    TOutcome out;
    QString text;
    out.Ended = RunAgent<TAgent_HttpToText>(agent, ABound, [&](TAgent_HttpToText& A) {
        out.Ok = A.Success();
        out.Reason = A.ResponseText();
        if (A.Data_Received())
            text = *A.Data_Received();
    });
    EXPECT_EQ(out.Ok, ReplyIsWhole200(cell.Fault));
    if (cell.Fault == TFault::None) {
        EXPECT_EQ(text, QStringLiteral("OK"));
    }
    return out;
}

// Serves a descriptor that points at an archive, runs the fetcher through both requests, and
// checks that the archive is held whole or not at all and the temp folder ends up empty.
TOutcome FaultMatrix::RunUpdate(std::chrono::milliseconds ABound)
{
    const TCell& cell = GetParam();
    const QByteArray archive = Payload(300 * 1024 + 7);
    // The archive is refused on a port where nothing listens.
    const int archivePort = cell.Fault == TFault::Refused ? 9721 : 9720;
    // No simulator means a refused descriptor, so the fetch fails at its first request and no
    // files are written.
    if (FSim) {
        const QString descriptor = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><ZAQv2_Application_Update><application_update>"
                                                  "<application_name>Arvelle</application_name><version>9.0</version>"
                                                  "<setup_win_filename>Arvelle-9.0.zip</setup_win_filename>"
                                                  "<setup_win_url>http://%1:%2/sim/files/update.zip</setup_win_url>"
                                                  "<setup_win_kind>ZIP</setup_win_kind></application_update></ZAQv2_Application_Update>")
                                       .arg(FAddress)
                                       .arg(archivePort);
        EXPECT_TRUE(TestSupport::WriteFile(FSim->Root() + QStringLiteral("/update.xml"), descriptor.toUtf8()));
        EXPECT_TRUE(TestSupport::WriteFile(FSim->Root() + QStringLiteral("/update.zip"), archive));
    }
    const QString temp = FLocal.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    // The descriptor offers 9.0 against 1.0 here, and the healthy cell expects the archive to be
    // fetched.
    auto* fetcher = new TFetchThread(QStringLiteral("http://%1:9720/sim/files/update.xml").arg(FAddress), QStringLiteral("1.0"));
    fetcher->Http().SetLimits(ShortLimits());
    fetcher->SetTempFolder(temp);
    fetcher->SetMaxDownloadBytes(MaxDownload);
    TOutcome out;
    bool described = false;
    QByteArray held;
    bool heldFile = false;
    out.Ended = RunAgent<TFetchThread>(fetcher, ABound, [&](TFetchThread& A) {
        described = A.Data() != nullptr;
        out.Reason = A.CheckError();
        if (auto zip = A.TakeZipFile()) {
            heldFile = true;
            // Rewound, so the whole file is read whatever its position when handed over.
            zip->seek(0);
            held = zip->readAll();
        }
    });
    // CheckError is the only failure signal: an empty string counts as success.
    out.Ok = out.Reason.isEmpty();
    // Any fault on the descriptor, including NotXml and Nested, leaves no descriptor and must stop
    // the archive request.
    const bool descriptorFault = cell.Action == TAction::UpdateDescriptor && cell.Fault != TFault::None;
    EXPECT_EQ(described, !descriptorFault);
    // For an archive cell the outcome follows the archive reply alone. For a descriptor cell it is
    // success only when the descriptor is healthy.
    EXPECT_EQ(out.Ok, cell.Action == TAction::UpdateDownload ? ReplyIsWhole200(cell.Fault) : !descriptorFault);
    // An archive is held whole or not at all, and nothing of it stays behind.
    EXPECT_EQ(heldFile, out.Ok);
    // An archive is bytes: a body that is no XML is one too.
    if (heldFile && (cell.Action == TAction::UpdateDescriptor || cell.Fault == TFault::None)) {
        EXPECT_EQ(held, archive);
    } else if (heldFile && cell.Fault == TFault::NotXml) {
        // In that case the held file is the simulator's fixed non-XML body.
        EXPECT_EQ(held, QByteArray("this is not XML: <<"));
    }
    // Polled, because the fetcher's partial file can be removed after the callback. Any leftover
    // name is printed on failure.
    EXPECT_TRUE(WaitFor([&] { return QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }, 2s))
        << QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
    if (FSim) {
        EXPECT_LE(FSim->ActionCount(QStringLiteral("update.xml")), 1);
        EXPECT_LE(FSim->ActionCount(QStringLiteral("update.zip")), 1);
        if (descriptorFault) {
            EXPECT_EQ(FSim->ActionCount(QStringLiteral("update.zip")), 0);
        }
    }
    return out;
}

// Each cell's bound is its request count times PerRequest: 4 × 1500 = 6000 ms for a post, 2 × 1500
// = 3000 ms for an update, and 1500 ms otherwise.
TEST_P(FaultMatrix, EndsBoundedAndClean)
{
    const TCell& cell = GetParam();
    int requests = 1;
    if (IsPosterAction(cell.Action))
        requests = 4;
    else if (cell.Action == TAction::UpdateDescriptor || cell.Action == TAction::UpdateDownload)
        requests = 2;
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(requests * PerRequest);

    QElapsedTimer timer;
    timer.start();
    TOutcome out;
    if (IsPosterAction(cell.Action))
        out = RunPoster(bound);
    else if (cell.Action == TAction::Discover)
        out = RunDiscover(bound);
    else if (cell.Action == TAction::Rescan)
        out = RunRescan(bound);
    else if (cell.Action == TAction::UpdateDescriptor || cell.Action == TAction::UpdateDownload)
        out = RunUpdate(bound);
    else
        out = RunSystemAgent(bound);
    // Measured across the whole helper, including teardown of the client or agent, not only the
    // request.
    const auto elapsed = std::chrono::milliseconds(timer.elapsed());

    EXPECT_TRUE(out.Ended) << "did not end within " << (bound + Slack).count() << " ms";
    EXPECT_LT(elapsed, bound + Slack);
    if (!out.Ok) {
        EXPECT_FALSE(out.Reason.trimmed().isEmpty()) << "a failure without a reason";
    }
    ExpectNoWorkerLeft();

    if (FSim) {
        // The simulator's own bookkeeping: it stops cleanly and keeps no
        // unfinished upload.
        EXPECT_LE(FSim->ActionCount(SimAction(cell.Action)), 1) << "sent twice";
        // Stopped before the scan, so no upload is still being written while the folder is read.
        EXPECT_TRUE(FSim->Stop());
        // Any .part- file left over means the simulator kept an upload that was cut off.
        EXPECT_EQ(PartFiles(FSim->Root()), QStringList());
    }
}

// Builds the 156 cells in action-major order. Index is the vector's size before each push, so the
// first cell gets 0.
std::vector<TCell> Cells()
{
    std::vector<TCell> cells;
    for (TAction action : AllActions)
        for (TFault fault : AllFaults)
            cells.push_back(TCell{action, fault, int(cells.size())});
    return cells;
}

// Joins action and fault, as in Mount_SlowDrip, so each cell can be filtered and reported on its
// own.
INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, ::testing::ValuesIn(Cells()), [](const ::testing::TestParamInfo<TCell>& AInfo) {
    return std::string(ActionName(AInfo.param.Action)) + "_" + FaultName(AInfo.param.Fault);
});

} // namespace
