/*
 * Tests how the shell controller lists discovered servers and posts the read library to each one,
 * against simulated server processes on loopback addresses. Each test starts a simulator, builds a
 * controller over a fixture holding config and library files, waits for the library to reach the
 * read state, then adds servers by discovery or by record. Results are observed through the rows
 * the controller reports, its ZAQFinished and ZAQListChanged signals, the prompts and wizard calls
 * the fixture records, and the simulator's per-action request counts. The last test checks the
 * helper that hands the destruction of a shared object to another thread.
 */
#include "shell/SharedLibrary.h"
#include "shell/ShellFixture.h"
#include "shell/ShellTexts.h"
#include "support/SimProcess.h"

#include <QSignalSpy>

#include <atomic>

namespace {

// Builds a discovery record for an address. The hardware serial is the software serial with a
// prefix, so records made from different serials also differ in their hardware serial.
TDOX_DiscoveredZAQ Record(const QString& AAddress, const QString& ASwSerialNo)
{
    TDOX_DiscoveredZAQ r(AAddress);
    r.SetSwSerialNo(ASwSerialNo);
    r.SetHwSerialNo(QStringLiteral("HW-") + ASwSerialNo);
    r.SetModel(omZAQ2);
    r.SetSwVersion(QStringLiteral("2.1.0.7"));
    return r;
}

// A started controller whose library (two media files) has been read.
struct TReadShell
{
    // AParserPauseMs goes into the environment before the controller is built; every caller here
    // uses the default of zero. A failed read is only reported by EXPECT_TRUE, so the object is
    // still constructed and the test goes on.
    explicit TReadShell(int AParserPauseMs = 0)
    {
        F.WriteConfig([](TDOX_Configuration&) {});
        F.AddMedia(QStringLiteral("a.mp3"));
        F.AddMedia(QStringLiteral("b.mp3"));
        F.WriteLibrary(F.DefaultLibraryPath(), F.LibraryPList({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}),
                       QDateTime(QDate(2016, 3, 5), QTime(15, 4, 6)));
        auto env = F.Env();
        env.ParserPauseMs = AParserPauseMs;
        Shell = std::make_unique<TShellController>(env, &F.Prompts);
        Shell->Start();
        EXPECT_TRUE(WaitForXml(*Shell, xsRead));
    }

    // Waits until the controller has no post running, for at most 20 seconds unless told
    // otherwise.
    bool WaitIdle(std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) { return WaitPostsIdle(*Shell, ATimeout); }

    // F is declared before Shell, so Shell is destroyed first and the controller never outlives
    // the fixture files and prompts it was given.
    TShellFixture F;
    std::unique_ptr<TShellController> Shell;
};

} // namespace

TEST(ShellPosting, DiscoveredServerIsListedOnceAndPostedTo)
{
    TSimProcess sim(QStringLiteral("127.0.41.1"),
                    {QStringLiteral("--serial"), QStringLiteral("SW1001"), QStringLiteral("--hw-serial"), QStringLiteral("HW77"),
                     QStringLiteral("--model"), QStringLiteral("ZAQ2"), QStringLiteral("--version"), QStringLiteral("3.0.1.2")});
    ASSERT_TRUE(sim.Started());
    TReadShell t;
    // Connected before the server is added, so the end of the first post cannot be missed.
    QSignalSpy finished(t.Shell.get(), &TShellController::ZAQFinished);

    // Found through the server's own "/discover" document, as a reply would bring it.
    ASSERT_TRUE(t.Shell->Discovery().AddZAQ(QStringLiteral("127.0.41.1")));
    // Discovery runs asynchronously, so the entry count is polled.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return t.Shell->ZAQCount() == 1; }));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return finished.count() == 1; }, std::chrono::seconds(20)));
    std::vector<TZAQRow> rows = t.Shell->ZAQRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].IPAddress, QStringLiteral("127.0.41.1"));
    EXPECT_EQ(rows[0].SwSerialNo, QStringLiteral("SW1001"));
    EXPECT_EQ(rows[0].HwSerialNo, QStringLiteral("HW77"));
    EXPECT_EQ(rows[0].SwVersion, QStringLiteral("3.0.1.2"));
    // The time in the status is the fixture's clock when the post is made, as the next test shows
    // by setting it; the library's own file time, 15:04:06, is not used.
    EXPECT_EQ(rows[0].Status, QStringLiteral("Data posted on 03:04:05 pm"));
    EXPECT_TRUE(rows[0].Success);
    EXPECT_TRUE(rows[0].DriveOK);
    // The signal's argument is the row index, 0 for the only entry.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    // One media_store per library file and one xml_store for the library document.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("media_store")), 2);
    EXPECT_EQ(sim.ActionCount(QStringLiteral("xml_store")), 1);

    // The same address again, by discovery or by a record with other serial
    // numbers: no entry is added and the listed one keeps its record and state.
    t.Shell->Discovery().AddZAQ(QStringLiteral("127.0.41.1"));
    // The predicate never holds, so this is a fixed half-second pause that gives the repeated
    // discovery time to act before the checks.
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(500));
    const TDOX_DiscoveredZAQ other = Record(QStringLiteral("127.0.41.1"), QStringLiteral("SW9999"));
    EXPECT_FALSE(t.Shell->AddZAQ(&other));
    EXPECT_FALSE(t.Shell->AddZAQ(nullptr));
    rows = t.Shell->ZAQRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SwSerialNo, QStringLiteral("SW1001"));
    EXPECT_EQ(rows[0].Status, QStringLiteral("Data posted on 03:04:05 pm"));
    // is_ready is still 1, so neither repeat started a second post.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("is_ready")), 1);
}

TEST(ShellPosting, NewLibraryWhileAnEntryPostsOnlyTheNewPostReports)
{
    // Each media_getdts answer is delayed by 400 ms, which keeps the first post walking long
    // enough to be inspected and then overtaken.
    TSimProcess sim(QStringLiteral("127.0.41.2"), {QStringLiteral("--fault"), QStringLiteral("media_getdts=slow:400")});
    ASSERT_TRUE(sim.Started());
    TReadShell t;
    QSignalSpy finished(t.Shell.get(), &TShellController::ZAQFinished);
    const TDOX_DiscoveredZAQ server = Record(QStringLiteral("127.0.41.2"), QStringLiteral("SW2"));
    ASSERT_TRUE(t.Shell->AddZAQ(&server));
    // Waits until the post has reached the server.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sim.ActionCount(QStringLiteral("media_getdts")) >= 1; }));
    const TZAQRow posting = t.Shell->ZAQRows()[0];
    ASSERT_TRUE(posting.Posting);
    // Two tracks, one for each media file in the library.
    EXPECT_EQ(posting.Progress.TracksTotal, 2);
    EXPECT_EQ(posting.Progress.Phase, TPosterProgress::TPhase::Walking);
    // While the post runs, only "Configure..." and "Request LMS rescan..." are enabled.
    const TZAQActions running = t.Shell->ZAQActionsEnabled(0);
    EXPECT_TRUE(running.Configure && running.RescanLMS);
    EXPECT_FALSE(running.Dismount || running.ReSend || running.ReSendAll);

    // Set before the reparse, so the post started by the new library stamps 09:08:07 am into the
    // status.
    t.F.Clock = QDateTime(QDate(2016, 3, 5), QTime(9, 8, 7));
    // Rereading the library while a post runs starts a new post for the entry, and the row shows
    // Working... at once.
    t.Shell->ReparseNow();
    EXPECT_EQ(t.Shell->ZAQRows()[0].Status, QStringLiteral("Working..."));
    ASSERT_TRUE(WaitForXml(*t.Shell, xsRead));
    ASSERT_TRUE(t.WaitIdle());
    // Long enough for the overtaken post to end, so that any late ZAQFinished from it would be
    // counted below.
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(1500)); // the detached post winds down
    // Only the new post reports; the overtaken one ends without a signal.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(t.Shell->ZAQRows()[0].Status, QStringLiteral("Data posted on 09:08:07 am"));
    // A post that found the drive ready enables everything but "Configure...";
    // without a selection nothing is enabled.
    const TZAQActions done = t.Shell->ZAQActionsEnabled(0);
    EXPECT_FALSE(done.Configure);
    EXPECT_TRUE(done.Dismount && done.ReSend && done.ReSendAll && done.RescanLMS);
    // -1 stands for no selection and 1 is past the single row.
    for (const int row : {-1, 1}) {
        const TZAQActions none = t.Shell->ZAQActionsEnabled(row);
        EXPECT_FALSE(none.Configure || none.Dismount || none.ReSend || none.ReSendAll || none.RescanLMS) << row;
    }
    // One is_ready call from each of the two posts.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("is_ready")), 2);
}

TEST(ShellPosting, StatusRedrawDuringTheFanOutTakesTheLockAgain)
{
    // No simulator is started for this test.
    TReadShell t;
    // Nothing listens at these addresses: each post fails at once.
    const TDOX_DiscoveredZAQ a = Record(QStringLiteral("127.0.41.3"), QStringLiteral("SW3"));
    const TDOX_DiscoveredZAQ b = Record(QStringLiteral("127.0.41.4"), QStringLiteral("SW4"));
    ASSERT_TRUE(t.Shell->AddZAQ(&a));
    ASSERT_TRUE(t.Shell->AddZAQ(&b));
    // Both posts fail quickly, so the rows start out in an error state.
    ASSERT_TRUE(t.WaitIdle());
    for (const TZAQRow& r : t.Shell->ZAQRows())
        EXPECT_TRUE(r.Status.startsWith(QStringLiteral("Error: "))) << r.Status.toStdString();

    // The view reads the rows from inside each status change, under the
    // controller's lock that the fan-out already holds.
    std::vector<QStringList> seen;
    // The receiver is the controller itself, in this thread, so the lambda runs directly inside
    // each emit while ReSendAll is still running.
    QObject::connect(t.Shell.get(), &TShellController::ZAQListChanged, t.Shell.get(), [&] {
        QStringList statuses;
        for (const TZAQRow& r : t.Shell->ZAQRows())
            statuses << r.Status;
        seen.push_back(statuses);
    });
    // The handler calls ZAQRows during the emit, so this call returns only if the same thread can
    // take again the lock the fan-out holds; otherwise the test hangs here.
    t.Shell->ReSendAll();
    ASSERT_GE(seen.size(), 2u);
    // The first change marks row 0 only. Rows switch to Working... one at a time, each with its
    // own signal.
    EXPECT_EQ(seen[0][0], QStringLiteral("Working..."));
    EXPECT_TRUE(seen[0][1].startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(seen[1], (QStringList{QStringLiteral("Working..."), QStringLiteral("Working...")}));
    ASSERT_TRUE(t.WaitIdle());

    // "Re-send..." posts to that server only.
    seen.clear();
    // The server is chosen by its address, not by its row.
    t.Shell->ReSend(QStringLiteral("127.0.41.4"));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0][0].startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(seen[0][1], QStringLiteral("Working..."));
    ASSERT_TRUE(t.WaitIdle());
}

TEST(ShellPosting, PostEndsWithTheDriveQuestion)
{
    // Each case sets the simulator's drives, whether a library file is written, the status the
    // first post must end with, and whether the drive question follows. Without a library no
    // question is asked. With an empty library and a blank drive the post fails on readiness and
    // the question is asked.
    struct
    {
        const char* Name;
        const char* Address;
        QStringList SimArgs;
        bool WithLibrary;
        QString Status;
        bool Asked;
    } cases[] = {
        {"no library yet", "127.0.41.5", {"--drives", "formatted"}, false, "Error: No library to process.", false},
        {"drive not ready", "127.0.41.6", {"--drives", "blank"}, true, "Error: The Corvana is not ready for iTunes.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSimProcess sim(QString::fromLatin1(c.Address), c.SimArgs);
        ASSERT_TRUE(sim.Started());
        // A fresh fixture for each case, so files and recorded prompts do not carry over.
        TShellFixture f;
        f.WriteConfig([](TDOX_Configuration&) {});
        if (c.WithLibrary)
            f.WriteLibrary(f.DefaultLibraryPath(), f.LibraryPList({}), QDateTime(QDate(2016, 3, 5), QTime(15, 4, 6)));
        auto shell = f.Started();
        // Only with a library file is there a read state to wait for.
        if (c.WithLibrary) {
            ASSERT_TRUE(WaitForXml(*shell, xsRead));
        }
        // Prompts raised during start-up are dropped, so only those caused by the post are
        // checked.
        f.Prompts.Asked.clear();
        // Yes to the first question; the wizard finishes, so the server is posted to again.
        f.Prompts.Answers = {TPromptAnswer::Yes};
        f.Prompts.WizardResult = true;
        const TDOX_DiscoveredZAQ server = Record(QString::fromLatin1(c.Address), QStringLiteral("SW"));
        QSignalSpy finished(shell.get(), &TShellController::ZAQFinished);
        QStringList reported; // the status each post ended with
        // Records each post's end status at the moment of the signal, before a following post can
        // change the row.
        QObject::connect(shell.get(), &TShellController::ZAQFinished, shell.get(),
                         [&](int ARow) { reported << shell->ZAQRows().at(std::size_t(ARow)).Status; });
        ASSERT_TRUE(shell->AddZAQ(&server));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return finished.count() >= 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(reported.value(0), c.Status);
        if (!c.Asked) {
            // Queued events are run first, so a question raised late would still be recorded
            // before the emptiness checks.
            TestSupport::DrainEvents();
            EXPECT_TRUE(f.Prompts.Asked.empty());
            EXPECT_TRUE(f.Prompts.WizardCalls.isEmpty());
            continue;
        }
        // A second finish is expected: the wizard returned true, so the server is posted to again.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return finished.count() >= 2; }, std::chrono::seconds(20)));
        ASSERT_GE(f.Prompts.Asked.size(), 1u);
        EXPECT_EQ(f.Prompts.Asked[0].Id, TPromptId::ConfigureDrive);
        EXPECT_EQ(f.Prompts.Asked[0].Text, QStringLiteral("Your device must be configured...\r\nConfigure now?"));
        EXPECT_EQ(f.Prompts.Asked[0].IPAddress, QString::fromLatin1(c.Address));
        EXPECT_EQ(f.Prompts.WizardCalls, QStringList{QString::fromLatin1(c.Address)});
        // One is_ready call for each of the two posts.
        EXPECT_EQ(sim.ActionCount(QStringLiteral("is_ready")), 2);
    }
}

TEST(ShellPosting, ShutdownMidPostDetachesThePosters)
{
    // Slowed media_getdts keeps the post running while the controller is destroyed.
    TSimProcess sim(QStringLiteral("127.0.41.7"), {QStringLiteral("--fault"), QStringLiteral("media_getdts=slow:300")});
    ASSERT_TRUE(sim.Started());
    auto t = std::make_unique<TReadShell>();
    const TDOX_DiscoveredZAQ server = Record(QStringLiteral("127.0.41.7"), QStringLiteral("SW7"));
    ASSERT_TRUE(t->Shell->AddZAQ(&server));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sim.ActionCount(QStringLiteral("media_getdts")) >= 1; }));
    t.reset(); // the posters finish alone and never call back
    // The pause outlasts the remaining slowed requests and DrainEvents runs anything they queued.
    // The test can fail only by crashing or hanging here.
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(1500));
    TestSupport::DrainEvents();
    SUCCEED();
}

namespace {

// Its destructor stores the destroying thread through an atomic pointer, which the test polls from
// the main thread.
struct TProbe
{
    explicit TProbe(std::atomic<QThread*>* AWhere) : Where(AWhere) {}
    ~TProbe() { *Where = QThread::currentThread(); }
    std::atomic<QThread*>* Where;
};

} // namespace

TEST(ShellPosting, SharedLibraryIsFreedOffTheMainThread)
{
    std::atomic<QThread*> where = nullptr;
    auto shared = ShareFreedOffThread(std::make_unique<TProbe>(&where));
    auto second = shared;
    shared.reset();
    // One reference remains, so nothing has been freed yet.
    EXPECT_EQ(where.load(), nullptr);
    second.reset(); // the last reference, dropped on the main thread
    // The free runs on another thread, so the test polls until the destructor has recorded its
    // thread.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return where.load() != nullptr; }));
    EXPECT_NE(where.load(), QThread::currentThread());
    // An empty unique_ptr yields a null shared pointer.
    EXPECT_EQ(ShareFreedOffThread(std::unique_ptr<TProbe>()), nullptr);
}
