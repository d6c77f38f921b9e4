#pragma once

#include <QObject>
#include <QString>

#include <functional>

using TOnBusyChange = std::function<void(QObject* ASender, bool AIsBusy)>;
using TOnFinished = std::function<void(QObject* ASender, bool ASuccess)>;
using TNotifyEvent = std::function<void(QObject* ASender)>;

// Base of the client tools: a component freed with its owner that tells when it
// starts or stops being busy and when a piece of work ends.
class TCliTool_Base : public QObject
{
    Q_OBJECT

public:
    explicit TCliTool_Base(QObject* AOwner = nullptr);
    ~TCliTool_Base() override;

    const TOnBusyChange& OnBusyChange() const { return FOnBusyChange; }
    void SetOnBusyChange(TOnBusyChange AValue) { FOnBusyChange = std::move(AValue); }
    const TOnFinished& OnFinished() const { return FOnFinished; }
    void SetOnFinished(TOnFinished AValue) { FOnFinished = std::move(AValue); }

    int Agent_LastResponseCode() const { return FAgent_LastResponseCode; }
    const QString& Agent_LastResponseText() const { return FAgent_LastResponseText; }

protected:
    virtual void DoBusyChange(bool AIsBusy);
    virtual void DoFinished(bool ASuccess);

    int FAgent_LastResponseCode = 0;
    QString FAgent_LastResponseText;

private:
    TOnBusyChange FOnBusyChange;
    TOnFinished FOnFinished;
};
