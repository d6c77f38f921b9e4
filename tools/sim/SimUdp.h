#pragma once

#include "SimState.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The discovery responder of corvana-sim: answers every "Discover" datagram on
// the sim's UDP port (9720 unless --port says otherwise) with the server's discovered_zaq document, sent from the address
// the request reached. A reply mode makes it misbehave for tests:
//   twice     the reply is sent two times
//   bom       a UTF-8 byte-order mark precedes the document
//   noserial  the document lacks its software_serial_number attribute
//   garbage   bytes that are no XML
//   oversize  the document padded beyond 8192 bytes (well-formed if read whole)
// Each answered request is reported on standard output as one line
// "udp: answered HOST:PORT".
class TSimUdp
{
public:
    explicit TSimUdp(const TSimOptions& AOptions);
    ~TSimUdp();
    TSimUdp(const TSimUdp&) = delete;
    TSimUdp& operator=(const TSimUdp&) = delete;

    // Empty, twice, bom, noserial, garbage or oversize.
    static bool IsReplyMode(const std::string& AMode);
    // The datagrams answered to one request in the given mode.
    static std::vector<std::string> Replies(const TSimIdentity& AIdentity, const std::string& AMode);

    // Binds the sockets and starts answering on a thread of its own; false with
    // AError set when a socket cannot be bound.
    bool Start(std::string& AError);

private:
    void Run();
    void Answer(int ASocket, bool ABroadcastOnly);

    std::string FAddress;
    int FPort = 9720;
    std::vector<std::string> FReplies;
    int FUnicast = -1;   // bound to the sim's address: requests sent to it
    int FBroadcast = -1; // bound to the wildcard address: broadcast requests
    int FWake[2] = {-1, -1};
    std::thread FThread;
};

// corvana-sim's hooks: with --udp, binds and starts the responder (nothing to do
// without it); false with AError set on a bad reply mode or a failed bind.
bool StartUdpResponder(const TSimOptions& AOptions, std::string& AError);
void StopUdpResponder();
