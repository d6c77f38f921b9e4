/*
 * TScriptedPrompts stands in for the user. It records every prompt, runs an optional hook while a
 * prompt is being asked, and answers from a queue. Once the queue is empty it answers OK for
 * OK-only boxes and No otherwise. TShellFixture lays out config, music and media folders in one
 * temporary directory, builds the controller's environment, and writes settings, media files and
 * library property lists with chosen modification times. Tests call WriteConfig first, then Make
 * or Started. WaitForXml and WaitPostsIdle poll the controller until its library status or its
 * posts settle.
 */
#pragma once

// A controller over temporary folders, a settable clock, scripted answers to
// its questions and no timers of its own: tests tick it by hand.

#include "config/Config.h"
#include "discovery/CliTool_DiscoverZAQ.h"
#include "shell/ShellController.h"
#include "shell/ShellPrompts.h"
#include "support/QtPrint.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TScriptedPrompts : public TShellPrompts
{
public:
    // The prompt is recorded before the hook runs, so the hook already sees it in Asked. The
    // queued answer is taken only after the hook returns.
    TPromptAnswer Ask(const TPrompt& APrompt) override
    {
        Asked.push_back(APrompt);
        // What happens while the box would be open.
        if (WhileAsking)
            WhileAsking(APrompt);
        if (!Answers.empty()) {
            const TPromptAnswer a = Answers.front();
            Answers.pop_front();
            return a;
        }
        // With the queue empty, OK-only boxes get OK and every other box gets No.
        return APrompt.Buttons == TPromptButtons::OK ? TPromptAnswer::OK : TPromptAnswer::No;
    }
    bool EditSettings(TDOX_Configuration& AConfig) override
    {
        ++EditCalls;
        // Each call is counted. Without an Edit hook the dialog counts as cancelled and the
        // settings are left unchanged.
        return Edit ? Edit(AConfig) : false;
    }
    // Records the address it was asked about and returns the scripted WizardResult.
    bool RunDriveWizard(const QString& AIPAddress) override
    {
        WizardCalls << AIPAddress;
        return WizardResult;
    }

    // Returns the prompts with the given ID in the order they were asked.
    std::vector<TPrompt> AskedOf(TPromptId AId) const
    {
        std::vector<TPrompt> of;
        for (const TPrompt& p : Asked)
            if (p.Id == AId)
                of.push_back(p);
        return of;
    }

    std::vector<TPromptId> AskedIds() const
    {
        std::vector<TPromptId> ids;
        for (const TPrompt& p : Asked)
            ids.push_back(p.Id);
        return ids;
    }

    std::vector<TPrompt> Asked;
    std::function<void(const TPrompt&)> WhileAsking;
    // One answer is taken from the front for each Ask.
    std::deque<TPromptAnswer> Answers;
    std::function<bool(TDOX_Configuration&)> Edit;
    int EditCalls = 0;
    QStringList WizardCalls;
    bool WizardResult = false;
};

class TShellFixture
{
public:
    // The nested music folder is created here, so DefaultLibraryPath's folder exists before any
    // library is written to it.
    TShellFixture()
    {
        ConfigDir = Dir.filePath(QStringLiteral("config"));
        MusicDir = Dir.filePath(QStringLiteral("Music"));
        MediaDir = Dir.filePath(QStringLiteral("Media"));
        QDir().mkpath(ConfigDir);
        QDir().mkpath(MusicDir + QStringLiteral("/iTunes"));
        QDir().mkpath(MediaDir);
    }

    TShellEnvironment Env()
    {
        TShellEnvironment env;
        env.Folders.User = ConfigDir;
        env.Folders.System = Dir.filePath(QStringLiteral("system"));
        // The executable path is only named, never created. A test can put an identity file beside
        // it by making the bin folder itself.
        env.Executable_FQFilename = Dir.filePath(QStringLiteral("bin/arvelle"));
        env.MusicFolder = [this] { return MusicDir; };
        // Both lambdas capture this rather than copying the values, so changing Clock or MusicDir
        // later still reaches a controller already built.
        env.Now = [this] { return Clock; };
        env.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
        // With timers off, the tests drive the monitor and scan handlers by calling them directly.
        env.RunTimers = false;
        // Listens on the wildcard address only and never broadcasts.
        env.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner, {}); };
        // Broadcasting only increments a counter, so start-up and per-tick broadcasts can be
        // counted.
        env.Broadcast = [this](TCliTool_DiscoverZAQ&) { ++Broadcasts; };
        env.ParserPauseMs = 0;
        return env;
    }

    // Settings written before the controller starts.
    void WriteConfig(const std::function<void(TDOX_Configuration&)>& AChange)
    {
        TDOX_Configuration config;
        // Default extensions are set before AChange, so a test can still override them.
        config.FileExtensions() = TDOX_Configuration::DefaultFileExtensions();
        AChange(config);
        // A failing ASSERT here only leaves WriteConfig. The test carries on unless gtest reports
        // the fatal failure to it.
        ASSERT_TRUE(SaveConfig(config, Env().Folders));
    }

    std::unique_ptr<TShellController> Make() { return std::make_unique<TShellController>(Env(), &Prompts); }

    std::unique_ptr<TShellController> Started()
    {
        auto c = Make();
        // Start runs before this returns, so prompts asked during start-up are already in
        // Prompts.Asked.
        c->Start();
        return c;
    }

    QString DefaultLibraryPath() const { return MusicDir + QStringLiteral("/iTunes/iTunes Music Library.xml"); }

    // A media file below the media folder, an hour old.
    QString AddMedia(const QString& AName, const QByteArray& AContent = QByteArray("audio"))
    {
        const QString path = MediaDir + QLatin1Char('/') + AName;
        EXPECT_TRUE(TestSupport::WriteFile(path, AContent));
        // The file is dated an hour before the real current time, not before Clock.
        SetTime(path, QDateTime::currentDateTime().addSecs(-3600));
        return path;
    }

    // A property list naming the given media files.
    QByteArray LibraryPList(const QStringList& AMediaNames) const
    {
        // Builds one <key> element followed by a value element of the given kind and a newline.
        auto key = [](const QByteArray& AKey, const QByteArray& AKind, const QByteArray& AValue) {
            return "<key>" + AKey + "</key><" + AKind + ">" + AValue + "</" + AKind + ">\n";
        };
        // Local paths become fully encoded file URLs, as a library file stores them.
        auto url = [](const QString& APath) { return QUrl::fromLocalFile(APath).toString(QUrl::FullyEncoded).toUtf8(); };
        QByteArray tracks;
        // Track IDs start at 101. Track 101 gets persistent ID "0000000000000001" (its last two
        // digits appended) and the name "T101".
        int id = 100;
        for (const QString& name : AMediaNames) {
            const QByteArray n = QByteArray::number(++id);
            tracks += "<key>" + n + "</key>\n<dict>\n" + key("Track ID", "integer", n)
                + key("Persistent ID", "string", "00000000000000" + n.right(2)) + key("Name", "string", "T" + n)
                + key("Location", "string", url(MediaDir + QLatin1Char('/') + name)) + "</dict>\n";
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            + key("Library Persistent ID", "string", "1A2B3C4D5E6F7081") + key("Music Folder", "string", url(MediaDir + QLatin1Char('/')))
            + "<key>Tracks</key>\n<dict>\n" + tracks + "</dict>\n</dict>\n</plist>\n";
    }

    // Writes the library file and gives it the time AWhen (local time).
    void WriteLibrary(const QString& APath, const QByteArray& AContent, const QDateTime& AWhen)
    {
        ASSERT_TRUE(TestSupport::WriteFile(APath, AContent));
        SetTime(APath, AWhen);
    }

    static void SetTime(const QString& APath, const QDateTime& AWhen)
    {
        QFile f(APath);
        // setFileTime needs an open file, so the file is opened read-write first without changing
        // its content.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(AWhen, QFileDevice::FileModificationTime));
    }

    QTemporaryDir Dir;
    QString ConfigDir;
    QString MusicDir;
    QString MediaDir;
    TScriptedPrompts Prompts;
    // Start-up time of the settable clock. Env's Now returns it.
    QDateTime Clock{QDate(2016, 3, 5), QTime(15, 4, 5)};
    int Broadcasts = 0;
};

// Waits for the library status to reach AState.
inline bool WaitForXml(const TShellController& AController, TXmlStatus AState,
                       std::chrono::milliseconds ATimeout = std::chrono::seconds(10))
{
    // Polls until the state matches or ATimeout runs out, and returns which of the two happened.
    return TestSupport::WaitFor([&] { return AController.XmlStatus().State == AState; }, ATimeout);
}

// Waits until no entry of the controller is posting.
inline bool WaitPostsIdle(const TShellController& AController, std::chrono::milliseconds ATimeout = std::chrono::seconds(20))
{
    return TestSupport::WaitFor(
        [&] {
            // Any row still posting keeps the wait going.
            for (const TZAQRow& r : AController.ZAQRows())
                if (r.Posting)
                    return false;
            return true;
        },
        ATimeout);
}
