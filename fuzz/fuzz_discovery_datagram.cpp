// The discovery reply handler: any datagram, from several senders. Nothing is
// ever sent: the datagrams go straight to the handler.
#include "FuzzSupport.h"

#include "discovery/CliTool_DiscoverZAQ.h"
#include "discovery/Zyph_Network_Calculator.h"

#include <QCoreApplication>
#include <QSet>

struct TDiscoverZAQ_ReplyFeed
{
    static void Handle(TCliTool_DiscoverZAQ& ATool, const QByteArray& APayload, const QHostAddress& AFrom)
    {
        QNetworkDatagram datagram(APayload);
        datagram.setSender(AFrom, 9720);
        ATool.HandleReply(datagram);
    }
    static void Clear(TCliTool_DiscoverZAQ& ATool) { ATool.ClearDiscovered(); }
};

namespace {

TCliTool_DiscoverZAQ& Tool()
{
    // Replies reach the handler on the main thread, under an application.
    static int argc = 1;
    static char name[] = "fuzz_discovery_datagram";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static TCliTool_DiscoverZAQ tool(nullptr, {});
    return tool;
}

void CheckList(const TCliTool_DiscoverZAQ& ATool, int ANotified)
{
    QSet<QString> addresses;
    for (const auto& record : ATool.Discovered()) {
        FUZZ_CHECK(!record->SwSerialNo().isEmpty(), "a record without a serial number was listed");
        FUZZ_CHECK(TqelNetwork_Calculator::IsAddressValid(record->IPAddress()), "a record without a valid address was listed",
                   record->IPAddress());
        FUZZ_CHECK(!addresses.contains(record->IPAddress()), "an address was listed twice", record->IPAddress());
        addresses.insert(record->IPAddress());
    }
    FUZZ_CHECK(int(ATool.Discovered().size()) == ANotified, "OnDiscovered was not raised once per new server");
    const auto* selected = ATool.Selected();
    FUZZ_CHECK(
        !selected
            || std::any_of(ATool.Discovered().begin(), ATool.Discovered().end(), [selected](const auto& r) { return r.get() == selected; }),
        "the selection is not in the list");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    TCliTool_DiscoverZAQ& tool = Tool();
    const QByteArray payload(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    int notified = 0;
    tool.SetOnDiscovered([&notified](QObject*) { ++notified; });

    // The same server answering every socket, a second server, and one seen
    // through an IPv4-mapped IPv6 address; parsed once, not per input.
    static const QHostAddress senders[] = {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("127.0.0.2")),
                                           QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("::ffff:127.0.0.3"))};
    for (const QHostAddress& from : senders) {
        TDiscoverZAQ_ReplyFeed::Handle(tool, payload, from);
        CheckList(tool, notified);
    }
    tool.SetOnDiscovered({});
    TDiscoverZAQ_ReplyFeed::Clear(tool);
    return 0;
}
