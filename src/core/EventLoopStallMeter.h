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

private:
    void Beat();

    QTimer FTimer;
    QElapsedTimer FClock;
    std::int64_t FLastNs = 0;
    std::int64_t FLongestNs = 0;
};
