// corvana-sim: a simulator of one Corvana server for tests, demos and benchmarks.
#include "SimHttp.h"
#include "SimState.h"
#include "SimUdp.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <thread>

namespace {

const char* const Usage = "usage: corvana-sim --address ADDR --root DIR [options]\n"
                          "  DIR keeps the stored files and their timestamps; started again on it, the server knows them\n"
                          "  --port N                 HTTP port (default 9720)\n"
                          "  --serial S --hw-serial S --model M --version V   what /discover answers\n"
                          "  --drives none|blank|formatted|two               simulated external drives (default formatted)\n"
                          "  --fault ACTION=CODE|hang|drop|drop-after-read|slow:MS|garbage|cut|drip:MS|delay:MS|\n"
                          "                 endless|oversize|notxml|nested\n"
                          "                           misbehave on one action (repeatable)\n"
                          "  GET /sim/files/NAME serves the file NAME of the root; NAME is its action\n"
                          "  --log FILE               append every API request line to FILE\n"
                          "  --log-ends               ... and \"END STATUS METHOD TARGET\" before its reply goes out\n"
                          "  --udp                    answer discovery datagrams on UDP ADDR:PORT\n"
                          "  --udp-reply MODE         how to answer them\n";

// Prints the reason and the usage to standard error; exit status 2 marks a command-line error, as
// distinct from 1 for a failed bind.
int UsageError(const std::string& AWhy)
{
    std::fprintf(stderr, "corvana-sim: %s\n%s", AWhy.c_str(), Usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TSimOptions options;
    TSimDrives drives;
    std::string driveKind = "formatted";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument as this option's value by advancing i, and returns false when
        // none is left.
        auto value = [&](std::string& AOut) {
            if (i + 1 >= argc)
                return false;
            AOut = argv[++i];
            return true;
        };
        std::string v;
        // Flags without a value are handled before value() is called, so they never swallow the
        // following argument.
        if (arg == "--udp") {
            options.Udp = true;
            continue;
        }
        if (arg == "--log-ends") {
            options.LogEnds = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Every other option takes a value, so an unknown option still consumes the next argument
        // before it is rejected below. An unknown option at the end of the line gets this message
        // instead.
        if (!value(v))
            return UsageError("missing value or unknown option: " + arg);
        if (arg == "--address")
            options.Address = v;
        else if (arg == "--root")
            options.Root = v;
        else if (arg == "--port") {
            try {
                // Any stoi failure, whether a non-number or a value outside int's range, becomes a
                // usage error.
                options.Port = std::stoi(v);
            } catch (...) {
                return UsageError("bad port: " + v);
            }
        } else if (arg == "--serial")
            options.Identity.Serial = v;
        else if (arg == "--hw-serial")
            options.Identity.HwSerial = v;
        else if (arg == "--model")
            options.Identity.Model = v;
        else if (arg == "--version")
            options.Identity.Version = v;
        else if (arg == "--drives")
            driveKind = v;
        else if (arg == "--log")
            options.RequestLog = v;
        else if (arg == "--udp-reply")
            options.UdpReply = v;
        else if (arg == "--fault") {
            auto fault = ParseFault(v);
            if (!fault)
                return UsageError("bad fault: " + v);
            // A repeated --fault for the same action replaces the earlier one.
            options.Faults[fault->first] = fault->second;
        } else
            return UsageError("unknown option: " + arg);
    }
    if (options.Address.empty() || options.Root.empty())
        return UsageError("--address and --root are required");
    // Drives are validated only after all options are read, so the last --drives wins.
    if (!drives.Setup(driveKind))
        return UsageError("bad drives: " + driveKind);
    options.Drives = driveKind;
    std::error_code ec;
    std::filesystem::create_directories(options.Root, ec);

    // Signals are taken by one thread below; writes to a closed connection
    // must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGINT and SIGTERM are blocked before any thread starts. Threads inherit the mask, so these
    // signals stay pending until sigwait below takes them in this thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TSimStats stats;
    TSimHttpServer http(options, drives, stats);
    std::string error;
    // Binding comes before the UDP responder and the server thread, so a busy port fails before
    // anything runs.
    if (!http.Bind(error)) {
        std::fprintf(stderr, "corvana-sim: %s\n", error.c_str());
        return 1;
    }
    if (!StartUdpResponder(options, error)) {
        std::fprintf(stderr, "corvana-sim: %s\n", error.c_str());
        return 1;
    }
    std::thread server([&] { http.Run(); });
    // The listening line is printed only after the HTTP port is bound and its thread started.
    std::printf("corvana-sim: listening on %s:%d\n", options.Address.c_str(), options.Port);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Shutdown runs in reverse order: the UDP thread stops first, then Stop ends Run so the server
    // thread can be joined.
    StopUdpResponder();
    http.Stop();
    server.join();
    return 0;
}
