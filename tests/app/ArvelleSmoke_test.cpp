// The real program under a virtual X server: its window maps, a second start
// hands over to it, and "Exit" answered with "Yes" ends it.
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
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

class TStopOnExit
{
public:
    explicit TStopOnExit(QProcess& AProcess) : FProcess(AProcess) {}
    ~TStopOnExit()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

private:
    QProcess& FProcess;
};

} // namespace

TEST(ArvelleProgram, ShowsItsWindowAndExitsThroughTheClosingQuestion)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed (packages xvfb, x11-utils)";
    const QString isolated = TestSupport::SourceDir() + QStringLiteral("/tools/isolated");
    // The program broadcasts from its start: it may only run in a namespace of its own.
    if (::geteuid() != 0 || QProcess::execute(isolated, {QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no network namespace can be made here (needs root and unshare)";
    const int display = FreeDisplay();
    ASSERT_GT(display, 0);
    const QString displayName = QStringLiteral(":%1").arg(display);

    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    for (const QString& d : {home, config, runtime})
        QDir().mkpath(d);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A library where the settings say, so no question holds up the start.
    const QString library = dir.filePath(QStringLiteral("iTunes Music Library.xml"));
    ASSERT_TRUE(TestSupport::WriteFile(library, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                                "<dict><key>Tracks</key><dict/></dict></plist>\n"));
    TDOX_Configuration settings;
    settings.SetiTunesXML_Autodiscover(false);
    settings.SetiTunesXML_Location(library);
    ASSERT_TRUE(SaveConfig(settings, TConfigFolders{config, config}));

    QProcess xserver;
    TStopOnExit stopX(xserver);
    xserver.start(xvfb, {displayName, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1024x768x24")});
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); }))
        << "Xvfb did not come up";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString arvelle = TestSupport::BinDir() + QStringLiteral("/arvelle");
    auto startArvelle = [&](QProcess& AProcess) {
        AProcess.setProcessEnvironment(env);
        AProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        AProcess.start(isolated, {arvelle});
    };

    QProcess app;
    TStopOnExit stopApp(app);
    startArvelle(app);
    // Without an identity file the caption is the identity's default.
    auto mapped = [&](const QString& AName) {
        return Output(xwininfo, {QStringLiteral("-display"), displayName, QStringLiteral("-name"), AName})
            .contains("Map State: IsViewable");
    };
    ASSERT_TRUE(WaitFor([&] { return mapped(QStringLiteral("Application")); }, std::chrono::seconds(30)))
        << "the main window was not mapped";

    TSingleInstance probe(runtime, TSingleInstance::DefaultName());
    EXPECT_EQ(probe.Send("state"), QByteArray("shown"));
    // The namespace's launcher does not pass signals on: should the test stop
    // half way, the program is ended by the process id in its lock.
    struct TKillByLock
    {
        QString Lock;
        const QProcess& Launcher;
        ~TKillByLock()
        {
            if (Launcher.state() == QProcess::NotRunning)
                return;
            const QList<QByteArray> lines = TestSupport::ReadFile(Lock).split('\n');
            const int pid = lines.isEmpty() ? 0 : lines.constFirst().toInt();
            if (pid > 1)
                ::kill(pid, SIGTERM);
        }
    } killByLock{probe.LockFilename(), app};

    // A second start hands over to the first and ends.
    QProcess second;
    startArvelle(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    // "Exit" asks first; "Yes" ends the program.
    EXPECT_EQ(probe.Send("exit"), QByteArray("ok"));
    ASSERT_TRUE(WaitFor([&] { return mapped(QStringLiteral("Confirm")); })) << "no closing question";
    EXPECT_EQ(probe.Send("state"), QByteArray("shown Confirm"));
    EXPECT_EQ(probe.Send("answer Yes"), QByteArray("ok"));
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // Nothing is left to answer.
    EXPECT_TRUE(probe.Send("state", 300).isEmpty());
}
