#pragma once

#include "discovery/CliTool_Base.h"
#include "discovery/Data_DiscoveredZAQ.h"
#include "net/HttpClient.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>

#include <deque>
#include <memory>
#include <vector>

class QTimer;
class QUdpSocket;
class TAgent;

// Finds Corvana servers: broadcasts "Discover" to UDP port 9720 from one socket
// on the wildcard address and one per local IPv4 address, and lists every server
// that answers once, told apart by the exact text of its address. Replies are
// accepted at any time, also between searches. A server can also be added by
// address through its "/discover" document.
class TCliTool_DiscoverZAQ : public TCliTool_Base
{
    Q_OBJECT

public:
    static constexpr quint16 DiscoveryPort = 9720;
    // The largest reply read; longer datagrams are dropped.
    static constexpr qint64 MaxReplySize = 8192;
    // Random ports tried per address before that address is given up.
    static constexpr int MaxBindAttempts = 64;

    using TDiscoveredList = std::vector<std::unique_ptr<TDOX_DiscoveredZAQ>>;

    struct TEndpoint
    {
        QHostAddress Address;
        quint16 Port = 0;
    };

    // Binds the wildcard socket and one per local IPv4 address.
    explicit TCliTool_DiscoverZAQ(QObject* AOwner = nullptr);
    // The same with a given list of local addresses instead of the stack's.
    TCliTool_DiscoverZAQ(QObject* AOwner, const QList<QHostAddress>& ALocalAddresses);
    ~TCliTool_DiscoverZAQ() override;

    const TDiscoveredList& Discovered() const { return FDiscovered; }
    TDOX_DiscoveredZAQ* Selected() const { return FSelected; }
    const TNotifyEvent& OnDiscovered() const { return FOnDiscovered; }
    void SetOnDiscovered(TNotifyEvent AValue) { FOnDiscovered = std::move(AValue); }

    // Where the sockets listen, in list order (the wildcard socket first).
    QList<TEndpoint> Endpoints() const;
    // Addresses that got no socket because no port could be bound.
    const QList<QHostAddress>& UnboundAddresses() const { return FUnbound; }

    // Sends "Discover" from every socket; changes no mode, replies just add.
    void BroadcastForZAQ();
    // Each start empties the list (raising OnDiscovered), goes busy and broadcasts.
    // A delay of 0 or less searches until Stop.
    void Start(int ABusyDelay_InSeconds);
    // Ends at the first new server, and again at every further one until the next start.
    void Start_StopOnFirst(int ABusyDelay_InSeconds);
    // Ends when the server with that serial number (any letter case) answers.
    void Start_StopOnThis(const QString& ASwSerialNo);
    // Busy off, then finished: successful when a server was found; for
    // Start_StopOnThis only when the server asked for is the selection.
    void Stop();
    bool StopOn() const;
    // Disables the search timer and abandons a running fetch; raises nothing.
    void Cancel();
    TDOX_DiscoveredZAQ* SelectByIndex(int AIndex);
    // Fetches the server's "/discover" document and adds it like a reply. False,
    // with nothing started, when IPAddress is not a dotted IPv4 address.
    bool AddZAQ(const QString& AIPAddress);
    // Time limits of the "/discover" fetch; tests shorten them.
    void SetFetchLimits(const THttpLimits& ALimits) { FFetchLimits = ALimits; }

private:
    // The fuzz target hands datagrams to the reply handler without sockets.
    friend struct TDiscoverZAQ_ReplyFeed;

    void CreateSockets(const QList<QHostAddress>& ALocalAddresses);
    QUdpSocket* BindSocket(const QHostAddress& AAddress);
    void ReadPending(QUdpSocket* ASocket);
    void ProcessReplies();
    void HandleReply(const QNetworkDatagram& ADatagram);
    // Takes ownership when it returns true.
    bool AddRecord(std::unique_ptr<TDOX_DiscoveredZAQ>& ARecord);
    void ClearDiscovered();
    // False when a handler freed the client on the way.
    bool BeginSearch(bool AStopOnFirst, const QString& AStopOnSwSNo);
    void ArmTimer(int ABusyDelay_InSeconds);
    void AbandonFetch();
    void FetchDone(bool ASuccess, int ACode, const QString& AText, const QString& ATag, std::unique_ptr<TDOX_DiscoveredZAQ> ARecord,
                   TAgent* AAgent);

    QList<QUdpSocket*> FUdpServers;
    QList<QHostAddress> FUnbound;
    TDiscoveredList FDiscovered;
    TDOX_DiscoveredZAQ* FSelected = nullptr;
    bool FStopOnFirst = false;
    QString FStopOnSwSNo;
    QTimer* FTimer_Waiting = nullptr;
    TNotifyEvent FOnDiscovered;
    TAgent* FAgentD = nullptr;
    THttpLimits FFetchLimits;

    std::deque<QNetworkDatagram> FPending;
    bool FProcessing = false;
    bool FDestroying = false;
};
