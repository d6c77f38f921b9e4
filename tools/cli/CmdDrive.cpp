// arvelle-cli drive ADDRESS fetch | format DEVICE | mount DEVICE | dismount
// [--yes]: the external music drive requests of the app's wizard and server
// menu, headless. Prints one line per drive the server reports (device path,
// model, size, volume label, mount point; tab-separated) and the app's texts.
#include "CliCommand.h"

#include "discovery/Zyph_Network_Calculator.h"
#include "drive/Data_ExternalDrive.h"
#include "drive/Data_ExternalDrive_List.h"
#include "shell/ExternalMusicDrive.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QTextStream>

#include <cstdio>

namespace {

const QString kName = QStringLiteral("drive");

// The shared message texts use CR LF line breaks, and the terminal output gets plain newlines
// instead.
QString Plain(const QString& AText)
{
    return QString(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Without a terminal's answer (no input, end of input) the answer is no.
bool Confirmed()
{
    // The prompt goes to standard error, so standard output holds only drive lines. At end of
    // input readLine gives an empty string, which is neither y nor yes.
    Cli::WriteErr(Plain(TExternalMusicDrive::EraseWarning()) + QStringLiteral(" [y/N]"));
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

// Writes one tab-separated line per known drive, in list order; an empty list gives no bytes.
QByteArray DriveLines(const TDOC_ExternalMusicDrive& AConfig)
{
    QByteArray out;
    const TDOC_ExternalDriveList& drives = AConfig.KnownDrives();
    for (int i = 0; i < drives.Count(); ++i) {
        const TDOC_ExternalDrive& d = *drives.GetEntry(i);
        const QStringList fields{d.DevicePath(), d.DriveModel(), d.TotalSizeS(), d.PartitionVolumeLabel(), d.PartitionMountPoint()};
        out += fields.join(u'\t').toUtf8() + '\n';
    }
    return out;
}

int Run(const QStringList& AArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lists, formats, mounts or dismounts the external music drive of a server."));
    const QCommandLineOption yesOption(QStringLiteral("yes"), QStringLiteral("Formats without asking first."));
    parser.addOption(yesOption);
    if (const auto exit = Cli::Parse(parser, kName, AArgs))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    const bool yes = parser.isSet(yesOption);
    // Arguments are ADDRESS, then the action. format and mount take exactly one DEVICE, while
    // fetch and dismount take none. An unknown action or a wrong count gives the usage line.
    if (positional.size() < 2)
        return Cli::UsageError(kName);
    const QString address = TrimControl(positional[0]);
    const QString action = positional[1];
    const bool needsDevice = action == QLatin1String("format") || action == QLatin1String("mount");
    const bool known = needsDevice || action == QLatin1String("fetch") || action == QLatin1String("dismount");
    if (!known || positional.size() != (needsDevice ? 3 : 2))
        return Cli::UsageError(kName);
    if (!TqelNetwork_Calculator::IsAddressValid(address)) {
        Cli::WriteErr(QStringLiteral("drive: not an IPv4 address: %1").arg(positional[0]));
        return Cli::kUsage;
    }
    const QString device = needsDevice ? positional[2] : QString();
    // Confirmation is asked only for format, before anything is sent, and --yes skips it.
    if (action == QLatin1String("format") && !yes && !Confirmed()) {
        Cli::WriteErr(QStringLiteral("drive: not confirmed; nothing was sent"));
        return Cli::kFailed;
    }

    QEventLoop loop;
    bool success = false;
    QString responseText;
    TDOC_ExternalMusicDrive config;
    auto* agent = TExternalMusicDrive::MakeAgent(address, action, device, TServerReplyBounds());
    // The callback copies the results out because the agent frees itself after it. The received
    // document is copied only on success.
    agent->SetOnTerminate([&](TAgent_ExternalMusicDrive& A) {
        success = A.Success();
        responseText = A.ResponseText();
        if (success && A.Data_Received())
            config.Duplicate(A.Data_Received());
        loop.quit();
    });
    agent->start();
    loop.exec(); // the agent frees itself after the callback

    // dismount has its own failure text; every other action reports through FetchError.
    if (!success) {
        Cli::WriteErr(Plain(action == QLatin1String("dismount") ? TExternalMusicDrive::DismountFailed(responseText)
                                                                : TExternalMusicDrive::FetchError(responseText)));
        return Cli::kFailed;
    }
    // Drive lines are printed after every successful action, not only fetch. If the reply carried
    // no document, the list is empty and nothing is printed.
    if (!Cli::WriteOut(DriveLines(config)))
        return Cli::kFailed;
    if (action == QLatin1String("fetch")) {
        // Only fetch evaluates the list. For Formatted and NotFormatted, the message describes the
        // first entry.
        switch (TExternalMusicDrive::Evaluate(config)) {
        case TDriveFinding::None: Cli::WriteErr(Plain(TExternalMusicDrive::NoDrives())); break;
        case TDriveFinding::TooMany: Cli::WriteErr(Plain(TExternalMusicDrive::TooManyDrives())); break;
        case TDriveFinding::Formatted:
            Cli::WriteErr(QStringLiteral("%1: already formatted; \"mount\" uses it")
                              .arg(TExternalMusicDrive::Description(*config.KnownDrives().GetEntry(0))));
            break;
        case TDriveFinding::NotFormatted:
            Cli::WriteErr(QStringLiteral("%1: must be formatted before use")
                              .arg(TExternalMusicDrive::Description(*config.KnownDrives().GetEntry(0))));
            break;
        }
    }
    // The result is kOk even when fetch found no drive or too many, since those findings only go
    // to standard error.
    return Cli::kOk;
}

TCliRegistration reg({kName, QStringLiteral("ADDRESS fetch | format DEVICE [--yes] | mount DEVICE | dismount"), &Run});

} // namespace
