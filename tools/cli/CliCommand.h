#pragma once

#include <QStringList>

#include <functional>
#include <optional>

class QCommandLineParser;

// A command of arvelle-cli. Each command's file registers itself, so adding a
// command never touches main.cpp.
struct TCliCommand
{
    QString Name;
    QString Usage; // the arguments after the name, for the usage line
    std::function<int(const QStringList& AArgs)> Run;
};

class TCliRegistry
{
public:
    static void Add(TCliCommand ACommand);
    static const std::vector<TCliCommand>& Commands();
};

struct TCliRegistration
{
    explicit TCliRegistration(TCliCommand ACommand) { TCliRegistry::Add(std::move(ACommand)); }
};

namespace Cli {
// Exit codes shared by every command.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Prints "usage: arvelle-cli NAME USAGE" to standard error and gives kUsage.
int UsageError(const QString& AName);
// Reads AArgs with the options and arguments set up in AParser (--help is added
// here; --name=value is accepted beside --name value). Gives the exit code when
// the command ends here: kOk after printing its help, or kUsage after an unknown
// option or a missing value, reported as the usage line and "NAME: what went wrong".
std::optional<int> Parse(QCommandLineParser& AParser, const QString& AName, const QStringList& AArgs);
// Writes to standard output; false once the reader has gone away.
bool WriteOut(const QByteArray& ABytes);
void WriteErr(const QString& AText);
} // namespace Cli
