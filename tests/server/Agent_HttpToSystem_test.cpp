/*
 * Tests the generic HTTP agent against the simulator process. A reply document is parsed into a
 * probe document, failures report a code and a reason, posts send either a document or plain text,
 * and an abandoned agent neither calls back nor keeps what it received. RunAgent starts each
 * agent, copies out everything the terminate callback sees, and waits until the agent has
 * destroyed itself. TProbeDoc counts its live instances so the abandon test can check that
 * received documents are freed.
 */
#include "server/Agent_HttpToSystem.h"
#include "support/LoopbackAddress.h"
#include "support/ShortLimits.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using TestSupport::LoopbackAddress;
using TestSupport::ShortLimits;

namespace {

// A stand-in reply document that counts its live instances.
class TProbeDoc : public TDOX_Base
{
public:
    // Raised by each constructor and lowered by each destructor. It is atomic because documents
    // may be made and freed on the agent's thread while the test thread reads the count.
    static inline std::atomic<int> Live = 0;
    TProbeDoc() : TDOX_Base(QStringLiteral("discovered_zaq"))
    {
        ++Live;
        // Called from the constructor, so a fresh document already holds the unset serial before
        // any reply is read.
        Initialize();
    }
    ~TProbeDoc() override { --Live; }
    void Initialize() override
    {
        TDOX_Base::Initialize();
        // The success-without-document test looks for this marker when no serial could be read.
        Serial = QStringLiteral("unset");
    }
    void WriteToNode(const TXmlWriteNode& ANode) const override
    {
        TDOX_Base::WriteToNode(ANode);
        Attribute_Write_AsString(ANode, "software_serial_number", Serial);
    }
    void ReadFromNode(const TXmlReadNode& ANode) override
    {
        TDOX_Base::ReadFromNode(ANode);
        // The current value is the fallback, so a reply without the attribute leaves unset in
        // place.
        Serial = Attribute_Read_AsString(ANode, QStringLiteral("software_serial_number"), Serial);
    }
    QString Serial;
};

using TProbeAgent = TAgent_HttpToSystem<TProbeDoc>;

// Everything the terminate callback saw, copied out so it outlives the agent. Doc owns the
// document taken from a probe agent.
struct TOutcome
{
    bool Called = false;
    bool Success = false;
    int Code = 0;
    QString Text;
    std::unique_ptr<TProbeDoc> Doc;
    QString Received;
};

// ALimits defaults to a default-constructed THttpLimits. Only the hang case passes ShortLimits.
template <class TAgentType>
TOutcome RunAgent(TAgentType* AAgent, const THttpLimits& ALimits = {})
{
    TOutcome out;
    bool gone = false;
    // The agent's destruction marks the end: the wait below returns only after any callback has
    // run.
    QObject::connect(AAgent, &QObject::destroyed, [&] { gone = true; });
    AAgent->SetLimits(ALimits);
    AAgent->SetOnTerminate([&](TAgentType& A) {
        out.Called = true;
        out.Success = A.Success();
        out.Code = A.ResponseCode();
        out.Text = A.ResponseText();
        // if constexpr chooses what to copy for each agent type, so this template compiles for
        // agents that have no TakeData_Received. TakeData_Received moves the document's ownership
        // into the outcome.
        if constexpr (std::is_same_v<TAgentType, TProbeAgent>)
            out.Doc = A.TakeData_Received();
        if constexpr (std::is_same_v<TAgentType, TAgent_HttpToText>)
            if (A.Data_Received())
                out.Received = *A.Data_Received();
    });
    AAgent->start();
    // Twenty seconds covers a slow machine. The hang case checks its own tighter time separately.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return gone; }, std::chrono::seconds(20)));
    return out;
}

QString Path(const char* APath)
{
    return QString::fromLatin1(APath);
}

} // namespace

TEST(HttpAgents, DocumentReplyIsReadOnSuccess)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--serial"), QStringLiteral("ABC123")});
    ASSERT_TRUE(sim.Started());
    TOutcome out = RunAgent(new TProbeAgent(sim.Url(Path("/zaq/api/1/discover"))));
    ASSERT_TRUE(out.Called);
    EXPECT_TRUE(out.Success);
    EXPECT_EQ(out.Code, 200);
    // On success ResponseText is the status line; on failure it is the reason phrase or one of the
    // agent's own messages.
    EXPECT_EQ(out.Text, QStringLiteral("HTTP/1.1 200 OK"));
    ASSERT_TRUE(out.Doc);
    EXPECT_EQ(out.Doc->Serial, QStringLiteral("ABC123"));
}

TEST(HttpAgents, SuccessWithoutADocumentGivesDefaults)
{
    // 200 with an empty body, and 204.
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("discover=204")});
    ASSERT_TRUE(sim.Started());
    // The readiness path answers 200 with an empty body and discover answers 204 through the
    // fault. Both count as success and leave the defaults.
    for (const char* path : {"/zaq/api/1/manage/itunes/extended?action=is_ready", "/zaq/api/1/discover"}) {
        TOutcome out = RunAgent(new TProbeAgent(sim.Url(Path(path))));
        EXPECT_TRUE(out.Success) << path;
        ASSERT_TRUE(out.Doc) << path;
        EXPECT_EQ(out.Doc->Serial, QStringLiteral("unset"));
    }
}

TEST(HttpAgents, FailuresGiveCodeAndReasonPhrase)
{
    TSimProcess sim(
        LoopbackAddress(),
        {QStringLiteral("--fault"), QStringLiteral("discover=404"), QStringLiteral("--fault"), QStringLiteral("is_ready=hang")});
    ASSERT_TRUE(sim.Started());
    TOutcome notFound = RunAgent(new TProbeAgent(sim.Url(Path("/zaq/api/1/discover"))));
    EXPECT_FALSE(notFound.Success);
    EXPECT_EQ(notFound.Code, 404);
    EXPECT_EQ(notFound.Text, QStringLiteral("Not Found"));
    EXPECT_FALSE(notFound.Doc);

    TOutcome nobody = RunAgent(new TAgent_HttpToText(QStringLiteral("http://%1:9720/zaq/api/1/discover").arg(LoopbackAddress())));
    EXPECT_FALSE(nobody.Success);
    // -1 marks a failure that produced no HTTP status at all.
    EXPECT_EQ(nobody.Code, -1);
    EXPECT_EQ(nobody.Text, QStringLiteral("No connection to the server"));

    QElapsedTimer timer;
    timer.start();
    // ShortLimits makes the hung request time out. The five-second check shows the request ended
    // on those limits, not on RunAgent's twenty-second wait.
    TOutcome hung = RunAgent(new TProbeAgent(sim.Url(Path("/zaq/api/1/manage/itunes/extended?action=is_ready"))), ShortLimits());
    EXPECT_TRUE(hung.Called);
    EXPECT_FALSE(hung.Success);
    EXPECT_EQ(hung.Code, -1);
    EXPECT_EQ(hung.Text, QStringLiteral("The server did not answer in time"));
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(HttpAgents, PostSendsTheDocumentOrTheText)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    const QString store = sim.Url(Path("/zaq/api/1/manage/itunes/extended?action=xml_store&itunespid=P1"));

    // The request document is taken at construction: changing the object afterwards changes nothing.
    class TLibraryDoc : public TDOX_Base
    {
    public:
        TLibraryDoc() : TDOX_Base(QStringLiteral("itunes_library")) { Initialize(); }
    };
    auto doc = std::make_unique<TLibraryDoc>();
    const QByteArray expected = doc->SaveTo_Bytes();
    auto* agent = new TProbeAgent(store, doc.get());
    doc.reset();
    EXPECT_TRUE(RunAgent(agent).Success);
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/P1.xml")), expected);
    EXPECT_TRUE(expected.startsWith("\xEF\xBB\xBF<?xml"));
    EXPECT_TRUE(expected.contains("<Configuration><itunes_library/></Configuration>"));

    const QString text = QStringLiteral("<Configuration><itunes_library application_version=\"Café\"/></Configuration>");
    TOutcome posted = RunAgent(new TAgent_HttpToText(store, text));
    EXPECT_TRUE(posted.Success);
    EXPECT_EQ(posted.Received, QStringLiteral("OK"));
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/P1.xml")), text.toUtf8());

    // An empty text means GET, which xml_store refuses.
    TOutcome get = RunAgent(new TAgent_HttpToText(store, QString()));
    EXPECT_EQ(get.Code, 405);
    // The logged line holds the method and target, which shows that a GET went out for the empty
    // text.
    EXPECT_EQ(sim.RequestLines().last(), QStringLiteral("GET /zaq/api/1/manage/itunes/extended?action=xml_store&itunespid=P1"));
}

TEST(HttpAgents, AbandonedAgentNeverCallsBackAndFreesWhatItReceived)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("is_ready=hang")});
    ASSERT_TRUE(sim.Started());
    const int liveBefore = TProbeDoc::Live;
    for (const char* path : {"/zaq/api/1/manage/itunes/extended?action=is_ready", "/zaq/api/1/discover"}) {
        auto* agent = new TProbeAgent(sim.Url(Path(path)));
        bool called = false;
        bool gone = false;
        QObject::connect(agent, &QObject::destroyed, [&] { gone = true; });
        agent->SetOnTerminate([&](TProbeAgent&) { called = true; });
        agent->start();
        // wait blocks until the agent's thread has finished, so Abandon meets a reply that has
        // already been received.
        if (QByteArray(path).contains("discover"))
            agent->wait(); // the reply is in; only the hand-over is pending
        agent->Abandon();
        // A hanging request is stopped, not waited for.
        EXPECT_TRUE(TestSupport::WaitFor([&] { return gone; }, std::chrono::seconds(5))) << path;
        EXPECT_FALSE(called);
    }
    // The count returns to its starting value only if every document made for both abandoned
    // agents was freed.
    EXPECT_EQ(TProbeDoc::Live, liveBefore);
}

TEST(HttpAgents, BaseRequestRecordsOnlyASuccessfulReply)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("rescan=500")});
    ASSERT_TRUE(sim.Started());
    // The base agent reads no document. On failure it leaves code 0 and an empty text, unlike the
    // typed agents, which report the status and its phrase.
    TOutcome ok = RunAgent(new TAgent_HttpToSystem_Base(sim.Url(Path("/zaq/api/1/discover"))));
    EXPECT_TRUE(ok.Success);
    EXPECT_EQ(ok.Code, 200);
    EXPECT_EQ(ok.Text, QStringLiteral("HTTP/1.1 200 OK"));
    TOutcome failed = RunAgent(new TAgent_HttpToSystem_Base(sim.Url(Path("/zaq/api/1/manage/itunes/extended?action=rescan"))));
    EXPECT_FALSE(failed.Success);
    EXPECT_EQ(failed.Code, 0);
    EXPECT_TRUE(failed.Text.isEmpty());
}
