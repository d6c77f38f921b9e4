// The real program under a virtual X server, in a loopback-only network
// namespace: its window maps, a second start hands over to it, and "Exit"
// answered with "Yes" ends it.
#include "app/SingleInstance.h"

#include "config/Config.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <unistd.h>

using TestSupport::WaitFor;

namespace {

// Runs a helper to its end and gives its standard output.
QByteArray Output(const QString& AProgram, const QStringList& AArgs)
{
    QProcess p;
    p.start(AProgram, AArgs);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

// A display number that no X server uses.
int FreeDisplay()
{
    for (int n = 71; n < 99; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

void Stop(QProcess& AProcess)
{
    if (AProcess.state() == QProcess::NotRunning)
        return;
    AProcess.terminate();
    if (!AProcess.waitForFinished(5000)) {
        AProcess.kill();
        AProcess.waitForFinished(5000);
    }
}

class ArvelleProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        FXwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
        if (xvfb.isEmpty() || FXwininfo.isEmpty())
            GTEST_SKIP() << "Xvfb or xwininfo is not installed (packages xvfb, x11-utils)";
        FIsolated = TestSupport::SourceDir() + QStringLiteral("/tools/isolated");
        // The program broadcasts from its start: it may only run in a namespace of its own.
        if (::geteuid() != 0 || QProcess::execute(FIsolated, {QStringLiteral("true")}) != 0)
            GTEST_SKIP() << "no network namespace can be made here (needs root and unshare)";
        const int display = FreeDisplay();
        ASSERT_GT(display, 0);
        FDisplay = QStringLiteral(":%1").arg(display);

        const QString home = FDir.filePath(QStringLiteral("home"));
        FConfig = FDir.filePath(QStringLiteral("config"));
        FRuntime = FDir.filePath(QStringLiteral("run"));
        for (const QString& d : {home, FConfig, FRuntime})
            QDir().mkpath(d);
        QFile::setPermissions(FRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        FXServer.start(xvfb,
                       {FDisplay, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24")});
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }))
            << "Xvfb did not come up";

        FEnv = QProcessEnvironment::systemEnvironment();
        FEnv.insert(QStringLiteral("DISPLAY"), FDisplay);
        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        FEnv.insert(QStringLiteral("HOME"), home);
        FEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), FConfig);
        FEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime);
        FProbe = std::make_unique<TSingleInstance>(FRuntime, TSingleInstance::DefaultName());
    }

    void TearDown() override
    {
        // The namespace's launcher does not pass signals on: a program left
        // running by a failed test is ended by the process id in its lock.
        if (FApp.state() != QProcess::NotRunning && FProbe) {
            const QList<QByteArray> lines = TestSupport::ReadFile(FProbe->LockFilename()).split('\n');
            const int pid = lines.isEmpty() ? 0 : lines.constFirst().toInt();
            if (pid > 1)
                ::kill(pid, SIGTERM);
        }
        Stop(FApp);
        Stop(FXServer);
    }

    // Settings that name this library file, present or not.
    void WriteSettings(const QString& ALibrary)
    {
        TDOX_Configuration settings;
        settings.SetiTunesXML_Autodiscover(false);
        settings.SetiTunesXML_Location(ALibrary);
        ASSERT_TRUE(SaveConfig(settings, TConfigFolders{FConfig, FConfig}));
    }

    void StartArvelle(QProcess& AProcess)
    {
        AProcess.setProcessEnvironment(FEnv);
        AProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        AProcess.start(FIsolated, {TestSupport::BinDir() + QStringLiteral("/arvelle")});
    }

    bool Mapped(const QString& AName) const
    {
        return Output(FXwininfo, {QStringLiteral("-display"), FDisplay, QStringLiteral("-name"), AName}).contains("Map State: IsViewable");
    }

    // "Exit" asks first; "Yes" ends the program.
    void ExitWithYes(const QByteArray& AStateBefore)
    {
        EXPECT_EQ(FProbe->Send("exit"), QByteArray("ok"));
        ASSERT_TRUE(WaitFor([&] { return Mapped(QStringLiteral("Confirm")); })) << "no closing question";
        EXPECT_EQ(FProbe->Send("state"), AStateBefore + " Confirm");
        EXPECT_EQ(FProbe->Send("answer Yes"), QByteArray("ok"));
        ASSERT_TRUE(FApp.waitForFinished(15000)) << "still running after Yes";
        EXPECT_EQ(FApp.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(FApp.exitCode(), 0);
        // Nothing is left to answer.
        EXPECT_TRUE(FProbe->Send("state", 300).isEmpty());
    }

    QTemporaryDir FDir;
    QString FXwininfo;
    QString FIsolated;
    QString FDisplay;
    QString FConfig;
    QString FRuntime;
    QProcessEnvironment FEnv;
    QProcess FXServer;
    QProcess FApp;
    std::unique_ptr<TSingleInstance> FProbe;
};

} // namespace

TEST_F(ArvelleProgram, ShowsItsWindowHandsOverASecondStartAndExits)
{
    // A library where the settings say, so no question holds up the start.
    const QString library = FDir.filePath(QStringLiteral("iTunes Music Library.xml"));
    ASSERT_TRUE(TestSupport::WriteFile(library,
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                       "<dict><key>Tracks</key><dict/></dict></plist>\n"));
    WriteSettings(library);
    StartArvelle(FApp);
    // Without an identity file the caption is the identity's default.
    ASSERT_TRUE(WaitFor([&] { return Mapped(QStringLiteral("Application")); }, std::chrono::seconds(30)))
        << "the main window was not mapped";
    EXPECT_EQ(FProbe->Send("state"), QByteArray("shown"));

    QProcess second;
    StartArvelle(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(FApp.state(), QProcess::Running);

    ExitWithYes("shown");
}

TEST_F(ArvelleProgram, ExitDuringTheStartUpQuestionEndsTheProgram)
{
    WriteSettings(FDir.filePath(QStringLiteral("missing.xml")));
    StartArvelle(FApp);
    // The location question comes before the window.
    ASSERT_TRUE(WaitFor([&] { return Mapped(QStringLiteral("Error")); }, std::chrono::seconds(30))) << "no location question";
    EXPECT_EQ(FProbe->Send("state"), QByteArray("hidden Error"));
    ExitWithYes("hidden");
}
