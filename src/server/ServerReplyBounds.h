#pragma once

#include "server/HttpClient.h"

#include <QString>

#include <chrono>

// How long a server may think about a request it has received whole, before
// the first byte of its reply. Most actions answer at once; formatting a large
// disk, mounting it or storing a large library document can take the server
// minutes, and a bound meant for the quick ones would turn those into false
// errors.
struct TServerReplyBounds
{
    std::chrono::seconds Usual{60};
    std::chrono::seconds Slow{15 * 60};

    // "format", "mount" and "xml_store".
    static bool IsSlowAction(const QString& AAction);
    std::chrono::seconds For(const QString& AAction) const;
    // ABase with the reply bound of that action.
    THttpLimits LimitsFor(const QString& AAction, THttpLimits ABase = {}) const;
};
