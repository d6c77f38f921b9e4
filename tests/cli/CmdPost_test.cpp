/*
 * Checks the "post" command of the command-line tool against TSimProcess simulators, some of which
 * are given faults. RunCli records the exit code, standard output, standard error split into
 * lines, and the wall time of the run. The final lines of standard output report the outcome,
 * checked exactly or with the Posted pattern, and the simulator's action counts show which
 * requests arrived. As the tests show, exit code 2 means bad usage, 1 a failed post or unreadable
 * input, and 3 a post that succeeded while some files failed.
 */
#include "cli/PListOnDisk.h"
#include "support/LoopbackAddress.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct TCliRun
{
    int ExitCode = -1;
    QString Out;
    QStringList ErrLines;
    // Wall time from before start to exit, used to bound how many progress lines may appear.
    qint64 Ms = 0;
};

TCliRun RunCli(const QStringList& AArgs)
{
    QProcess cli;
    QElapsedTimer timer;
    timer.start();
    cli.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), AArgs);
    EXPECT_TRUE(cli.waitForFinished(60000));
    TCliRun run;
    run.Ms = timer.elapsed();
    run.ExitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.Out = QString::fromUtf8(cli.readAllStandardOutput());
    // Empty lines are dropped, so each entry is one progress or error line.
    run.ErrLines = QString::fromUtf8(cli.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// Matches, for example, "Data posted on 03:07:59 pm\nDrive ready: yes\n". The hour must be 01 to
// 12, so a 24-hour "15" fails.
const QRegularExpression Posted(QStringLiteral("^Data posted on (0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d [ap]m\\nDrive ready: yes\\n$"));

} // namespace

TEST(CliPost, UsageErrors)
{
    const QString address = TestSupport::LoopbackAddress();
    // Missing address and file, missing file, an address that does not parse, --extensions without
    // a value, and an unknown option.
    for (const QStringList& args :
         {QStringList{"post"}, QStringList{"post", address}, QStringList{"post", "not-an-address", "lib.xml"},
          QStringList{"post", address, "lib.xml", "--extensions"}, QStringList{"post", address, "lib.xml", "--bogus"}}) {
        const TCliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
    }
}

TEST(CliPost, PostsAcceptedFilesAndEndsWithTheStatusText)
{
    TSimProcess sim(TestSupport::LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    // The plist lists three files, one of them with an upper-case extension.
    TPListOnDisk plist({QStringLiteral("one.mp3"), QStringLiteral("two.wav"), QStringLiteral("three.FLAC")});

    const TCliRun defaults = RunCli({QStringLiteral("post"), sim.Address(), plist.Path});
    EXPECT_EQ(defaults.ExitCode, 0);
    EXPECT_TRUE(Posted.match(defaults.Out).hasMatch()) << defaults.Out.toStdString();
    // Under the default extensions only one.mp3 and three.FLAC are stored.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("media_store")), 2); // no .wav among the defaults
    EXPECT_FALSE(QFile::exists(sim.Root() + QStringLiteral("/0123456789ABCDEF/two.wav")));
    EXPECT_TRUE(QFile::exists(sim.Root() + QStringLiteral("/0123456789ABCDEF.xml")));

    // An empty value for --extensions accepts every file, so two.wav now arrives. Its stored
    // content is its own name.
    const TCliRun every = RunCli({QStringLiteral("post"), sim.Address(), plist.Path, QStringLiteral("--extensions"), QString()});
    EXPECT_EQ(every.ExitCode, 0);
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/0123456789ABCDEF/two.wav")), QByteArray("two.wav"));

    const TCliRun listed
        = RunCli({QStringLiteral("post"), sim.Address(), plist.Path, QStringLiteral("--extensions"), QStringLiteral(".wav,flac")});
    EXPECT_EQ(listed.ExitCode, 0);
    // Counts add up over the three runs on one simulator: 2 files under the defaults, all 3 with
    // the empty list, and 2 for ".wav,flac", which matches two.wav and three.FLAC.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("media_getdts")), 2 + 3 + 2);
}

TEST(CliPost, ZeroPaddedAddressIsReadAsDecimal)
{
    // 127.0.3.010 is 127.0.3.10, not the octal 127.0.3.8.
    TSimProcess sim(QStringLiteral("127.0.3.10"));
    ASSERT_TRUE(sim.Started());
    TPListOnDisk plist({QStringLiteral("one.mp3")});
    const TCliRun run = RunCli({QStringLiteral("post"), QStringLiteral("127.0.3.010"), plist.Path});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(Posted.match(run.Out).hasMatch()) << run.Out.toStdString();
    // One library upload reached the simulator at 127.0.3.10.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("xml_store")), 1);
}

TEST(CliPost, FailureEndsWithTheErrorAndExitOne)
{
    // With a blank drive the simulator is not ready, so nothing is posted and standard output ends
    // with "Drive ready: no".
    TSimProcess sim(TestSupport::LoopbackAddress(), {QStringLiteral("--drives"), QStringLiteral("blank")});
    ASSERT_TRUE(sim.Started());
    TPListOnDisk plist({QStringLiteral("one.mp3")});
    const TCliRun run = RunCli({QStringLiteral("post"), sim.Address(), plist.Path});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, QStringLiteral("Error: The Corvana is not ready for iTunes.\nDrive ready: no\n"));

    // A plist path that does not exist fails with 1 and a message on standard error.
    const TCliRun unreadable = RunCli({QStringLiteral("post"), sim.Address(), plist.Path + QStringLiteral(".missing")});
    EXPECT_EQ(unreadable.ExitCode, 1);
    EXPECT_FALSE(unreadable.ErrLines.isEmpty());
}

TEST(CliPost, FailedLibraryUploadSaysWhatWentWrong)
{
    TPListOnDisk plist({QStringLiteral("one.mp3")});
    struct TCase
    {
        const char* Address;
        const char* Fault;
        const char* Reason;
    } cases[] = {
        {"127.0.3.94", "xml_store=cut", "The server's reply broke off"},
        {"127.0.3.95", "xml_store=garbage", "The server's reply was not understood"},
        {"127.0.3.96", "xml_store=drop-after-read", "The server closed the connection without answering"},
    };
    // Each fault corrupts the answer to the library upload in a different way and gets its own
    // message. The single xml_store shows that no retry follows.
    for (const auto& c : cases) {
        TSimProcess sim(QString::fromLatin1(c.Address), {QStringLiteral("--fault"), QString::fromLatin1(c.Fault)});
        ASSERT_TRUE(sim.Started());
        const TCliRun run = RunCli({QStringLiteral("post"), sim.Address(), plist.Path});
        EXPECT_EQ(run.ExitCode, 1) << c.Fault;
        EXPECT_EQ(run.Out, QStringLiteral("Error: %1\nDrive ready: yes\n").arg(QString::fromLatin1(c.Reason))) << c.Fault;
        EXPECT_EQ(sim.ActionCount(QStringLiteral("xml_store")), 1) << c.Fault;
    }
}

TEST(CliPost, FailedFilesAreCountedAndGiveAnExitCodeOfTheirOwn)
{
    // Posts shorter than a second: no progress line tells of the failures.
    TPListOnDisk plist({QStringLiteral("one.mp3"), QStringLiteral("two.mp3")});
    // Both files fail their media_store with a 500, giving "Files failed: 2". On its own that is
    // exit 3, but when the library upload also fails, exit 1 is kept.
    struct TCase
    {
        const char* Address;
        QStringList Faults;
        int ExitCode;
        QString OutPattern;
    } cases[] = {
        {"127.0.3.97",
         {"media_store=500"},
         3,
         QStringLiteral("^Data posted on \\d\\d:\\d\\d:\\d\\d [ap]m\\nDrive ready: yes\\nFiles failed: 2\\n$")},
        // A failed post keeps its own code.
        {"127.0.3.98",
         {"media_store=500", "xml_store=503"},
         1,
         QStringLiteral("^Error: Service Unavailable\\nDrive ready: yes\\nFiles failed: 2\\n$")},
    };
    for (const auto& c : cases) {
        QStringList args;
        // Each fault needs its own --fault flag.
        for (const QString& f : c.Faults)
            args << QStringLiteral("--fault") << f;
        TSimProcess sim(QString::fromLatin1(c.Address), args);
        ASSERT_TRUE(sim.Started());
        const TCliRun run = RunCli({QStringLiteral("post"), sim.Address(), plist.Path});
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Address;
        EXPECT_TRUE(QRegularExpression(c.OutPattern).match(run.Out).hasMatch()) << run.Out.toStdString();
    }
}

TEST(CliPost, ProgressAtMostOnceASecond)
{
    // Every media_getdts answer is delayed by 300 ms, so eight files over one connection take at
    // least 2.4 seconds.
    TSimProcess sim(TestSupport::LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("media_getdts=slow:300")});
    ASSERT_TRUE(sim.Started());
    TPListOnDisk plist({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3", "g.mp3", "h.mp3"});
    // One connection, so that the queries take more than a second in all.
    const TCliRun run = RunCli({QStringLiteral("post"), sim.Address(), plist.Path, QStringLiteral("--connections"), QStringLiteral("1")});
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_GE(run.ErrLines.size(), 1);
    // At most one progress line per whole second plus one: a run of 2600 ms allows 3 lines.
    EXPECT_LE(run.ErrLines.size(), run.Ms / 1000 + 1);
    EXPECT_TRUE(run.ErrLines.first().contains(QStringLiteral("tracks examined"))) << run.ErrLines.first().toStdString();
}
