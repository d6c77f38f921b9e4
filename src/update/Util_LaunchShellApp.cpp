/*
 * Turns a command, its parameters and a verb into a concrete program and argument list, then hands
 * that to a runner that starts it detached or waits for its exit code. Resolve sends addresses and
 * non-executable files to xdg-open, runs executables directly, and runs them through pkexec for
 * the runas verb. It refuses any command it cannot place. The system runner spawns a waited
 * program with posix_spawnp and, when an application object exists, polls it from an event loop.
 * The wrapper functions build the launch data, and mail links are assembled with percent encoding.
 */
#include "update/Util_LaunchShellApp.h"

#include "dataobject/Zyph_UriCoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

void TLaunchShellAppData::Initialize(const QString& ACommand, const QString& AParams, bool AWait)
{
    // The verb starts as open and the handle as 0; the Perform wrappers overwrite both afterwards.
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

// The waiting launch is spawned by hand: a QProcess kills its child when it is
// destroyed, and a program started from the app must outlive the app.
class TProcessRunner final : public TShellRunner
{
public:
    bool StartDetached(const TShellLaunch& ALaunch) override
    {
        return QProcess::startDetached(ALaunch.Program, ALaunch.Arguments, ALaunch.WorkingDirectory);
    }

    int RunAndWait(const TShellLaunch& ALaunch) override
    {
        const pid_t pid = Spawn(ALaunch);
        // Spawn returns -1 on failure, so any non-positive pid counts as not started.
        if (pid <= 0)
            return -1;
        int status = 0;
        // Without an application object there is no event loop to keep serving, so the wait
        // blocks, retrying each time a signal interrupts it.
        if (!QCoreApplication::instance()) {
            while (::waitpid(pid, &status, 0) < 0)
                if (errno != EINTR)
                    return -1;
            return ExitCode(status);
        }
        bool ended = false;
        auto poll = [&] {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            // A waitpid error other than EINTR also counts as ended, so the polling stops instead
            // of running on.
            ended = r == pid || (r < 0 && errno != EINTR);
            return ended;
        };
        // The first poll runs before any loop, so a program that has already exited returns at
        // once.
        if (!poll()) {
            // Quitting the application ends this loop too, as it ends every
            // loop; the program then goes on alone.
            QEventLoop loop;
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
                if (poll())
                    loop.quit();
            });
            timer.start(kPollInterval);
            loop.exec();
        }
        // When the loop was left by quitting before the child exited, the result is kStillActive.
        return ended ? ExitCode(status) : TLaunchShellApp::kStillActive;
    }

private:
    static constexpr std::chrono::milliseconds kPollInterval{20};

    static pid_t Spawn(const TShellLaunch& ALaunch)
    {
        // argv[0] is the program itself; the program is encoded with the file name encoding and
        // the arguments with the local 8-bit encoding.
        std::vector<QByteArray> args{QFile::encodeName(ALaunch.Program)};
        for (const QString& a : ALaunch.Arguments)
            args.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        // The pointers point into args, which stays alive until the spawn returns; the list must
        // end with a null pointer.
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        const QByteArray dir = QFile::encodeName(ALaunch.WorkingDirectory);
        if (!dir.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
        // The program starts with default signal handling and nothing blocked,
        // whatever this process ignores (SIGPIPE) or blocks.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        // posix_spawnp searches PATH for a bare program name, and the child inherits this
        // process's environment.
        const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns an error number instead of setting errno, so only rc decides the
        // result.
        return rc == 0 ? pid : -1;
    }

    static int ExitCode(int AStatus)
    {
        // A death by signal maps to 128 plus the signal number, as shells report it; e.g. SIGKILL,
        // signal 9, gives 137.
        if (WIFSIGNALED(AStatus))
            return 128 + WTERMSIG(AStatus);
        return WIFEXITED(AStatus) ? WEXITSTATUS(AStatus) : -1;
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
    // Only a name without a slash is searched on PATH; a relative path that does not exist finds
    // nothing.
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

std::optional<TShellLaunch> TLaunchShellApp::Resolve(const TLaunchShellAppData& AData)
{
    // Verbs are compared trimmed and lower-cased, and an empty verb counts as open; any other verb
    // refuses the launch.
    const QString verb = AData.Verb.trimmed().toLower();
    const bool runAs = verb == QStringLiteral("runas");
    if (!runAs && !verb.isEmpty() && verb != QStringLiteral("open"))
        return std::nullopt;
    if (AData.Command.isEmpty())
        return std::nullopt;

    TShellLaunch launch;
    launch.WorkingDirectory = AData.WorkingDirectory;
    const QString opener = QStringLiteral("xdg-open");
    // An address that is not also an existing file goes to xdg-open, and elevating an address is
    // refused.
    if (IsAddress(AData.Command) && !QFileInfo::exists(AData.Command)) {
        if (runAs)
            return std::nullopt;
        launch.Program = opener;
        launch.Arguments = {AData.Command};
        return launch;
    }
    const QString path = LocateCommand(AData.Command, AData.WorkingDirectory);
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo file(path);
    const bool executable = file.isFile() && file.isExecutable();
    // Parameters are split the way a command line is, so a quoted part stays one argument.
    const QStringList params = QProcess::splitCommand(AData.Parameters);
    if (runAs) {
        if (!executable)
            return std::nullopt;
        launch.Program = QStringLiteral("pkexec");
        // The path comes first; e.g. /tmp/u with parameters "a b" becomes pkexec /tmp/u a b.
        launch.Arguments = QStringList{path} + params;
    } else if (executable) {
        launch.Program = path;
        launch.Arguments = params;
    } else {
        // A folder, or a file that is not executable, is handed to xdg-open.
        launch.Program = opener;
        launch.Arguments = {path};
    }
    return launch;
}

int TLaunchShellApp::Perform(const TLaunchShellAppData& AData, TShellRunner& ARunner)
{
    const std::optional<TShellLaunch> launch = Resolve(AData);
    if (!launch)
        return -1;
    if (!AData.Wait)
        return ARunner.StartDetached(*launch) ? 0 : -1;
    return ARunner.RunAndWait(*launch);
}

bool TLaunchShellApp::Perform(const QString& ACMDLine, const QString& AParams, const QString& AVerb, bool AWait, TShellRunner& ARunner)
{
    return Perform(0, ACMDLine, AParams, AVerb, AWait, ARunner);
}

bool TLaunchShellApp::Perform(std::uintptr_t AHandle, const QString& ACMDLine, const QString& AParams, const QString& AVerb, bool AWait,
                              TShellRunner& ARunner)
{
    TLaunchShellAppData data;
    data.Initialize(ACMDLine, AParams, AWait);
    data.Handle = AHandle;
    data.Verb = AVerb;
    // Success means a result of exactly 0; a waited program that exits with 1 gives false.
    return Perform(data, ARunner) == 0;
}

int TLaunchShellApp::PerformAndWait(const QString& ACMDLine, const QString& AParams, const QString& AVerb, TShellRunner& ARunner)
{
    return PerformAndWait(0, ACMDLine, AParams, AVerb, ARunner);
}

int TLaunchShellApp::PerformAndWait(std::uintptr_t AHandle, const QString& ACMDLine, const QString& AParams, const QString& AVerb,
                                    TShellRunner& ARunner)
{
    TLaunchShellAppData data;
    data.Initialize(ACMDLine, AParams, true);
    data.Handle = AHandle;
    data.Verb = AVerb;
    // The raw result is returned: the exit code, kStillActive, or -1 when nothing started.
    return Perform(data, ARunner);
}

QString TLaunchShellApp::OpenFolder(const QString& APath, TShellRunner& ARunner)
{
    if (!QFileInfo(APath).isDir())
        return QStringLiteral("Unable to find directory:\r\n") + APath;
    if (!Perform(APath, QString(), QStringLiteral("open"), false, ARunner))
        return QStringLiteral("Failed to open directory:\r\n") + APath;
    return {};
}

bool TLaunchShellApp::OpenBrowser(const QString& AUrl, TShellRunner& ARunner)
{
    return Perform(AUrl, QString(), QStringLiteral("open"), false, ARunner);
}

QString TLaunchShellApp::EmailAddress(const QString& Address, const QString& ASubject, const QString& ABody)
{
    TUnsafeCharSet unsafe;
    // These characters are marked unsafe for EncodeEx in the address, the subject and the body
    // alike.
    for (const char c : {' ', '#', '%', '*', '+', '<', '>'})
        unsafe.set(static_cast<unsigned char>(c));
    QString address = QStringLiteral("mailto:") + TUriCoder::EncodeEx(Address, unsafe);
    // The first field follows a question mark and each later one an ampersand, e.g.
    // mailto:a?subject=x&body=y.
    QChar separator = u'?';
    if (!ASubject.isEmpty()) {
        address += separator + QStringLiteral("subject=") + TUriCoder::EncodeEx(ASubject, unsafe);
        separator = u'&';
    }
    if (!ABody.isEmpty()) {
        // The body is free text: its own separators must not end it.
        TUnsafeCharSet bodyUnsafe = unsafe;
        for (const char c : {'&', '=', '?'})
            bodyUnsafe.set(static_cast<unsigned char>(c));
        address += separator + QStringLiteral("body=") + TUriCoder::EncodeEx(ABody, bodyUnsafe);
    }
    return address;
}

bool TLaunchShellApp::OpenEmail(const QString& Address, const QString& ASubject, const QString& ABody, TShellRunner& ARunner)
{
    return Perform(EmailAddress(Address, ASubject, ABody), QString(), QStringLiteral("open"), false, ARunner);
}
