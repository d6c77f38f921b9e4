// arvelle-cli update-check: one update check against URL, as the app makes at
// start-up; prints "up to date" or "update available: VERSION (KIND)" and, with
// --save, saves an archive update to FILE. A check that could not be made (no
// descriptor read, or a newer version whose download failed) says why on
// standard error and exits 1.
#include "CliCommand.h"

#include "update/CliTool_FetchAppUpdate.h"
#include "update/Zyph_Application_Version.h"

#include <QEventLoop>

namespace {

struct TOptions
{
    QString Url;
    QString Current;
    QString Save;
};

bool Parse(const QStringList& AArgs, TOptions& AOptions)
{
    bool haveUrl = false;
    for (qsizetype i = 0; i < AArgs.size(); ++i) {
        const QString& arg = AArgs[i];
        if (arg == QLatin1String("--current") || arg == QLatin1String("--save")) {
            if (i + 1 >= AArgs.size())
                return false;
            (arg == QLatin1String("--current") ? AOptions.Current : AOptions.Save) = AArgs[++i];
        } else if (!haveUrl && !arg.startsWith(QLatin1String("--"))) {
            AOptions.Url = arg;
            haveUrl = true;
        } else {
            return false;
        }
    }
    return haveUrl;
}

int Run(const QStringList& AArgs)
{
    TOptions options;
    options.Current = TqelUtil_ApplicationVersion::Version_AsString();
    if (!Parse(AArgs, options))
        return Cli::UsageError(QStringLiteral("update-check"));

    TCliTool_ApplicationUpdate checker(nullptr, options.Current);
    QEventLoop loop;
    checker.SetOnUpdateAvailable([&](TCliTool_ApplicationUpdate*) { loop.quit(); });
    checker.CheckForUpdate(options.Url);
    loop.exec();

    if (!checker.CheckError().isEmpty()) {
        Cli::WriteErr(QStringLiteral("update-check: the check failed: %1").arg(checker.CheckError()));
        return Cli::kFailed;
    }
    if (!checker.UpdateAvailable())
        return Cli::WriteOut("up to date\n") ? Cli::kOk : Cli::kFailed;

    const TDOC_ApplicationUpdate& data = *checker.Data();
    const QString line = QStringLiteral("update available: %1 (%2)\n")
                             .arg(data.Version(), TApplicationUpdateKind_Helper::ToString(data.Setup_Kind()));
    if (!Cli::WriteOut(line.toUtf8()))
        return Cli::kFailed;
    if (options.Save.isEmpty())
        return Cli::kOk;
    if (!checker.CanSaveUpdate()) {
        Cli::WriteErr(QStringLiteral("update-check: the update is no archive; nothing was saved"));
        return Cli::kFailed;
    }
    if (!checker.SaveUpdate(options.Save)) {
        Cli::WriteErr(QStringLiteral("update-check: unable to save the update to %1").arg(options.Save));
        return Cli::kFailed;
    }
    return Cli::kOk;
}

TCliRegistration reg({QStringLiteral("update-check"), QStringLiteral("URL [--current VERSION] [--save FILE]"), &Run});

} // namespace
