#include "discovery/CliTool_Base.h"

TCliTool_Base::TCliTool_Base(QObject* AOwner)
    : QObject(AOwner)
{
}

TCliTool_Base::~TCliTool_Base() = default;

void TCliTool_Base::DoBusyChange(bool IsBusy)
{
    // A copy, so a handler may replace the event or free the tool.
    if (auto handler = FOnBusyChange)
        handler(this, IsBusy);
}

void TCliTool_Base::DoFinished(bool Success)
{
    if (auto handler = FOnFinished)
        handler(this, Success);
}
