/*
 * Tests how shell launches are resolved into a program with arguments and how they are then run.
 * Most checks go through TRecordingRunner, which stores each requested TShellLaunch instead of
 * starting it and answers with a configurable acceptance and exit code. The fixture makes a
 * temporary directory holding an executable shell script, a plain document and a folder whose name
 * holds a blank. Resolve picks the program from command, parameters and verb, and Perform,
 * PerformAndWait, OpenFolder, OpenEmail and OpenBrowser hand the result to a runner. Some tests
 * start real processes to check exit codes, argument splitting, the working directory and running
 * past the event loop's end.
 */
#include "update/Util_LaunchShellApp.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records what would have been started.
class TRecordingRunner : public TShellRunner
{
public:
    // Records the launch and reports Accept as whether the start succeeded.
    bool StartDetached(const TShellLaunch& ALaunch) override
    {
        Started.push_back(ALaunch);
        return Accept;
    }
    // A refused start answers -1. Otherwise the configured exit code stands in for the waited
    // program's.
    int RunAndWait(const TShellLaunch& ALaunch) override
    {
        Started.push_back(ALaunch);
        return Accept ? ExitCode : -1;
    }

    bool Accept = true;
    int ExitCode = 0;
    std::vector<TShellLaunch> Started;
};

class LaunchShellApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FScript = Script(QStringLiteral("tool.sh"), "exit 0\n");
        FDocument = FDir.filePath(QStringLiteral("notes.txt"));
        ASSERT_TRUE(TestSupport::WriteFile(FDocument, "text"));
        FFolder = FDir.filePath(QStringLiteral("My Folder"));
        ASSERT_TRUE(QDir().mkpath(FFolder));
    }

    // Writes a shell script with a shebang line and gives it owner read, write and execute
    // permission, so it can run as a program.
    QString Script(const QString& AName, const QByteArray& ABody)
    {
        const QString path = FDir.filePath(AName);
        EXPECT_TRUE(TestSupport::WriteFile(path, "#!/bin/sh\n" + ABody));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir FDir;
    QString FScript;
    QString FDocument;
    QString FFolder;
};

} // namespace

TEST_F(LaunchShellApp, WhatALaunchStarts)
{
    struct TCase
    {
        const char* Name;
        QString Command;
        QString Params;
        QString Verb;
        QString Program; // empty: refused
        QStringList Arguments;
    };
    // An existing executable runs itself, with parameters split as a shell would, so quotes keep
    // "b c" together. Documents, folders and web or mail addresses go to xdg-open with the command
    // as the only argument, and their parameters are dropped. The verb runas only elevates
    // programs, through pkexec, with the command then the parameters. An unknown verb such as
    // print is refused, as are a missing file and an empty command. A bare name is looked up on
    // the search path.
    const TCase cases[] = {
        {"program with parameters", FScript, "-a \"b c\"", "open", FScript, {"-a", "b c"}},
        {"verb in any case", FScript, "", "OPEN", FScript, {}},
        {"empty verb opens", FScript, "", "", FScript, {}},
        {"document", FDocument, "ignored", "open", "xdg-open", {FDocument}},
        {"folder", FFolder, "", "open", "xdg-open", {FFolder}},
        {"web address", "https://example.org/a b", "", "open", "xdg-open", {"https://example.org/a b"}},
        {"mail address", "mailto:a@example.org", "", "open", "xdg-open", {"mailto:a@example.org"}},
        {"elevated program", FScript, "https://u.example/d.xml", "runas", "pkexec", {FScript, "https://u.example/d.xml"}},
        {"elevated document", FDocument, "", "runas", "", {}},
        {"elevated address", "https://example.org", "", "runas", "", {}},
        {"missing file", FDir.filePath("missing.exe"), "", "open", "", {}},
        {"unknown verb", FScript, "", "print", "", {}},
        {"empty command", "", "", "open", "", {}},
        {"bare name from the search path", "sh", "-c true", "open", QStandardPaths::findExecutable("sh"), {"-c", "true"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLaunchShellAppData data;
        // The verb is assigned after Initialize so that each case sets its own.
        data.Initialize(c.Command, c.Params, false);
        data.Verb = c.Verb;
        const std::optional<TShellLaunch> launch = TLaunchShellApp::Resolve(data);
        if (c.Program.isEmpty()) {
            EXPECT_FALSE(launch.has_value());
            continue;
        }
        ASSERT_TRUE(launch.has_value());
        EXPECT_EQ(launch->Program, c.Program);
        EXPECT_EQ(launch->Arguments, c.Arguments);
    }
}

TEST_F(LaunchShellApp, ResultsOfTheForms)
{
    TRecordingRunner runner;
    // A missing file is refused before any runner call: the waiting form gives -1, the detached
    // form gives false, and nothing is recorded.
    EXPECT_EQ(TLaunchShellApp::PerformAndWait(FDir.filePath("missing"), "", "open", runner), -1);
    EXPECT_FALSE(TLaunchShellApp::Perform(FDir.filePath("missing"), "", "open", false, runner));
    EXPECT_TRUE(runner.Started.empty());

    runner.ExitCode = 7;
    EXPECT_EQ(TLaunchShellApp::PerformAndWait(FScript, "", "open", runner), 7);
    // When waiting is requested, Perform is true only for exit code 0. Without waiting, only the
    // acceptance of the start decides.
    EXPECT_FALSE(TLaunchShellApp::Perform(FScript, "", "open", true, runner));
    EXPECT_TRUE(TLaunchShellApp::Perform(FScript, "", "open", false, runner));
    runner.ExitCode = 0;
    EXPECT_TRUE(TLaunchShellApp::Perform(FScript, "", "open", true, runner));
    runner.Accept = false;
    EXPECT_FALSE(TLaunchShellApp::Perform(FScript, "", "open", false, runner));

    TLaunchShellAppData data;
    // InitializeWithHandle defaults the verb to open. The data form of Perform answers -1 while
    // the runner refuses and 0 once it accepts.
    data.InitializeWithHandle(FScript, QString(), false);
    EXPECT_EQ(data.Verb, QStringLiteral("open"));
    EXPECT_EQ(TLaunchShellApp::Perform(data, runner), -1);
    runner.Accept = true;
    EXPECT_EQ(TLaunchShellApp::Perform(data, runner), 0);
}

TEST_F(LaunchShellApp, WaitsForTheExitCodeWhileEventsRun)
{
    // The 50 ms timer fires during a script that sleeps 300 ms, which shows that the wait keeps
    // processing events instead of blocking.
    const QString script = Script(QStringLiteral("slow.sh"), "sleep 0.3\nexit 3\n");
    bool timerRan = false;
    QTimer::singleShot(50, [&] { timerRan = true; });
    EXPECT_EQ(TLaunchShellApp::PerformAndWait(script, "", "open"), 3);
    EXPECT_TRUE(timerRan);

    // The script writes its working directory only when it received "one two" as one argument and
    // x as the second. A matching pwd.txt therefore checks argument splitting and WorkingDirectory
    // together. The folder's canonical path is the one compared.
    const QString args = Script(QStringLiteral("args.sh"), "[ \"$1\" = \"one two\" ] && [ \"$2\" = x ] && pwd > pwd.txt\n");
    TLaunchShellAppData data;
    data.Initialize(args, QStringLiteral("\"one two\" x"), true);
    data.WorkingDirectory = FFolder;
    EXPECT_EQ(TLaunchShellApp::Perform(data), 0);
    EXPECT_EQ(TestSupport::ReadFile(FFolder + "/pwd.txt").trimmed(), QDir(FFolder).canonicalPath().toUtf8());

    const QString killed = Script(QStringLiteral("killed.sh"), "kill -9 $$\n");
    // A process killed by signal 9 is reported as 128 plus the signal number, 137, as shells
    // report it.
    EXPECT_EQ(TLaunchShellApp::PerformAndWait(killed, "", "open"), 128 + 9);
}

TEST_F(LaunchShellApp, AWaitedProgramOutlivesTheApplicationQuitting)
{
    const QString marker = FDir.filePath(QStringLiteral("outlived.txt"));
    const QString script = Script(QStringLiteral("outlive.sh"), "sleep 0.5\necho done > outlived.txt\n");
    TLaunchShellAppData data;
    data.Initialize(script, QString(), true);
    data.WorkingDirectory = FDir.path();
    // The wait runs inside the application's own loop, as the app's handlers do.
    int result = 0;
    // Perform runs inside the application's event loop, and quit is requested 100 ms in while the
    // script still sleeps. Perform then gives kStillActive instead of an exit code. The marker
    // appearing later shows that the program kept running after the wait ended.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { QCoreApplication::quit(); });
        result = TLaunchShellApp::Perform(data);
    });
    QCoreApplication::exec();
    EXPECT_EQ(result, TLaunchShellApp::kStillActive);
    EXPECT_TRUE(TestSupport::WaitFor([&] { return QFile::exists(marker); }, std::chrono::seconds(5)));
}

TEST_F(LaunchShellApp, OpenFolder)
{
    TRecordingRunner runner;
    const QString missing = FDir.filePath(QStringLiteral("gone"));
    // A missing path and a path to a file get the same message, with CR LF between text and path,
    // and nothing is started.
    EXPECT_EQ(TLaunchShellApp::OpenFolder(missing, runner), "Unable to find directory:\r\n" + missing);
    EXPECT_EQ(TLaunchShellApp::OpenFolder(FDocument, runner), "Unable to find directory:\r\n" + FDocument);
    EXPECT_TRUE(runner.Started.empty());

    // An empty string means success, and the folder goes to xdg-open as its one argument. A
    // refused start gives a different message.
    EXPECT_EQ(TLaunchShellApp::OpenFolder(FFolder, runner), QString());
    ASSERT_EQ(runner.Started.size(), 1u);
    EXPECT_EQ(runner.Started[0].Program, QStringLiteral("xdg-open"));
    EXPECT_EQ(runner.Started[0].Arguments, QStringList{FFolder});

    runner.Accept = false;
    EXPECT_EQ(TLaunchShellApp::OpenFolder(FFolder, runner), "Failed to open directory:\r\n" + FFolder);
}

TEST(LaunchShellAppEmail, Addresses)
{
    struct TCase
    {
        QString Address;
        QString Subject;
        QString Body;
        QString Mailto;
    };
    // Address, subject and body are percent-encoded: blanks become %20, and plus, percent, hash,
    // angle brackets, ampersand, equals, question mark, CR and LF are escaped, while the at sign
    // stays. An empty subject or body is left out, and a body after a subject is joined with &.
    const TCase cases[] = {
        {"help@example.org", "My order 12", "", "mailto:help@example.org?subject=My%20order%2012"},
        {"help@example.org", "", "", "mailto:help@example.org"},
        {"a+b@example.org", "50% #1 <x>", "", "mailto:a%2Bb@example.org?subject=50%25%20%231%20%3Cx%3E"},
        {"help@example.org", "", "Hi & bye", "mailto:help@example.org?body=Hi%20%26%20bye"},
        {"help@example.org", "S", "a=b?\r\n", "mailto:help@example.org?subject=S&body=a%3Db%3F%0D%0A"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLaunchShellApp::EmailAddress(c.Address, c.Subject, c.Body), c.Mailto);

    TRecordingRunner runner;
    // OpenEmail and OpenBrowser each record one launch whose single argument is the mailto text or
    // the web address.
    EXPECT_TRUE(TLaunchShellApp::OpenEmail("help@example.org", "Hello there", "", runner));
    ASSERT_EQ(runner.Started.size(), 1u);
    EXPECT_EQ(runner.Started[0].Arguments, QStringList{"mailto:help@example.org?subject=Hello%20there"});
    EXPECT_TRUE(TLaunchShellApp::OpenBrowser("https://example.org/", runner));
    EXPECT_EQ(runner.Started[1].Arguments, QStringList{"https://example.org/"});
}
