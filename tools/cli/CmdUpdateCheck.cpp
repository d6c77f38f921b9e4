// arvelle-cli update-check: one update check against URL, as the app makes at
// start-up; prints "up to date" or "update available: VERSION (KIND)" and, with
// --save, saves an archive update to FILE. A check that could not be made (no
// descriptor read, or a newer version whose download failed) says why on
// standard error and exits 1.
#include "CliCommand.h"

#include "update/CliTool_FetchAppUpdate.h"
#include "update/Zyph_Application_Version.h"

#include <QCommandLineParser>
#include <QEventLoop>

namespace {

struct TOptions
{
    QString Url;
    QString Current;
    QString Save;
};

// Empty when the command ends here, with its exit code.
std::optional<int> Parse(const QStringList& AArgs, TOptions& AOptions)
{
    const QString name = QStringLiteral("update-check");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One update check against URL, as the app makes at start-up."));
    const QCommandLineOption current(QStringLiteral("current"), QStringLiteral("The version to compare with (this build's)."),
                                     QStringLiteral("VERSION"));
    const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("Saves an archive update to FILE."), QStringLiteral("FILE"));
    parser.addOptions({current, save});
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("The update descriptor's address."));
    if (const auto exit = Cli::Parse(parser, name, AArgs))
        return exit;
    if (parser.positionalArguments().size() != 1)
        return Cli::UsageError(name);
    AOptions.Url = parser.positionalArguments().front();
    if (parser.isSet(current))
        AOptions.Current = parser.value(current);
    AOptions.Save = parser.value(save);
    return std::nullopt;
}

int Run(const QStringList& AArgs)
{
    TOptions options;
    options.Current = TqelUtil_ApplicationVersion::Version_AsString();
    if (const auto exit = Parse(AArgs, options))
        return *exit;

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
    const QString line
        = QStringLiteral("update available: %1 (%2)\n").arg(data.Version(), TApplicationUpdateKind_Helper::ToString(data.Setup_Kind()));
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
