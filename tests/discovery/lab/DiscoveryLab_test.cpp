// Discovery by broadcast, against corvana-sim on the hosts of the project's
// network lab. Runs only inside tools/netlab: anywhere else every test skips,
// so nothing is ever broadcast on a real network.
#include "discovery/CliTool_DiscoverZAQ.h"
#include "discovery/DiscoveryEvents.h"

#include "support/TestSupport.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using TestSupport::WaitFor;

namespace {

// The only IPv4 address InsideLab accepts on the lab interface; HostAddress numbers the lab hosts
// upward from it.
const QString kLabSelf = QStringLiteral("10.77.0.10");

// The lab script sets ARVELLE_NETLAB, and inside it this namespace holds only
// loopback and the lab's veth with the lab address. Both must hold.
bool InsideLab(QString& AWhy)
{
    // Returns before any interface is enumerated unless the variable is exactly "1".
    if (qEnvironmentVariable("ARVELLE_NETLAB") != QLatin1String("1")) {
        AWhy = QStringLiteral("not inside the network lab: run through tools/netlab (needs root)");
        return false;
    }
    const QString labIf = qEnvironmentVariable("ARVELLE_NETLAB_IF");
    bool sawLab = false;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.name() == QLatin1String("lo"))
            continue;
        // If ARVELLE_NETLAB_IF is unset, the first interface other than loopback is refused, so
        // every test skips.
        if (labIf.isEmpty() || i.name() != labIf) {
            AWhy = QStringLiteral("interface %1 is not part of the lab; refusing to broadcast").arg(i.name());
            return false;
        }
        // Only IPv4 entries are compared; IPv6 addresses on the lab interface do not cause a
        // refusal.
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && e.ip() != QHostAddress(kLabSelf)) {
                AWhy = QStringLiteral("the lab interface carries %1").arg(e.ip().toString());
                return false;
            }
        sawLab = true;
    }
    // With no interface besides loopback, the reason names the expected lab interface.
    if (!sawLab)
        AWhy = QStringLiteral("the lab interface %1 is missing").arg(labIf);
    return sawLab;
}

QString HostAddress(int AHost)
{
    return QStringLiteral("10.77.0.%1").arg(10 + AHost);
}

// One corvana-sim on lab host hN, answering discovery with --udp.
class TLabSim
{
public:
    TLabSim(int AHost, const QString& ASerial, const QString& AReplyMode = QString())
    {
        // Runs the sim through ip netns exec in namespace hN, with its own temporary root, serial,
        // HW- serial, model ZAQ3 and version 4.0.N; the CLI test expects these values back.
        QStringList args{QStringLiteral("netns"),          QStringLiteral("exec"),
                         QStringLiteral("h%1").arg(AHost), TestSupport::BinDir() + QStringLiteral("/corvana-sim"),
                         QStringLiteral("--address"),      HostAddress(AHost),
                         QStringLiteral("--root"),         FRoot.path(),
                         QStringLiteral("--serial"),       ASerial,
                         QStringLiteral("--hw-serial"),    QStringLiteral("HW-") + ASerial,
                         QStringLiteral("--model"),        QStringLiteral("ZAQ3"),
                         QStringLiteral("--version"),      QStringLiteral("4.0.%1").arg(AHost),
                         QStringLiteral("--udp")};
        // Without a mode the sim answers normally; the parameterized test passes mode names such
        // as twice or garbage.
        if (!AReplyMode.isEmpty())
            args << QStringLiteral("--udp-reply") << AReplyMode;
        // Standard error stays separate so Errors can show why a sim failed, while stdout is
        // scanned for markers.
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(QStringLiteral("ip"), args);
        // A sim that exits also ends the wait, but only one still running after printing listening
        // counts as ready.
        FReady = WaitFor([&] {
                     Collect();
                     return FOutput.contains("listening") || FProcess.state() == QProcess::NotRunning;
                 })
            && FProcess.state() == QProcess::Running;
    }

    ~TLabSim()
    {
        FProcess.kill();
        // The kill is followed by a bounded wait, so teardown waits at most five seconds per sim.
        FProcess.waitForFinished(5000);
    }

    bool Ready() const { return FReady; }
    QString Errors() { return QString::fromUtf8(FProcess.readAllStandardError()); }

    // The client ports this sim has answered.
    QSet<QString> Answered()
    {
        Collect();
        QSet<QString> result;
        // MultilineOption makes ^ and $ match each output line; each capture is one client
        // endpoint, and the set drops repeats.
        static const QRegularExpression line(QStringLiteral("^udp: answered (\\S+)$"), QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(QString::fromUtf8(FOutput)); it.hasNext();)
            result.insert(it.next().captured(1));
        return result;
    }

private:
    // Output accumulates because each read returns only what arrived since the last one.
    void Collect() { FOutput += FProcess.readAllStandardOutput(); }

    QTemporaryDir FRoot;
    QProcess FProcess;
    QByteArray FOutput;
    bool FReady = false;
};

// Keyed by address, so two records with one address would collapse into one entry; the tests check
// Discovered().size() separately.
QMap<QString, QString> SerialsByAddress(const TCliTool_DiscoverZAQ& AClient)
{
    QMap<QString, QString> result;
    for (const auto& r : AClient.Discovered())
        result.insert(r->IPAddress(), r->SwSerialNo());
    return result;
}

void Pause(int AMs)
{
    // Runs the event loop for AMs with a condition that never holds, so late replies and timers
    // get their chance to fire.
    WaitFor([] { return false; }, std::chrono::milliseconds(AMs));
}

class DiscoveryLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // Skipping in SetUp prevents the test body from running, so no body ever sees a null
        // clientPtr.
        if (!InsideLab(why))
            GTEST_SKIP() << why.toStdString();
        // Only now: even its sockets are made inside the lab alone.
        clientPtr = std::make_unique<TCliTool_DiscoverZAQ>();
        // Attached before any Start, so the event from clearing the list at the start is counted
        // too.
        events.Attach(*clientPtr);
    }

    // Starts sims on hosts 1..N with serials LAB-1..LAB-N.
    void StartSims(int ACount)
    {
        for (int h = 1; h <= ACount; ++h)
            StartSim(h, QStringLiteral("LAB-%1").arg(h));
    }
    TLabSim& StartSim(int AHost, const QString& ASerial, const QString& AMode = QString())
    {
        // Each sim lives until the fixture ends; a failed start is a non-fatal failure, so the
        // test goes on and prints the sim's stderr.
        sims.push_back(std::make_unique<TLabSim>(AHost, ASerial, AMode));
        EXPECT_TRUE(sims.back()->Ready()) << sims.back()->Errors().toStdString();
        return *sims.back();
    }

    bool WaitFinished(int ACount = 1)
    {
        // Finished records every end, so an ACount of 2 waits for the second search.
        return WaitFor([&] { return events.Finished.size() >= ACount; }, std::chrono::seconds(15));
    }

    std::vector<std::unique_ptr<TLabSim>> sims;
    std::unique_ptr<TCliTool_DiscoverZAQ> clientPtr;
    TEvents events;
};

TEST_F(DiscoveryLab, ThreeServersAreFoundOnceEachAlthoughEachAnswersEverySocket)
{
    StartSims(3);
    // The wildcard socket, loopback and the lab address: at least two reach the lab.
    ASSERT_GE(clientPtr->Endpoints().size(), 3);
    // Each sim answers every socket's request, so the client must merge those duplicates; the
    // checks below expect one record per server.
    clientPtr->Start(2);
    ASSERT_TRUE(WaitFinished());

    const QMap<QString, QString> expected{
        {HostAddress(1), QStringLiteral("LAB-1")}, {HostAddress(2), QStringLiteral("LAB-2")}, {HostAddress(3), QStringLiteral("LAB-3")}};
    EXPECT_EQ(SerialsByAddress(*clientPtr), expected);
    EXPECT_EQ(clientPtr->Discovered().size(), 3u);
    EXPECT_EQ(events.Discovered, 1 + 3); // the clearing at the start, then one per server
    EXPECT_EQ(events.Busy, (QList<bool>{true, false}));
    EXPECT_EQ(events.Finished, QList<bool>{true});
    // The first discovered record becomes the selection.
    EXPECT_EQ(clientPtr->Selected(), clientPtr->Discovered()[0].get());
    for (auto& sim : sims)
        EXPECT_GE(sim->Answered().size(), 2) << "each server answers every socket's request";
    for (const auto& r : clientPtr->Discovered()) {
        EXPECT_EQ(r->HwSerialNo(), QStringLiteral("HW-") + r->SwSerialNo());
        EXPECT_EQ(r->Model(), omZAQ3);
    }
}

TEST_F(DiscoveryLab, RepliesBetweenSearchesAreStillAdded)
{
    StartSims(2);
    clientPtr->Start(1);
    ASSERT_TRUE(WaitFinished());
    ASSERT_EQ(clientPtr->Discovered().size(), 2u);
    // Taken after the first search, so only the late reply's event is compared below.
    const int eventsBefore = events.Discovered;

    StartSim(4, QStringLiteral("LATE-4"));
    // BroadcastForZAQ sends requests without starting a search, which is why Busy and Finished
    // stay unchanged.
    clientPtr->BroadcastForZAQ();
    ASSERT_TRUE(WaitFor([&] { return clientPtr->Discovered().size() == 3; }));
    // The pause lets duplicate replies from the other sockets arrive, showing they are not added
    // again.
    Pause(300);
    EXPECT_EQ(clientPtr->Discovered().size(), 3u);
    EXPECT_EQ(clientPtr->Discovered()[2]->IPAddress(), HostAddress(4));
    EXPECT_EQ(events.Discovered, eventsBefore + 1);
    EXPECT_EQ(events.Busy, (QList<bool>{true, false})); // no search, no busy or finished
    EXPECT_EQ(events.Finished, QList<bool>{true});

    // The next search starts from an empty list and finds all three again.
    clientPtr->Start(1);
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_EQ(clientPtr->Discovered().size(), 3u);
}

TEST_F(DiscoveryLab, StopOnThisStopsAtThatSerialInAnyLetterCase)
{
    StartSims(3);
    // The serial is given in mixed case because the comparison ignores letter case.
    clientPtr->Start_StopOnThis(QStringLiteral("lAb-2"));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(events.Finished, QList<bool>{true});
    EXPECT_EQ(events.Busy, (QList<bool>{true, false}));
    ASSERT_NE(clientPtr->Selected(), nullptr);
    EXPECT_EQ(clientPtr->Selected()->IPAddress(), HostAddress(2));

    // Other servers keep being added after the stop, without ending anything again.
    ASSERT_TRUE(WaitFor([&] { return clientPtr->Discovered().size() == 3; }));
    Pause(300);
    EXPECT_EQ(events.Finished, QList<bool>{true});
    EXPECT_EQ(clientPtr->Selected()->IPAddress(), HostAddress(2));
}

TEST_F(DiscoveryLab, StopOnThisWithoutThatServerReportsNoSuccess)
{
    StartSims(2);
    clientPtr->Start_StopOnThis(QStringLiteral("LAB-9"));
    ASSERT_TRUE(WaitFor([&] { return clientPtr->Discovered().size() == 2; }));
    Pause(300);
    EXPECT_TRUE(events.Finished.isEmpty()); // no time limit
    // Another server is selected on the way, yet the server asked for never answered.
    ASSERT_NE(clientPtr->Selected(), nullptr);
    // Only Stop ends this search, and it reports false because the named server never answered.
    clientPtr->Stop();
    EXPECT_EQ(events.Finished, QList<bool>{false});
    EXPECT_EQ(events.Busy, (QList<bool>{true, false}));
}

TEST_F(DiscoveryLab, StopOnFirstEndsAtEveryNewServerUntilTheNextStart)
{
    StartSims(3);
    clientPtr->Start_StopOnFirst(10);
    ASSERT_TRUE(WaitFinished());
    ASSERT_TRUE(WaitFor([&] { return clientPtr->Discovered().size() == 3; }));
    Pause(300);
    // Each new server becomes the selection and ends the search once more.
    EXPECT_EQ(events.Finished, (QList<bool>{true, true, true}));
    // Busy turns on once, yet goes false again with each finish even though it is already false.
    EXPECT_EQ(events.Busy, (QList<bool>{true, false, false, false}));
    EXPECT_EQ(clientPtr->Selected(), clientPtr->Discovered()[2].get());
}

TEST_F(DiscoveryLab, StartWithoutDelaySearchesUntilStop)
{
    // Start(0) sets no time limit, so Busy stays true until Stop.
    clientPtr->Start(0);
    Pause(1500);
    EXPECT_EQ(events.Busy, QList<bool>{true});
    clientPtr->Stop();
    EXPECT_EQ(events.Finished, QList<bool>{false}); // nothing answered

    StartSims(1);
    clientPtr->Start(0);
    ASSERT_TRUE(WaitFor([&] { return clientPtr->Discovered().size() == 1; }));
    Pause(1200);
    // A reply alone does not end a Start(0) search; Stop later reports true because something was
    // found.
    EXPECT_EQ(events.Finished.size(), 1);
    clientPtr->Stop();
    EXPECT_EQ(events.Finished, (QList<bool>{false, true}));
}

TEST_F(DiscoveryLab, ANewSearchIsNotEndedByTheTimerOfTheOneBefore)
{
    // Only the new search's own condition may end it: no busy-off, no finished.
    const std::pair<const char*, std::function<void(TCliTool_DiscoverZAQ&)>> restarts[] = {
        {"Start(0)", [](TCliTool_DiscoverZAQ& AC) { AC.Start(0); }},
        {"Start_StopOnThis", [](TCliTool_DiscoverZAQ& AC) { AC.Start_StopOnThis(QStringLiteral("NOBODY")); }},
    };
    for (const auto& [name, restart] : restarts) {
        SCOPED_TRACE(name);
        // Resets the record, and attaching again points the handlers at it for this row.
        events = TEvents();
        events.Attach(*clientPtr);
        clientPtr->Start(1);
        restart(*clientPtr);
        Pause(1600);
        // Each start raises Busy, hence two trues; if the first search's timer ended the new one,
        // a false and a finish would appear.
        EXPECT_EQ(events.Busy, (QList<bool>{true, true}));
        EXPECT_TRUE(events.Finished.isEmpty());
        clientPtr->Stop();
        EXPECT_EQ(events.Finished, QList<bool>{false});
    }
}

TEST_F(DiscoveryLab, CancelLeavesTheSearchBusyAndSilent)
{
    StartSims(1);
    clientPtr->Start(1);
    // Cancel right after Start: replies are still added, but no busy-off or finish ever follows.
    clientPtr->Cancel();
    ASSERT_TRUE(WaitFor([&] { return clientPtr->Discovered().size() == 1; }));
    Pause(1500);
    EXPECT_EQ(events.Busy, QList<bool>{true});
    EXPECT_TRUE(events.Finished.isEmpty());
}

TEST_F(DiscoveryLab, DestructionDuringASearchRaisesNothingLater)
{
    StartSims(2);
    TEvents late;
    {
        TCliTool_DiscoverZAQ doomed;
        late.Attach(doomed);
        doomed.Start(1);
    }
    // A copy of what arrived up to destruction, compared after the pause to show nothing came
    // later.
    const TEvents atDestruction = late;
    Pause(1500);
    EXPECT_EQ(late.Discovered, atDestruction.Discovered);
    EXPECT_EQ(late.Busy, atDestruction.Busy);
    EXPECT_TRUE(late.Finished.isEmpty());
}

// Each misbehaving reply beside a sound server: how it must end up.
struct TMisbehaviour
{
    const char* Mode;
    // Whether the misbehaving server's record is expected in the list.
    bool Listed;
};

// gtest shows a row by its mode instead of its bytes, which hold a pointer.
void PrintTo(const TMisbehaviour& AMisbehaviour, std::ostream* AOut)
{
    *AOut << AMisbehaviour.Mode;
}

class DiscoveryLabReplies : public DiscoveryLab, public ::testing::WithParamInterface<TMisbehaviour>
{};

TEST_P(DiscoveryLabReplies, AreDroppedAsDescribedAndTheClientGoesOn)
{
    const TMisbehaviour& m = GetParam();
    // Host 1 misbehaves in the given mode while host 2 answers normally.
    TLabSim& odd = StartSim(1, QStringLiteral("ODD-1"), QString::fromUtf8(m.Mode));
    StartSim(2, QStringLiteral("GOOD-2"));
    clientPtr->Start(1);
    ASSERT_TRUE(WaitFinished());
    EXPECT_FALSE(odd.Answered().isEmpty()) << "the misbehaving server did answer";

    QMap<QString, QString> expected{{HostAddress(2), QStringLiteral("GOOD-2")}};
    if (m.Listed)
        expected.insert(HostAddress(1), QStringLiteral("ODD-1"));
    EXPECT_EQ(SerialsByAddress(*clientPtr), expected);
    // One event for clearing the list plus one per listed server, so a dropped reply raises none.
    EXPECT_EQ(events.Discovered, 1 + int(expected.size()));
    EXPECT_EQ(events.Finished, QList<bool>{true});

    // The client keeps working: a second search finds the same again.
    clientPtr->Start(1);
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_EQ(SerialsByAddress(*clientPtr), expected);
}

// Only twice is listed, merged into one record; the other modes are dropped entirely.
INSTANTIATE_TEST_SUITE_P(Modes, DiscoveryLabReplies,
                         ::testing::Values(TMisbehaviour{"twice", true}, TMisbehaviour{"bom", false}, TMisbehaviour{"noserial", false},
                                           TMisbehaviour{"garbage", false}, TMisbehaviour{"oversize", false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Mode); });

// arvelle-cli discover against the lab.
class DiscoveryLabCli : public DiscoveryLab
{
protected:
    int RunCli(const QStringList& AArgs, QByteArray& AOut)
    {
        QProcess cli;
        // Launches the CLI with discover plus AArgs, waits up to 30 seconds, and returns the exit
        // code with stdout in AOut.
        cli.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), QStringList{QStringLiteral("discover")} + AArgs);
        EXPECT_TRUE(cli.waitForFinished(30000));
        AOut = cli.readAllStandardOutput();
        return cli.exitCode();
    }
};

TEST_F(DiscoveryLabCli, PrintsOneLinePerServerAndExitsZero)
{
    StartSims(2);
    QByteArray out;
    EXPECT_EQ(RunCli({QStringLiteral("--seconds"), QStringLiteral("1")}, out), 0);
    QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    // Sorted because servers answer in no fixed order; each line holds address, serial, hardware
    // serial, model name and version, separated by tabs.
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("10.77.0.11\tLAB-1\tHW-LAB-1\tZAQ 3\t4.0.1"),
                           QStringLiteral("10.77.0.12\tLAB-2\tHW-LAB-2\tZAQ 3\t4.0.2")}));

    // By address, only that server.
    EXPECT_EQ(RunCli({QStringLiteral("--address"), HostAddress(2)}, out), 0);
    // With --address, the output holds only that server's line.
    EXPECT_EQ(out, QByteArray("10.77.0.12\tLAB-2\tHW-LAB-2\tZAQ 3\t4.0.2\n"));
}

TEST_F(DiscoveryLabCli, NothingFoundExitsOne)
{
    QByteArray out;
    EXPECT_EQ(RunCli({QStringLiteral("--seconds"), QStringLiteral("1")}, out), 1);
    EXPECT_TRUE(out.isEmpty());
    // Host 5 runs no sim, so asking for its address finds nothing and exits 1 with empty output.
    EXPECT_EQ(RunCli({QStringLiteral("--address"), HostAddress(5), QStringLiteral("--seconds"), QStringLiteral("2")}, out), 1);
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
