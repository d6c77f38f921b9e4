/*
 * Hooks three lambdas into one discovery client, each capturing this, so the TEvents object must
 * outlive every callback the client can still raise.
 */
#pragma once

#include "discovery/CliTool_DiscoverZAQ.h"

#include <QList>

// Records every event a discovery client raises, in order.
struct TEvents
{
    int Discovered = 0;
    QList<bool> Busy;
    QList<bool> Finished;

    void Attach(TCliTool_DiscoverZAQ& AClient)
    {
        AClient.SetOnDiscovered([this](QObject*) { ++Discovered; });
        AClient.SetOnBusyChange([this](QObject*, bool AIsBusy) { Busy.append(AIsBusy); });
        AClient.SetOnFinished([this](QObject*, bool ASuccess) { Finished.append(ASuccess); });
    }
};
