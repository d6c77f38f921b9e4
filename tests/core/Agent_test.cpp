/*
 * Tests TAgentOf, a thread class whose objects delete themselves once they have finished.
 * TProbeAgent counts live instances through a shared atomic, so a test knows the agent has been
 * freed when the count returns to zero. The tests check that a callback set with SetOnTerminate
 * runs once on the main thread after the body ended, that Abandon suppresses the callback at any
 * point yet still lets the agent free itself, and that a callback tied to a QObject context is
 * dropped when that context is deleted first.
 */
#include "core/Agent.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Execute sleeps about AWorkMs milliseconds in steps of one and records on which thread it ran and
// whether it stopped because Terminated() became true.
class TProbeAgent : public TAgentOf<TProbeAgent>
{
public:
    // The count goes up here and down in the destructor, so zero means every agent built in a test
    // has been deleted.
    explicit TProbeAgent(std::atomic<int>* ALive, int AWorkMs = 0) : FLive(ALive), FWorkMs(AWorkMs) { ++*FLive; }
    ~TProbeAgent() override { --*FLive; }

    // Written on the worker thread by Execute and read in the callback, which runs only after the
    // body has ended.
    bool BodyDone = false;
    bool SawAbandon = false;
    QThread* BodyThread = nullptr;

protected:
    void Execute() override
    {
        BodyThread = QThread::currentThread();
        // Checking Terminated() every millisecond lets a stop request end the loop early instead
        // of after the full AWorkMs.
        for (int i = 0; i < FWorkMs && !Terminated(); ++i)
            QThread::msleep(1);
        SawAbandon = Terminated();
        BodyDone = true;
    }

private:
    std::atomic<int>* FLive;
    int FWorkMs;
};

} // namespace

TEST(Agent, CallbackRunsOnMainThreadAfterBodyThenAgentFreesItself)
{
    std::atomic<int> live = 0;
    auto* agent = new TProbeAgent(&live, 20);
    bool called = false;
    // The callback checks that the body finished, that it runs on the application's main thread
    // and not on the worker's, and that the thread is no longer running.
    agent->SetOnTerminate([&](TProbeAgent& AA) {
        called = true;
        EXPECT_TRUE(AA.BodyDone);
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        EXPECT_NE(AA.BodyThread, QThread::currentThread());
        EXPECT_FALSE(AA.isRunning());
    });
    agent->start();
    // The test never deletes the agent; the count reaching zero is the only sign that it freed
    // itself.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return live == 0; }));
    EXPECT_TRUE(called);
}

TEST(Agent, AbandonedAgentNeverCallsBackAndStillFreesItself)
{
    std::atomic<int> live = 0;
    auto* agent = new TProbeAgent(&live, 5000);
    bool called = false;
    agent->SetOnTerminate([&](TProbeAgent&) { called = true; });
    agent->start();
    // Abandon is called while the 5000 ms body is still running; the callback must never run, and
    // the agent must still be gone within five seconds.
    agent->Abandon();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return live == 0; }, std::chrono::seconds(5)));
    EXPECT_FALSE(called);
}

TEST(Agent, AbandonAfterBodyEndedButBeforeCallbackRan)
{
    std::atomic<int> live = 0;
    auto* agent = new TProbeAgent(&live);
    bool called = false;
    agent->SetOnTerminate([&](TProbeAgent&) { called = true; });
    agent->start();
    agent->wait(); // the hand-over is queued but not yet run
    // Even with the body over and the hand-over already queued, Abandon must keep the callback
    // from running.
    agent->Abandon();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return live == 0; }));
    EXPECT_FALSE(called);
}

TEST(Agent, ManyAgentsAtOnceEachCallBackOnce)
{
    // Work times cycle through 0 to 4 ms and every fourth agent is abandoned right after start;
    // for example agent 7 works 2 ms and expects no call, agent 8 works 3 ms and expects exactly
    // one.
    constexpr int kAgents = 200;
    std::atomic<int> live = 0;
    std::vector<int> calls(kAgents, 0);
    for (int i = 0; i < kAgents; ++i) {
        auto* agent = new TProbeAgent(&live, i % 5);
        if (i % 4 == 3) {
            agent->start();
            agent->Abandon();
            continue;
        }
        // calls is captured by reference and i by value, because i moves on before the callback
        // runs.
        agent->SetOnTerminate([&calls, i](TProbeAgent&) { ++calls[i]; });
        agent->start();
    }
    ASSERT_TRUE(TestSupport::WaitFor([&] { return live == 0; }, std::chrono::seconds(30)));
    for (int i = 0; i < kAgents; ++i)
        EXPECT_EQ(calls[i], i % 4 == 3 ? 0 : 1) << "agent " << i;
}

TEST(Agent, CallbackTiedToAContextIsDroppedOnceTheContextIsGone)
{
    // The first round keeps the context alive until the agent is gone and expects the callback;
    // the second deletes it while the 20 ms body still works and expects none.
    for (const bool freeContext : {false, true}) {
        std::atomic<int> live = 0;
        auto* owner = new QObject;
        auto* agent = new TProbeAgent(&live, 20);
        bool called = false;
        agent->SetOnTerminate(owner, [&](TProbeAgent&) { called = true; });
        agent->start();
        if (freeContext)
            delete owner;
        ASSERT_TRUE(TestSupport::WaitFor([&] { return live == 0; }));
        EXPECT_EQ(called, !freeContext) << "context freed: " << freeContext;
        if (!freeContext)
            delete owner;
    }
}
