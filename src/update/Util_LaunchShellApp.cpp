#include "update/Util_LaunchShellApp.h"

#include "dataobject/Zyph_UriCoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

void TLaunchShellAppData::Initialize(const QString& ACommand, const QString& AParams, bool AWait)
{
    Handle = 0;
    Command = ACommand;
    WorkingDirectory.clear();
    Parameters = AParams;
    Verb = QStringLiteral("open");
    Wait = AWait;
}

void TLaunchShellAppData::InitializeWithHandle(const QString& ACommand, const QString& AParams, bool AWait)
{
    Initialize(ACommand, AParams, AWait);
}

// --- the system's runner -------------------------------------------------------

namespace {

class TProcessRunner final : public TShellRunner
{
public:
    bool StartDetached(const TShellLaunch& ALaunch) override
    {
        return QProcess::startDetached(ALaunch.Program, ALaunch.Arguments, ALaunch.WorkingDirectory);
    }

    int RunAndWait(const TShellLaunch& ALaunch) override
    {
        QProcess process;
        process.setProgram(ALaunch.Program);
        process.setArguments(ALaunch.Arguments);
        if (!ALaunch.WorkingDirectory.isEmpty())
            process.setWorkingDirectory(ALaunch.WorkingDirectory);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted())
            return -1;
        if (QCoreApplication::instance()) {
            // Quitting the application ends this loop too, as it ends every loop.
            QEventLoop loop;
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            if (process.state() != QProcess::NotRunning)
                loop.exec();
        } else {
            process.waitForFinished(-1);
        }
        if (process.state() != QProcess::NotRunning)
            return TLaunchShellApp::kStillActive;
        if (process.exitStatus() == QProcess::CrashExit)
            return 128 + process.exitCode();
        return process.exitCode();
    }
};

bool IsAddress(const QString& ACommand)
{
    // A scheme of two or more letters, so a drive letter is no address.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return scheme.match(ACommand).hasMatch();
}

// The file a command names: as given, below the working directory, or found
// on the search path for a bare name; empty when there is none.
QString LocateCommand(const QString& ACommand, const QString& AWorkingDirectory)
{
    const QString base = AWorkingDirectory.isEmpty() ? QDir::currentPath() : AWorkingDirectory;
    const QFileInfo direct(QDir(base).filePath(ACommand));
    if (direct.exists())
        return direct.absoluteFilePath();
    if (!ACommand.contains(u'/'))
        return QStandardPaths::findExecutable(ACommand);
    return {};
}

} // namespace

TShellRunner& TShellRunner::System()
{
    static TProcessRunner runner;
    return runner;
}

// --- launching -----------------------------------------------------------------

std::optional<TShellLaunch> TLaunchShellApp::Resolve(const TLaunchShellAppData& Data)
{
    const QString verb = Data.Verb.trimmed().toLower();
    const bool runAs = verb == QStringLiteral("runas");
    if (!runAs && !verb.isEmpty() && verb != QStringLiteral("open"))
        return std::nullopt;
    if (Data.Command.isEmpty())
        return std::nullopt;

    TShellLaunch launch;
    launch.WorkingDirectory = Data.WorkingDirectory;
    const QString opener = QStringLiteral("xdg-open");
    if (IsAddress(Data.Command) && !QFileInfo::exists(Data.Command)) {
        if (runAs)
            return std::nullopt;
        launch.Program = opener;
        launch.Arguments = {Data.Command};
        return launch;
    }
    const QString path = LocateCommand(Data.Command, Data.WorkingDirectory);
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo file(path);
    const bool executable = file.isFile() && file.isExecutable();
    const QStringList params = QProcess::splitCommand(Data.Parameters);
    if (runAs) {
        if (!executable)
            return std::nullopt;
        launch.Program = QStringLiteral("pkexec");
        launch.Arguments = QStringList{path} + params;
    } else if (executable) {
        launch.Program = path;
        launch.Arguments = params;
    } else {
        launch.Program = opener;
        launch.Arguments = {path};
    }
    return launch;
}

int TLaunchShellApp::Perform(const TLaunchShellAppData& Data, TShellRunner& ARunner)
{
    const std::optional<TShellLaunch> launch = Resolve(Data);
    if (!launch)
        return -1;
    if (!Data.Wait)
        return ARunner.StartDetached(*launch) ? 0 : -1;
    return ARunner.RunAndWait(*launch);
}

bool TLaunchShellApp::Perform(const QString& CMDLine, const QString& Params, const QString& Verb, bool Wait, TShellRunner& ARunner)
{
    return Perform(0, CMDLine, Params, Verb, Wait, ARunner);
}

bool TLaunchShellApp::Perform(std::uintptr_t Handle, const QString& CMDLine, const QString& Params, const QString& Verb, bool Wait,
                              TShellRunner& ARunner)
{
    TLaunchShellAppData data;
    data.Initialize(CMDLine, Params, Wait);
    data.Handle = Handle;
    data.Verb = Verb;
    return Perform(data, ARunner) == 0;
}

int TLaunchShellApp::PerformAndWait(const QString& CMDLine, const QString& Params, const QString& Verb, TShellRunner& ARunner)
{
    return PerformAndWait(0, CMDLine, Params, Verb, ARunner);
}

int TLaunchShellApp::PerformAndWait(std::uintptr_t Handle, const QString& CMDLine, const QString& Params, const QString& Verb,
                                    TShellRunner& ARunner)
{
    TLaunchShellAppData data;
    data.Initialize(CMDLine, Params, true);
    data.Handle = Handle;
    data.Verb = Verb;
    return Perform(data, ARunner);
}

QString TLaunchShellApp::OpenFolder(const QString& Path, TShellRunner& ARunner)
{
    if (!QFileInfo(Path).isDir())
        return QStringLiteral("Unable to find directory:\r\n") + Path;
    if (!Perform(Path, QString(), QStringLiteral("open"), false, ARunner))
        return QStringLiteral("Failed to open directory:\r\n") + Path;
    return {};
}

bool TLaunchShellApp::OpenBrowser(const QString& Url, TShellRunner& ARunner)
{
    return Perform(Url, QString(), QStringLiteral("open"), false, ARunner);
}

QString TLaunchShellApp::EmailAddress(const QString& Address, const QString& Subject, const QString& Body)
{
    TUnsafeCharSet unsafe;
    for (const char c : {' ', '#', '%', '*', '+', '<', '>'})
        unsafe.set(static_cast<unsigned char>(c));
    QString address = QStringLiteral("mailto:") + TUriCoder::EncodeEx(Address, unsafe);
    QChar separator = u'?';
    if (!Subject.isEmpty()) {
        address += separator + QStringLiteral("subject=") + TUriCoder::EncodeEx(Subject, unsafe);
        separator = u'&';
    }
    if (!Body.isEmpty()) {
        // The body is free text: its own separators must not end it.
        TUnsafeCharSet bodyUnsafe = unsafe;
        for (const char c : {'&', '=', '?'})
            bodyUnsafe.set(static_cast<unsigned char>(c));
        address += separator + QStringLiteral("body=") + TUriCoder::EncodeEx(Body, bodyUnsafe);
    }
    return address;
}

bool TLaunchShellApp::OpenEmail(const QString& Address, const QString& Subject, const QString& Body, TShellRunner& ARunner)
{
    return Perform(EmailAddress(Address, Subject, Body), QString(), QStringLiteral("open"), false, ARunner);
}
