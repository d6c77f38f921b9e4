// arvelle-cli discover: finds Corvana servers by broadcast, or asks one server
// for its "/discover" document, and prints a line per server as it arrives.
#include "CliCommand.h"

#include "discovery/CliTool_DiscoverZAQ.h"
#include "discovery/Zyph_Network_Calculator.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>

namespace {

// Without options, the command waits three seconds and, with Address empty, searches by broadcast.
struct TOptions
{
    int Seconds = 3;
    QString Address;
};

// Empty when the command ends here, with its exit code.
std::optional<int> Parse(const QStringList& AArgs, TOptions& AOptions)
{
    const QString name = QStringLiteral("discover");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds Corvana servers by broadcast, or asks one server for its record."));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("How long to wait for replies (3)."), QStringLiteral("N"));
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Asks only the server at ADDRESS."),
                                     QStringLiteral("ADDRESS"));
    parser.addOptions({seconds, address});
    if (const auto exit = Cli::Parse(parser, name, AArgs))
        return exit;
    if (!parser.positionalArguments().isEmpty())
        return Cli::UsageError(name);
    // The value must parse as an integer of at least 1; "0", "-2" or "x" end with the usage line.
    if (parser.isSet(seconds)) {
        bool ok = false;
        AOptions.Seconds = parser.value(seconds).toInt(&ok);
        if (!ok || AOptions.Seconds < 1)
            return Cli::UsageError(name);
    }
    // value() gives an empty string when --address is absent, which Run reads as broadcast mode.
    AOptions.Address = parser.value(address);
    return std::nullopt;
}

// Address, software serial, hardware serial, model, software version; tab-separated
// since the model's display text holds a blank.
QByteArray Line(const TDOX_DiscoveredZAQ& AServer)
{
    const QStringList fields{AServer.IPAddress(), AServer.SwSerialNo(), AServer.HwSerialNo(),
                             TZAQModelHelper::ToPrettyString(AServer.Model()), AServer.SwVersion()};
    return fields.join(u'\t').toUtf8() + '\n';
}

int Run(const QStringList& AArgs)
{
    TOptions options;
    if (const auto exit = Parse(AArgs, options))
        return *exit;
    // The address is checked with control characters trimmed, but the error message quotes it as
    // typed.
    if (!options.Address.isEmpty() && !TqelNetwork_Calculator::IsAddressValid(TrimControl(options.Address))) {
        Cli::WriteErr(QStringLiteral("discover: not an IPv4 address: %1").arg(options.Address));
        return Cli::kUsage;
    }

    QEventLoop loop;
    TCliTool_DiscoverZAQ client;
    std::size_t printed = 0;
    int found = 0;
    bool outputGone = false;
    // The callback can fire many times. printed remembers how many entries of Discovered were
    // already written, so each call writes only the new ones.
    client.SetOnDiscovered([&](QObject*) {
        // A new search empties the list first.
        if (client.Discovered().size() < printed)
            printed = 0;
        // found counts every line written, also after printed resets, and it alone decides the
        // exit code.
        for (; printed < client.Discovered().size(); ++printed, ++found)
            if (!Cli::WriteOut(Line(*client.Discovered()[printed])))
                outputGone = true;
        // Once standard output has gone away, the wait ends at once instead of running to the
        // deadline.
        if (outputGone)
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    // The deadline is started only for a single address. The broadcast search ends through
    // SetOnFinished, after the seconds passed to Start.
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    if (options.Address.isEmpty()) {
        for (const QHostAddress& address : client.UnboundAddresses())
            Cli::WriteErr(QStringLiteral("discover: no socket could be bound on %1").arg(address.toString()));
        client.SetOnFinished([&](QObject*, bool) { loop.quit(); });
        client.Start(options.Seconds);
    } else {
        // For one address, the wait ends when the client stops being busy.
        client.SetOnBusyChange([&](QObject*, bool AIsBusy) {
            if (!AIsBusy)
                loop.quit();
        });
        client.AddZAQ(options.Address);
        // No reply within the time given ends the wait; the fetch is abandoned with the client.
        deadline.start(std::chrono::seconds(options.Seconds));
    }
    loop.exec();

    if (!options.Address.isEmpty() && found == 0) {
        // Response code 0 is reported as no reply within the time given, and a negative code as no
        // connection. A positive code is shown with its response text.
        const QString reason = client.Agent_LastResponseCode() == 0 ? QStringLiteral("no reply within %1 s").arg(options.Seconds)
            : client.Agent_LastResponseCode() < 0
            ? QStringLiteral("no connection")
            : QStringLiteral("%1 %2").arg(client.Agent_LastResponseCode()).arg(client.Agent_LastResponseText());
        Cli::WriteErr(QStringLiteral("discover: %1: %2").arg(TrimControl(options.Address), reason));
    }
    // kFailed whenever no server line was printed, in either mode.
    return found > 0 ? Cli::kOk : Cli::kFailed;
}

TCliRegistration reg({QStringLiteral("discover"), QStringLiteral("[--seconds N] [--address ADDRESS]"), &Run});

} // namespace
