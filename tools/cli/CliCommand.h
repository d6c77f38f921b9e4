#pragma once

#include <QStringList>

#include <functional>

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
// Writes to standard output; false once the reader has gone away.
bool WriteOut(const QByteArray& ABytes);
void WriteErr(const QString& AText);
} // namespace Cli
