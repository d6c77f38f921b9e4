#pragma once

#include "net/HttpClient.h"

#include <QString>

#include <chrono>

// How long a server may think about a request it has received whole, before
// the first byte of its reply. Most actions answer at once; formatting a large
// disk, mounting it or storing a large library document can take the server
// minutes, and a bound meant for the quick ones would turn those into false
// errors.
struct TServerReplyBounds
{
    std::chrono::milliseconds Usual{std::chrono::seconds(60)};
    std::chrono::milliseconds Slow{std::chrono::minutes(15)};

    // "format", "mount" and "xml_store".
    static bool IsSlowAction(const QString& AAction);
    std::chrono::milliseconds For(const QString& AAction) const;
    // ABase with the reply bound of that action.
    THttpLimits LimitsFor(const QString& AAction, THttpLimits ABase = {}) const;
};
