/*
 * Tests the external music drive wizard and the main window's server menu against simulated
 * servers, each TSimProcess on its own loopback address. TWizardRun shows a wizard for one
 * simulator while a TModalAnswerer records the message boxes it raises and answers them as told;
 * Search walks from the intro page to the scan page and waits for the fetch to finish.
 * DriveRequests reads the simulator's request log to check which drive actions were posted. The
 * ServerMenu fixture builds a TfrmMain from settings saved in a temporary folder, adds servers
 * through its controller and checks menu enabling, the posts sent and the hand-off from the drive
 * question to the wizard.
 */
#include "app/BusyIndicator.h"
#include "app/Dlg_Wizard_ExternalMusicDrive.h"
#include "app/Frm_Main.h"

#include "ModalAnswerer.h"
#include "config/Config.h"
#include "discovery/CliTool_DiscoverZAQ.h"
#include "drive/Data_ExternalDrive_List.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::WaitFor;

namespace {

// Simulator options as used below: Drives takes a drive set such as "none", "two", "blank" or
// "formatted"; Fault takes a request name and how that request misbehaves.
const QString Drives = QStringLiteral("--drives");
const QString Fault = QStringLiteral("--fault");

QStringList DriveRequests(const TSimProcess& ASim)
{
    // Keeps, for each drive request, everything after the first "action=", so a mount request
    // shows as "mount&device=%2Fdev%2Fsdb"; requests to other paths are dropped.
    QStringList lines;
    for (const QString& line : ASim.RequestLines())
        if (line.contains(QStringLiteral("/manage/externalmusicdrive")))
            lines << line.section(QStringLiteral("action="), 1);
    return lines;
}

// A wizard shown for one simulated server, its boxes answered as told.
struct TWizardRun
{
    // Bounds are given at construction, before Prepare; an empty set leaves the wizard's own.
    // Tests below pass the usual bound first and the longer one used by format second.
    explicit TWizardRun(const TSimProcess& ASim, TServerReplyBounds ABounds = {}) : Wizard(nullptr, ABounds)
    {
        Wizard.Prepare(ASim.Address());
        Wizard.show();
    }

    // "Next", then "Search for attached USB hard drive"; waits for the reply.
    bool Search()
    {
        Wizard.btnIntroNext->click();
        // Without reaching the scan page no search is started and the run counts as failed.
        if (Wizard.pcWizard->currentWidget() != Wizard.tabScan)
            return false;
        Wizard.btnScanSearch->click();
        // The reply has been handled once the wizard is no longer busy and has no action in
        // flight; WaitFor gives up after its default time.
        return WaitFor([&] { return !Wizard.Busy() && Wizard.RunningAction().isEmpty(); });
    }

    QString Page() const
    {
        const QWidget* page = Wizard.pcWizard->currentWidget();
        // Any page other than intro and scan is reported as "format".
        return page == Wizard.tabIntro ? QStringLiteral("intro")
            : page == Wizard.tabScan   ? QStringLiteral("scan")
                                       : QStringLiteral("format");
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const auto& shown : Answerer.Shown())
            texts << shown.Text;
        return texts;
    }

    // Declared before Wizard so it is constructed first, in place before the wizard can raise a
    // box, and destroyed after the wizard.
    TModalAnswerer Answerer;
    TdlgWizard_ExternalMusicDrive Wizard;
};

} // namespace

TEST(DriveWizard, PagesAndControls)
{
    TdlgWizard_ExternalMusicDrive w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("External Music Drive"));
    EXPECT_EQ(w.size(), QSize(535, 304));
    // The tab bar stays hidden: pages change only through the wizard's own buttons.
    EXPECT_FALSE(w.pcWizard->tabBar()->isVisibleTo(&w));
    EXPECT_EQ(w.pcWizard->currentWidget(), w.tabIntro);
    EXPECT_EQ(w.lblFormatDriveID->text(), QStringLiteral("[name and size]"));
    EXPECT_FALSE(w.aiBusy->isVisibleTo(&w));
    EXPECT_FALSE(w.TimerMount->isActive());
    EXPECT_EQ(w.TimerMount->interval(), 100);
    // No simulator runs at this address; only the page buttons are exercised, and none of them
    // sends a request.
    w.Prepare(QStringLiteral("127.0.53.250"));
    w.show();
    w.btnIntroNext->click();
    EXPECT_EQ(w.pcWizard->currentWidget(), w.tabScan);
    w.btnScanBack->click();
    EXPECT_EQ(w.pcWizard->currentWidget(), w.tabIntro);
    w.btnIntroClose->click();
    // Close on the intro page rejects the dialog.
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST(DriveWizard, FetchEvaluatesTheDrives)
{
    struct TCase
    {
        const char* Address;
        QStringList Args;
        QString Box;
        QString Page;
    } cases[] = {
        {"127.0.53.1",
         {Drives, QStringLiteral("none")},
         QStringLiteral("No drives were found.\nPlease plug in your external drive and search again."),
         QStringLiteral("scan")},
        {"127.0.53.2",
         {Drives, QStringLiteral("two")},
         QStringLiteral("Too many drives were found.\nPlease remove all but the external drive and search again."),
         QStringLiteral("scan")},
        {"127.0.53.3",
         {Fault, QStringLiteral("fetch=500")},
         QStringLiteral("There was an error fetching data.\n\nInternal Server Error"),
         QStringLiteral("scan")},
        // A blank drive goes straight to the format page.
        {"127.0.53.4", {Drives, QStringLiteral("blank")}, QString(), QStringLiteral("format")},
    };
    // Every case uses its own address, so a simulator from an earlier case cannot answer.
    for (const TCase& c : cases) {
        TSimProcess sim(QString::fromLatin1(c.Address), c.Args);
        ASSERT_TRUE(sim.Started());
        TWizardRun run(sim);
        ASSERT_TRUE(run.Search()) << c.Address;
        // Lets queued events run, so a box raised after the reply is recorded before the checks.
        TestSupport::DrainEvents();
        EXPECT_EQ(run.BoxTexts(), c.Box.isEmpty() ? QStringList() : QStringList{c.Box}) << c.Address;
        EXPECT_EQ(run.Page(), c.Page) << c.Address;
        EXPECT_TRUE(run.Wizard.isVisible()) << c.Address;
        // Whatever the outcome, each case sends exactly one fetch and no other drive action.
        EXPECT_EQ(DriveRequests(sim), QStringList{QStringLiteral("fetch")}) << c.Address;
    }
}

TEST(DriveWizard, FormattedDriveIsMountedAfterYes)
{
    TSimProcess sim(QStringLiteral("127.0.53.5"), {Drives, QStringLiteral("formatted")});
    ASSERT_TRUE(sim.Started());
    TWizardRun run(sim);
    // Answers are set before the search, so the question that follows the fetch is answered at
    // once.
    run.Answerer.AnswerBoxes(QStringLiteral("Yes"));
    ASSERT_TRUE(run.Search());
    // After "Yes" the wizard mounts the drive and accepts itself once the mount has been posted.
    ASSERT_TRUE(WaitFor([&] { return run.Wizard.result() == QDialog::Accepted; }));
    EXPECT_EQ(
        run.BoxTexts(),
        QStringList{QStringLiteral("One drive has been found and appears to already be formatted.\nWould you like to use this drive?")});
    EXPECT_EQ(run.Wizard.lblFormatDriveID->text(), QStringLiteral("SimDisk Music (1.8 TB) labeled \"KX_MUSIC\""));
    EXPECT_EQ(run.Wizard.MountDevice(), QStringLiteral("/dev/sdb"));
    // The device path percent-encoded.
    EXPECT_EQ(DriveRequests(sim), (QStringList{QStringLiteral("fetch"), QStringLiteral("mount&device=%2Fdev%2Fsdb")}));
}

TEST(DriveWizard, FormattedDriveDeclinedShowsTheFormatPage)
{
    TSimProcess sim(QStringLiteral("127.0.53.6"), {Drives, QStringLiteral("formatted")});
    ASSERT_TRUE(sim.Started());
    TWizardRun run(sim);
    run.Answerer.AnswerBoxes(QStringLiteral("No"));
    ASSERT_TRUE(run.Search());
    TestSupport::DrainEvents();
    EXPECT_EQ(run.Page(), QStringLiteral("format"));
    EXPECT_EQ(run.Wizard.lblFormatDriveID->text(), QStringLiteral("SimDisk Music (1.8 TB) labeled \"KX_MUSIC\""));
    // Declining leaves the mount timer idle and sends no mount request.
    EXPECT_FALSE(run.Wizard.TimerMount->isActive());
    EXPECT_EQ(DriveRequests(sim), QStringList{QStringLiteral("fetch")});
}

TEST(DriveWizard, BlankDriveIsFormattedOnlyAfterTheWarningsYes)
{
    TSimProcess sim(QStringLiteral("127.0.53.7"), {Drives, QStringLiteral("blank")});
    ASSERT_TRUE(sim.Started());
    TWizardRun run(sim);
    ASSERT_TRUE(run.Search());
    ASSERT_EQ(run.Page(), QStringLiteral("format"));
    EXPECT_EQ(run.Wizard.lblFormatDriveID->text(), QStringLiteral("SimDisk Portable (931.5 GB)"));

    // "No" at the warning sends nothing.
    run.Answerer.AnswerBoxes(QStringLiteral("No"));
    // Erase first asks a Yes/No warning; "No" leaves the wizard idle on the format page with only
    // the fetch sent.
    run.Wizard.btnFormatErase->click();
    TestSupport::DrainEvents();
    const QString warning = QStringLiteral(
        "Warning: Any data currently on the external USB drive\nwill be erased. This cannot be undone.\n\nDo you want to proceed?");
    ASSERT_EQ(run.BoxTexts(), QStringList{warning});
    EXPECT_EQ(run.Answerer.Shown().at(0).Buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_FALSE(run.Wizard.Busy());
    EXPECT_EQ(DriveRequests(sim), QStringList{QStringLiteral("fetch")});
    EXPECT_EQ(run.Page(), QStringLiteral("format"));

    run.Answerer.AnswerBoxes(QStringLiteral("Yes"));
    run.Wizard.btnFormatErase->click();
    // Only after "Yes" is format posted, with the device path percent-encoded, and the wizard then
    // accepts itself.
    ASSERT_TRUE(WaitFor([&] { return run.Wizard.result() == QDialog::Accepted; }));
    EXPECT_EQ(DriveRequests(sim), (QStringList{QStringLiteral("fetch"), QStringLiteral("format&device=%2Fdev%2Fsdb")}));
}

TEST(DriveWizard, EraseWithoutASingleDriveAsksToScanAgain)
{
    TdlgWizard_ExternalMusicDrive w;
    TModalAnswerer answerer;
    w.show();
    // No search has run, so no drive is held; Erase shows an error box instead of the warning and
    // sends nothing.
    w.btnFormatErase->click();
    TestSupport::DrainEvents();
    ASSERT_EQ(answerer.Shown().size(), 1);
    EXPECT_EQ(answerer.Shown()[0].Text, QStringLiteral("Please return to the previous step and re-scan for external drives."));
    EXPECT_EQ(answerer.Shown()[0].Title, QStringLiteral("Error"));
}

TEST(DriveWizard, SlowFormatCompletesWithinItsOwnBound)
{
    // The usual bound is shortened below the server's thinking time; "format"
    // has the long one.
    TSimProcess sim(QStringLiteral("127.0.53.8"), {Drives, QStringLiteral("blank"), Fault, QStringLiteral("format=delay:2500")});
    ASSERT_TRUE(sim.Started());
    // A 1 s usual bound and a 20 s bound for format; the simulator holds format for 2500 ms,
    // beyond the first but well inside the second.
    TWizardRun run(sim, {std::chrono::seconds(1), std::chrono::seconds(20)});
    ASSERT_TRUE(run.Search());
    ASSERT_EQ(run.Page(), QStringLiteral("format"));
    run.Answerer.AnswerBoxes(QStringLiteral("Yes"));
    run.Wizard.btnFormatErase->click();
    ASSERT_TRUE(WaitFor([&] { return run.Wizard.Busy(); }));
    EXPECT_FALSE(run.Wizard.pcWizard->isEnabled());
    // The busy indicator's step is read now and again later: a larger value shows it kept turning
    // while the request was open.
    const int step = run.Wizard.aiBusy->Step();
    // Still waiting, still turning, after the usual bound.
    WaitFor([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_TRUE(run.Wizard.Busy());
    EXPECT_GT(run.Wizard.aiBusy->Step(), step);
    ASSERT_TRUE(WaitFor([&] { return run.Wizard.result() == QDialog::Accepted; }));
    EXPECT_EQ(run.BoxTexts().size(), 1); // the warning only, no error
}

TEST(DriveWizard, SlowFetchEndsAtTheUsualBound)
{
    // Fetch is held for 4000 ms while the usual bound is 1 s, so fetch ends in the fetch error box
    // rather than a reply.
    TSimProcess sim(QStringLiteral("127.0.53.9"), {Fault, QStringLiteral("fetch=delay:4000")});
    ASSERT_TRUE(sim.Started());
    TWizardRun run(sim, {std::chrono::seconds(1), std::chrono::seconds(20)});
    ASSERT_TRUE(run.Search());
    TestSupport::DrainEvents();
    ASSERT_EQ(run.BoxTexts().size(), 1);
    EXPECT_TRUE(run.BoxTexts()[0].startsWith(QStringLiteral("There was an error fetching data.")));
}

TEST(DriveWizard, ClosedWhileARequestRunsReturnsFalseAndShowsNothing)
{
    TSimProcess sim(QStringLiteral("127.0.53.10"), {Fault, QStringLiteral("fetch=slow:800")});
    ASSERT_TRUE(sim.Started());
    TModalAnswerer answerer;
    bool result = true;
    {
        auto wizard = std::make_unique<TdlgWizard_ExternalMusicDrive>();
        // The handler runs for each dialog that comes up, here the wizard shown modally by
        // Execute; it drives the wizard from inside that modal loop and closes it 100 ms after the
        // search starts, while the simulator still holds the fetch.
        answerer.HandleDialogs([&](QWidget* ADialog) {
            auto* w = qobject_cast<TdlgWizard_ExternalMusicDrive*>(ADialog);
            if (!w)
                return;
            w->btnIntroNext->click();
            w->btnScanSearch->click();
            // The title bar's close box.
            QTimer::singleShot(100, w, [w] { w->close(); });
        });
        // Execute blocks in the modal loop until the close.
        result = wizard->Execute(sim.Address());
    }
    EXPECT_FALSE(result);
    // Waits 1.2 s, long enough for the held fetch to finish; its late reply must raise no box,
    // since the wizard that sent it is gone.
    WaitFor([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_TRUE(answerer.Shown().isEmpty());
}

// The window's server menu over simulated servers.
class ServerMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings are saved into the temporary folders before the window is built, so the window
        // reads them at construction.
        FFolders.User = FDir.filePath(QStringLiteral("config"));
        FFolders.System = FDir.filePath(QStringLiteral("xdg"));
        QDir().mkpath(FFolders.User);
        TDOX_Configuration settings;
        settings.SetiTunesXML_Autodiscover(false);
        settings.SetiTunesXML_Location(FDir.filePath(QStringLiteral("missing.xml")));
        ASSERT_TRUE(SaveConfig(settings, FFolders));
        TShellEnvironment env;
        env.Folders = FFolders;
        env.Executable_FQFilename = FDir.filePath(QStringLiteral("bin/arvelle"));
        env.MusicFolder = [this] { return FDir.filePath(QStringLiteral("Music")); };
        env.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
        // The environment injected into the window: folders, executable path, music folder,
        // locale, timers switched off, a zero parser pause and a discovery tool built with empty
        // options.
        env.RunTimers = false;
        env.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner, {}); };
        env.ParserPauseMs = 0;
        FWindow = std::make_unique<TfrmMain>(std::move(env));
        FWindow->show();
    }
    void TearDown() override
    {
        // The window is destroyed first and queued events drained while the rest of the fixture
        // still exists.
        FWindow.reset();
        TestSupport::DrainEvents();
    }

    void Add(const QString& AAddress)
    {
        TDOX_DiscoveredZAQ record(AAddress);
        record.SetSwSerialNo(QStringLiteral("SW-") + AAddress);
        // The record carries a serial derived from the address, so each added server has its own.
        ASSERT_TRUE(FWindow->Controller().AddZAQ(&record));
    }
    bool WaitIdle()
    {
        return WaitFor(
            [&] {
                // Idle when no row is still posting; gives up after 20 s.
                for (const TZAQRow& r : FWindow->Controller().ZAQRows())
                    if (r.Posting)
                        return false;
                return true;
            },
            std::chrono::seconds(20));
    }
    QStringList Enabled()
    {
        // The menu's update handler runs first so enabling reflects the current selection and
        // posting state; then the texts of enabled items are listed, separators skipped.
        FWindow->actZAQUpdate_Update();
        QStringList on;
        for (QAction* a : FWindow->popupZAQ->actions())
            if (!a->isSeparator() && a->isEnabled())
                on << a->text();
        return on;
    }

    QTemporaryDir FDir;
    TConfigFolders FFolders;
    TModalAnswerer FAnswerer;
    std::unique_ptr<TfrmMain> FWindow;
};

TEST_F(ServerMenu, ItemsAndTheirEnabling)
{
    TSimProcess ready(QStringLiteral("127.0.53.11"));
    ASSERT_TRUE(ready.Started());
    QStringList items;
    for (QAction* a : FWindow->popupZAQ->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Configure..."), QStringLiteral("Dismount..."), QStringLiteral("-"), QStringLiteral("Re-send..."),
                           QStringLiteral("Re-send All..."), QStringLiteral("-"), QStringLiteral("Request LMS rescan..."),
                           QStringLiteral("-"), QStringLiteral("Add server by address...")}));
    // With no server in the list only adding by address is enabled.
    EXPECT_EQ(Enabled(), QStringList{QStringLiteral("Add server by address...")});
    Add(ready.Address());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Enabled(), QStringList{QStringLiteral("Add server by address...")}); // nothing selected
    FWindow->strgridCorvanas->selectRow(0);
    EXPECT_EQ(Enabled(),
              (QStringList{QStringLiteral("Dismount..."), QStringLiteral("Re-send..."), QStringLiteral("Re-send All..."),
                           QStringLiteral("Request LMS rescan..."), QStringLiteral("Add server by address...")}));
    // Updating starts a post; while it runs, only Configure, the rescan and adding stay enabled.
    FWindow->actZAQUpdate->trigger();
    EXPECT_EQ(
        Enabled(),
        (QStringList{QStringLiteral("Configure..."), QStringLiteral("Request LMS rescan..."), QStringLiteral("Add server by address...")}));
    ASSERT_TRUE(WaitIdle());
    // Two is_ready requests: one from adding the server and one from the update.
    EXPECT_EQ(ready.ActionCount(QStringLiteral("is_ready")), 2);

    FWindow->actZAQRescanLMS->trigger();
    // The hint line confirms the rescan, and the simulator saw exactly one rescan request.
    ASSERT_TRUE(WaitFor([&] { return FWindow->lblListHint->text() == QStringLiteral("Rescan requested on 127.0.53.11."); }));
    EXPECT_EQ(ready.ActionCount(QStringLiteral("rescan")), 1);
}

TEST_F(ServerMenu, DriveQuestionOpensTheWizardAndItsMountPostsAgain)
{
    // Not mounted at first: the post asks; the wizard mounts the formatted drive.
    TSimProcess sim(QStringLiteral("127.0.53.12"), {Drives, QStringLiteral("formatted")});
    ASSERT_TRUE(sim.Started());
    Add(sim.Address());
    ASSERT_TRUE(WaitIdle());
    FWindow->strgridCorvanas->selectRow(0);
    FWindow->actZAQDismount->trigger();
    // The post asks whether to configure the device; "Yes" opens the wizard, and later boxes in
    // the wizard get "Yes" too.
    FAnswerer.AnswerBoxes(QStringLiteral("Yes"));
    int wizards = 0;
    QWidget* seen = nullptr;
    // The handler runs each time a dialog comes to the top, including the wizard coming back after
    // one of its boxes closes; the seen check drives each wizard only once.
    FAnswerer.HandleDialogs([&](QWidget* ADialog) {
        auto* w = qobject_cast<TdlgWizard_ExternalMusicDrive*>(ADialog);
        // Back on top after one of its boxes: nothing more to click.
        if (!w || w == seen)
            return;
        seen = w;
        ++wizards;
        w->btnIntroNext->click();
        w->btnScanSearch->click();
    });
    ASSERT_TRUE(WaitFor([&] { return sim.ActionCount(QStringLiteral("mount")) == 1; }, std::chrono::seconds(20)));
    // After the mount the server is posted to again, bringing is_ready to three.
    ASSERT_TRUE(WaitFor([&] { return sim.ActionCount(QStringLiteral("is_ready")) == 3; }, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(wizards, 1);
    EXPECT_TRUE(FWindow->Controller().ZAQRows()[0].DriveOK);
    ASSERT_GE(FAnswerer.Shown().size(), 1);
    EXPECT_EQ(FAnswerer.Shown()[0].Text, QStringLiteral("Your device must be configured...\nConfigure now?"));

    // Cancelled this time: nothing posted.
    FAnswerer.Clear();
    FAnswerer.HandleDialogs([&](QWidget* ADialog) {
        if (auto* w = qobject_cast<TdlgWizard_ExternalMusicDrive*>(ADialog))
            w->btnIntroClose->click();
    });
    FWindow->strgridCorvanas->selectRow(0);
    // Opens the wizard directly for this server; closing it on the intro page posts nothing, so
    // is_ready stays at three.
    FWindow->Controller().ConfigureExternalDrive(sim.Address());
    TestSupport::DrainEvents();
    EXPECT_EQ(sim.ActionCount(QStringLiteral("is_ready")), 3);
}

TEST_F(ServerMenu, AddByAddress)
{
    TSimProcess sim(QStringLiteral("127.0.53.13"));
    ASSERT_TRUE(sim.Started());
    QString answer = sim.Address();
    // The chooser returns the current value of answer, held by reference, so changing answer later
    // changes the next address chosen.
    FWindow->SetAddressChooser([&](QWidget*) { return answer; });
    FWindow->actZAQAddByAddress->trigger();
    ASSERT_TRUE(WaitFor([&] { return FWindow->strgridCorvanas->rowCount() == 1; }));
    // Adding the server posts to it; either action shows that the post reached the simulator.
    ASSERT_TRUE(WaitFor([&] { return sim.ActionCount(QStringLiteral("xml_store")) + sim.ActionCount(QStringLiteral("is_ready")) > 0; }));

    answer = QStringLiteral("127.0.53.14");
    FWindow->actZAQAddByAddress->trigger();
    ASSERT_TRUE(WaitFor([&] { return !FAnswerer.Shown().isEmpty(); }));
    // No simulator runs at this address: a box reports the missing answer and the connection
    // error, and no row is added.
    EXPECT_EQ(FAnswerer.Shown().back().Text, QStringLiteral("No Corvana answered at 127.0.53.14.\n\nNo connection to the server"));
    EXPECT_EQ(FWindow->strgridCorvanas->rowCount(), 1);
}
