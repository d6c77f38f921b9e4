// arvelle-cli config: the settings file's path and the settings in force after
// the start-up load, one per line. Like the app's first start, it writes the
// file from the defaults when there is none.
#include "CliCommand.h"

#include "config/Config.h"

#include <QCommandLineParser>

namespace {

int Run(const QStringList& AArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the settings file's path and the settings in force."));
    if (const auto exit = Cli::Parse(parser, QStringLiteral("config"), AArgs))
        return *exit;
    if (!parser.positionalArguments().isEmpty())
        return Cli::UsageError(QStringLiteral("config"));
    const TConfigFolders folders = TConfigFolders::FromSystem();
    TDOX_Configuration config;
    const bool read = LoadConfig(config, folders);

    const auto flag = [](bool AValue) { return AValue ? QStringLiteral("true") : QStringLiteral("false"); };
    const QStringList lines{
        QStringLiteral("file: ") + ConfigFQFilename(folders),
        QStringLiteral("start_automatic: ") + flag(config.StartAutomatic()),
        QStringLiteral("start_minimized: ") + flag(config.StartMinimized()),
        QStringLiteral("itunes_xml_autodiscover: ") + flag(config.iTunesXML_Autodiscover()),
        QStringLiteral("itunes_xml_location: ") + config.iTunesXML_Location(),
        QStringLiteral("itunes_xml_checkinterval_inseconds: ") + QString::number(config.iTunesXML_CheckInterval_InSeconds()),
        QStringLiteral("accepted_file_extensions: ") + config.FileExtensions().join(u' '),
    };
    if (!read)
        Cli::WriteErr(QStringLiteral("config: the settings file could not be read; the defaults are in force"));
    return Cli::WriteOut(lines.join(u'\n').toUtf8() + '\n') ? Cli::kOk : Cli::kFailed;
}

TCliRegistration reg({QStringLiteral("config"), QString(), &Run});

} // namespace
