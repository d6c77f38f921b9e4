#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The description of one launch.
struct TLaunchShellAppData
{
    std::uintptr_t Handle = 0; // owner window; unused on this platform
    QString Command;
    QString WorkingDirectory;
    QString Parameters;
    QString Verb;
    bool Wait = false;

    void Initialize(const QString& ACommand, const QString& AParams, bool AWait);
    void InitializeWithHandle(const QString& ACommand, const QString& AParams, bool AWait);
};

// One program with its arguments: what a launch comes down to here.
struct TShellLaunch
{
    QString Program;
    QStringList Arguments;
    QString WorkingDirectory;
};

// Starts the programs of launches; tests put a double in its place.
class TShellRunner
{
public:
    virtual ~TShellRunner() = default;
    // False when the program could not be started.
    virtual bool StartDetached(const TShellLaunch& ALaunch) = 0;
    // Runs the program and waits while the main thread's events go on: its exit
    // code (128 + signal when a signal ended it), -1 when it could not be
    // started, TLaunchShellApp::kStillActive when the application quits first
    // (the program goes on running).
    virtual int RunAndWait(const TShellLaunch& ALaunch) = 0;

    // Through QProcess.
    static TShellRunner& System();
};

// Hands programs, documents, folders and addresses to the desktop: an
// executable is run itself, anything else goes to xdg-open, and "runas" runs
// an executable through pkexec. Class operations only.
class TLaunchShellApp
{
public:
    static constexpr int kStillActive = 259;

    // What the desktop would start, or nothing when it refuses the launch: an
    // unknown verb, a missing file, "runas" on anything but an executable.
    static std::optional<TShellLaunch> Resolve(const TLaunchShellAppData& AData);

    // Without waiting 0 when accepted, -1 when not; with waiting the exit code,
    // -1 when the launch failed.
    static int Perform(const TLaunchShellAppData& AData, TShellRunner& ARunner = TShellRunner::System());
    // Without waiting whether it was accepted; with waiting whether it was and
    // the process ended with 0.
    static bool Perform(const QString& ACMDLine, const QString& AParams, const QString& AVerb, bool AWait,
                        TShellRunner& ARunner = TShellRunner::System());
    static bool Perform(std::uintptr_t AHandle, const QString& ACMDLine, const QString& AParams, const QString& AVerb, bool AWait,
                        TShellRunner& ARunner = TShellRunner::System());
    static int PerformAndWait(const QString& ACMDLine, const QString& AParams, const QString& AVerb,
                              TShellRunner& ARunner = TShellRunner::System());
    static int PerformAndWait(std::uintptr_t AHandle, const QString& ACMDLine, const QString& AParams, const QString& AVerb,
                              TShellRunner& ARunner = TShellRunner::System());

    // Empty on success, else "Unable to find directory:" or "Failed to open
    // directory:", a line break and the path.
    static QString OpenFolder(const QString& APath, TShellRunner& ARunner = TShellRunner::System());
    static bool OpenBrowser(const QString& AUrl, TShellRunner& ARunner = TShellRunner::System());
    // A mailto: address with the subject and, when given, the body.
    static bool OpenEmail(const QString& Address, const QString& ASubject, const QString& ABody,
                          TShellRunner& ARunner = TShellRunner::System());
    static QString EmailAddress(const QString& Address, const QString& ASubject, const QString& ABody);
};
