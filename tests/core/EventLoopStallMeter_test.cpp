#include "core/EventLoopStallMeter.h"
#include "support/TestSupport.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

TEST(EventLoopStallMeter, SeesABlockedLoopAndStartsAfresh)
{
    TEventLoopStallMeter meter;
    meter.Start();
    bool blocked = false;
    QTimer::singleShot(30, [&] {
        QThread::msleep(150);
        blocked = true;
    });
    ASSERT_TRUE(TestSupport::WaitFor([&] { return blocked; }));
    TestSupport::WaitFor([] { return false; }, std::chrono::milliseconds(50)); // the late beat fires
    EXPECT_GE(meter.LongestStallMs(), 140);
    // Asleep, not running.
    EXPECT_LT(meter.LongestStallOnCpuMs(), 100);

    meter.Stop();
    meter.Start();
    EXPECT_EQ(meter.LongestStallMs(), 0);
    meter.Stop();
}
