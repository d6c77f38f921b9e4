/*
 * Drives the main window end to end against simulated servers and a library written to a temporary
 * folder, checking grid rows, the status lamp and labels, the settings dialog, the closing
 * question and start-minimised behaviour. The fixture builds each window with timers off, so tests
 * advance the countdown and the progress refresh by calling the controller's timer methods
 * themselves. Modal boxes and dialogs raised during a call are answered by the fixture's answerer,
 * which must be told what to press before the call that raises them. MakeWindow replaces any
 * earlier window, and TearDown destroys the last one before draining events.
 */
#include "app/Dlg_Config.h"
#include "app/Frm_Main.h"
#include "app/Util_TrayIcon.h"
#include "app/XmlStatusLamp.h"

#include "ModalAnswerer.h"
#include "config/Config.h"
#include "discovery/CliTool_DiscoverZAQ.h"
#include "discovery/Data_DiscoveredZAQ.h"
#include "support/PListNamingFiles.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using TestSupport::WaitFor;

namespace {

// Matches a post time on a 12-hour clock with a two-digit hour, such as "Data posted on 03:07:09
// pm"; "3:07:09 pm" or a 24-hour "15:07:09" fails.
const QRegularExpression Posted(QStringLiteral("^Data posted on (0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d [ap]m$"));

// A user's world in a temporary folder: settings, a music folder with an
// iTunes library naming real files, and a window over a controller that
// neither ticks nor broadcasts by itself.
class MainWindow : public ::testing::Test
{
protected:
    // Only the user folder is created; the system folder is just a path under the temporary
    // folder. The library path is fixed here, but its file is written only when a test calls
    // WriteLibrary or WriteLibraryText, so a test can leave it missing.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FFolders.User = FDir.filePath(QStringLiteral("config"));
        FFolders.System = FDir.filePath(QStringLiteral("xdg"));
        QDir().mkpath(FFolders.User);
        FLibrary = FDir.filePath(QStringLiteral("Music/iTunes/iTunes Music Library.xml"));
    }

    void TearDown() override
    {
        // The window is destroyed first, while the temporary folder and answerer still exist, and
        // only then are pending events processed.
        FWindow.reset();
        TestSupport::DrainEvents();
    }

    // The library names these files below the music folder, each holding its name.
    void WriteLibrary(const QStringList& ANames)
    {
        WriteLibraryText(TestSupport::PListNamingFiles(FDir.filePath(QStringLiteral("Music/Media")), ANames, 64));
    }
    void WriteLibraryText(const QByteArray& AContent)
    {
        // The folders above the library are made here because WriteLibraryText is also called
        // directly, with raw and possibly broken content.
        QDir().mkpath(QFileInfo(FLibrary).absolutePath());
        ASSERT_TRUE(TestSupport::WriteFile(FLibrary, AContent));
    }

    // Settings that name the library file directly.
    void WriteSettings(int AInterval = 600)
    {
        TDOX_Configuration settings;
        // Autodiscovery is off so the window uses FLibrary instead of searching; the interval
        // defaults to 600 seconds, the value the countdown tests start from.
        settings.SetiTunesXML_Autodiscover(false);
        settings.SetiTunesXML_Location(FLibrary);
        settings.SetiTunesXML_CheckInterval_InSeconds(AInterval);
        ASSERT_TRUE(SaveConfig(settings, FFolders));
    }

    // With RunTimers false nothing ticks on its own, so tests call TimerMonitorXMLTimer and
    // ProgressTimer themselves. Assigning FWindow destroys any window made earlier in the same
    // test. AParserPauseMs is passed through unchanged; tests give a nonzero value only when they
    // must observe the reading state.
    TfrmMain& MakeWindow(int AParserPauseMs = 0)
    {
        TShellEnvironment env;
        env.Folders = FFolders;
        env.Executable_FQFilename = FDir.filePath(QStringLiteral("bin/arvelle"));
        env.MusicFolder = [this] { return FDir.filePath(QStringLiteral("Music")); };
        env.Now = [] { return QDateTime::currentDateTime(); };
        env.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
        env.RunTimers = false;
        env.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner, {}); };
        env.Broadcast = nullptr;
        env.ParserPauseMs = AParserPauseMs;
        FWindow = std::make_unique<TfrmMain>(std::move(env));
        return *FWindow;
    }

    // The hardware serial is derived by prefixing the software one, so "SW-1" gives "HW-SW-1",
    // which the grid test expects.
    static TDOX_DiscoveredZAQ Server(const QString& AAddress, const QString& ASerial)
    {
        TDOX_DiscoveredZAQ record;
        record.SetIPAddress(AAddress);
        record.SetSwSerialNo(ASerial);
        record.SetHwSerialNo(QStringLiteral("HW-") + ASerial);
        return record;
    }

    // Returns an empty string when the cell has no item, so a progress cell never filled and one
    // cleared both read as empty.
    QString Cell(int ARow, int AColumn) const
    {
        const QTableWidgetItem* item = FWindow->strgridCorvanas->item(ARow, AColumn);
        return item ? item->text() : QString();
    }

    // Both colours must match exactly; the arguments are 0xRRGGBB values handed to
    // QColor::fromRgb.
    bool LampIs(std::uint32_t ADark, std::uint32_t ALight) const
    {
        return FWindow->shpXmlStatus->Dark() == QColor::fromRgb(ADark) && FWindow->shpXmlStatus->Light() == QColor::fromRgb(ALight);
    }

    QTemporaryDir FDir;
    TConfigFolders FFolders;
    QString FLibrary;
    TModalAnswerer FAnswerer;
    std::unique_ptr<TfrmMain> FWindow;
};

} // namespace

// Rows appear synchronously on AddZAQ, before any post completes, which is why the status reads
// "Working..." straight after. The second server's slow uploads keep a post running long enough to
// poll its progress cell and the tray tip.
TEST_F(MainWindow, GridFillsAsServersAreAddedAndShowsTheirPosts)
{
    TSimProcess fast(QStringLiteral("127.0.61.1"));
    // Each upload takes a while, so the post in flight can be watched.
    TSimProcess slow(QStringLiteral("127.0.61.2"), {QStringLiteral("--fault"), QStringLiteral("media_store=slow:400")});
    ASSERT_TRUE(fast.Started() && slow.Started());
    WriteLibrary({QStringLiteral("one.mp3"), QStringLiteral("two.mp3"), QStringLiteral("three.mp3")});
    WriteSettings();
    TfrmMain& w = MakeWindow();
    w.Start();
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.lblXmlStatus->text().startsWith(QStringLiteral("Not changed since: ")); }));
    EXPECT_EQ(w.strgridCorvanas->rowCount(), 0);
    EXPECT_EQ(w.strgridCorvanas->horizontalHeaderItem(TfrmMain::scolIPAddress)->text(), QStringLiteral("IP Address"));
    EXPECT_EQ(w.strgridCorvanas->horizontalHeaderItem(TfrmMain::scolSwSerialNo)->text(), QStringLiteral("Sw. Serial #"));
    EXPECT_EQ(w.strgridCorvanas->horizontalHeaderItem(TfrmMain::scolHwSerialNo)->text(), QStringLiteral("Hw. Serial #"));
    EXPECT_EQ(w.strgridCorvanas->horizontalHeaderItem(TfrmMain::scolStatus)->text(), QStringLiteral("Status"));

    const TDOX_DiscoveredZAQ first = Server(fast.Address(), QStringLiteral("SW-1"));
    ASSERT_TRUE(w.Controller().AddZAQ(&first));
    ASSERT_EQ(w.strgridCorvanas->rowCount(), 1);
    EXPECT_EQ(Cell(0, TfrmMain::scolIPAddress), QStringLiteral("127.0.61.1"));
    EXPECT_EQ(Cell(0, TfrmMain::scolSwSerialNo), QStringLiteral("SW-1"));
    EXPECT_EQ(Cell(0, TfrmMain::scolHwSerialNo), QStringLiteral("HW-SW-1"));
    EXPECT_EQ(Cell(0, TfrmMain::scolStatus), QStringLiteral("Working..."));

    const TDOX_DiscoveredZAQ second = Server(slow.Address(), QStringLiteral("SW-2"));
    ASSERT_TRUE(w.Controller().AddZAQ(&second));
    // The same address again adds no row.
    EXPECT_FALSE(w.Controller().AddZAQ(&second));
    ASSERT_EQ(w.strgridCorvanas->rowCount(), 2);
    EXPECT_EQ(Cell(1, TfrmMain::scolIPAddress), QStringLiteral("127.0.61.2"));
    EXPECT_EQ(Cell(1, TfrmMain::scolStatus), QStringLiteral("Working..."));

    // While the slow server takes its files, its row shows how far the post is.
    ASSERT_TRUE(WaitFor([&] {
        // Progress cells refresh only when this is called, since timers are off, so each poll
        // calls it before reading the cell.
        w.Controller().ProgressTimer();
        const QTableWidgetItem* p = w.strgridCorvanas->item(1, TfrmMain::scolProgress);
        return p && p->toolTip().contains(QStringLiteral("Sending: two.mp3"));
    }));
    const QTableWidgetItem* progress = w.strgridCorvanas->item(1, TfrmMain::scolProgress);
    EXPECT_TRUE(progress->text().contains(QStringLiteral(" files, ")));
    EXPECT_TRUE(progress->toolTip().contains(QStringLiteral("Failed files: 0")));
    EXPECT_TRUE(w.Tray().Tip().startsWith(QStringLiteral("dOredi Dorodi\n")));
    EXPECT_TRUE(w.Tray().Tip().contains(QStringLiteral("1 updating")));
    EXPECT_TRUE(w.Tray().Tip().contains(QStringLiteral("\nSent ")));
    // The tip actually shown must stay within 127 characters.
    EXPECT_LE(w.Tray().ShownTip().size(), 127);

    ASSERT_TRUE(WaitFor([&] { return Posted.match(Cell(0, TfrmMain::scolStatus)).hasMatch(); }));
    // The slow server gets a longer wait of 20 seconds for its three delayed uploads.
    ASSERT_TRUE(WaitFor([&] { return Posted.match(Cell(1, TfrmMain::scolStatus)).hasMatch(); }, std::chrono::seconds(20)));
    // One more refresh after both posts have ended, so the cells reflect the idle state.
    w.Controller().ProgressTimer();
    // No post in flight: the progress cells are empty again.
    EXPECT_TRUE(Cell(0, TfrmMain::scolProgress).isEmpty());
    EXPECT_TRUE(Cell(1, TfrmMain::scolProgress).isEmpty());
    EXPECT_FALSE(w.Tray().Tip().contains(QStringLiteral("\nSent ")));
    // Three uploads, one for each file the library names.
    EXPECT_EQ(slow.ActionCount(QStringLiteral("media_store")), 3);
    // The servers' drives are ready: nobody was asked to configure one.
    EXPECT_TRUE(FAnswerer.Shown().isEmpty());
}

TEST_F(MainWindow, LampAndTextsFollowTheLibrary)
{
    struct TCase
    {
        const char* Name;
        // Library holds either the marker "valid", which writes a real one-file library, or raw
        // bytes written as they are; the second case is truncated XML that must fail to parse.
        QByteArray Library; // empty: no file
        std::uint32_t Dark;
        std::uint32_t Light;
        QString StatusStart;
    };
    const TCase cases[] = {
        {"read", "valid", 0x006400, 0x90EE90, QStringLiteral("Not changed since: ")},
        {"broken", "<?xml version=\"1.0\"?><plist><dict><key>Tracks", 0x8B0000, 0xFFC0CB, QStringLiteral("Last error: ")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Library == "valid")
            WriteLibrary({QStringLiteral("a.mp3")});
        else
            WriteLibraryText(c.Library);
        WriteSettings();
        // A long pause after the read keeps the reading state long enough to see.
        TfrmMain& w = MakeWindow(c.Library == "valid" ? 500 : 0);
        // Before Start the second line shows its placeholder.
        EXPECT_EQ(w.lblXmlStatus2->text(), QStringLiteral("Last checked...?"));
        w.Start();
        EXPECT_EQ(w.lblXmlFQFilename->text(), FLibrary);
        if (c.Library == "valid") {
            // Checked right after Start while the 500 ms pause holds the window in its reading
            // state; the broken case has no pause and skips this check.
            EXPECT_TRUE(LampIs(0xB8860B, 0xFFFFE0));
            EXPECT_EQ(w.lblXmlStatus->text(), QStringLiteral("Reading..."));
        }
        ASSERT_TRUE(WaitFor([&] { return w.lblXmlStatus->text().startsWith(c.StatusStart); }));
        EXPECT_TRUE(LampIs(c.Dark, c.Light));
        // One tick from the 600-second interval leaves 599 seconds, which the label shows as 9:59.
        w.Controller().TimerMonitorXMLTimer();
        EXPECT_TRUE(w.lblXmlStatus2->text().startsWith(QStringLiteral("Last Checked: ")));
        EXPECT_TRUE(w.lblXmlStatus2->text().endsWith(QStringLiteral("(Checking again in 9:59 minutes)")));
    }
    // Hour without a leading zero, then in parentheses a three-letter month, a day without a
    // leading zero and a four-digit year.
    const QRegularExpression readLine(
        QStringLiteral("^Not changed since: ([1-9]|1[0-2]):[0-5]\\d:[0-5]\\d [ap]m \\([A-Z][a-z]{2} [1-9]\\d?, \\d{4}\\)$"));
    // The settings written in the last loop pass are reused; MakeWindow replaces the window from
    // that pass.
    WriteLibrary({QStringLiteral("a.mp3")});
    TfrmMain& w = MakeWindow(300);
    w.Start();
    ASSERT_TRUE(WaitFor([&] { return readLine.match(w.lblXmlStatus->text()).hasMatch(); }));

    // The group's menu: check at the next tick, read again at once.
    const QList<QAction*> menu = w.grpXmlStatus->actions();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), QStringLiteral("Recheck now..."));
    EXPECT_EQ(menu[1]->text(), QStringLiteral("Reparse now..."));
    // Recheck only zeroes the countdown, so the check waits for the next tick; Reparse starts a
    // read at once, which is why the reading text and lamp show right after its trigger.
    ASSERT_GT(w.Controller().SecondsTillCheck(), 0);
    menu[0]->trigger();
    EXPECT_EQ(w.Controller().SecondsTillCheck(), 0);
    menu[1]->trigger();
    EXPECT_EQ(w.lblXmlStatus->text(), QStringLiteral("Reading..."));
    EXPECT_TRUE(LampIs(0xB8860B, 0xFFFFE0));
    ASSERT_TRUE(WaitFor([&] { return readLine.match(w.lblXmlStatus->text()).hasMatch(); }));
}

TEST_F(MainWindow, MissingLibraryIsAskedForInAnErrorBox)
{
    WriteSettings(); // names a file that does not exist
    FAnswerer.AnswerBoxes(QStringLiteral("No"));
    TfrmMain& w = MakeWindow();
    // The box is raised from inside Start; by the time Start returns, the answerer has recorded it
    // and pressed No.
    w.Start();
    ASSERT_EQ(FAnswerer.Shown().size(), 1);
    const TModalAnswerer::TShown& box = FAnswerer.Shown().constFirst();
    EXPECT_EQ(box.Title, QStringLiteral("Error"));
    EXPECT_EQ(box.Text,
              QStringLiteral("I could not find the iTunes Music Library (XML) at the location specified \n(") + FLibrary
                  + QStringLiteral(").\n\nWould you like to specify the correct location now?"));
    // Compared as sets so the order of the buttons does not matter.
    EXPECT_EQ(QSet<QString>(box.Buttons.begin(), box.Buttons.end()), (QSet<QString>{QStringLiteral("Yes"), QStringLiteral("No")}));
    // Nothing is watched: the lamp and the lines stay empty.
    EXPECT_TRUE(LampIs(0xA9A9A9, 0xFAEBD7));
    EXPECT_TRUE(w.lblXmlFQFilename->text().isEmpty());
    EXPECT_TRUE(w.lblXmlStatus->text().isEmpty());
    EXPECT_TRUE(w.btnUpdate->isHidden());
}

TEST_F(MainWindow, ConfirmedSettingsRestartTheCountdownAndFollowTheLoginEntry)
{
    WriteLibrary({QStringLiteral("a.mp3")});
    WriteSettings(600);
    TfrmMain& w = MakeWindow();
    w.Start();
    // Three ticks from 600 leave 597, which differs from every interval the dialog can set, so a
    // restarted countdown is visible.
    for (int i = 0; i < 3; ++i)
        w.Controller().TimerMonitorXMLTimer();
    ASSERT_EQ(w.Controller().SecondsTillCheck(), 597);
    const QString entry = FFolders.User + QStringLiteral("/autostart/dOredi Dorodi.desktop");

    struct TStep
    {
        const char* Name;
        int Item;
        bool StartAutomatic;
        bool Confirm;
        int Countdown;
        bool EntryExists;
    };
    // Item is the index picked in the interval list: 0 yields 60 seconds and 2 yields 3600, as the
    // Countdown column shows. Steps run in order on one window, so the cancelled step still sees
    // 597 and the last step removes the login entry the second step wrote.
    const TStep steps[] = {
        {"cancelled", 0, true, false, 597, false},
        {"a minute, at login", 0, true, true, 60, true},
        {"an hour, not at login", 2, false, true, 3600, false},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        bool seen = false;
        // The handler is set before the click because the dialog is modal: click returns only
        // after the answerer's 20 ms timer has found the dialog and pressed OK or Cancel.
        FAnswerer.HandleDialogs([&](QWidget* ADialog) {
            auto* dialog = qobject_cast<TdlgConfig*>(ADialog);
            ASSERT_NE(dialog, nullptr);
            seen = true;
            dialog->lstiTunesXML_CheckInterval_InSeconds->setCurrentIndex(s.Item);
            dialog->cbxStartAutomatic->setChecked(s.StartAutomatic);
            (s.Confirm ? dialog->btnOK : dialog->btnCancel)->click();
        });
        w.btnSettings->click();
        EXPECT_TRUE(seen);
        EXPECT_EQ(w.Controller().SecondsTillCheck(), s.Countdown);
        EXPECT_EQ(QFileInfo::exists(entry), s.EntryExists);
        if (s.EntryExists) {
            const QString text = QString::fromUtf8(TestSupport::ReadFile(entry));
            EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + FDir.filePath(QStringLiteral("bin/arvelle")) + u'"'));
        }
        TDOX_Configuration saved;
        ASSERT_TRUE(LoadConfig(saved, FFolders));
        // A cancelled dialog leaves the saved interval at the 600 written by WriteSettings.
        EXPECT_EQ(saved.iTunesXML_CheckInterval_InSeconds(), s.Confirm ? s.Countdown : 600);
    }
    EXPECT_TRUE(FAnswerer.Shown().isEmpty());
}

// One window goes through Cancel, then No, then Yes; each trigger shows one box, so three are
// recorded by the end.
TEST_F(MainWindow, ClosingQuestion)
{
    WriteLibrary({QStringLiteral("a.mp3")});
    WriteSettings();
    TfrmMain& w = MakeWindow();
    w.Start();
    w.show();
    int closed = 0;
    QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });

    FAnswerer.AnswerBoxes(QStringLiteral("Cancel"));
    w.actAppClose->trigger();
    ASSERT_EQ(FAnswerer.Shown().size(), 1);
    EXPECT_EQ(FAnswerer.Shown()[0].Title, QStringLiteral("Confirm"));
    EXPECT_EQ(FAnswerer.Shown()[0].Text,
              QStringLiteral("Closing this application will stop iTunes monitoring and updating.\n\n"
                             "Choose \"No\" to minimize and continue monitoring iTunes.\n"
                             "Choose \"Yes\" to exit and stop monitoring iTunes.\n\nClose Now?"));
    EXPECT_EQ(FAnswerer.Shown()[0].Buttons.size(), 3);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());

    // Without a notification area the window could not come back from hiding:
    // it is only minimised.
    ASSERT_FALSE(TqelTrayIcon::Available());
    FAnswerer.AnswerBoxes(QStringLiteral("No"));
    w.actAppClose->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    w.actAppRestore->trigger();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(closed, 0);

    FAnswerer.AnswerBoxes(QStringLiteral("Yes"));
    w.actAppClose->trigger();
    // Only Yes hides the window and emits Closed, and it does so once.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(FAnswerer.Shown().size(), 3);
}

TEST_F(MainWindow, StartMinimizedWithoutNotificationAreaOnlyMinimises)
{
    WriteLibrary({QStringLiteral("a.mp3")});
    TDOX_Configuration settings;
    settings.SetStartMinimized(true);
    settings.SetiTunesXML_Autodiscover(false);
    settings.SetiTunesXML_Location(FLibrary);
    ASSERT_TRUE(SaveConfig(settings, FFolders));
    TfrmMain& w = MakeWindow();
    w.Start();
    w.show();
    // Polled for with WaitFor; no interval is set here, so the configuration's default applies.
    ASSERT_TRUE(WaitFor([&] { return w.isMinimized(); }));
    EXPECT_TRUE(w.isVisible());
    // A left click on the icon brings it back.
    w.Tray().Click(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w.isMinimized());
}
