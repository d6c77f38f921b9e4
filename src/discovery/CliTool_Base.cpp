#include "discovery/CliTool_Base.h"

TCliTool_Base::TCliTool_Base(QObject* AOwner) : QObject(AOwner)
{}

TCliTool_Base::~TCliTool_Base() = default;

void TCliTool_Base::DoBusyChange(bool AIsBusy)
{
    // A copy, so a handler may replace the event or free the tool.
    if (auto handler = FOnBusyChange)
        handler(this, AIsBusy);
}

void TCliTool_Base::DoFinished(bool ASuccess)
{
    if (auto handler = FOnFinished)
        handler(this, ASuccess);
}
