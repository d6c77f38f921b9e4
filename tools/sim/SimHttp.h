#pragma once

#include "SimState.h"

#include <memory>
#include <string>

// The HTTP side of the simulated server: the system API paths that the
// system calls, and /sim/stats.
class TSimHttpServer
{
public:
    TSimHttpServer(const TSimOptions& AOptions, TSimDrives& ADrives, TSimStats& AStats);
    ~TSimHttpServer();

    // Binds ADDR:PORT; false with AError when that fails.
    bool Bind(std::string& AError);
    // Serves until Stop; call on a thread of its own.
    void Run();
    // Ends Run: wakes hanging requests and closes open connections.
    void Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
