#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>

// Measures how long the event loop of the thread it lives on fails to run:
// a precise heartbeat every few milliseconds, and the longest it came late is
// the longest stall that a timer or an input event of that thread met.
class TEventLoopStallMeter : public QObject
{
public:
    static constexpr int kHeartbeatMs = 5;

    explicit TEventLoopStallMeter(QObject* AOwner = nullptr);

    void Start();
    void Stop();
    // The longest lateness of a heartbeat since Start, in milliseconds.
    std::int64_t LongestStallMs() const { return FLongestNs / 1000000; }
    // How much of that stall this thread spent running; the rest it waited
    // for a CPU or the system. -1 where thread CPU time cannot be read.
    std::int64_t LongestStallOnCpuMs() const { return FLongestCpuNs < 0 ? -1 : FLongestCpuNs / 1000000; }
    // How much of it the thread was ready to run but waited for a CPU (other
    // work on a busy machine); -1 where the system does not tell.
    std::int64_t LongestStallWaitingForCpuMs() const { return FLongestQueuedNs < 0 ? -1 : FLongestQueuedNs / 1000000; }
    // The most CPU time the thread spent between two heartbeats: the longest
    // its own work held the loop, whatever else ran on the machine.
    std::int64_t LongestBusyMs() const { return FLongestBusyNs < 0 ? -1 : FLongestBusyNs / 1000000; }

private:
    void Beat();

    QTimer FTimer;
    QElapsedTimer FClock;
    std::int64_t FLastNs = 0;
    std::int64_t FLastCpuNs = 0;
    std::int64_t FLongestNs = 0;
    std::int64_t FLongestCpuNs = 0;
    std::int64_t FLastQueuedNs = 0;
    std::int64_t FLongestQueuedNs = 0;
    std::int64_t FLongestBusyNs = 0;
};
