#include "core/EventLoopStallMeter.h"

TEventLoopStallMeter::TEventLoopStallMeter(QObject* AOwner) : QObject(AOwner)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(kHeartbeatMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Beat(); });
}

void TEventLoopStallMeter::Start()
{
    FLongestNs = 0;
    FClock.start();
    FLastNs = 0;
    FTimer.start();
}

void TEventLoopStallMeter::Stop()
{
    FTimer.stop();
}

void TEventLoopStallMeter::Beat()
{
    const std::int64_t now = FClock.nsecsElapsed();
    const std::int64_t late = now - FLastNs - std::int64_t(kHeartbeatMs) * 1000000;
    if (late > FLongestNs)
        FLongestNs = late;
    FLastNs = now;
}
