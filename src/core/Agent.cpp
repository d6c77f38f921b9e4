#include "core/Agent.h"

#include <QCoreApplication>

TAgent::TAgent()
{
    // The object lives on the main thread, so the queued hand-over below runs there.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    connect(this, &QThread::finished, this, &TAgent::Finish, Qt::QueuedConnection);
}

TAgent::~TAgent()
{
    // Only reached after Finish, when the thread has ended.
    wait();
}

void TAgent::Abandon()
{
    FAbandoned = true;
    FOnTerminate = nullptr;
    requestInterruption();
}

void TAgent::SetCallback(std::function<void()> ACallback)
{
    FOnTerminate = std::move(ACallback);
}

void TAgent::run()
{
    Execute();
}

void TAgent::Finish()
{
    wait();
    if (auto cb = std::move(FOnTerminate)) {
        FOnTerminate = nullptr;
        cb();
    }
    deleteLater();
}
