#include "core/EventLoopStallMeter.h"

#include <cstdio>
#include <ctime>

namespace {

// This thread's CPU time; -1 where the platform has no such clock.
std::int64_t ThreadCpuNs()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
    return -1;
}

// Time this thread has spent ready to run but waiting for a CPU; -1 where the
// system does not tell (Linux: the second field of the thread's schedstat).
std::int64_t ThreadQueuedNs()
{
#if defined(__linux__)
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long running = 0, waiting = 0;
        const bool read = std::fscanf(f, "%lld %lld", &running, &waiting) == 2;
        std::fclose(f);
        if (read)
            return waiting;
    }
#endif
    return -1;
}

} // namespace

TEventLoopStallMeter::TEventLoopStallMeter(QObject* AOwner) : QObject(AOwner)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(kHeartbeatMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Beat(); });
}

void TEventLoopStallMeter::Start()
{
    FLongestNs = 0;
    FLongestCpuNs = 0;
    FLongestQueuedNs = 0;
    FLongestBusyNs = 0;
    FLastQueuedNs = ThreadQueuedNs();
    FClock.start();
    FLastNs = 0;
    FLastCpuNs = ThreadCpuNs();
    FTimer.start();
}

void TEventLoopStallMeter::Stop()
{
    FTimer.stop();
}

void TEventLoopStallMeter::Beat()
{
    const std::int64_t now = FClock.nsecsElapsed();
    const std::int64_t cpu = ThreadCpuNs();
    const std::int64_t queued = ThreadQueuedNs();
    const std::int64_t late = now - FLastNs - std::int64_t(kHeartbeatMs) * 1000000;
    if (late > FLongestNs) {
        FLongestNs = late;
        FLongestCpuNs = cpu < 0 ? -1 : cpu - FLastCpuNs;
        FLongestQueuedNs = queued < 0 ? -1 : queued - FLastQueuedNs;
    }
    if (cpu < 0)
        FLongestBusyNs = -1;
    else if (FLongestBusyNs >= 0 && cpu - FLastCpuNs > FLongestBusyNs)
        FLongestBusyNs = cpu - FLastCpuNs;
    FLastNs = now;
    FLastCpuNs = cpu;
    FLastQueuedNs = queued;
}
