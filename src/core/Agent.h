#pragma once

#include <QPointer>
#include <QThread>

#include <functional>

// A worker thread made without being started. Its creator sets the termination
// callback and starts it; when Execute returns, the callback runs on the main
// thread and the agent then deletes itself. Abandon() detaches it: it finishes
// alone, never calls back, and still frees itself.
class TAgent : public QThread
{
    Q_OBJECT

public:
    TAgent();
    ~TAgent() override;

    TAgent(const TAgent&) = delete;
    TAgent& operator=(const TAgent&) = delete;

    // Main thread only. Clears the callback and asks Execute to stop early.
    void Abandon();

    bool Abandoned() const { return FAbandoned; }

protected:
    virtual void Execute() = 0;

    // For long bodies to poll: true once the owner has abandoned the agent.
    bool Terminated() const { return isInterruptionRequested(); }

    void SetCallback(std::function<void()> ACallback);

private:
    void run() final;
    void Finish();

    std::function<void()> FOnTerminate;
    bool FAbandoned = false;
};

// Gives each agent a callback that receives the agent itself with its own type.
// TBase is TAgent, or an agent family's own base whose members share it.
template <class TSelf, class TBase = TAgent>
class TAgentOf : public TBase
{
public:
    using TBase::TBase;
    using TOnTerminate = std::function<void(TSelf&)>;

    void SetOnTerminate(TOnTerminate ACallback)
    {
        if (!ACallback) {
            this->SetCallback(nullptr);
            return;
        }
        this->SetCallback([this, cb = std::move(ACallback)] { cb(static_cast<TSelf&>(*this)); });
    }

    // The callback is dropped when AContext is gone by the time the agent
    // ends, so an owner freed mid-request (a closed window) is never called.
    void SetOnTerminate(const QObject* AContext, TOnTerminate ACallback)
    {
        if (!ACallback || !AContext) {
            this->SetCallback(nullptr);
            return;
        }
        this->SetCallback([this, context = QPointer<const QObject>(AContext), cb = std::move(ACallback)] {
            if (context)
                cb(static_cast<TSelf&>(*this));
        });
    }
};
