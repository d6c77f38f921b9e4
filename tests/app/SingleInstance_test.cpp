/*
 * Checks that the first instance for a folder and name takes the First role and answers commands
 * from later instances, which take the Other role; that a different name is independent; that the
 * lock and socket files a killed copy leaves do not block a new first instance; and that
 * destroying the first frees the role. Sends run on a helper thread because Send blocks until it
 * gets a reply or times out, while the serving side needs this thread.
 */
#include "app/SingleInstance.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Sends from a second thread, as another process would, while this one serves.
QByteArray SendFromAnotherThread(const TSingleInstance& AInstance, const QByteArray& ACommand)
{
    // done is atomic because this thread polls it while the helper writes it; reply is read only
    // after join, which orders the helper's write before the read.
    std::atomic<bool> done{false};
    QByteArray reply;
    std::thread other([&] {
        reply = AInstance.Send(ACommand, 5000);
        done = true;
    });
    TestSupport::WaitFor([&] { return done.load(); });
    other.join();
    return reply;
}

} // namespace

TEST(SingleInstance, SecondStartReachesTheFirst)
{
    QTemporaryDir dir;
    TSingleInstance first(dir.path(), QStringLiteral("arvelle-test"));
    // ASSERT, since everything after depends on this instance serving.
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    QByteArrayList received;
    first.SetOnCommand([&](const QByteArray& ACommand) {
        received << ACommand;
        return QByteArray("ok");
    });

    TSingleInstance second(dir.path(), QStringLiteral("arvelle-test"));
    EXPECT_EQ(second.Start(), TSingleInstance::TRole::Other);
    // The handler's return value comes back as Send's reply, and the command arrives unchanged.
    EXPECT_EQ(SendFromAnotherThread(second, "raise"), QByteArray("ok"));
    EXPECT_EQ(received, QByteArrayList{"raise"});

    // Another name is another program.
    TSingleInstance other(dir.path(), QStringLiteral("arvelle-other"));
    EXPECT_EQ(other.Start(), TSingleInstance::TRole::First);
}

TEST(SingleInstance, CrashedCopyDoesNotBlockTheNextStart)
{
    QTemporaryDir dir;
    TSingleInstance probe(dir.path(), QStringLiteral("arvelle-test"));
    // What a killed copy leaves: its lock naming a process that is gone, and
    // its socket file.
    ASSERT_TRUE(TestSupport::WriteFile(probe.LockFilename(), "999999\narvelle\n\n"));
    ASSERT_TRUE(TestSupport::WriteFile(probe.SocketName(), ""));

    TSingleInstance next(dir.path(), QStringLiteral("arvelle-test"));
    // Start must take over despite the stale lock and socket file, and then actually serve: a
    // later copy reaches it and gets this handler's reply.
    ASSERT_EQ(next.Start(), TSingleInstance::TRole::First);
    next.SetOnCommand([](const QByteArray&) { return QByteArray("here"); });
    TSingleInstance later(dir.path(), QStringLiteral("arvelle-test"));
    EXPECT_EQ(later.Start(), TSingleInstance::TRole::Other);
    EXPECT_EQ(SendFromAnotherThread(later, "raise"), QByteArray("here"));
}

TEST(SingleInstance, NoCopyAnswersAfterTheFirstEnded)
{
    QTemporaryDir dir;
    {
        TSingleInstance first(dir.path(), QStringLiteral("arvelle-test"));
        ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    }
    TSingleInstance next(dir.path(), QStringLiteral("arvelle-test"));
    EXPECT_EQ(next.Start(), TSingleInstance::TRole::First);
    TSingleInstance probe(dir.path(), QStringLiteral("arvelle-missing"));
    // No instance serves this name, so Send returns an empty reply after its 300 ms timeout.
    EXPECT_TRUE(probe.Send("raise", 300).isEmpty());
}
