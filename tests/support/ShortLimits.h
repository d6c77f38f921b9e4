#pragma once

#include "net/HttpClient.h"

#include <chrono>

namespace TestSupport {

// Limits short enough that a hanging or silent server ends a test in seconds.
inline THttpLimits ShortLimits()
{
    THttpLimits limits;
    limits.ConnectTimeout = std::chrono::seconds(2);
    limits.ReplyTimeout = std::chrono::seconds(1);
    limits.StallTime = std::chrono::seconds(1);
    limits.SmallReplyTime = std::chrono::seconds(1);
    return limits;
}

} // namespace TestSupport
