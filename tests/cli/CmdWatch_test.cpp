// arvelle-cli watch against simulated servers named by address, so nothing is
// broadcast; every run has a settings folder of its own.
#include "cli/PListOnDisk.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Path of the stored document below a simulator's root folder; the tests check whether it exists
// to tell whether a post reached that server.
const QString DocumentName = QStringLiteral("/0123456789ABCDEF.xml");

// A watch process with its own settings folder; the settings file is written
// first when a check interval is given.
class TWatch
{
public:
    // The settings file is written before the process starts, because the process reads its
    // settings at start. It turns autodiscovery off and sets the check interval. Pointing
    // XDG_CONFIG_HOME at the private temporary folder keeps each run away from the user's real
    // settings and from every other run.
    explicit TWatch(const QStringList& AArgs, int ACheckInterval = 0)
    {
        // With an interval of zero no settings file is written, so the process starts with an
        // empty settings folder.
        if (ACheckInterval > 0) {
            const QByteArray settings
                = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ZAQ_iTunes_Helper_Configuration><configuration>"
                  "<itunes_xml_autodiscover>false</itunes_xml_autodiscover><itunes_xml_checkinterval_inseconds>"
                + QByteArray::number(ACheckInterval)
                + "</itunes_xml_checkinterval_inseconds></configuration></ZAQ_iTunes_Helper_Configuration>\r\n";
            TestSupport::WriteFile(FConfig.filePath(QStringLiteral("ZAQiTunesHelper.xml")), settings);
        }
        // The system environment is copied so that everything else the binary needs stays as it
        // is; only the settings location changes.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FConfig.path());
        FProcess.setProcessEnvironment(env);
        // The arguments are always "watch" followed by the caller's own arguments.
        FProcess.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), QStringList{QStringLiteral("watch")} + AArgs);
        FProcess.waitForStarted();
    }
    // A process still running when the test ends, for example after a failed assertion, is killed
    // and reaped here so it does not outlive the test.
    ~TWatch()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    // Exit code, or -1 when it did not end in time or ended by a signal.
    int Wait(int AMs = 60000)
    {
        // Returns -1 on timeout. The default of 60 seconds bounds a run that hangs.
        if (!FProcess.waitForFinished(AMs))
            return -1;
        // A crash or death by a signal counts as -1, so it can never be mistaken for a real exit
        // code.
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    // Sends a raw POSIX signal to the child's pid. This lets a test send SIGINT as well as
    // SIGTERM.
    void Signal(int ASignal) { ::kill(pid_t(FProcess.processId()), ASignal); }
    // readAllStandardOutput drains the pipe, so the text is kept in FOut and each call returns
    // everything seen so far. This is what lets WaitFor loops and later checks see earlier lines.
    // Err, by contrast, returns only the bytes that arrived since its last call.
    QString Out()
    {
        FOut += QString::fromUtf8(FProcess.readAllStandardOutput());
        return FOut;
    }
    QString Err() { return QString::fromUtf8(FProcess.readAllStandardError()); }
    bool Running() const { return FProcess.state() == QProcess::Running; }

private:
    QTemporaryDir FConfig;
    QProcess FProcess;
    QString FOut;
};

} // namespace

// Two simulators are started: one ready, and one whose drives are blank so it reports not ready.
// Each case lists addresses to post to, an expected exit code and the lines that must appear in
// stdout. A single failed post or a missing server gives exit 1.
TEST(CliWatch, OnceExitsZeroOnlyWhenEveryPostSucceeded)
{
    TSimProcess ready(QStringLiteral("127.0.41.1"));
    TSimProcess notReady(QStringLiteral("127.0.41.2"), {QStringLiteral("--drives"), QStringLiteral("blank")});
    ASSERT_TRUE(ready.Started() && notReady.Started());
    // Two tracks, which the ", 2 tracks, 0 playlists" check below relies on.
    TPListOnDisk plist({QStringLiteral("one.mp3"), QStringLiteral("two.m4a")});

    struct TCase
    {
        const char* What;
        QStringList Addresses;
        int Exit;
        QStringList Lines;
    };
    // The third address in the last case has no simulator behind it, so the run must report
    // "server not found" and fail.
    const TCase cases[] = {
        {"one ready server", {"127.0.41.1"}, 0, {"server found: 127.0.41.1 SIM00000001", "post finished: 127.0.41.1: Data posted on "}},
        {"a server whose drive is not ready",
         {"127.0.41.1", "127.0.41.2"},
         1,
         {"post finished: 127.0.41.1: Data posted on ", "post finished: 127.0.41.2: Error: The Corvana is not ready for iTunes."}},
        {"nothing at an address", {"127.0.41.1", "127.0.41.3"}, 1, {"server not found: 127.0.41.3: no connection"}},
    };
    for (const TCase& c : cases) {
        QStringList args{QStringLiteral("--once"), QStringLiteral("--library"), plist.Path};
        for (const QString& a : c.Addresses)
            args << QStringLiteral("--address") << a;
        // A fresh process for each case, with no settings file because no interval is passed.
        TWatch watch(args);
        // Out() in the failure message accumulates, so the next line still sees the complete
        // output.
        EXPECT_EQ(watch.Wait(), c.Exit) << c.What << "\n" << watch.Out().toStdString() << watch.Err().toStdString();
        const QString out = watch.Out();
        EXPECT_TRUE(out.contains(QStringLiteral("library: Not changed since: "))) << c.What;
        EXPECT_TRUE(out.contains(QStringLiteral(", 2 tracks, 0 playlists"))) << c.What << "\n" << out.toStdString();
        for (const QString& line : c.Lines)
            EXPECT_TRUE(out.contains(line)) << c.What << ": " << line.toStdString() << "\n" << out.toStdString();
        // Not a terminal: no progress line.
        EXPECT_FALSE(out.contains(u'\r')) << c.What;
    }
    // PListOnDisk fills each file with its own name, so the copy on the ready server must hold
    // "two.m4a". The not-ready server must never have stored the document.
    EXPECT_EQ(TestSupport::ReadFile(ready.Root() + QStringLiteral("/0123456789ABCDEF/two.m4a")), QByteArray("two.m4a"));
    EXPECT_TRUE(QFile::exists(ready.Root() + DocumentName));
    EXPECT_FALSE(QFile::exists(notReady.Root() + DocumentName));
}

// Both a missing library file and one that will not parse must end with exit 1 and post nothing.
TEST(CliWatch, OnceFailsWithoutALibrary)
{
    TSimProcess sim(QStringLiteral("127.0.41.4"));
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    // The Tracks dictionary is never closed, so the property list is truncated.
    TestSupport::WriteFile(broken, "<?xml version=\"1.0\"?><plist><dict><key>Tracks</key><dict>");
    for (const QString& library : {dir.filePath(QStringLiteral("missing.xml")), broken}) {
        TWatch watch({QStringLiteral("--once"), QStringLiteral("--library"), library, QStringLiteral("--address"), sim.Address()});
        EXPECT_EQ(watch.Wait(), 1) << library.toStdString() << "\n" << watch.Out().toStdString();
    }
    EXPECT_FALSE(QFile::exists(sim.Root() + DocumentName));
}

// Each bad argument list must exit with 2, print either the usage text or a "watch: " message on
// stderr, and leave stdout empty. By contrast, --help exits 0 and prints the usage on stdout.
TEST(CliWatch, ArgumentsItCannotUseEndItBeforeAnythingStarts)
{
    const QStringList cases[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("stray")},
        {QStringLiteral("--library")}, // no value
        {QStringLiteral("--address"), QStringLiteral("1.2.3")},
        {QStringLiteral("--seconds"), QStringLiteral("0")},
        {QStringLiteral("--seconds"), QStringLiteral("soon")},
    };
    for (const QStringList& args : cases) {
        TWatch watch(args);
        EXPECT_EQ(watch.Wait(10000), 2) << args.join(u' ').toStdString();
        const QString err = watch.Err();
        EXPECT_TRUE(err.startsWith(QStringLiteral("usage: arvelle-cli watch")) || err.startsWith(QStringLiteral("watch: ")))
            << err.toStdString();
        // Every library read prints a "library:" line, so empty stdout shows the process stopped
        // before reading anything.
        EXPECT_TRUE(watch.Out().isEmpty()) << "nothing was read: " << watch.Out().toStdString();
    }
    TWatch help({QStringLiteral("--help")});
    EXPECT_EQ(help.Wait(10000), 0);
    EXPECT_TRUE(help.Out().contains(QStringLiteral("--address <ADDRESS>")));
}

// The process runs without --once and with a one-second check interval. After the first post, the
// library is rewritten and must reach the server again while the same process keeps running.
TEST(CliWatch, ALibraryChangedOnDiskReachesTheServerWithoutARestart)
{
    TSimProcess sim(QStringLiteral("127.0.41.5"));
    ASSERT_TRUE(sim.Started());
    TPListOnDisk plist({QStringLiteral("first.mp3")});
    TWatch watch({QStringLiteral("--library"), plist.Path, QStringLiteral("--address"), sim.Address()}, 1);
    const QString stored = sim.Root() + DocumentName;
    ASSERT_TRUE(TestSupport::WaitFor([&] { return TestSupport::ReadFile(stored).contains("first.mp3"); }, std::chrono::seconds(30)))
        << watch.Out().toStdString() << watch.Err().toStdString();

    plist.Write({QStringLiteral("first.mp3"), QStringLiteral("second.mp3")});
    // The monitor sees times at two-second resolution: make the change plain.
    QFile file(plist.Path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is pushed 4 seconds ahead. If the rewrite lands in the same two-second step as the
    // first write, the stored time still moves by at least two steps.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(4), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return TestSupport::ReadFile(stored).contains("second.mp3"); }, std::chrono::seconds(30)))
        << watch.Out().toStdString();
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/0123456789ABCDEF/second.mp3")), QByteArray("second.mp3"));
    // One "post finished" line appears per post, so two of them mean the changed library was
    // posted as well.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return watch.Out().count(QStringLiteral("post finished: 127.0.41.5: Data posted on ")) >= 2; }))
        << watch.Out().toStdString();
    // Without --once the process must keep running after both posts.
    EXPECT_TRUE(watch.Running());
}

// Each run waits until the post has begun, then sends a signal and demands exit within 1000 ms. A
// plain watch exits 0 on SIGINT or SIGTERM. With --once the post never completes, so it exits 1.
TEST(CliWatch, SignalsEndItWithinASecond)
{
    // Every timestamp query takes long, so the signal comes in the middle of a post.
    TSimProcess sim(QStringLiteral("127.0.41.6"), {QStringLiteral("--fault"), QStringLiteral("media_getdts=slow:5000")});
    ASSERT_TRUE(sim.Started());
    TPListOnDisk plist({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")});
    struct TCase
    {
        QStringList Extra;
        int Signal;
        int Exit;
    };
    const TCase cases[] = {{{}, SIGINT, 0}, {{}, SIGTERM, 0}, {{QStringLiteral("--once")}, SIGINT, 1}};
    for (const TCase& c : cases) {
        TWatch watch(QStringList{QStringLiteral("--library"), plist.Path, QStringLiteral("--address"), sim.Address()} + c.Extra);
        // Waiting for both lines makes the signal arrive after the library was read, while the
        // slowed timestamp queries are still running.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return watch.Out().contains(QStringLiteral("server found:")); }, std::chrono::seconds(30)));
        ASSERT_TRUE(
            TestSupport::WaitFor([&] { return watch.Out().contains(QStringLiteral("library: Not changed")); }, std::chrono::seconds(30)));
        QElapsedTimer timer;
        timer.start();
        watch.Signal(c.Signal);
        // The 5000 ms wait only bounds the test. Waiting out one slowed query would take 5000 ms
        // and fail the elapsed check below.
        EXPECT_EQ(watch.Wait(5000), c.Exit) << c.Signal;
        EXPECT_LT(timer.elapsed(), 1000) << c.Signal;
    }
}
