/*
 * Agents that each run one blocking HTTP request on a client of their own. The client's abort
 * check polls the agent's termination. The agent keeps the body, the code and a status or failure
 * text for its callers.
 */
#include "server/Agent_HttpToSystem.h"

TAgent_HttpToSystem_Base::TAgent_HttpToSystem_Base(QString AUrl) : FUrl(std::move(AUrl))
{}

void TAgent_HttpToSystem_Base::Execute()
{
    THttpClient client;
    client.SetLimits(FLimits);
    client.SetAbortCheck([this] { return Terminated(); });
    THttpReply reply = client.Get(FUrl);
    // The body is kept even when the request fails, while the code and status line are set only on
    // success.
    FResponse = std::move(reply.Body);
    if (!reply.Success())
        return;
    FResponseCode = reply.Code;
    FResponseText = reply.StatusLine;
    FSuccess = true;
}

bool TAgent_HttpToSystem_Base::Request(const std::optional<QByteArray>& ABody)
{
    THttpClient client;
    client.SetLimits(FLimits);
    client.SetAbortCheck([this] { return Terminated(); });
    THttpReply reply = ABody ? client.Post(FUrl, *ABody) : client.Get(FUrl);
    FResponse = std::move(reply.Body);
    // Unlike Execute, the code and a failure text are recorded here for a failed request too.
    FResponseCode = reply.Code;
    FSuccess = reply.Success();
    FResponseText = FSuccess ? reply.StatusLine : reply.FailureText();
    return FSuccess;
}

QString TAgent_HttpToSystem_Base::ResponseAsText() const
{
    QByteArrayView bytes(FResponse);
    // A leading UTF-8 byte order mark is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}

TAgent_HttpToText::TAgent_HttpToText(const QString& AUrl) : THttpAgentOf<TAgent_HttpToText>(AUrl)
{}

TAgent_HttpToText::TAgent_HttpToText(const QString& AUrl, const QString& APost) : THttpAgentOf<TAgent_HttpToText>(AUrl)
{
    // An empty post text leaves the optional unset, so Request sends a GET.
    if (!APost.isEmpty())
        FData_ToPost = APost.toUtf8();
}

TAgent_HttpToText::TAgent_HttpToText(const QString& AUrl, std::optional<QByteArray> AMS)
    : THttpAgentOf<TAgent_HttpToText>(AUrl)
    , FData_ToPost(std::move(AMS))
{}

void TAgent_HttpToText::Execute()
{
    // Text is produced only for a reply with a 2xx code.
    if (Request(FData_ToPost))
        FData_Received = std::make_unique<QString>(ResponseAsText());
}
