/*
 * Tests the simulated server process directly over HTTP. The tests cover where its store action
 * may write, how it keeps timestamps and library documents across restarts, its request log,
 * readiness driven by drives, its statistics, stopping with requests in flight, and refusal of bad
 * command-line options. Each test starts a TSimProcess, often on a fresh loopback address, sends
 * requests with THttpClient, and checks status codes, bodies and the files left under the
 * simulator's root.
 */
#include "net/HttpClient.h"
#include "support/LoopbackAddress.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// URL prefixes; the action name and its parameters are appended.
const QString ITunes = QStringLiteral("/zaq/api/1/manage/itunes/extended?action=");
const QString Drive = QStringLiteral("/zaq/api/1/manage/externalmusicdrive?action=");

// Lists every file below ARoot, hidden ones included, as sorted relative paths, so comparisons do
// not depend on traversal order and include the timestamp journal.
QStringList FilesBelow(const QString& ARoot)
{
    QStringList files;
    QDirIterator it(ARoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(ARoot).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

TEST(CorvanaSim, StoreRefusesNamesOutsideItsRoot)
{
    TSimProcess sim(TestSupport::LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    THttpClient client;
    // Pid and name are given already percent-encoded. Only plain relative names inside a plain pid
    // folder are accepted. Parent steps, absolute or drive-letter paths, empty names, names ending
    // in a separator, and pids that are empty, contain a separator, are .. or are the journal's
    // name are all refused with 400.
    struct TCase
    {
        const char* Pid;
        const char* RelName;
        int Code;
    } cases[] = {
        {"P", "Music%2Fa.mp3", 200},
        {"P", "Music%5Cb.mp3", 200}, // a backslash separates folders
        {"P", "x%2F..%2F..%2Fescape.mp3", 400},
        {"P", "..%5C..%5Cescape.mp3", 400},
        {"P", "%2Fetc%2Fescape", 400},
        {"P", "%5Cescape", 400},
        {"P", "C%3A%2Fescape.mp3", 400},
        {"P", "", 400},
        {"P", "Music%2F", 400},
        {"..", "escape.mp3", 400},
        {".timestamps", "taken.mp3", 400}, // the name of the timestamp journal
        {"a%2Fb", "escape.mp3", 400},
        {"", "escape.mp3", 400},
    };
    for (const auto& c : cases) {
        const QString url = sim.Url(ITunes
                                    + QStringLiteral("media_store&itunespid=%1&relname=%2&dts=2020-01-01_00:00:00")
                                          .arg(QLatin1String(c.Pid), QLatin1String(c.RelName)));
        EXPECT_EQ(client.Post(url, "data").Code, c.Code) << c.Pid << " " << c.RelName;
    }
    // Only the two accepted stores and the journal exist; the backslash became a folder just like
    // the slash.
    EXPECT_EQ(FilesBelow(sim.Root()), QStringList({".timestamps", "P/Music/a.mp3", "P/Music/b.mp3"}));
    // The root's parent holds no file named escape, so nothing was written outside the root.
    EXPECT_TRUE(FilesBelow(QFileInfo(sim.Root()).path()).filter(QStringLiteral("escape")).isEmpty());
}

TEST(CorvanaSim, TimestampsAndLibraryDocuments)
{
    TSimProcess sim(TestSupport::LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    THttpClient client;
    const QString getdts = sim.Url(ITunes + QStringLiteral("media_getdts&itunespid=P&relname=a.mp3"));
    // A name never stored has no timestamp.
    EXPECT_EQ(client.Get(getdts).Code, 404);
    ASSERT_TRUE(
        client.Post(sim.Url(ITunes + QStringLiteral("media_store&itunespid=P&relname=a.mp3&dts=2021-02-03_04:05:06")), "x").Success());
    const THttpReply dts = client.Get(getdts);
    EXPECT_EQ(dts.Code, 200);
    // The timestamp is returned exactly as it was given to media_store.
    EXPECT_EQ(dts.Body, QByteArray("2021-02-03_04:05:06"));

    const QString store = sim.Url(ITunes + QStringLiteral("xml_store&itunespid=P"));
    // The accepted document starts with a UTF-8 byte order mark and is stored byte for byte as
    // P.xml.
    const QByteArray good = "\xEF\xBB\xBF<?xml version=\"1.0\"?><Configuration><itunes_library/></Configuration>";
    EXPECT_EQ(client.Post(store, "<Configuration><itunes_library>").Code, 400);
    EXPECT_EQ(client.Post(store, "<Configuration><track/></Configuration>").Code, 400);
    EXPECT_EQ(client.Post(store, "<itunes_library/>").Code, 400);               // must sit below the document element
    EXPECT_EQ(FilesBelow(sim.Root()), QStringList({".timestamps", "P/a.mp3"})); // nothing half-stored
    EXPECT_EQ(client.Post(store, good).Code, 200);
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/P.xml")), good);
    // The store action accepts only POST.
    EXPECT_EQ(client.Get(store).Code, 405);
}

// A server started again keeps what it held: the files and their timestamps.
TEST(CorvanaSim, RestartedOnTheSameRootKnowsItsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("root"));
    const QStringList onRoot{QStringLiteral("--root"), root}; // the last --root counts
    // Both lambdas use a fresh client on each call, so every request uses its own connection.
    const auto getdts = [](const TSimProcess& ASim, const char* APid, const char* ARel) {
        return THttpClient().Get(
            ASim.Url(ITunes + QStringLiteral("media_getdts&itunespid=%1&relname=%2").arg(QLatin1String(APid), QLatin1String(ARel))));
    };
    const auto store = [](const TSimProcess& ASim, const char* APid, const char* ARel, const char* ADts) {
        return THttpClient()
            .Post(ASim.Url(ITunes
                           + QStringLiteral("media_store&itunespid=%1&relname=%2&dts=%3")
                                 .arg(QLatin1String(APid), QLatin1String(ARel), QLatin1String(ADts))),
                  "x")
            .Code;
    };
    {
        // All four runs use the same address and root, so each start follows a stopped run on the
        // same data.
        TSimProcess first(QStringLiteral("127.0.3.108"), onRoot);
        ASSERT_TRUE(first.Started());
        EXPECT_EQ(store(first, "P", "Music%2Fa.mp3", "2021-02-03_04:05:06"), 200);
        EXPECT_EQ(store(first, "P", "b%0Ac.mp3", "2021-01-01_00:00:00"), 200); // a line break in a name
        EXPECT_EQ(store(first, "P", "b%0Ac.mp3", "2022-01-01_00:00:00"), 200); // replaced
        EXPECT_EQ(store(first, "Q", "Music%2Fa.mp3", "2020-12-31_23:59:59"), 200);
        EXPECT_EQ(store(first, "P", "gone.mp3", "2020-01-01_00:00:00"), 200);
        EXPECT_TRUE(first.Stop());
    }
    // Removed while no server runs, to check that a restart does not report files that are gone.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/P/gone.mp3")));
    {
        TSimProcess second(QStringLiteral("127.0.3.108"), onRoot);
        ASSERT_TRUE(second.Started());
        struct TCase
        {
            const char* Pid;
            const char* Rel;
            int Code;
            QByteArray Dts;
        } cases[] = {
            {"P", "Music%2Fa.mp3", 200, "2021-02-03_04:05:06"},
            {"P", "b%0Ac.mp3", 200, "2022-01-01_00:00:00"},
            {"Q", "Music%2Fa.mp3", 200, "2020-12-31_23:59:59"},
            {"P", "gone.mp3", 404, ""}, // the file went while the server was down
            {"P", "never.mp3", 404, ""},
        };
        for (const auto& c : cases) {
            const THttpReply reply = getdts(second, c.Pid, c.Rel);
            EXPECT_EQ(reply.Code, c.Code) << c.Pid << " " << c.Rel;
            EXPECT_EQ(reply.Body, c.Dts) << c.Pid << " " << c.Rel;
        }
        EXPECT_TRUE(second.Stop());
    }

    // A journal cut off mid-record (a run that died while writing) keeps what came before.
    QFile journal(root + QStringLiteral("/.timestamps"));
    // Append mode keeps the earlier records; the bytes written form an incomplete record at the
    // end.
    ASSERT_TRUE(journal.open(QIODevice::Append));
    journal.write("T1:P9:Music%2Fa");
    journal.close();
    TSimProcess third(QStringLiteral("127.0.3.108"), onRoot);
    ASSERT_TRUE(third.Started());
    EXPECT_EQ(getdts(third, "P", "Music%2Fa.mp3").Body, QByteArray("2021-02-03_04:05:06"));
    // Storing after the cut tail must still work.
    EXPECT_EQ(store(third, "P", "new.mp3", "2023-01-01_00:00:00"), 200);
    EXPECT_TRUE(third.Stop());
    // The fourth run finds the record written after the cut tail and the older record of the other
    // pid, so the cut tail damaged neither.
    TSimProcess fourth(QStringLiteral("127.0.3.108"), onRoot);
    ASSERT_TRUE(fourth.Started());
    EXPECT_EQ(getdts(fourth, "P", "new.mp3").Body, QByteArray("2023-01-01_00:00:00"));
    EXPECT_EQ(getdts(fourth, "Q", "Music%2Fa.mp3").Body, QByteArray("2020-12-31_23:59:59"));
}

TEST(CorvanaSim, LogEndsFollowEachRequestBeforeItsReply)
{
    // --log-ends adds an END line with the status code after each logged request, and the fault
    // makes every media_store answer 507.
    TSimProcess sim(QStringLiteral("127.0.3.109"),
                    {QStringLiteral("--log-ends"), QStringLiteral("--fault"), QStringLiteral("media_store=507")});
    ASSERT_TRUE(sim.Started());
    THttpClient client;
    const QString ready = ITunes + QStringLiteral("is_ready");
    const QString store = ITunes + QStringLiteral("media_store&itunespid=P&relname=a.mp3&dts=2021-02-03_04:05:06");
    EXPECT_EQ(client.Get(sim.Url(ready)).Code, 200);
    EXPECT_EQ(client.Post(sim.Url(store), "x").Code, 507);
    client.Get(sim.Url(QStringLiteral("/sim/stats"))); // not the system API: not logged
    // The log lines can arrive after the replies, so the test waits until four are there.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sim.RequestLines().size() >= 4; }));
    EXPECT_EQ(sim.RequestLines(),
              QStringList({QStringLiteral("GET ") + ready, QStringLiteral("END 200 GET ") + ready, QStringLiteral("POST ") + store,
                           QStringLiteral("END 507 POST ") + store}));
}

TEST(CorvanaSim, DrivesDecideReadiness)
{
    TSimProcess blank(TestSupport::LoopbackAddress(), {QStringLiteral("--drives"), QStringLiteral("blank")});
    ASSERT_TRUE(blank.Started());
    THttpClient client;
    EXPECT_EQ(client.Get(blank.Url(ITunes + QStringLiteral("is_ready"))).Code, 503);
    // A blank drive cannot be mounted until it is formatted.
    EXPECT_EQ(client.Get(blank.Url(Drive + QStringLiteral("mount&device=%2Fdev%2Fsdb"))).Code, 409);
    // An unknown device gives 404, and a missing device parameter gives 400.
    EXPECT_EQ(client.Get(blank.Url(Drive + QStringLiteral("format&device=%2Fdev%2Fsdx"))).Code, 404);
    EXPECT_EQ(client.Get(blank.Url(Drive + QStringLiteral("format"))).Code, 400);
    const THttpReply formatted = client.Get(blank.Url(Drive + QStringLiteral("format&device=%2Fdev%2Fsdb")));
    EXPECT_EQ(formatted.Code, 200);
    EXPECT_TRUE(formatted.Body.contains("<available>true</available>"));
    EXPECT_TRUE(formatted.Body.contains("<partition_volume_label>KX_MUSIC</partition_volume_label>"));
    EXPECT_EQ(client.Get(blank.Url(ITunes + QStringLiteral("is_ready"))).Code, 200);
    // Dismounting makes the drive unavailable and readiness drops back to 503.
    EXPECT_TRUE(client.Get(blank.Url(Drive + QStringLiteral("dismount"))).Body.contains("<available>false</available>"));
    EXPECT_EQ(client.Get(blank.Url(ITunes + QStringLiteral("is_ready"))).Code, 503);
    // Once formatted, the drive can be mounted again and readiness returns.
    EXPECT_EQ(client.Get(blank.Url(Drive + QStringLiteral("mount&device=%2Fdev%2Fsdb"))).Code, 200);
    EXPECT_EQ(client.Get(blank.Url(ITunes + QStringLiteral("is_ready"))).Code, 200);

    TSimProcess two(TestSupport::LoopbackAddress(), {QStringLiteral("--drives"), QStringLiteral("two")});
    ASSERT_TRUE(two.Started());
    EXPECT_EQ(client.Get(two.Url(Drive + QStringLiteral("fetch"))).Body.count("<external_drive>"), 2);
    TSimProcess none(TestSupport::LoopbackAddress(), {QStringLiteral("--drives"), QStringLiteral("none")});
    ASSERT_TRUE(none.Started());
    EXPECT_EQ(client.Get(none.Url(ITunes + QStringLiteral("is_ready"))).Code, 503);
    // Either form of the empty element is accepted.
    EXPECT_TRUE(client.Get(none.Url(Drive + QStringLiteral("fetch"))).Body.contains("<external_drives/>")
                || client.Get(none.Url(Drive + QStringLiteral("fetch"))).Body.contains("<external_drives></external_drives>"));
}

TEST(CorvanaSim, StatsCountApiConnectionsAndRequests)
{
    // The serial holds angle brackets to check that the discover document escapes them.
    TSimProcess sim(TestSupport::LoopbackAddress(),
                    {QStringLiteral("--serial"), QStringLiteral("S<1>"), QStringLiteral("--model"), QStringLiteral("VARN2")});
    ASSERT_TRUE(sim.Started());
    // At start every known action counts zero, and discover has no entry until it is used.
    EXPECT_EQ(
        sim.Stats(),
        QJsonDocument::fromJson(R"({"connections": 0, "actions": {"is_ready": 0, "media_getdts": 0, "media_store": 0, "xml_store": 0}})")
            .object());
    {
        THttpClient one;
        for (int i = 0; i < 3; ++i)
            one.Get(sim.Url(ITunes + QStringLiteral("is_ready")));
        const THttpReply doc = one.Get(sim.Url(QStringLiteral("/zaq/api/1/discover")));
        EXPECT_TRUE(doc.Body.contains("software_serial_number=\"S&lt;1&gt;\""));
        EXPECT_TRUE(doc.Body.contains("model=\"VARN2\""));
        one.Get(sim.Url(QStringLiteral("/sim/stats")));
    }
    THttpClient().Get(sim.Url(ITunes + QStringLiteral("media_getdts&itunespid=P&relname=x")));
    THttpClient().Get(sim.Url(ITunes + QStringLiteral("no_such_action")));
    THttpClient().Get(sim.Url(QStringLiteral("/sim/stats")));
    const QJsonObject stats = sim.Stats();
    // Three connections: the client one, then the clients for media_getdts and no_such_action.
    // This holds only if one client keeps a single connection and the last client, which asks only
    // for /sim/stats, is not counted.
    EXPECT_EQ(stats.value(QStringLiteral("connections")).toInt(), 3);
    const QJsonObject actions = stats.value(QStringLiteral("actions")).toObject();
    EXPECT_EQ(actions.value(QStringLiteral("is_ready")).toInt(), 3);
    EXPECT_EQ(actions.value(QStringLiteral("media_getdts")).toInt(), 1);
    EXPECT_EQ(actions.value(QStringLiteral("discover")).toInt(), 1);
    // An unknown action is not recorded at all.
    EXPECT_FALSE(actions.contains(QStringLiteral("no_such_action")));
}

TEST(CorvanaSim, StopsCleanlyWithHangingRequestsAndIdleConnections)
{
    // rescan never answers and is_ready answers after 300 ms.
    TSimProcess sim(
        TestSupport::LoopbackAddress(),
        {QStringLiteral("--fault"), QStringLiteral("rescan=hang"), QStringLiteral("--fault"), QStringLiteral("is_ready=slow:300")});
    ASSERT_TRUE(sim.Started());
    // This client keeps its connection open after the reply, leaving an idle connection for the
    // stop.
    THttpClient idle;
    QElapsedTimer slow;
    slow.start();
    EXPECT_EQ(idle.Get(sim.Url(ITunes + QStringLiteral("is_ready"))).Code, 200);
    EXPECT_GE(slow.elapsed(), 300);
    std::thread hanging([&] { THttpClient().Get(sim.Url(ITunes + QStringLiteral("rescan"))); });
    // Waits until the hanging request has reached the server.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sim.ActionCount(QStringLiteral("rescan")) == 1; }));
    QElapsedTimer timer;
    timer.start();
    // The stop must finish within 3 seconds despite the idle connection and the hanging request.
    EXPECT_TRUE(sim.Stop());
    EXPECT_LT(timer.elapsed(), 3000);
    // Joined after the stop, so the hanging request must end once the server is gone.
    hanging.join();
}

TEST(CorvanaSim, RefusesBadOptions)
{
    const QString address = TestSupport::LoopbackAddress();
    // Each list either lacks --address or --root, or gives a --fault or --drives value the
    // simulator rejects.
    for (const QStringList& args : {QStringList{"--root", "/tmp/x"}, QStringList{"--address", address},
                                    QStringList{"--address", address, "--root", "/tmp/x", "--fault", "is_ready=teapot"},
                                    QStringList{"--address", address, "--root", "/tmp/x", "--fault", "is_ready=drip:0"},
                                    QStringList{"--address", address, "--root", "/tmp/x", "--fault", "is_ready=drop-after"},
                                    QStringList{"--address", address, "--root", "/tmp/x", "--drives", "three"}}) {
        QProcess sim;
        sim.start(TestSupport::BinDir() + QStringLiteral("/corvana-sim"), args);
        // Each run must end within 5 seconds with exit code 2.
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 2) << args.join(u' ').toStdString();
    }
}
