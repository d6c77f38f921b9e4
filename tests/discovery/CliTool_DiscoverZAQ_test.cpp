// The discovery client without broadcasting: replies are sent straight to its
// wildcard socket from loopback addresses, and "/discover" documents come from
// fake servers on loopback. Searches, which broadcast, are tested in the lab.
#include "discovery/CliTool_DiscoverZAQ.h"
#include "discovery/DiscoveryEvents.h"

#include "FakeDiscoverServer.h"
#include "support/LoopbackAddress.h"
#include "support/TestSupport.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

#include <gtest/gtest.h>

using TestSupport::LoopbackAddress;
using TestSupport::WaitFor;

namespace {

// Plays a server answering from a loopback address.
class TReplySender
{
public:
    // Binding to the given loopback address with port 0 takes any free port, so the client sees
    // ASource as the sender of each reply.
    explicit TReplySender(const QString& ASource) { FSocket.bind(QHostAddress(ASource), 0); }
    // Datagrams always go to LocalHost on the given port; the wildcard endpoint listens on every
    // IPv4 address, so they reach the client whatever ASource is.
    void Send(const QByteArray& APayload, quint16 APort) { FSocket.writeDatagram(APayload, QHostAddress(QHostAddress::LocalHost), APort); }

private:
    QUdpSocket FSocket;
};

// Endpoints lists the wildcard socket first, as the first test checks; value(0) yields a default
// endpoint instead of failing if the list is empty.
quint16 WildcardPort(const TCliTool_DiscoverZAQ& AClient)
{
    return AClient.Endpoints().value(0).Port;
}

// Linear search of the discovered records by address text; returns the first match or nullptr, so
// a test can tell a dropped reply from a listed one.
const TDOX_DiscoveredZAQ* Find(const TCliTool_DiscoverZAQ& AClient, const QString& AAddress)
{
    for (const auto& r : AClient.Discovered())
        if (r->IPAddress() == AAddress)
            return r.get();
    return nullptr;
}

// Grows ADocument to exactly ASize bytes by inserting spaces before its last closing tag, so it
// stays well-formed; e.g. a 150-byte document padded to 8192 gets 8042 spaces. ASize must be at
// least ADocument.size().
QByteArray Padded(const QByteArray& ADocument, qsizetype ASize)
{
    QByteArray result = ADocument;
    result.insert(result.lastIndexOf("</"), QByteArray(ASize - ADocument.size(), ' '));
    return result;
}

} // namespace

// Default construction binds a wildcard socket first, then one socket per local IPv4 address in
// the order QNetworkInterface::allAddresses reports them, each on a port from 1024 to 65534.
TEST(DiscoverClient, BindsTheWildcardFirstThenEveryLocalIPv4Address)
{
    TCliTool_DiscoverZAQ client;
    const auto endpoints = client.Endpoints();
    ASSERT_FALSE(endpoints.isEmpty());
    EXPECT_EQ(endpoints[0].Address, QHostAddress(QHostAddress::AnyIPv4));
    QList<QHostAddress> expected;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            expected.append(a);
    // The extra endpoint is the wildcard at index 0, so local address i sits at index i + 1.
    ASSERT_EQ(endpoints.size(), expected.size() + 1);
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(endpoints[i + 1].Address, expected[i]);
    for (const auto& e : endpoints) {
        EXPECT_GE(e.Port, 1024);
        EXPECT_LE(e.Port, 65534);
    }
    // On a normal host every local address binds, so nothing is reported unbound.
    EXPECT_TRUE(client.UnboundAddresses().isEmpty());
}

TEST(DiscoverClient, AnAddressThatCannotBeBoundIsGivenUpAndTheRestStillWorks)
{
    // 192.0.2.1 belongs to no interface here, so every bind fails at once.
    const QHostAddress foreign(QStringLiteral("192.0.2.1"));
    // The second argument replaces the per-address list; the wildcard still comes first, the
    // failed foreign address is left out of Endpoints, and LocalHost ends up at index 1.
    TCliTool_DiscoverZAQ client(nullptr, {foreign, QHostAddress(QHostAddress::LocalHost)});
    TEvents events;
    events.Attach(client);
    EXPECT_EQ(client.UnboundAddresses(), QList<QHostAddress>{foreign});
    ASSERT_EQ(client.Endpoints().size(), 2);
    EXPECT_EQ(client.Endpoints()[1].Address, QHostAddress(QHostAddress::LocalHost));

    const QString address = LoopbackAddress();
    TReplySender server(address);
    // Sending to the LocalHost socket's own port rather than the wildcard's shows that a reply
    // reaching a per-address socket is listed too, under the sender's loopback address.
    server.Send(DiscoverDoc("S-1"), client.Endpoints()[1].Port);
    ASSERT_TRUE(WaitFor([&] { return client.Discovered().size() == 1; }));
    EXPECT_EQ(client.Discovered()[0]->IPAddress(), address);
}

// One row of the parameterized reply test: a label for gtest, the raw datagram, and the serial
// number the kept record must carry.
struct TReplyCase
{
    const char* Name;
    QByteArray Payload;
    const char* Serial; // nullptr: dropped
};

// gtest shows a row by its name instead of its bytes, which hold pointers.
void PrintTo(const TReplyCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

class DiscoverClientReplies : public ::testing::TestWithParam<TReplyCase>
{};

// Each case sends its payload from one loopback address and a valid document from a second;
// waiting for the second proves the first was already listed or dropped. No case may raise busy or
// finished events, which only fetches and searches produce.
TEST_P(DiscoverClientReplies, AreAddedOrDroppedAndTheClientGoesOn)
{
    const TReplyCase& c = GetParam();
    // An empty address list leaves only the wildcard socket, whose port WildcardPort reads.
    TCliTool_DiscoverZAQ client(nullptr, {});
    TEvents events;
    events.Attach(client);
    const QString oddAddress = LoopbackAddress(), goodAddress = LoopbackAddress();
    TReplySender odd(oddAddress), good(goodAddress);
    odd.Send(c.Payload, WildcardPort(client));
    // Replies are handled in arrival order, so once this one is listed the first was handled.
    good.Send(DiscoverDoc("AFTER"), WildcardPort(client));
    ASSERT_TRUE(WaitFor([&] { return Find(client, goodAddress) != nullptr; }));

    const TDOX_DiscoveredZAQ* first = Find(client, oddAddress);
    if (!c.Serial) {
        EXPECT_EQ(first, nullptr);
        // A dropped reply leaves only the "AFTER" record, so exactly one discovered event fired.
        EXPECT_EQ(client.Discovered().size(), 1u);
        EXPECT_EQ(events.Discovered, 1);
    } else {
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->SwSerialNo(), QString::fromUtf8(c.Serial));
        // The odd reply arrived first, so when kept it sits at index 0.
        EXPECT_EQ(client.Discovered()[0].get(), first);
        EXPECT_EQ(events.Discovered, 2);
    }
    EXPECT_TRUE(events.Busy.isEmpty());
    EXPECT_TRUE(events.Finished.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    , DiscoverClientReplies,
    ::testing::Values(TReplyCase{"Document", DiscoverDoc("S-1"), "S-1"},
                      TReplyCase{"NoDeclarationAnyRoot", "<r><discovered_zaq software_serial_number=\"S-2\"/></r>", "S-2"},
                      TReplyCase{"ByteOrderMark", "\xEF\xBB\xBF" + DiscoverDoc("S-3"), nullptr},
                      TReplyCase{"NoSerialAttribute",
                                 "<r><discovered_zaq hardware_serial_number=\"H\" model=\"ZAQ1\" software_version=\"1\"/></r>", nullptr},
                      TReplyCase{"EmptySerial", DiscoverDoc(""), nullptr},
                      TReplyCase{"Garbage", QByteArray("\x00\xFFnot xml <<<&", 15), nullptr},
                      TReplyCase{"ElementIsTheRoot", "<discovered_zaq software_serial_number=\"S-4\"/>", nullptr},
                      TReplyCase{"OtherElement", "<r><zaq software_serial_number=\"S-5\"/></r>", nullptr},
                      TReplyCase{"CutOff", DiscoverDoc("S-6").chopped(3), nullptr}, TReplyCase{"Empty", QByteArray(), nullptr},
                      TReplyCase{"Exactly8192Bytes", Padded(DiscoverDoc("S-7"), 8192), "S-7"},
                      TReplyCase{"Oversize8193Bytes", Padded(DiscoverDoc("S-8"), 8193), nullptr},
                      TReplyCase{"NonAsciiBecomesQuestionMarks", DiscoverDoc("S-Z\xC3\xBCrich"), "S-Z??rich"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Records are keyed by sender address, not by serial: a repeat from a known address is ignored
// even with a new serial or model, while the same serial from a new address gets its own record.
// Traced: a sends A twice, b sends A, a sends A-CHANGED, b sends END, end sends END, leaving
// records for a, b and end.
TEST(DiscoverClient, EachAddressIsListedOnceAndTheFirstRecordStays)
{
    TCliTool_DiscoverZAQ client(nullptr, {});
    TEvents events;
    events.Attach(client);
    const QString aAddress = LoopbackAddress(), bAddress = LoopbackAddress(), endAddress = LoopbackAddress();
    TReplySender a(aAddress), b(bAddress);
    const quint16 port = WildcardPort(client);
    a.Send(DiscoverDoc("A"), port);
    a.Send(DiscoverDoc("A"), port);
    b.Send(DiscoverDoc("A"), port); // one server on two networks: two records
    a.Send(DiscoverDoc("A-CHANGED", "Cardo"), port);
    b.Send(DiscoverDoc("END"), port);
    TReplySender end(endAddress);
    end.Send(DiscoverDoc("END"), port);
    ASSERT_TRUE(WaitFor([&] { return client.Discovered().size() == 3; }));
    // Running pending events lets any late repeat be handled before the counts are checked.
    TestSupport::DrainEvents();

    ASSERT_EQ(client.Discovered().size(), 3u);
    EXPECT_EQ(events.Discovered, 3);
    EXPECT_EQ(client.Discovered()[0]->IPAddress(), aAddress);
    EXPECT_EQ(client.Discovered()[0]->SwSerialNo(), QStringLiteral("A"));
    // The Cardo document from aAddress was ignored, so the model from the first reply stays.
    EXPECT_EQ(client.Discovered()[0]->Model(), omZAQ2);
    EXPECT_EQ(client.Discovered()[1]->IPAddress(), bAddress);
    EXPECT_EQ(client.Discovered()[1]->SwSerialNo(), QStringLiteral("A"));
    EXPECT_EQ(client.Discovered()[2]->IPAddress(), endAddress);
    // Without a search, the first server becomes the selection and stays it.
    EXPECT_EQ(client.Selected(), client.Discovered()[0].get());
}

// Eight senders on distinct loopback addresses send once each; the list must keep handling order,
// which the test relies on loopback to match with send order.
TEST(DiscoverClient, RepliesAreListedInArrivalOrder)
{
    TCliTool_DiscoverZAQ client(nullptr, {});
    std::vector<std::unique_ptr<TReplySender>> senders;
    QStringList addresses;
    for (int i = 0; i < 8; ++i) {
        addresses << LoopbackAddress();
        senders.push_back(std::make_unique<TReplySender>(addresses.back()));
        senders.back()->Send(DiscoverDoc("S" + QByteArray::number(i)), WildcardPort(client));
    }
    ASSERT_TRUE(WaitFor([&] { return client.Discovered().size() == 8; }));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(client.Discovered()[size_t(i)]->IPAddress(), addresses[i]);
}

// Inside the list, SelectByIndex returns the record and makes it the selection; for -1 or an index
// equal to the size it returns nullptr and the earlier selection stays.
TEST(DiscoverClient, SelectByIndexOutsideTheListKeepsTheSelection)
{
    TCliTool_DiscoverZAQ client(nullptr, {});
    TReplySender a(LoopbackAddress()), b(LoopbackAddress());
    a.Send(DiscoverDoc("A"), WildcardPort(client));
    b.Send(DiscoverDoc("B"), WildcardPort(client));
    ASSERT_TRUE(WaitFor([&] { return client.Discovered().size() == 2; }));

    EXPECT_EQ(client.SelectByIndex(1), client.Discovered()[1].get());
    EXPECT_EQ(client.Selected(), client.Discovered()[1].get());
    EXPECT_EQ(client.SelectByIndex(-1), nullptr);
    EXPECT_EQ(client.SelectByIndex(2), nullptr);
    EXPECT_EQ(client.Selected(), client.Discovered()[1].get());
}

// The handler deletes the client in its first discovered callback while two more replies are on
// their way; waiting a further 200 ms shows no callback runs through the freed object.
TEST(DiscoverClient, FreeingTheClientFromOnDiscoveredStopsAllFurtherEvents)
{
    auto* client = new TCliTool_DiscoverZAQ(nullptr, {});
    int calls = 0;
    client->SetOnDiscovered([&](QObject*) {
        ++calls;
        delete client;
    });
    TReplySender a(LoopbackAddress()), b(LoopbackAddress()), c(LoopbackAddress());
    const quint16 port = WildcardPort(*client);
    a.Send(DiscoverDoc("A"), port);
    b.Send(DiscoverDoc("B"), port);
    c.Send(DiscoverDoc("C"), port);
    ASSERT_TRUE(WaitFor([&] { return calls > 0; }));
    // A condition that is never true makes WaitFor just run the event loop for the given time; its
    // result is ignored.
    WaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(calls, 1);
}

// "/discover" fetches.

class DiscoverClientFetch : public ::testing::Test
{
protected:
    // Waits until the busy state went off as often as expected.
    bool WaitIdle(int ABusyOffs = 1)
    {
        // Counts the false entries among the recorded busy states, so several fetches on one
        // fixture can wait for the n-th end, e.g. WaitIdle(3) after three fetches.
        return WaitFor([&] { return events.Busy.count(false) >= ABusyOffs; });
    }

    // The fixture's client has only the wildcard socket; SetUp attaches the event recorder before
    // any test starts a fetch.
    TCliTool_DiscoverZAQ client{nullptr, {}};
    TEvents events;

    void SetUp() override { events.Attach(client); }
};

// AddZAQ trims the surrounding space and tab, checks the address and fetches the document over
// HTTP; the record is stored under the address asked for, its fields come from the document, the
// model text "varn 2" maps to omVARN2, and the new record becomes the selection.
TEST_F(DiscoverClientFetch, AddsTheDocumentUnderTheAddressAsked)
{
    const QString address = LoopbackAddress();
    TFakeDiscoverServer server(address, 200, DiscoverDoc("F-1", "varn 2"));
    ASSERT_TRUE(server.Listening()) << server.ErrorText().toStdString();
    ASSERT_TRUE(client.AddZAQ(QLatin1Char(' ') + address + QLatin1Char('\t')));
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(events.Busy, (QList<bool>{true, false}));
    EXPECT_TRUE(events.Finished.isEmpty()); // a fetch has no finished event
    EXPECT_EQ(events.Discovered, 1);
    ASSERT_EQ(client.Discovered().size(), 1u);
    const auto& r = *client.Discovered()[0];
    EXPECT_EQ(r.IPAddress(), address);
    EXPECT_EQ(r.SwSerialNo(), QStringLiteral("F-1"));
    EXPECT_EQ(r.HwSerialNo(), QStringLiteral("HW-F-1"));
    EXPECT_EQ(r.Model(), omVARN2);
    EXPECT_EQ(r.SwVersion(), QStringLiteral("2.1.0.7"));
    EXPECT_EQ(client.Selected(), &r);
    // One fetch sends exactly one request, to the fixed discover path under /zaq/api/1.
    EXPECT_EQ(server.Requests, QList<QByteArray>{"GET /zaq/api/1/discover HTTP/1.1"});
}

// Six fetches run in turn on one client; offs counts busy-offs so each step waits for its own
// fetch, and added tracks how many records should exist by then. A success code adds a record
// whatever the body; an error code or refused connection adds nothing but sets the last response
// code and text, -1 for no connection.
TEST_F(DiscoverClientFetch, OutcomesOfTheFetch)
{
    struct
    {
        QString Address;
        int Code;
        QByteArray Body;
        bool Added;
        int ResponseCode;
        const char* ResponseText;
    } const cases[] = {
        // A successful reply counts even without serial numbers or a document.
        {LoopbackAddress(), 200, "<r><discovered_zaq model=\"ZAQ3\"/></r>", true, 200, "HTTP/1.1 200 OK"},
        {LoopbackAddress(), 204, "", true, 204, "HTTP/1.1 204 No Content"},
        {LoopbackAddress(), 200, "not xml", true, 200, "HTTP/1.1 200 OK"},
        // Too deep to be read: added like any other reply that is no document.
        {LoopbackAddress(), 200,
         "<r><discovered_zaq software_serial_number=\"DEEP\">" + QByteArray("<x>").repeated(100) + QByteArray("</x>").repeated(100)
             + "</discovered_zaq></r>",
         true, 200, "HTTP/1.1 200 OK"},
        {LoopbackAddress(), 404, "gone", false, 404, "Not Found"},
        {LoopbackAddress(), 0, "", false, -1, "No connection to the server"}, // nothing listens
    };
    int offs = 0;
    size_t added = 0;
    for (const auto& c : cases) {
        std::unique_ptr<TFakeDiscoverServer> server;
        // Code 0 starts no server, so the fetch finds nothing listening.
        if (c.Code) {
            server = std::make_unique<TFakeDiscoverServer>(c.Address, c.Code, c.Body);
            ASSERT_TRUE(server->Listening()) << server->ErrorText().toStdString();
        }
        ASSERT_TRUE(client.AddZAQ(c.Address));
        ASSERT_TRUE(WaitIdle(++offs)) << c.Address.toStdString();
        added += c.Added ? 1 : 0;
        EXPECT_EQ(client.Discovered().size(), added) << c.Address.toStdString();
        EXPECT_EQ(client.Agent_LastResponseCode(), c.ResponseCode) << c.Address.toStdString();
        EXPECT_EQ(client.Agent_LastResponseText(), QString::fromUtf8(c.ResponseText)) << c.Address.toStdString();
        if (c.Added) {
            EXPECT_EQ(client.Discovered().back()->IPAddress(), c.Address);
        }
    }
    // Index 0 is the first case, whose document gave a model but no serial.
    EXPECT_EQ(client.Discovered()[0]->Model(), omZAQ3);
    EXPECT_EQ(client.Discovered()[0]->SwSerialNo(), QString());
    // The one too deep to be read.
    ASSERT_NE(Find(client, cases[3].Address), nullptr);
    // The deep document is not read, so its record keeps only the address.
    EXPECT_EQ(Find(client, cases[3].Address)->SwSerialNo(), QString());
    // Four successful fetches gave four discovered events, and fetches never raise finished.
    EXPECT_EQ(events.Discovered, 4);
    EXPECT_TRUE(events.Finished.isEmpty());
}

// A second AddZAQ while the first fetch runs replaces it: busy goes on twice with no off between,
// the first server's answer is never added, and only the held second reply ends busy once and adds
// its record.
TEST_F(DiscoverClientFetch, TwiceInARowOnlyTheSecondFetchCanAdd)
{
    const QString firstAddress = LoopbackAddress(), secondAddress = LoopbackAddress();
    TFakeDiscoverServer first(firstAddress, 200, DiscoverDoc("FIRST"));
    TFakeDiscoverServer second(secondAddress, 200, DiscoverDoc("SECOND"));
    ASSERT_TRUE(first.Listening() && second.Listening());
    // The second server holds its reply, so the first fetch has all the time to end first.
    second.Hold();
    ASSERT_TRUE(client.AddZAQ(firstAddress));
    ASSERT_TRUE(client.AddZAQ(secondAddress));
    ASSERT_TRUE(WaitFor([&] { return !second.Requests.isEmpty(); }));
    // Gives the unheld first reply 300 ms in which it could wrongly have been added.
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(events.Busy, (QList<bool>{true, true}));
    EXPECT_TRUE(client.Discovered().empty());

    second.Release();
    ASSERT_TRUE(WaitIdle());
    // A short extra wait catches any late busy-off or record from the abandoned first fetch.
    WaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(events.Busy, (QList<bool>{true, true, false}));
    ASSERT_EQ(client.Discovered().size(), 1u);
    EXPECT_EQ(client.Discovered()[0]->IPAddress(), secondAddress);
    EXPECT_EQ(client.Discovered()[0]->SwSerialNo(), QStringLiteral("SECOND"));
    EXPECT_EQ(events.Discovered, 1);
}

// The server answers both requests, so the second fetch does run; only the list refuses a second
// record for the same address, and no second discovered event fires.
TEST_F(DiscoverClientFetch, AKnownAddressIsNotAddedAgain)
{
    const QString address = LoopbackAddress();
    TFakeDiscoverServer server(address, 200, DiscoverDoc("ONE"));
    ASSERT_TRUE(server.Listening());
    ASSERT_TRUE(client.AddZAQ(address));
    ASSERT_TRUE(WaitIdle(1));
    ASSERT_TRUE(client.AddZAQ(address));
    ASSERT_TRUE(WaitIdle(2));
    EXPECT_EQ(server.Answered, 2);
    EXPECT_EQ(client.Discovered().size(), 1u);
    EXPECT_EQ(events.Discovered, 1);
}

// Each text fails the address check, so AddZAQ returns false at once and busy never goes on: empty
// or blank, a host name, three parts, a part above 255, and an appended port.
TEST_F(DiscoverClientFetch, TextThatIsNoAddressStartsNothing)
{
    for (const char* text : {"", "  ", "host.example", "1.2.3", "1.2.3.256", "127.0.0.1:9720"})
        EXPECT_FALSE(client.AddZAQ(QString::fromUtf8(text))) << text;
    TestSupport::DrainEvents();
    EXPECT_TRUE(events.Busy.isEmpty());
}

TEST_F(DiscoverClientFetch, LeadingZerosAreReadAsDecimal)
{
    // Read as octal, 010 would be 8: the fetch must reach the decimal address.
    const QString address = LoopbackAddress();
    TFakeDiscoverServer server(address, 200, DiscoverDoc("Z"));
    ASSERT_TRUE(server.Listening());
    // The record is stored under the plain address, so the zero-padded text is normalized before
    // use.
    ASSERT_TRUE(client.AddZAQ(TestSupport::ZeroPadded(address)));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(client.Discovered().size(), 1u);
    EXPECT_EQ(client.Discovered()[0]->IPAddress(), address);
    EXPECT_EQ(server.Answered, 1);
}

// Cancel during a held fetch drops it without any event: busy keeps its single "on" entry, and the
// reply released afterwards is not added.
TEST_F(DiscoverClientFetch, CancelAbandonsTheFetchSilently)
{
    const QString address = LoopbackAddress();
    TFakeDiscoverServer server(address, 200, DiscoverDoc("LATE"));
    ASSERT_TRUE(server.Listening());
    server.Hold();
    ASSERT_TRUE(client.AddZAQ(address));
    ASSERT_TRUE(WaitFor([&] { return !server.Requests.isEmpty(); }));
    client.Cancel();
    server.Release();
    WaitFor([] { return false; }, std::chrono::milliseconds(300));

    EXPECT_EQ(events.Busy, QList<bool>{true}); // Cancel raises nothing, not even busy-off
    EXPECT_TRUE(client.Discovered().empty());
    EXPECT_EQ(events.Discovered, 0);
}

// The client goes out of scope while the server holds its reply; after release the server counts
// one answer, yet nothing reaches the still-living event recorder.
TEST(DiscoverClient, DestructionDuringAFetchNeverCallsBack)
{
    const QString address = LoopbackAddress();
    TFakeDiscoverServer server(address, 200, DiscoverDoc("LATE"));
    ASSERT_TRUE(server.Listening());
    server.Hold();
    TEvents events;
    {
        TCliTool_DiscoverZAQ client(nullptr, {});
        events.Attach(client);
        ASSERT_TRUE(client.AddZAQ(address));
        ASSERT_TRUE(WaitFor([&] { return !server.Requests.isEmpty(); }));
    }
    server.Release();
    WaitFor([&] { return server.Answered == 1; });
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(events.Busy, QList<bool>{true});
    EXPECT_EQ(events.Discovered, 0); // destruction clears the list without an event
}
