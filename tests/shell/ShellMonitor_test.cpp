/*
 * Tests how the controller monitors the library file. It covers the start-up search and the
 * questions asked when the file is missing, the countdown and check line driven by manual ticks,
 * the file-age rule that decides whether a check reads, and reparse or recheck while a read runs.
 * It also covers failed reads, the closing question, start-minimized, a failed settings save, and
 * the caption. Each case builds its own fixture, and TStateLog collects the library states the
 * controller signals so a whole sequence can be compared.
 */
#include "shell/ShellFixture.h"

#include "config/Data_ApplicationConfig.h"
#include "core/FileAge.h"
#include "shell/ShellTexts.h"

#include <QSignalSpy>

#include <algorithm>
#include <optional>

namespace {

// The states the library status went through, in order.
class TStateLog
{
public:
    explicit TStateLog(TShellController& AController)
    {
        // The controller is the connection's context object. The lambda reads the state at emit
        // time, so every change adds one entry.
        QObject::connect(&AController, &TShellController::XmlStatusChanged, &AController,
                         [this, &AController] { States.push_back(AController.XmlStatus().State); });
    }
    int Count(TXmlStatus AState) const { return int(std::count(States.begin(), States.end(), AState)); }
    std::vector<TXmlStatus> States;
};

// Library file time used by most tests, an even second.
const QDateTime kFileTime(QDate(2016, 3, 5), QTime(15, 4, 6));

} // namespace

TEST(ShellMonitor, StartUpLocationFlowForEachAnswer)
{
    struct TCase
    {
        const char* Name;
        bool Autodiscover;
        bool FileAtDefault;
        std::vector<TPromptAnswer> Answers;
        // The settings dialog: nothing (cancelled), or confirmed with this location.
        std::optional<QString> DialogLocation;
        std::vector<TPromptId> Asked;
        bool Watched;
    };
    // Each case lists the scripted answers, what the settings dialog confirms, the question IDs
    // expected in order, and whether a file ends up watched.
    const std::vector<TCase> cases = {
        {"found at the default place", true, true, {}, {}, {}, true},
        {"missing, No", true, false, {TPromptAnswer::No}, {}, {TPromptId::LocateLibrary}, false},
        {"missing, Yes, dialog cancelled", true, false, {TPromptAnswer::Yes}, {}, {TPromptId::LocateLibrary}, false},
        {"missing, Yes, dialog names the file",
         true,
         false,
         {TPromptAnswer::Yes},
         QStringLiteral("lib.xml"),
         {TPromptId::LocateLibrary},
         true},
        {"missing, Yes, dialog names nothing there",
         true,
         false,
         {TPromptAnswer::Yes},
         QStringLiteral("gone.xml"),
         {TPromptId::LocateLibrary, TPromptId::LibraryStillMissing},
         false},
        {"specified and empty, No", false, true, {TPromptAnswer::No}, {}, {TPromptId::LocateLibrary}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TShellFixture f;
        f.WriteConfig([&](TDOX_Configuration& AConfig) { AConfig.SetiTunesXML_Autodiscover(c.Autodiscover); });
        if (c.FileAtDefault)
            f.WriteLibrary(f.DefaultLibraryPath(), f.LibraryPList({}), kFileTime);
        // The chosen path is resolved inside this fixture's directory before start-up, so the
        // dialog hook and the checks below compare the same string.
        const QString chosen = c.DialogLocation ? f.Dir.filePath(*c.DialogLocation) : QString();
        // lib.xml exists in every case, while gone.xml never does, so that case's dialog names a
        // missing file.
        f.WriteLibrary(f.Dir.filePath(QStringLiteral("lib.xml")), f.LibraryPList({}), kFileTime);
        f.Prompts.Answers.assign(c.Answers.begin(), c.Answers.end());
        // The hook plays the settings dialog. With no location it is cancelled. Otherwise it turns
        // autodiscover off and confirms the chosen path.
        f.Prompts.Edit = [&](TDOX_Configuration& AConfig) {
            if (!c.DialogLocation)
                return false;
            AConfig.SetiTunesXML_Autodiscover(false);
            AConfig.SetiTunesXML_Location(chosen);
            return true;
        };

        auto shell = f.Started();
        EXPECT_EQ(f.Prompts.AskedIds(), c.Asked);
        // The start-up broadcast is counted, then one more for a single manual scan tick.
        EXPECT_EQ(f.Broadcasts, 1) << "the first broadcast goes out during start-up";
        shell->TimerScanForZAQTimer();
        EXPECT_EQ(f.Broadcasts, 2) << "then one per tick";
        if (!c.Asked.empty()) {
            EXPECT_EQ(f.Prompts.Asked[0].Kind, TPromptKind::Error);
            EXPECT_EQ(f.Prompts.Asked[0].Buttons, TPromptButtons::YesNo);
        }
        // A watched file shows up as both the watched name and the status location, and its read
        // finishes.
        if (c.Watched) {
            EXPECT_FALSE(shell->XmlFQFilename().isEmpty());
            EXPECT_EQ(shell->XmlStatus().Location, shell->XmlFQFilename());
            EXPECT_TRUE(WaitForXml(*shell, xsRead));
        } else {
            EXPECT_TRUE(shell->XmlFQFilename().isEmpty());
            EXPECT_EQ(shell->XmlStatus().State, xsNone);
            EXPECT_FALSE(shell->XmlReading());
        }
        if (c.DialogLocation) {
            // The confirmed settings are saved and in force.
            TDOX_Configuration saved;
            // The settings are read back from disk to show the confirmed dialog also saved them.
            ASSERT_TRUE(LoadConfig(saved, f.Env().Folders));
            EXPECT_EQ(saved.iTunesXML_Location(), chosen);
            EXPECT_EQ(shell->Config().iTunesXML_Location(), chosen);
        }
    }
}

TEST(ShellMonitor, LocationQuestionTexts)
{
    {
        TShellFixture f;
        f.WriteConfig([](TDOX_Configuration&) {});
        auto shell = f.Started();
        // Autodiscover with no file at the default place asks exactly one question. The default No
        // ends the search.
        ASSERT_EQ(f.Prompts.Asked.size(), 1u);
        EXPECT_EQ(f.Prompts.Asked[0].Text,
                  QStringLiteral("I could not find the iTunes Music Library (XML) at it's usual location.\r\n\r\n"
                                 "Would you like to specify the correct location now?"));
    }
    {
        // With an empty configured path the parentheses stay empty.
        TShellFixture f;
        // Autodiscover is off with no location set. The dialog confirms without naming a file, so
        // a second, OK-only question follows.
        f.WriteConfig([](TDOX_Configuration& AConfig) { AConfig.SetiTunesXML_Autodiscover(false); });
        f.Prompts.Answers = {TPromptAnswer::Yes};
        f.Prompts.Edit = [](TDOX_Configuration&) { return true; };
        auto shell = f.Started();
        ASSERT_EQ(f.Prompts.Asked.size(), 2u);
        EXPECT_EQ(f.Prompts.Asked[0].Text,
                  QStringLiteral("I could not find the iTunes Music Library (XML) at the location specified \r\n()."
                                 "\r\n\r\nWould you like to specify the correct location now?"));
        EXPECT_EQ(f.Prompts.Asked[1].Text,
                  QStringLiteral("I still can not find the iTunes Music Library (XML).\r\n\r\n"
                                 "Please verify iTunes is installed correctly and try again."));
        EXPECT_EQ(f.Prompts.Asked[1].Buttons, TPromptButtons::OK);
    }
}

TEST(ShellMonitor, CountdownAndCheckLine)
{
    TShellFixture f;
    f.WriteConfig([](TDOX_Configuration&) {});
    f.WriteLibrary(f.DefaultLibraryPath(), f.LibraryPList({}), kFileTime);
    // The clock reads 9:15:02 during start-up, and the first read stamps that as the last check.
    f.Clock = QDateTime(QDate(2016, 3, 5), QTime(9, 15, 2));
    auto shell = f.Make();
    EXPECT_EQ(shell->XmlStatus().CheckLine, QStringLiteral("Last checked...?"));
    shell->Start();
    ASSERT_TRUE(WaitForXml(*shell, xsRead));
    // Countdown from the default interval, 600 seconds.
    EXPECT_EQ(shell->SecondsTillCheck(), 600);
    EXPECT_EQ(shell->XmlStatus().StatusLine, QStringLiteral("Not changed since: 3:04:06 pm (Mar 5, 2016)"));

    QSignalSpy lines(shell.get(), &TShellController::CheckLineChanged);
    f.Clock = QDateTime(QDate(2016, 3, 5), QTime(10, 0, 0));
    // The first tick leaves 599 seconds, shown as 9:59 minutes.
    shell->TimerMonitorXMLTimer();
    // The read stamped the last check; the countdown ticks down from the interval.
    EXPECT_EQ(shell->XmlStatus().CheckLine, QStringLiteral("Last Checked: 9:15:02 am (Checking again in 9:59 minutes)"));
    // 554 more ticks: 599 - 554 = 45 seconds.
    for (int i = 0; i < 554; ++i)
        shell->TimerMonitorXMLTimer();
    EXPECT_EQ(shell->XmlStatus().CheckLine, QStringLiteral("Last Checked: 9:15:02 am (Checking again in 45 seconds)"));
    // 44 more ticks: 45 - 44 = 1 second.
    for (int i = 0; i < 44; ++i)
        shell->TimerMonitorXMLTimer();
    EXPECT_EQ(shell->XmlStatus().CheckLine, QStringLiteral("Last Checked: 9:15:02 am (Checking again in 1 seconds)"));
    shell->TimerMonitorXMLTimer(); // reaches 0: a check
    EXPECT_EQ(shell->XmlStatus().CheckLine, QStringLiteral("Last Checked: 10:00:00 am (Checking again in 10:00 minutes)"));
    // 1 + 554 + 44 + 1 = 600 ticks, each emitting CheckLineChanged once.
    EXPECT_EQ(lines.count(), 600);

    // "Recheck now..." makes the very next tick a check.
    f.Clock = QDateTime(QDate(2016, 3, 5), QTime(13, 0, 1));
    shell->TimerMonitorXMLTimer();
    // RecheckNow comes after a normal tick, so the tick right after it is the check.
    shell->RecheckNow();
    shell->TimerMonitorXMLTimer();
    EXPECT_EQ(shell->XmlStatus().CheckLine, QStringLiteral("Last Checked: 1:00:01 pm (Checking again in 10:00 minutes)"));

    // A confirmed settings dialog restarts the countdown from the new interval,
    // and an interval of 0 makes every tick a check.
    f.Prompts.Edit = [](TDOX_Configuration& AConfig) {
        AConfig.SetiTunesXML_CheckInterval_InSeconds(0);
        return true;
    };
    // The dialog is confirmed, so the new interval of 0 applies immediately.
    EXPECT_TRUE(shell->ShowSettingsDialog());
    f.Clock = QDateTime(QDate(2016, 3, 5), QTime(13, 0, 3));
    shell->TimerMonitorXMLTimer();
    // With an interval of 0, the check line after each check shows 0 seconds left.
    EXPECT_EQ(shell->XmlStatus().CheckLine, QStringLiteral("Last Checked: 1:00:03 pm (Checking again in 0 seconds)"));
}

TEST(ShellMonitor, WithoutASettingsFolderTheFirstTickChecks)
{
    TShellFixture f;
    auto env = f.Env();
    // The settings folder does not exist, so no settings load and the countdown starts at 0.
    env.Folders.User = f.Dir.filePath(QStringLiteral("no-such-folder"));
    TShellController shell(env, &f.Prompts);
    shell.Start();
    EXPECT_EQ(shell.SecondsTillCheck(), 0);
    f.Clock = QDateTime(QDate(2016, 3, 5), QTime(0, 0, 0));
    // The first tick checks at once.
    shell.TimerMonitorXMLTimer();
    // The defaults' interval, after the check.
    EXPECT_EQ(shell.XmlStatus().CheckLine, QStringLiteral("Last Checked: 12:00:00 am (Checking again in 10:00 minutes)"));
}

TEST(ShellMonitor, FileAgeDecidesWhetherACheckReads)
{
    struct
    {
        const char* Name;
        int ShiftSeconds;
        bool Reads;
    } cases[] = {
        {"two seconds later", 2, true}, {"within the same two-second step", 1, false},
        {"unchanged", 0, false},        {"back in time", -10, false},
        {"a day later", 86400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TShellFixture f;
        f.WriteConfig([](TDOX_Configuration&) {});
        // Base time is an even second. Ages are compared in two-second steps, so +1 s stays the
        // same age while +2 s is newer.
        const QDateTime base(QDate(2016, 3, 5), QTime(15, 4, 6)); // an even second
        f.WriteLibrary(f.DefaultLibraryPath(), f.LibraryPList({}), base);
        auto shell = f.Started();
        ASSERT_TRUE(WaitForXml(*shell, xsRead));
        // The log is attached after the first read, so it holds only states from this check.
        TStateLog log(*shell);
        // Only the file time changes, never the content, so only the age decides whether a read
        // happens.
        TShellFixture::SetTime(f.DefaultLibraryPath(), base.addSecs(c.ShiftSeconds));
        shell->RecheckNow();
        shell->TimerMonitorXMLTimer();
        EXPECT_EQ(shell->XmlReading(), c.Reads);
        if (c.Reads) {
            ASSERT_TRUE(WaitForXml(*shell, xsRead));
            EXPECT_EQ(log.States, (std::vector<TXmlStatus>{xsReading, xsRead}));
            // The status line is built from the shifted time with the same text helpers the
            // controller uses.
            EXPECT_EQ(shell->XmlStatus().StatusLine,
                      QStringLiteral("Not changed since: ") + TShellTexts::Time_h_nn_ss(base.addSecs(c.ShiftSeconds).time())
                          + QStringLiteral(" (") + TShellTexts::Date_mmm_d_yyyy(base.addSecs(c.ShiftSeconds).date(), QLocale::c())
                          + QLatin1Char(')'));
        } else {
            EXPECT_TRUE(log.States.empty());
        }
    }
}

TEST(ShellMonitor, ReparseAndRecheckWhileAReadRuns)
{
    TShellFixture f;
    f.WriteConfig([](TDOX_Configuration&) {});
    f.WriteLibrary(f.DefaultLibraryPath(), f.LibraryPList({}), kFileTime);
    auto env = f.Env();
    // Each read pauses 1.5 s, so later calls arrive while a read is still running.
    env.ParserPauseMs = 1500; // keeps each read running a while
    TShellController shell(env, &f.Prompts);
    TStateLog log(shell);
    shell.Start();
    ASSERT_TRUE(WaitForXml(shell, xsRead));

    TShellFixture::SetTime(f.DefaultLibraryPath(), kFileTime.addSecs(60));
    shell.RecheckNow();
    shell.TimerMonitorXMLTimer();
    // The first check, on a file 60 s newer, starts a read.
    ASSERT_TRUE(shell.XmlReading());
    // A newer file found while that read runs starts no second read.
    TShellFixture::SetTime(f.DefaultLibraryPath(), kFileTime.addSecs(120));
    shell.RecheckNow();
    shell.TimerMonitorXMLTimer();
    // The second newer file starts no read, so the count stays at 2: start-up plus the first
    // check.
    EXPECT_EQ(log.Count(xsReading), 2);

    // "Reparse now..." starts over at once; the read it replaces never reports.
    shell.ReparseNow();
    // ReparseNow reports reading at once and clears the library until the new read ends.
    EXPECT_EQ(log.Count(xsReading), 3);
    EXPECT_EQ(shell.XmlLibrary(), nullptr);
    ASSERT_TRUE(WaitForXml(shell, xsRead));
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(2000)); // the replaced read ends meanwhile
    // The replaced read adds nothing after its end: one start-up read, one check, one reparse.
    EXPECT_EQ(log.States, (std::vector<TXmlStatus>{xsReading, xsRead, xsReading, xsReading, xsRead}));
    EXPECT_NE(shell.XmlLibrary(), nullptr);
    // The file read last is the newest one.
    EXPECT_EQ(shell.XmlFileAge(), FileAge(f.DefaultLibraryPath()));
}

TEST(ShellMonitor, FailedReads)
{
    TShellFixture f;
    f.WriteConfig([](TDOX_Configuration&) {});
    // Well-formed XML with an empty top dictionary, which reading turns into an error.
    const QByteArray broken = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>";
    f.WriteLibrary(f.DefaultLibraryPath(), broken, kFileTime);
    auto shell = f.Started();
    ASSERT_TRUE(WaitForXml(*shell, xsError));
    const TXmlStatusView view = shell->XmlStatus();
    EXPECT_TRUE(view.StatusLine.startsWith(QStringLiteral("Last error: "))) << view.StatusLine.toStdString();
    EXPECT_GT(view.StatusLine.size(), QStringLiteral("Last error: ").size());
    EXPECT_EQ(view.Colors.Dark, 0x8B0000u);
    EXPECT_EQ(shell->XmlLibrary(), nullptr);
    // After a first read fails, the age stays 0.
    EXPECT_EQ(shell->XmlFileAge(), 0);

    // The very first read failed: unchanged, the file is not read again ...
    shell->RecheckNow();
    // The file is unchanged since the failed read, so the check does not read it.
    shell->TimerMonitorXMLTimer();
    EXPECT_FALSE(shell->XmlReading());
    // ... but once it has been written again it is, though no read ever succeeded.
    f.WriteLibrary(f.DefaultLibraryPath(), f.LibraryPList({}), kFileTime.addSecs(2));
    shell->RecheckNow();
    shell->TimerMonitorXMLTimer();
    EXPECT_TRUE(shell->XmlReading());
    ASSERT_TRUE(WaitForXml(*shell, xsRead));
    const std::int32_t good = shell->XmlFileAge();
    EXPECT_GT(good, 0);

    // After a good read, a failed one keeps the good age, so every check of a
    // file newer than that reads it again.
    f.WriteLibrary(f.DefaultLibraryPath(), broken, kFileTime.addSecs(4));
    shell->RecheckNow();
    shell->TimerMonitorXMLTimer();
    ASSERT_TRUE(WaitForXml(*shell, xsError));
    EXPECT_EQ(shell->XmlFileAge(), good);
    shell->RecheckNow();
    shell->TimerMonitorXMLTimer();
    EXPECT_TRUE(shell->XmlReading());
    ASSERT_TRUE(WaitForXml(*shell, xsError));
}

TEST(ShellMonitor, ReparseWithoutALocatedFileEndsInAnError)
{
    TShellFixture f;
    f.WriteConfig([](TDOX_Configuration&) {});
    auto shell = f.Started(); // not found, answered No
    // Three checks do nothing while no library file has been located.
    for (int i = 0; i < 3; ++i) {
        shell->RecheckNow();
        shell->TimerMonitorXMLTimer();
    }
    EXPECT_EQ(shell->XmlStatus().State, xsNone);
    // ReparseNow still tries a read, and it ends in xsError.
    shell->ReparseNow();
    ASSERT_TRUE(WaitForXml(*shell, xsError));
}

TEST(ShellMonitor, ClosingQuestion)
{
    struct
    {
        TPromptAnswer Answer;
        TCloseAnswer Result;
    } cases[] = {
        {TPromptAnswer::Yes, TCloseAnswer::Close},
        {TPromptAnswer::No, TCloseAnswer::Minimize},
        {TPromptAnswer::Cancel, TCloseAnswer::Stay},
    };
    // Yes closes, No minimizes and Cancel stays.
    for (const auto& c : cases) {
        TShellFixture f;
        f.WriteConfig([](TDOX_Configuration& AConfig) { AConfig.SetiTunesXML_Autodiscover(false); });
        auto shell = f.Started();
        // Start-up questions are cleared, so only the closing question is counted.
        f.Prompts.Asked.clear();
        f.Prompts.Answers = {c.Answer};
        EXPECT_EQ(shell->CloseQuery(), c.Result);
        ASSERT_EQ(f.Prompts.Asked.size(), 1u);
        EXPECT_EQ(f.Prompts.Asked[0].Id, TPromptId::CloseQuery);
        EXPECT_EQ(f.Prompts.Asked[0].Kind, TPromptKind::Confirmation);
        EXPECT_EQ(f.Prompts.Asked[0].Buttons, TPromptButtons::YesNoCancel);
        EXPECT_EQ(f.Prompts.Asked[0].Text,
                  QStringLiteral("Closing this application will stop iTunes monitoring and updating.\r\n\r\n"
                                 "Choose \"No\" to minimize and continue monitoring iTunes.\r\n"
                                 "Choose \"Yes\" to exit and stop monitoring iTunes.\r\n\r\nClose Now?"));
    }
    // The headless answers: exit when asked to close, never look for the library.
    TShellFixture f;
    // Headless prompts: no search for the library at start-up, and CloseQuery answers Close.
    TShellPrompts_Headless headless;
    TShellController shell(f.Env(), &headless);
    shell.Start();
    EXPECT_TRUE(shell.XmlFQFilename().isEmpty());
    EXPECT_EQ(shell.CloseQuery(), TCloseAnswer::Close);
}

TEST(ShellMonitor, FirstShowingHonoursStartMinimized)
{
    for (const bool minimized : {false, true}) {
        TShellFixture f;
        f.WriteConfig([&](TDOX_Configuration& AConfig) {
            AConfig.SetStartMinimized(minimized);
            AConfig.SetiTunesXML_Autodiscover(false);
        });
        auto shell = f.Started();
        // Only the first call reports start-minimized. Later calls return false.
        EXPECT_EQ(shell->FirstShow(), minimized);
        EXPECT_FALSE(shell->FirstShow()) << "later showings do nothing";
    }
}

TEST(ShellMonitor, FailedSettingsSaveWarnsAndKeepsTheSettings)
{
    TShellFixture f;
    f.WriteConfig([](TDOX_Configuration& AConfig) { AConfig.SetiTunesXML_Autodiscover(false); });
    auto shell = f.Started();
    f.Prompts.Asked.clear();
    // The folder goes away, so the save fails.
    ASSERT_TRUE(QDir(f.ConfigDir).removeRecursively());
    // The dialog confirms an interval of 42 seconds, but the config folder is already gone, so
    // saving fails.
    f.Prompts.Edit = [](TDOX_Configuration& AConfig) {
        AConfig.SetiTunesXML_CheckInterval_InSeconds(42);
        return true;
    };
    EXPECT_TRUE(shell->ShowSettingsDialog());
    ASSERT_EQ(f.Prompts.Asked.size(), 1u);
    EXPECT_EQ(f.Prompts.Asked[0].Id, TPromptId::SaveConfigFailed);
    EXPECT_EQ(f.Prompts.Asked[0].Kind, TPromptKind::Warning);
    EXPECT_EQ(f.Prompts.Asked[0].Text, QStringLiteral("Unable to save configuration"));
    // The new settings stay in force despite the warning, and the countdown restarts at 42.
    EXPECT_EQ(shell->Config().iTunesXML_CheckInterval_InSeconds(), 42);
    EXPECT_EQ(shell->SecondsTillCheck(), 42);
}

TEST(ShellMonitor, CaptionFromTheIdentityFileAndTheWatchedNameTrimmed)
{
    TShellFixture f;
    f.WriteConfig([](TDOX_Configuration& AConfig) { AConfig.SetiTunesXML_Autodiscover(false); });
    {
        // Without an identity file the defaults name the application.
        auto shell = f.Started();
        // Without an identity file beside the executable, the caption is the default name.
        EXPECT_EQ(shell->Caption(), QStringLiteral("Application"));
    }
    QDir().mkpath(f.Dir.filePath(QStringLiteral("bin")));
    TDOC_ApplicationConfig identity;
    identity.SetApplicationName(QStringLiteral("Arvelle Test"));
    ASSERT_TRUE(identity.SaveTo_File(f.Dir.filePath(QStringLiteral("bin/arvelle.xml"))));
    auto shell = f.Make();
    // The spy is attached before Start, so the one caption change during start-up is captured.
    QSignalSpy captions(shell.get(), &TShellController::CaptionChanged);
    shell->Start();
    EXPECT_EQ(shell->Caption(), QStringLiteral("Arvelle Test"));
    ASSERT_EQ(captions.count(), 1);
    EXPECT_EQ(captions.at(0).at(0).toString(), QStringLiteral("Arvelle Test"));

    const QString path = f.Dir.filePath(QStringLiteral("lib.xml"));
    f.WriteLibrary(path, f.LibraryPList({}), kFileTime);
    // Surrounding spaces, tabs and line breaks are trimmed before the path is watched and read.
    shell->SetXmlFQFilename(QStringLiteral(" \t") + path + QStringLiteral("\r\n "));
    EXPECT_EQ(shell->XmlFQFilename(), path);
    EXPECT_EQ(shell->XmlStatus().Location, path);
    EXPECT_TRUE(WaitForXml(*shell, xsRead));
}
