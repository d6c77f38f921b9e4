// arvelle-cli discover by address against fake servers on loopback. The
// broadcasting form is tested in the lab only.
#include "FakeDiscoverServer.h"
#include "support/LoopbackAddress.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using TestSupport::LoopbackAddress;

// Captured result of one finished command run: exit code and both output streams.
struct TRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// The test's event loop keeps serving the fake servers meanwhile.
TRun RunDiscover(const QStringList& AArgs)
{
    // Starts the binary from the build's bin directory with "discover" before the given arguments
    // and polls for up to 30 s; both streams are read once the process has ended.
    QProcess cli;
    cli.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), QStringList{QStringLiteral("discover")} + AArgs);
    EXPECT_TRUE(TestSupport::WaitFor([&] { return cli.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    return {cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError()};
}

// A found server is printed as one tab-separated line of address, software serial, hardware
// serial, display model name ("ZAQ2" printed as "ZAQ 2") and version, and the run exits 0.
TEST(CmdDiscover, ByAddressPrintsTheServerAndExitsZero)
{
    const QString address = LoopbackAddress();
    TFakeDiscoverServer server(address, 200, DiscoverDoc("C-1", "ZAQ2"));
    ASSERT_TRUE(server.Listening()) << server.ErrorText().toStdString();
    const TRun run = RunDiscover({QStringLiteral("--address"), address});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, address.toUtf8() + "\tC-1\tHW-C-1\tZAQ 2\t2.1.0.7\n");
}

// Three failures all exit 1 with a reason on standard error: an HTTP error shows code and text, an
// address with nothing listening shows no connection, and a held reply runs into the --seconds
// limit.
TEST(CmdDiscover, ByAddressWithoutAServerExitsOneWithTheReason)
{
    const QString missingAddress = LoopbackAddress();
    TFakeDiscoverServer missing(missingAddress, 404, "no");
    ASSERT_TRUE(missing.Listening());
    TRun run = RunDiscover({QStringLiteral("--address"), missingAddress});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_TRUE(run.Err.contains(missingAddress.toUtf8() + ": 404 Not Found")) << run.Err.toStdString();

    run = RunDiscover({QStringLiteral("--address"), LoopbackAddress()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("no connection")) << run.Err.toStdString();

    // A server that never answers is given up after --seconds.
    const QString silentAddress = LoopbackAddress();
    TFakeDiscoverServer silent(silentAddress, 200, DiscoverDoc("LATE"));
    ASSERT_TRUE(silent.Listening());
    silent.Hold();
    run = RunDiscover({QStringLiteral("--seconds"), QStringLiteral("1"), QStringLiteral("--address"), silentAddress});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("no reply within 1 s")) << run.Err.toStdString();
}

// Exit code 2 marks a usage error: a zero, non-numeric or missing --seconds value, a missing
// --address value, an unknown option, or an address that is not dotted IPv4.
TEST(CmdDiscover, BadArgumentsAreUsageErrors)
{
    // None of these gets as far as making a socket.
    const QStringList cases[] = {
        {QStringLiteral("--seconds"), QStringLiteral("0")},
        {QStringLiteral("--seconds"), QStringLiteral("x")},
        {QStringLiteral("--seconds")},
        {QStringLiteral("--address")},
        {QStringLiteral("--bogus"), QStringLiteral("1")},
        {QStringLiteral("--address"), QStringLiteral("host.example")},
        {QStringLiteral("--address"), QStringLiteral("1.2.3.256")},
    };
    for (const QStringList& args : cases) {
        const TRun run = RunDiscover(args);
        EXPECT_EQ(run.ExitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
    }
}

} // namespace
