/*
 * Starts the built command-line tool as a child process against TSimProcess simulators, each bound
 * to its own loopback address, and checks the drive and rescan commands. RunCli feeds optional
 * standard input, closes it, and collects the exit code, standard output and standard error. The
 * simulator's ActionCount shows whether a request really reached it. Across these tests the exit
 * codes are 0 for a finished request, 1 for a refused, unconfirmed or failed one, and 2 for bad
 * usage.
 */
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct TCliRun
{
    // Stays -1 when the tool crashed, so that it never equals an expected code.
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// AInput goes to standard input, which then ends.
TCliRun RunCli(const QStringList& AArgs, const QByteArray& AInput = QByteArray())
{
    // Closing the write channel after the input gives any prompt end of input, so a confirmation
    // read gets no answer instead of waiting for one.
    QProcess cli;
    cli.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), AArgs);
    EXPECT_TRUE(cli.waitForStarted(10000));
    cli.write(AInput);
    cli.closeWriteChannel();
    EXPECT_TRUE(cli.waitForFinished(60000));
    TCliRun run;
    run.ExitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.Out = QString::fromUtf8(cli.readAllStandardOutput());
    run.Err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// Simulator option that selects which set of drives it reports.
const QString Drives = QStringLiteral("--drives");

} // namespace

TEST(CmdDrive, FetchListsTheDrivesWithTheWizardsVerdict)
{
    struct TCase
    {
        const char* Address;
        QString Kind;
        QString Out;
        QString Err;
    } cases[] = {
        {"127.0.54.1", QStringLiteral("none"), QString(),
         QStringLiteral("No drives were found.\nPlease plug in your external drive and search again.\n")},
        {"127.0.54.2", QStringLiteral("blank"), QStringLiteral("/dev/sdb\tSimDisk Portable\t931.5 GB\t\t\n"),
         QStringLiteral("SimDisk Portable (931.5 GB): must be formatted before use\n")},
        {"127.0.54.3", QStringLiteral("two"),
         QStringLiteral("/dev/sdb\tSimDisk Music\t1.8 TB\tKX_MUSIC\t/mnt/KX_MUSIC\n"
                        "/dev/sdc\tSimDisk Spare\t465.8 GB\t\t\n"),
         QStringLiteral("Too many drives were found.\nPlease remove all but the external drive and search again.\n")},
    };
    // Drive lines are five tab-separated fields: device, model, size, label and mount point. An
    // unformatted drive leaves the last two empty, as in "/dev/sdb\tSimDisk Portable\t931.5
    // GB\t\t\n". The verdict goes to standard error.
    for (const TCase& c : cases) {
        TSimProcess sim(QString::fromLatin1(c.Address), {Drives, c.Kind});
        ASSERT_TRUE(sim.Started());
        const TCliRun run = RunCli({QStringLiteral("drive"), sim.Address(), QStringLiteral("fetch")});
        // Exit 0 even when the verdict is that no drive or too many drives were found: the fetch
        // itself worked.
        EXPECT_EQ(run.ExitCode, 0) << c.Address;
        EXPECT_EQ(run.Out, c.Out) << c.Address;
        EXPECT_EQ(run.Err, c.Err) << c.Address;
    }
}

TEST(CmdDrive, FormatAsksFirstUnlessYes)
{
    TSimProcess sim(QStringLiteral("127.0.54.4"), {Drives, QStringLiteral("blank")});
    ASSERT_TRUE(sim.Started());
    const QStringList format{QStringLiteral("drive"), sim.Address(), QStringLiteral("format"), QStringLiteral("/dev/sdb")};
    // No input, and an explicit no: nothing is sent.
    for (const QByteArray& input : {QByteArray(), QByteArray("n\n")}) {
        const TCliRun run = RunCli(format, input);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.startsWith(QStringLiteral("Warning: Any data currently on the external USB drive\n")));
        EXPECT_TRUE(run.Err.endsWith(QStringLiteral("drive: not confirmed; nothing was sent\n")));
    }
    // ActionCount proves that neither refusal reached the simulator.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("format")), 0);

    // After a typed yes, the listed drive carries a label and a mount point that the blank drive
    // had lacked.
    TCliRun run = RunCli(format, "yes\n");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, QStringLiteral("/dev/sdb\tSimDisk Portable\t931.5 GB\tKX_MUSIC\t/mnt/KX_MUSIC\n"));
    // --yes skips the warning and prompt. The count of 2 is the typed yes plus this run.
    run = RunCli(format + QStringList{QStringLiteral("--yes")});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("Warning")));
    EXPECT_EQ(sim.ActionCount(QStringLiteral("format")), 2);
}

TEST(CmdDrive, MountDismountAndFailures)
{
    // The fault breaks only mount with a 503, so dismount on the same simulator still succeeds.
    TSimProcess sim(QStringLiteral("127.0.54.5"), {QStringLiteral("--fault"), QStringLiteral("mount=503")});
    ASSERT_TRUE(sim.Started());
    TCliRun run = RunCli({QStringLiteral("drive"), sim.Address(), QStringLiteral("dismount")});
    EXPECT_EQ(run.ExitCode, 0);
    // After the dismount the mount point field is empty while the label stays.
    EXPECT_EQ(run.Out, QStringLiteral("/dev/sdb\tSimDisk Music\t1.8 TB\tKX_MUSIC\t\n"));

    run = RunCli({QStringLiteral("drive"), sim.Address(), QStringLiteral("mount"), QStringLiteral("/dev/sdb")});
    EXPECT_EQ(run.ExitCode, 1);
    // The server's status text follows a blank line after the fixed message.
    EXPECT_EQ(run.Err, QStringLiteral("There was an error fetching data.\n\nService Unavailable\n"));

    // Nothing listens: the dismount text and why.
    run = RunCli({QStringLiteral("drive"), QStringLiteral("127.0.54.6"), QStringLiteral("dismount")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.startsWith(QStringLiteral("The drive could not be dismounted.\n\n")));
    EXPECT_TRUE(run.Err.endsWith(QStringLiteral("they should be termnated as well.\n\nNo connection to the server\n")));

    // Usage errors exit with 2: no subcommand, mount without a device, an unknown subcommand, and
    // an address that does not parse.
    for (const QStringList& args :
         {QStringList{QStringLiteral("drive"), sim.Address()}, QStringList{QStringLiteral("drive"), sim.Address(), QStringLiteral("mount")},
          QStringList{QStringLiteral("drive"), sim.Address(), QStringLiteral("erase")},
          QStringList{QStringLiteral("drive"), QStringLiteral("corvana"), QStringLiteral("fetch")}})
        EXPECT_EQ(RunCli(args).ExitCode, 2) << args.join(u' ').toStdString();
}

TEST(CmdRescan, SaysHowTheRequestWent)
{
    // The fault hits only the full rescan, so the plain request succeeds and --full gets a 500.
    TSimProcess sim(QStringLiteral("127.0.54.7"), {QStringLiteral("--fault"), QStringLiteral("rescan_full=500")});
    ASSERT_TRUE(sim.Started());
    TCliRun run = RunCli({QStringLiteral("rescan"), sim.Address()});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, QStringLiteral("Rescan requested on 127.0.54.7.\n"));
    EXPECT_EQ(sim.ActionCount(QStringLiteral("rescan")), 1);

    run = RunCli({QStringLiteral("rescan"), sim.Address(), QStringLiteral("--full")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, QStringLiteral("Rescan request to 127.0.54.7 failed: Internal Server Error\n"));
    // rescan without an address is a usage error.
    EXPECT_EQ(RunCli({QStringLiteral("rescan")}).ExitCode, 2);
}
