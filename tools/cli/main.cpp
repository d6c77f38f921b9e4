/*
 * Picks a command by the first argument from a list that each command file adds itself to during
 * static initialisation, and passes it the remaining arguments. Cli::Parse adds -h/--help and
 * reports parse errors with the usage line; WriteOut and WriteErr write with plain write calls to
 * standard output and standard error.
 */
#include "CliCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

void TCliRegistry::Add(TCliCommand ACommand)
{
    // The list is a function-local static, so it exists before the first registration whatever
    // order the files are initialised in.
    const_cast<std::vector<TCliCommand>&>(Commands()).push_back(std::move(ACommand));
}

const std::vector<TCliCommand>& TCliRegistry::Commands()
{
    static std::vector<TCliCommand> commands;
    return commands;
}

namespace Cli {

// Prints the usage line of the command with that name, nothing for an unknown name, and always
// returns kUsage.
int UsageError(const QString& AName)
{
    for (const auto& c : TCliRegistry::Commands())
        if (c.Name == AName)
            WriteErr(QStringLiteral("usage: arvelle-cli %1 %2").arg(c.Name, c.Usage));
    return kUsage;
}

std::optional<int> Parse(QCommandLineParser& AParser, const QString& AName, const QStringList& AArgs)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    AParser.addOption(help);
    // The command name is put first because QCommandLineParser treats the first entry as the
    // program name and skips it.
    if (!AParser.parse(QStringList{AName} + AArgs)) {
        UsageError(AName);
        WriteErr(AName + QStringLiteral(": ") + AParser.errorText());
        return kUsage;
    }
    if (AParser.isSet(help)) {
        // Qt's first line names the program only; ours names the command as the usage line does.
        QString text = AParser.helpText();
        // Drops Qt's first line but keeps its newline, so the usage line put in front starts the
        // text.
        text.remove(0, text.indexOf(u'\n'));
        for (const auto& c : TCliRegistry::Commands())
            if (c.Name == AName)
                text.prepend(QStringLiteral("usage: arvelle-cli %1 %2").arg(c.Name, c.Usage));
        return WriteOut(text.toUtf8()) ? kOk : kFailed;
    }
    return std::nullopt;
}

// Loops over partial writes and retries on EINTR; with SIGPIPE ignored, a closed pipe makes this
// return false.
bool WriteOut(const QByteArray& ABytes)
{
    const char* p = ABytes.constData();
    qsizetype left = ABytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Adds a newline and makes one write whose result is ignored.
void WriteErr(const QString& AText)
{
    const QByteArray line = AText.toUtf8() + '\n';
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

} // namespace Cli

static QString UsageText()
{
    QString text = QStringLiteral("usage:");
    for (const auto& c : TCliRegistry::Commands())
        text += QStringLiteral("\n  arvelle-cli %1 %2").arg(c.Name, c.Usage);
    return text;
}

static void PrintUsage()
{
    Cli::WriteErr(UsageText());
}

int main(int argc, char** argv)
{
    // A closed pipe must end output with an error, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        PrintUsage();
        return Cli::kUsage;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        const QString text = UsageText() + QStringLiteral("\n\narvelle-cli COMMAND --help describes a command.\n");
        return Cli::WriteOut(text.toUtf8()) ? Cli::kOk : Cli::kFailed;
    }
    // The first command with a matching name runs; an unknown name prints the usage list to
    // standard error.
    for (const auto& c : TCliRegistry::Commands())
        if (c.Name == name)
            return c.Run(args);
    PrintUsage();
    return Cli::kUsage;
}
