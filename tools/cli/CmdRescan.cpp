// arvelle-cli rescan ADDRESS [--full]: asks the server to rescan its music
// store, as the server menu does, and says how the request went.
#include "CliCommand.h"

#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "discovery/Zyph_Network_Calculator.h"
#include "server/Agent_HttpToSystem.h"
#include "server/Constants.h"
#include "server/ServerReplyBounds.h"
#include "shell/ShellTexts.h"

#include <QEventLoop>

namespace {

const QString kName = QStringLiteral("rescan");

int Run(const QStringList& AArgs)
{
    QStringList positional;
    bool full = false;
    for (const QString& arg : AArgs) {
        if (arg == QLatin1String("--full"))
            full = true;
        else if (arg.startsWith(u'-') && arg.size() > 1)
            return Cli::UsageError(kName);
        else
            positional << arg;
    }
    if (positional.size() != 1)
        return Cli::UsageError(kName);
    const QString address = TrimControl(positional[0]);
    if (!TqelNetwork_Calculator::IsAddressValid(address)) {
        Cli::WriteErr(QStringLiteral("rescan: not an IPv4 address: %1").arg(positional[0]));
        return Cli::kUsage;
    }
    const QString action = full ? QStringLiteral("rescan_full") : QStringLiteral("rescan");
    auto* agent = new TAgent_HttpToText(TUriTool_ServerSystemAPI::GetUrl(address, sarpManage_iTunes_Extended, action));
    agent->SetLimits(TServerReplyBounds().LimitsFor(action));
    QEventLoop loop;
    bool success = false;
    QString line;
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
