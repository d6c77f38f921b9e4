/*
 * Chooses a reply timeout per server action: Slow for "format", "mount" and "xml_store", Usual
 * otherwise. LimitsFor changes only ReplyTimeout in a copy of the given limits.
 */
#include "server/ServerReplyBounds.h"

bool TServerReplyBounds::IsSlowAction(const QString& AAction)
{
    return AAction == QLatin1String("format") || AAction == QLatin1String("mount") || AAction == QLatin1String("xml_store");
}

std::chrono::milliseconds TServerReplyBounds::For(const QString& AAction) const
{
    return IsSlowAction(AAction) ? Slow : Usual;
}

THttpLimits TServerReplyBounds::LimitsFor(const QString& AAction, THttpLimits ABase) const
{
    ABase.ReplyTimeout = For(AAction);
    return ABase;
}
