/*
 * Helpers shared by the tests. WaitFor and DrainEvents pump the Qt event loop of the current
 * thread, ReadFile and WriteFile wrap QFile, and SourceDir and BinDir let environment variables
 * override folders fixed at build time.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QThread>

namespace TestSupport {

bool WaitFor(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout)
{
    QDeadlineTimer deadline(ATimeout);
    // The predicate is tested before the deadline, so one that already holds returns true even
    // with a zero timeout.
    while (!APredicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void DrainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QByteArray ReadFile(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& APath, const QByteArray& AData)
{
    QFile f(APath);
    // True only when the file was opened, truncated and all of AData written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AData) == AData.size();
}

QString SourceDir()
{
    return qEnvironmentVariable("ARVELLE_SOURCE_DIR", QStringLiteral(ARVELLE_SOURCE_DIR_DEFAULT));
}

QString BinDir()
{
    return qEnvironmentVariable("ARVELLE_BIN_DIR", QStringLiteral(ARVELLE_BIN_DIR_DEFAULT));
}

} // namespace TestSupport
