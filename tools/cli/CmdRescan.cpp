// arvelle-cli rescan ADDRESS [--full]: asks the server to rescan its music
// store, as the server menu does, and says how the request went.
#include "CliCommand.h"

#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "discovery/Zyph_Network_Calculator.h"
#include "server/Agent_HttpToSystem.h"
#include "server/Constants.h"
#include "server/ServerReplyBounds.h"
#include "shell/ShellTexts.h"

#include <QCommandLineParser>
#include <QEventLoop>

namespace {

// One name serves the parser, the usage lookup and the registration, so the usage line printed
// always matches this command's entry.
const QString kName = QStringLiteral("rescan");

int Run(const QStringList& AArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Asks a server to rescan its music store."));
    const QCommandLineOption fullOption(QStringLiteral("full"), QStringLiteral("A full rescan instead of a quick one."));
    parser.addOption(fullOption);
    if (const auto exit = Cli::Parse(parser, kName, AArgs))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    const bool full = parser.isSet(fullOption);
    if (positional.size() != 1)
        return Cli::UsageError(kName);
    // The address is validated after TrimControl, but the error message shows the argument as
    // typed.
    const QString address = TrimControl(positional[0]);
    if (!TqelNetwork_Calculator::IsAddressValid(address)) {
        Cli::WriteErr(QStringLiteral("rescan: not an IPv4 address: %1").arg(positional[0]));
        // Unlike a wrong argument count, this exits with kUsage without printing the usage line.
        return Cli::kUsage;
    }
    // --full picks the "rescan_full" action; the action also picks the reply limits through
    // TServerReplyBounds.
    const QString action = full ? QStringLiteral("rescan_full") : QStringLiteral("rescan");
    auto* agent = new TAgent_HttpToText(TUriTool_ServerSystemAPI::GetUrl(address, sarpManage_iTunes_Extended, action));
    agent->SetLimits(TServerReplyBounds().LimitsFor(action));
    QEventLoop loop;
    bool success = false;
    QString line;
    // The outcome line is built from the address, the success flag and the reply text; a failure
    // goes to standard error with kFailed, and a success goes to standard output.
    agent->SetOnTerminate([&](TAgent_HttpToText& A) {
        success = A.Success();
        line = TShellTexts::RescanOutcome(address, success, A.ResponseText());
        loop.quit();
    });
    agent->start();
    loop.exec(); // the agent frees itself after the callback
    if (!success) {
        Cli::WriteErr(line);
        return Cli::kFailed;
    }
    return Cli::WriteOut(line.toUtf8() + '\n') ? Cli::kOk : Cli::kFailed;
}

TCliRegistration reg({kName, QStringLiteral("ADDRESS [--full]"), &Run});

} // namespace
