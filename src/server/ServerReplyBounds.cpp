#include "server/ServerReplyBounds.h"

bool TServerReplyBounds::IsSlowAction(const QString& AAction)
{
    return AAction == QLatin1String("format") || AAction == QLatin1String("mount") ||
           AAction == QLatin1String("xml_store");
}

std::chrono::seconds TServerReplyBounds::For(const QString& AAction) const
{
    return IsSlowAction(AAction) ? Slow : Usual;
}

THttpLimits TServerReplyBounds::LimitsFor(const QString& AAction, THttpLimits ABase) const
{
    // The stall limit is what ends a wait with no bytes moving, the server's
    // thinking included.
    ABase.StallTime = For(AAction);
    return ABase;
}
