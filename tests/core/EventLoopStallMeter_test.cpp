/*
 * Tests TEventLoopStallMeter, which between Start and Stop records the longest gaps in the event
 * loop: in total, the part spent on the CPU, and the longest busy stretch. Both blocking timers
 * run on the loop being measured, and a Start after Stop must begin again from zero.
 */
#include "core/EventLoopStallMeter.h"
#include "support/TestSupport.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

TEST(EventLoopStallMeter, SeesABlockedLoopAndStartsAfresh)
{
    TEventLoopStallMeter meter;
    meter.Start();
    bool blocked = false;
    // Sleeping inside a timer blocks the loop for 150 ms while using hardly any CPU.
    QTimer::singleShot(30, [&] {
        QThread::msleep(150);
        blocked = true;
    });
    ASSERT_TRUE(TestSupport::WaitFor([&] { return blocked; }));
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(50)); // the late beat fires
    EXPECT_GE(meter.LongestStallMs(), 140);
    // Asleep, not running.
    EXPECT_LT(meter.LongestStallOnCpuMs(), 100);

    // Working, not asleep: the busy stretch shows it.
    bool worked = false;
    QTimer::singleShot(10, [&] {
        // Counted in this thread's CPU time, however busy the machine is.
        const auto cpuMs = [] {
            timespec t{};
            // CLOCK_THREAD_CPUTIME_ID counts only CPU time of this thread, so waiting for other
            // threads does not shorten the 80 ms spin.
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        const std::int64_t start = cpuMs();
        // Spins until 80 ms of this thread's CPU time have passed, which keeps the loop blocked
        // and on the CPU.
        while (cpuMs() - start < 80) {}
        worked = true;
    });
    ASSERT_TRUE(TestSupport::WaitFor([&] { return worked; }));
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_GE(meter.LongestBusyMs(), 75);

    meter.Stop();
    // The restart must clear all maxima from the earlier run.
    meter.Start();
    EXPECT_EQ(meter.LongestStallMs(), 0);
    EXPECT_EQ(meter.LongestBusyMs(), 0);
    meter.Stop();
}
