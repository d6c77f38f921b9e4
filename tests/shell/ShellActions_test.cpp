/*
 * Tests the controller's per-server actions against simulated servers on loopback addresses. It
 * covers which actions a selected row enables, resending, dismounting a drive, the drive
 * configuration question and its wizard, rescan requests and the notices they raise, and adding a
 * server by a typed address. TActionShell gives each test a started controller whose library is
 * already read, so adding a server posts to it at once. WaitIdle and TestSupport::DrainEvents let
 * posts and queued prompts settle before the checks. Flags passed to each simulated server choose
 * how it answers.
 */
#include "shell/ExternalMusicDrive.h"
#include "shell/ShellFixture.h"
#include "support/SimProcess.h"

#include <QSignalSpy>

namespace {

// Server flag that sets what the server reports about its drive, for example "none" or "blank"
// below.
const QString Drives = QStringLiteral("--drives");
// Server flag that makes one named action fail or answer late, as in "dismount=409" or
// "dismount=slow:700". The HTTP reason phrase of the status, such as "Conflict", ends the error
// text shown.
const QString Fault = QStringLiteral("--fault");

// A started controller with a read library, and the servers added to it.
struct TActionShell
{
    // Writes default settings, one media file and a library naming it, then starts the controller.
    // It waits until the library reads as xsRead, so each later Add posts straight away.
    TActionShell()
    {
        F.WriteConfig([](TDOX_Configuration&) {});
        F.AddMedia(QStringLiteral("a.mp3"));
        F.WriteLibrary(F.DefaultLibraryPath(), F.LibraryPList({QStringLiteral("a.mp3")}), QDateTime(QDate(2016, 3, 5), QTime(15, 4, 6)));
        Shell = F.Started();
        EXPECT_TRUE(WaitForXml(*Shell, xsRead));
    }

    void Add(const QString& AAddress)
    {
        TDOX_DiscoveredZAQ record(AAddress);
        record.SetSwSerialNo(QStringLiteral("SW-") + AAddress);
        EXPECT_TRUE(Shell->AddZAQ(&record));
    }

    // Returns false if some row is still posting when the timeout runs out.
    bool WaitIdle(std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) { return WaitPostsIdle(*Shell, ATimeout); }

    TShellFixture F;
    std::unique_ptr<TShellController> Shell;
};

// Compares all five flags one by one. The failure message in the test prints them in the same
// order: Configure, Dismount, ReSend, ReSendAll, RescanLMS.
bool Same(const TZAQActions& A, const TZAQActions& AB)
{
    return A.Configure == AB.Configure && A.Dismount == AB.Dismount && A.ReSend == AB.ReSend && A.ReSendAll == AB.ReSendAll
        && A.RescanLMS == AB.RescanLMS;
}

} // namespace

TEST(ShellActions, EnablingFollowsTheSelectionAndItsDrive)
{
    TSimProcess ready(QStringLiteral("127.0.52.1"));
    TSimProcess noDrive(QStringLiteral("127.0.52.2"), {Drives, QStringLiteral("none")});
    ASSERT_TRUE(ready.Started() && noDrive.Started());
    TActionShell t;
    // No entries at all.
    EXPECT_TRUE(Same(t.Shell->ZAQActionsEnabled(-1), {}));
    t.Add(ready.Address());
    t.Add(noDrive.Address());
    ASSERT_TRUE(t.WaitIdle());
    TestSupport::DrainEvents(); // the drive question for the second

    // Row 0's server has a ready drive and enables everything except Configure. Row 1's has none
    // and enables only Configure and RescanLMS. Row -1 and the vanished row 2 enable nothing.
    struct TCase
    {
        int Row;
        TZAQActions Enabled;
    } cases[] = {
        {-1, {false, false, false, false, false}},
        {2, {false, false, false, false, false}}, // a row that is gone
        {0, {false, true, true, true, true}},     // drive ready
        {1, {true, false, false, false, true}},   // drive not ready
    };
    for (const TCase& c : cases) {
        const TZAQActions a = t.Shell->ZAQActionsEnabled(c.Row);
        EXPECT_TRUE(Same(a, c.Enabled)) << "row " << c.Row << ": " << a.Configure << a.Dismount << a.ReSend << a.ReSendAll << a.RescanLMS;
    }
    // Row indexes map to addresses in the order servers were added. An index past the end gives an
    // empty string.
    EXPECT_EQ(t.Shell->GetSelectedIPAddress(0), ready.Address());
    EXPECT_EQ(t.Shell->GetSelectedIPAddress(5), QString());

    // While the ready server's next post runs its drive counts as not ready.
    t.Shell->ReSend(ready.Address());
    // ReSend marks the row as posting before any reply, so the check right after the call already
    // sees it.
    EXPECT_TRUE(t.Shell->ZAQRows()[0].Posting);
    // While it posts, row 0 shows the no-drive pattern. Once the post is idle it returns to the
    // ready pattern.
    EXPECT_TRUE(Same(t.Shell->ZAQActionsEnabled(0), {true, false, false, false, true}));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(Same(t.Shell->ZAQActionsEnabled(0), {false, true, true, true, true}));
}

TEST(ShellActions, ReSendPostsToTheSelectedServerOnly)
{
    TSimProcess a(QStringLiteral("127.0.52.3"));
    TSimProcess b(QStringLiteral("127.0.52.4"));
    ASSERT_TRUE(a.Started() && b.Started());
    TActionShell t;
    t.Add(a.Address());
    t.Add(b.Address());
    ASSERT_TRUE(t.WaitIdle());
    // B's status is saved beforehand to show that resending to A leaves B's row untouched.
    const QString statusOfB = t.Shell->ZAQRows()[1].Status;

    t.Shell->ReSend(t.Shell->GetSelectedIPAddress(0));
    EXPECT_EQ(t.Shell->ZAQRows()[0].Status, QStringLiteral("Working..."));
    EXPECT_EQ(t.Shell->ZAQRows()[1].Status, statusOfB);
    ASSERT_TRUE(t.WaitIdle());
    // Each server got one xml_store when it was added. Only A's count rises to 2 after the resend.
    EXPECT_EQ(a.ActionCount(QStringLiteral("xml_store")), 2);
    EXPECT_EQ(b.ActionCount(QStringLiteral("xml_store")), 1);
    // An empty address (no selection) posts nothing.
    t.Shell->ReSend(t.Shell->GetSelectedIPAddress(-1));
    // Neither row is posting immediately after the call, so nothing was started for the empty
    // address.
    EXPECT_FALSE(t.Shell->ZAQRows()[0].Posting || t.Shell->ZAQRows()[1].Posting);
}

TEST(ShellActions, DismountPostsAgainOrShowsWhyItFailed)
{
    TSimProcess ok(QStringLiteral("127.0.52.5"));
    TSimProcess busy(QStringLiteral("127.0.52.6"), {Fault, QStringLiteral("dismount=409")});
    ASSERT_TRUE(ok.Started() && busy.Started());
    TActionShell t;
    t.Add(ok.Address());
    t.Add(busy.Address());
    ASSERT_TRUE(t.WaitIdle());

    t.Shell->DismountExternalDrive(busy.Address());
    // The failure prompt arrives asynchronously, so the test polls for it instead of checking
    // once.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !t.F.Prompts.AskedOf(TPromptId::DismountFailed).empty(); }));
    const TPrompt shown = t.F.Prompts.AskedOf(TPromptId::DismountFailed).front();
    EXPECT_EQ(shown.Kind, TPromptKind::Error);
    EXPECT_EQ(shown.Buttons, TPromptButtons::OK);
    // The error text ends with a blank line and then the reason phrase of the 409 status.
    EXPECT_EQ(shown.Text,
              QStringLiteral("The drive could not be dismounted.\r\n\r\n"
                             "This can happen because the drive is in use.\r\n"
                             "Try stopping all playback and clearing or unloading all playlists.\r\n"
                             "If there are other copies of this software running on \r\n"
                             "other computers, they should be termnated as well.\r\n\r\nConflict"));
    // Not posted to after a failed dismount.
    EXPECT_EQ(busy.ActionCount(QStringLiteral("is_ready")), 1);

    // A dismounted drive: the next post finds it gone and asks about it.
    t.Shell->DismountExternalDrive(ok.Address());
    // A successful dismount posts to the server again. Its is_ready count going from 1 (the add)
    // to 2 shows that post.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return ok.ActionCount(QStringLiteral("is_ready")) == 2; }));
    ASSERT_TRUE(t.WaitIdle());
    // That post finds the drive gone and asks the configure question for ok's address.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !t.F.Prompts.AskedOf(TPromptId::ConfigureDrive).empty(); }));
    EXPECT_EQ(t.F.Prompts.AskedOf(TPromptId::ConfigureDrive).back().IPAddress, ok.Address());
}

TEST(ShellActions, SecondDismountLeavesOnlyItselfObserved)
{
    // The first answers late and would post again; the second fails at once.
    TSimProcess late(QStringLiteral("127.0.52.7"), {Fault, QStringLiteral("dismount=slow:700")});
    // This server answers its dismount at once with 503.
    TSimProcess failing(QStringLiteral("127.0.52.8"), {Fault, QStringLiteral("dismount=503")});
    ASSERT_TRUE(late.Started() && failing.Started());
    TActionShell t;
    t.Add(late.Address());
    t.Add(failing.Address());
    ASSERT_TRUE(t.WaitIdle());

    // Dismounting the second server stops the controller from acting on the first one's reply. So
    // only failing's result may lead to a prompt or a post.
    t.Shell->DismountExternalDrive(late.Address());
    t.Shell->DismountExternalDrive(failing.Address());
    // Past the time the first one would have answered.
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(1500));
    // The wait before this line uses a predicate that never holds, so it is a fixed 1.5 s pause,
    // well past the 700 ms late reply.
    const auto failed = t.F.Prompts.AskedOf(TPromptId::DismountFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].IPAddress, failing.Address());
    EXPECT_TRUE(failed[0].Text.endsWith(QStringLiteral("\r\n\r\nService Unavailable")));
    // The detached one's success was never acted on.
    EXPECT_EQ(late.ActionCount(QStringLiteral("is_ready")), 1);
}

TEST(ShellActions, DriveQuestionOpensTheWizardAndAFinishedOnePostsAgain)
{
    // A blank drive makes the first post ask the configure question.
    TSimProcess sim(QStringLiteral("127.0.52.9"), {Drives, QStringLiteral("blank")});
    ASSERT_TRUE(sim.Started());
    TActionShell t;
    // The scripted user answers Yes, and the wizard reports success.
    t.F.Prompts.Answers = {TPromptAnswer::Yes};
    t.F.Prompts.WizardResult = true;
    t.Add(sim.Address());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return t.F.Prompts.WizardCalls.size() == 1; }));
    const TPrompt asked = t.F.Prompts.AskedOf(TPromptId::ConfigureDrive).at(0);
    // The question and its Yes/No buttons are checked as shown, with CR LF line breaks.
    EXPECT_EQ(asked.Text, QStringLiteral("Your device must be configured...\r\nConfigure now?"));
    EXPECT_EQ(asked.Buttons, TPromptButtons::YesNo);
    EXPECT_EQ(t.F.Prompts.WizardCalls.at(0), sim.Address());
    // Finished with OK: posted to that server again.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sim.ActionCount(QStringLiteral("is_ready")) == 2; }));

    // A cancelled wizard posts nothing.
    ASSERT_TRUE(t.WaitIdle());
    // Queued events are drained first, so nothing left over from the first round counts as part of
    // the cancelled one.
    TestSupport::DrainEvents();
    t.F.Prompts.WizardResult = false;
    t.F.Prompts.Answers = {TPromptAnswer::Yes};
    t.Shell->ConfigureExternalDrive(sim.Address());
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(300));
    // After a cancelled wizard, 300 ms pass without a new is_ready.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("is_ready")), 2);
    // Blanks only: no wizard.
    const int wizards = int(t.F.Prompts.WizardCalls.size());
    // An address made only of blanks starts no wizard.
    t.Shell->ConfigureExternalDrive(QStringLiteral("  "));
    EXPECT_EQ(int(t.F.Prompts.WizardCalls.size()), wizards);
}

TEST(ShellActions, OneDriveQuestionPerServerAtATime)
{
    TSimProcess sim(QStringLiteral("127.0.52.10"), {Drives, QStringLiteral("none")});
    ASSERT_TRUE(sim.Started());
    TActionShell t;
    // Counts the resends made from inside the first question. The guard below also uses it so the
    // hook runs only once.
    int posts = 0;
    // While the first question is open, two more posts to the server end
    // without a drive.
    t.F.Prompts.WhileAsking = [&](const TPrompt& APrompt) {
        // The hook runs inside Ask, which stands for the time the box is open. Other prompts, and
        // every call after the first, do nothing.
        if (APrompt.Id != TPromptId::ConfigureDrive || posts > 0)
            return;
        // Two resends, each waited out and drained, so any second question they caused would
        // already be recorded. The loop leaves posts at 3.
        for (posts = 1; posts <= 2; ++posts) {
            t.Shell->ReSend(sim.Address());
            t.WaitIdle();
            TestSupport::DrainEvents();
        }
    };
    t.Add(sim.Address());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return posts > 0; }));
    ASSERT_TRUE(t.WaitIdle());
    TestSupport::DrainEvents();
    // Three is_ready requests (the add plus two resends) but only one question, because the first
    // was still open.
    EXPECT_EQ(sim.ActionCount(QStringLiteral("is_ready")), 3);
    EXPECT_EQ(t.F.Prompts.AskedOf(TPromptId::ConfigureDrive).size(), 1u);
    // Once answered, the next post asks again.
    t.Shell->ReSend(sim.Address());
    // Ask has returned its default No by now, so the next post is free to ask again.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return t.F.Prompts.AskedOf(TPromptId::ConfigureDrive).size() == 2; }));
}

TEST(ShellActions, RescanOutcomeIsNoticed)
{
    TSimProcess ok(QStringLiteral("127.0.52.11"));
    TSimProcess refusing(QStringLiteral("127.0.52.12"), {Fault, QStringLiteral("rescan_full=404")});
    ASSERT_TRUE(ok.Started() && refusing.Started());
    TActionShell t;
    // The spy records each Notice emission. Argument 0 holds the text.
    QSignalSpy notices(t.Shell.get(), &TShellController::Notice);

    // Passing false sends the "rescan" action and passing true sends "rescan_full", as the action
    // counts in this test show.
    t.Shell->RequestRescanLMS(ok.Address(), false);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return notices.count() == 1; }));
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Rescan requested on 127.0.52.11."));
    EXPECT_EQ(ok.ActionCount(QStringLiteral("rescan")), 1);

    t.Shell->RequestRescanLMS(refusing.Address(), true);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return notices.count() == 2; }));
    EXPECT_EQ(notices.at(1).at(0).toString(), QStringLiteral("Rescan request to 127.0.52.12 failed: Not Found"));

    // Nothing listens there.
    t.Shell->RequestRescanLMS(QStringLiteral("127.0.52.13"), false);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return notices.count() == 3; }));
    EXPECT_EQ(notices.at(2).at(0).toString(), QStringLiteral("Rescan request to 127.0.52.13 failed: No connection to the server"));

    // A second request detaches the first: one notice only.
    t.Shell->RequestRescanLMS(ok.Address(), false);
    t.Shell->RequestRescanLMS(ok.Address(), true);
    // The second request detaches the first, so only one more notice arrives: three earlier ones
    // plus one, making four.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return ok.ActionCount(QStringLiteral("rescan_full")) == 1; }));
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(notices.count(), 4);
}

TEST(ShellActions, AddByAddress)
{
    TSimProcess sim(QStringLiteral("127.0.52.14"));
    ASSERT_TRUE(sim.Started());
    TActionShell t;
    // Leading zeros are read as decimal, as discovery lists them.
    EXPECT_TRUE(t.Shell->AddZAQByAddress(QStringLiteral(" 127.0.52.014 ")));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return t.Shell->ZAQCount() == 1; }));
    EXPECT_EQ(t.Shell->ZAQRows()[0].IPAddress, sim.Address());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sim.ActionCount(QStringLiteral("xml_store")) == 1; }));
    TestSupport::DrainEvents();
    // A successful add asks no failure question.
    EXPECT_TRUE(t.F.Prompts.AskedOf(TPromptId::AddByAddressFailed).empty());

    // This call still returns true. The missing answer is reported later through a prompt, and the
    // server count stays at 1.
    EXPECT_TRUE(t.Shell->AddZAQByAddress(QStringLiteral("127.0.52.15")));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !t.F.Prompts.AskedOf(TPromptId::AddByAddressFailed).empty(); }));
    EXPECT_EQ(t.F.Prompts.AskedOf(TPromptId::AddByAddressFailed)[0].Text,
              QStringLiteral("No Corvana answered at 127.0.52.15.\r\n\r\nNo connection to the server"));
    EXPECT_EQ(t.Shell->ZAQCount(), 1);

    // A host name is refused at once. The call returns false and the prompt is already recorded
    // when it returns.
    EXPECT_FALSE(t.Shell->AddZAQByAddress(QStringLiteral("corvana.local")));
    EXPECT_EQ(t.F.Prompts.AskedOf(TPromptId::AddByAddressFailed).back().Text, QStringLiteral("\"corvana.local\" is not an IPv4 address."));
}
