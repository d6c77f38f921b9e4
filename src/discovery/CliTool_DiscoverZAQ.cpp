/*
 * Listens on UDP sockets created at construction, one on the wildcard IPv4 address and one per
 * local address, and keeps a list of the servers whose replies parse into a record with a serial
 * number and an address. ReadPending queues datagrams, and ProcessReplies drains them later from
 * the event loop, passing each to HandleReply and then AddRecord; AddZAQ reaches the same
 * AddRecord from an HTTP fetch through FetchDone. Start, Start_StopOnFirst and Start_StopOnThis
 * reset the list through BeginSearch, and Stop ends a search on its timer or on a match. Each call
 * into a user handler is followed by a QPointer check, as a handler may free the tool.
 */
#include "discovery/CliTool_DiscoverZAQ.h"

#include "discovery/Zyph_Network_Calculator.h"
#include "server/Agent_HttpToSystem.h"
#include "server/Constants.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {

using TDiscoverAgent = TAgent_HttpToSystem<TDOX_DiscoveredZAQ>;

// The payload sent from every socket to the broadcast address on DiscoveryPort.
const QByteArray kRequest = QByteArrayLiteral("Discover");

// A byte above 127 becomes a question mark, as the servers' replies are ASCII.
QString AsciiText(const QByteArray& ABytes)
{
    // Each byte becomes exactly one character, so the text has the payload's length; the cast to
    // unsigned char makes bytes 128 to 255 compare as above 127 instead of negative, so 0xE9 gives
    // '?'.
    QString text(ABytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : ABytes)
        *out++ = static_cast<unsigned char>(c) > 127 ? QChar(u'?') : QChar(char16_t(c));
    return text;
}

QString SenderText(const QHostAddress& AAddress)
{
    bool isV4 = false;
    const quint32 v4 = AAddress.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : AAddress.toString();
}

} // namespace

TCliTool_DiscoverZAQ::TCliTool_DiscoverZAQ(QObject* AOwner)
    : TCliTool_DiscoverZAQ(AOwner, [] {
        // Asked once: an interface that appears later gets no socket.
        QList<QHostAddress> v4;
        // Every IPv4 address of the host, loopback included, gets its own socket; IPv6 addresses
        // are skipped.
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                v4.append(a);
        return v4;
    }())
{}

TCliTool_DiscoverZAQ::TCliTool_DiscoverZAQ(QObject* AOwner, const QList<QHostAddress>& ALocalAddresses) : TCliTool_Base(AOwner)
{
    CreateSockets(ALocalAddresses);
    // The 1000 ms interval is only a default; ArmTimer sets the real one before a timed start, and
    // the timeout ends the search through Stop.
    FTimer_Waiting = new QTimer(this);
    FTimer_Waiting->setInterval(1000);
    connect(FTimer_Waiting, &QTimer::timeout, this, [this] {
        FTimer_Waiting->stop();
        Stop();
    });
}

TCliTool_DiscoverZAQ::~TCliTool_DiscoverZAQ()
{
    // Set first, so ClearDiscovered at the end raises no OnDiscovered while the tool is being torn
    // down.
    FDestroying = true;
    FTimer_Waiting->stop();
    FTimer_Waiting->disconnect(this);
    delete FTimer_Waiting;
    FTimer_Waiting = nullptr;
    for (QUdpSocket* socket : std::as_const(FUdpServers)) {
        // Each socket is disconnected before it is closed and deleted, so no readyRead can reach
        // ReadPending during destruction.
        socket->disconnect(this);
        socket->close();
        delete socket;
    }
    FUdpServers.clear();
    FPending.clear();
    AbandonFetch();
    ClearDiscovered();
}

void TCliTool_DiscoverZAQ::CreateSockets(const QList<QHostAddress>& ALocalAddresses)
{
    // The wildcard address goes first, which is why Endpoints lists its socket first; an address
    // that fails every bind attempt lands in FUnbound instead.
    QList<QHostAddress> addresses{QHostAddress(QHostAddress::AnyIPv4)};
    addresses.append(ALocalAddresses);
    for (const QHostAddress& address : addresses) {
        if (QUdpSocket* socket = BindSocket(address))
            FUdpServers.append(socket);
        else
            FUnbound.append(address);
    }
}

QUdpSocket* TCliTool_DiscoverZAQ::BindSocket(const QHostAddress& AAddress)
{
    // Bounded, so an address that cannot be bound at all cannot hang creation.
    for (int attempt = 0; attempt < MaxBindAttempts; ++attempt) {
        // bounded excludes its upper bound, so ports run from 1024 to 65534.
        const auto port = quint16(QRandomGenerator::global()->bounded(1024, 65535));
        auto* socket = new QUdpSocket(this);
        // DontShareAddress makes a port already in use fail the bind, and the next attempt draws
        // another port; after MaxBindAttempts failures the address gets nullptr.
        if (socket->bind(AAddress, port, QAbstractSocket::DontShareAddress)) {
            // The socket is captured so replies are read from the one that received them.
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { ReadPending(socket); });
            return socket;
        }
        delete socket;
    }
    return nullptr;
}

QList<TCliTool_DiscoverZAQ::TEndpoint> TCliTool_DiscoverZAQ::Endpoints() const
{
    QList<TEndpoint> result;
    for (const QUdpSocket* socket : FUdpServers)
        result.append({socket->localAddress(), socket->localPort()});
    return result;
}

void TCliTool_DiscoverZAQ::ReadPending(QUdpSocket* ASocket)
{
    // Replies are queued in arrival order and handled from the event loop, so a
    // handler that frees the client never runs inside a socket's own signal.
    const bool wasEmpty = FPending.empty();
    while (ASocket->hasPendingDatagrams()) {
        // One byte more than MaxReplySize is read, so HandleReply can tell a reply of exactly 8192
        // bytes from a longer one that was cut to 8193.
        QNetworkDatagram datagram = ASocket->receiveDatagram(MaxReplySize + 1);
        if (!datagram.isValid())
            break;
        FPending.push_back(std::move(datagram));
    }
    if (wasEmpty && !FPending.empty())
        QMetaObject::invokeMethod(this, &TCliTool_DiscoverZAQ::ProcessReplies, Qt::QueuedConnection);
}

void TCliTool_DiscoverZAQ::ProcessReplies()
{
    // One at a time: a handler that runs a nested event loop does not start a second pass.
    if (FProcessing)
        return;
    FProcessing = true;
    QPointer<TCliTool_DiscoverZAQ> self(this);
    // The queue is rechecked after every handler, so datagrams that arrive meanwhile, including
    // those whose queued call hit the FProcessing guard, are still drained here.
    while (!FPending.empty()) {
        const QNetworkDatagram datagram = std::move(FPending.front());
        FPending.pop_front();
        HandleReply(datagram);
        // A freed tool returns at once without touching FProcessing or FPending again.
        if (!self)
            return;
    }
    FProcessing = false;
}

void TCliTool_DiscoverZAQ::HandleReply(const QNetworkDatagram& ADatagram)
{
    const QByteArray payload = ADatagram.data();
    // An oversized payload is dropped whole rather than parsed in part.
    if (payload.size() > MaxReplySize)
        return;
    // A record rejected here or by AddRecord is freed when record leaves scope.
    auto record = std::make_unique<TDOX_DiscoveredZAQ>();
    record->LoadFrom_String(AsciiText(payload));
    record->SetIPAddress(SenderText(ADatagram.senderAddress()));
    // A record without an address could never be told apart or reached.
    if (record->SwSerialNo().isEmpty() || record->IPAddress().isEmpty())
        return;
    AddRecord(record);
}

bool TCliTool_DiscoverZAQ::AddRecord(std::unique_ptr<TDOX_DiscoveredZAQ>& ARecord)
{
    const QString& address = ARecord->IPAddress();
    // A second reply from a listed address adds nothing, raises no OnDiscovered and changes no
    // selection.
    for (const auto& known : FDiscovered)
        if (known->IPAddress() == address)
            return false;
    TDOX_DiscoveredZAQ* added = ARecord.get();
    FDiscovered.push_back(std::move(ARecord));

    // OnDiscovered fires after the record is in the list, so a handler already sees it in
    // Discovered().
    QPointer<TCliTool_DiscoverZAQ> self(this);
    if (auto handler = FOnDiscovered)
        handler(this);
    if (!self)
        return true;
    // The handler may have started a new search, which freed the record.
    const bool stillListed = std::any_of(FDiscovered.begin(), FDiscovered.end(), [added](const auto& AR) { return AR.get() == added; });
    if (!stillListed)
        return true;
    // The serial match ignores letter case, so searching for "ab12" stops on a reply giving
    // "AB12"; without a stop, the first server listed becomes the selection and later ones do not
    // replace it.
    const bool stopHere = FStopOnFirst || (!FStopOnSwSNo.isEmpty() && FStopOnSwSNo.compare(added->SwSerialNo(), Qt::CaseInsensitive) == 0);
    if (stopHere) {
        FSelected = added;
        Stop();
    } else if (!FSelected) {
        FSelected = added;
    }
    return true;
}

void TCliTool_DiscoverZAQ::ClearDiscovered()
{
    FSelected = nullptr;
    FDiscovered.clear();
    if (FDestroying)
        return;
    if (auto handler = FOnDiscovered)
        handler(this);
}

void TCliTool_DiscoverZAQ::BroadcastForZAQ()
{
    for (QUdpSocket* socket : std::as_const(FUdpServers))
        socket->writeDatagram(kRequest, QHostAddress(QHostAddress::Broadcast), DiscoveryPort);
}

bool TCliTool_DiscoverZAQ::BeginSearch(bool AStopOnFirst, const QString& AStopOnSwSNo)
{
    // The timer of an earlier search would otherwise end this one.
    FTimer_Waiting->stop();
    // ClearDiscovered raises OnDiscovered, whose handler may free the tool, so the search modes
    // are stored only once it has survived.
    QPointer<TCliTool_DiscoverZAQ> self(this);
    ClearDiscovered();
    if (!self)
        return false;
    FStopOnFirst = AStopOnFirst;
    FStopOnSwSNo = AStopOnSwSNo;
    DoBusyChange(true);
    if (!self)
        return false;
    BroadcastForZAQ();
    return true;
}

void TCliTool_DiscoverZAQ::ArmTimer(int ABusyDelay_InSeconds)
{
    // A delay of 0 or less leaves the timer stopped, since BeginSearch stopped it; 5 gives a 5 s
    // wait before the timeout calls Stop.
    if (ABusyDelay_InSeconds <= 0)
        return;
    FTimer_Waiting->setInterval(std::chrono::seconds(ABusyDelay_InSeconds));
    FTimer_Waiting->start();
}

void TCliTool_DiscoverZAQ::Start(int ABusyDelay_InSeconds)
{
    if (BeginSearch(false, QString()))
        ArmTimer(ABusyDelay_InSeconds);
}

void TCliTool_DiscoverZAQ::Start_StopOnFirst(int ABusyDelay_InSeconds)
{
    if (BeginSearch(true, QString()))
        ArmTimer(ABusyDelay_InSeconds);
}

void TCliTool_DiscoverZAQ::Start_StopOnThis(const QString& ASwSerialNo)
{
    // No timer is armed, so this search runs until that server answers or Stop is called.
    BeginSearch(false, ASwSerialNo);
}

void TCliTool_DiscoverZAQ::Stop()
{
    FTimer_Waiting->stop();
    // A search for one serial number succeeds only when that server is the
    // selection; another server selected on the way does not count.
    bool success = !FDiscovered.empty();
    if (!FStopOnSwSNo.isEmpty())
        success = FSelected && FStopOnSwSNo.compare(FSelected->SwSerialNo(), Qt::CaseInsensitive) == 0;
    else if (FStopOnFirst)
        success = FSelected != nullptr;
    // DoFinished is raised only if the busy handler left the tool alive.
    QPointer<TCliTool_DiscoverZAQ> self(this);
    DoBusyChange(false);
    if (self)
        DoFinished(success);
}

bool TCliTool_DiscoverZAQ::StopOn() const
{
    return FStopOnFirst || !FStopOnSwSNo.isEmpty();
}

void TCliTool_DiscoverZAQ::Cancel()
{
    FTimer_Waiting->stop();
    AbandonFetch();
}

TDOX_DiscoveredZAQ* TCliTool_DiscoverZAQ::SelectByIndex(int AIndex)
{
    // An index out of range returns nullptr and keeps the current selection.
    if (AIndex < 0 || std::size_t(AIndex) >= FDiscovered.size())
        return nullptr;
    FSelected = FDiscovered[std::size_t(AIndex)].get();
    return FSelected;
}

void TCliTool_DiscoverZAQ::AbandonFetch()
{
    if (!FAgentD)
        return;
    FAgentD->Abandon();
    // Cleared so that the end of the abandoned agent no longer matches FAgentD in FetchDone.
    FAgentD = nullptr;
}

bool TCliTool_DiscoverZAQ::AddZAQ(const QString& AIPAddress)
{
    const QString trimmed = TrimControl(AIPAddress);
    if (!TqelNetwork_Calculator::IsAddressValid(trimmed))
        return false;
    // Leading zeros are decimal here but octal to the HTTP client: fetch and
    // list the server under the canonical form, as a broadcast reply would.
    const QString address = TqelNetwork_Calculator::BytesToString(TqelNetwork_Calculator::StringToBytes(trimmed));
    // Only one fetch runs at a time: a new AddZAQ abandons the one before.
    AbandonFetch();
    const QString url = TUriTool_ServerSystemAPI::GetUrl(address, sarpDiscover);
    QPointer<TCliTool_DiscoverZAQ> self(this);
    DoBusyChange(true);
    if (!self)
        return true;
    auto* agent = new TDiscoverAgent(url);
    agent->SetLimits(FFetchLimits);
    FAgentD = agent;
    agent->SetOnTerminate(this, [this](TDiscoverAgent& AAgent) {
        std::unique_ptr<TDOX_DiscoveredZAQ> record;
        if (AAgent.Success())
            record = AAgent.TakeData_Received();
        // Only a successful fetch hands over its record; on failure FetchDone still gets the
        // response code and text.
        FetchDone(AAgent.Success(), AAgent.ResponseCode(), AAgent.ResponseText(), AAgent.TagString(), std::move(record), &AAgent);
    });
    // The tag carries the canonical address to FetchDone, where it becomes the record's address,
    // as the fetched document holds none.
    agent->SetTagString(address);
    agent->start();
    return true;
}

void TCliTool_DiscoverZAQ::FetchDone(bool ASuccess, int ACode, const QString& AText, const QString& ATag,
                                     std::unique_ptr<TDOX_DiscoveredZAQ> ARecord, TAgent* AAgent)
{
    // Only the agent currently tracked clears FAgentD, so the end of an older fetch leaves a newer
    // one's pointer alone.
    if (FAgentD == AAgent)
        FAgentD = nullptr;
    // Code and text are kept for every outcome, failed ones included, before busy goes off.
    FAgent_LastResponseCode = ACode;
    FAgent_LastResponseText = AText;
    QPointer<TCliTool_DiscoverZAQ> self(this);
    DoBusyChange(false);
    if (!self || !ASuccess || !ARecord)
        return;
    // SetIPAddress keeps the tag only as a valid dotted address, which AddZAQ already made
    // canonical.
    ARecord->SetIPAddress(ATag);
    // A fetched record counts even with empty serial numbers.
    AddRecord(ARecord);
}
