#include "support/LoopbackAddress.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>

namespace TestSupport {

QString LoopbackAddress()
{
    static std::atomic<int> calls{0};
    const int n = 1 + calls++ % 254;
    // The second part never 0, which keeps clear of 127.0.0.x and its usual services.
    const qint64 pid = QCoreApplication::applicationPid() % (255 * 256);
    return QStringLiteral("127.%1.%2.%3").arg(1 + pid / 256).arg(pid % 256).arg(n);
}

QString ZeroPadded(const QString& AAddress)
{
    QStringList parts = AAddress.split(u'.');
    for (QString& part : parts)
        part = part.rightJustified(3, u'0');
    return parts.join(u'.');
}

} // namespace TestSupport
