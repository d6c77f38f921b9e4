/*
 * Tests the agent that reads an iTunes property-list XML file in the background. The tests check
 * that it reports back once, on the main thread, through the SetOnTerminate callback. On success
 * it delivers the parsed library together with the file's age. On failure it delivers an error
 * message with a data age of 0 and skips the pause. An agent that has been abandoned destroys
 * itself without calling back.
 */
#include "library/Agent_iTunesXmlParser.h"

#include "PListFixture.h"
#include "core/FileAge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

namespace {

using F = TPListFixture;

// Records everything the terminate callback observed, so assertions can run on the test thread
// after the callback has returned.
struct TResult
{
    bool Called = false;
    bool OnMainThread = false;
    bool Success = false;
    QString ErrorMsg;
    // Stays 0 unless the callback runs; failures must also report 0, so the test cases compare
    // against that value directly.
    std::int32_t DataAge = 0;
    QByteArray Copied; // the library copied as the monitor does
    QByteArray Taken;  // the library taken over without a copy
    // Starts at -1 so a run whose callback never reached this point cannot pass as an empty
    // library.
    int TrackCount = -1;
};

// Starts an agent on APath with APauseMs of pause and blocks until its callback has fired. The
// callback writes into the local result by reference, so waiting for Called must finish before
// result is returned. DrainEvents then processes any events still queued after the callback.
TResult RunAgent(const QString& APath, int APauseMs = 0)
{
    TResult result;
    auto* agent = new TAgent_iTunesXmlParser(APath, APauseMs);
    EXPECT_EQ(agent->FQFilename(), APath);
    agent->SetOnTerminate([&](TAgent_iTunesXmlParser& AA) {
        result.Called = true;
        result.OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        result.Success = AA.Success();
        result.ErrorMsg = AA.ErrorMsg();
        result.DataAge = AA.DataAge();
        // The copy must be made before TakeData: taking moves the library out and leaves Data()
        // holding an empty library, which the next lines check.
        result.Copied = TDOC_iTunesLibrary(*AA.Data()).SaveTo_Bytes();
        const std::unique_ptr<TDOC_iTunesLibrary> taken = AA.TakeData();
        result.Taken = taken->SaveTo_Bytes();
        result.TrackCount = taken->TrackCount();
        EXPECT_EQ(AA.Data()->TrackCount(), 0);
    });
    agent->start();
    // WaitFor polls until the callback sets Called, which lets the agent's cross-thread delivery
    // run.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return result.Called; }));
    TestSupport::DrainEvents();
    return result;
}

} // namespace

TEST(Agent_iTunesXmlParser, ReportsTheLibraryAndTheFileAgeOnTheMainThread)
{
    F files;
    const QString path
        = files.Write(F::PList(F::Key("Library Persistent ID", "string", "L") + F::Tracks(F::Track(1, "A") + F::Track(2, "B"))
                               + F::Playlists(F::Playlist("p", F::ItemID(2)))));
    const TResult r = RunAgent(path);
    ASSERT_TRUE(r.Called);
    EXPECT_TRUE(r.OnMainThread);
    EXPECT_TRUE(r.Success);
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    // The age reported must match FileAge on the same path, and the positive check below rules out
    // both values being 0.
    EXPECT_EQ(r.DataAge, FileAge(path));
    EXPECT_GT(r.DataAge, 0);
    EXPECT_EQ(r.TrackCount, 2);
    // Taking the library over gives what the copy gives.
    EXPECT_EQ(r.Taken, r.Copied);
    TDOC_iTunesLibrary direct;
    QString error;
    // Reading the same file synchronously must give the same serialized bytes as the agent's
    // result.
    ASSERT_TRUE(TDOC_iTunesLibrary::ReadFromPListXML(path, &direct, error));
    EXPECT_EQ(r.Taken, direct.SaveTo_Bytes());
}

TEST(Agent_iTunesXmlParser, FailuresAreValuesWithDataAgeZero)
{
    F files;
    struct TCase
    {
        const char* What;
        QString Path;
        QString Message;
    };
    // A path inside the fixture directory that is never written, so the file is missing.
    const QString missing = files.FDir.filePath(QStringLiteral("none.xml"));
    const TCase cases[] = {
        {"missing file", missing, QStringLiteral("iTunes Music Library XML not found at (") + missing + u')'},
        {"no property list", files.Write("<dict/>", QStringLiteral("a.xml")),
         QStringLiteral("This doesn't look like a PList. (Missing \"plist\" root)")},
        {"invalid date",
         files.Write(F::PList(F::Tracks(F::Track(1, "A", F::Key("Date Added", "date", "2019-02-30")))), QStringLiteral("b.xml")),
         QStringLiteral("Invalid date in iTunes Music Library XML: \"2019-02-30\"")},
    };
    for (const TCase& c : cases) {
        // A failure never waits for the pause.
        QElapsedTimer timer;
        timer.start();
        // The 5000 ms pause combined with the 4000 ms bound below shows that a failed read calls
        // back without pausing.
        const TResult r = RunAgent(c.Path, 5000);
        EXPECT_LT(timer.elapsed(), 4000) << c.What;
        EXPECT_TRUE(r.Called) << c.What;
        EXPECT_FALSE(r.Success) << c.What;
        EXPECT_EQ(r.DataAge, 0) << c.What;
        EXPECT_EQ(r.ErrorMsg, c.Message) << c.What;
    }
}

TEST(Agent_iTunesXmlParser, PausesAfterASuccessfulRead)
{
    F files;
    const QString path = files.Write(F::PList(F::Tracks(F::Track(1, "A"))));
    QElapsedTimer timer;
    timer.start();
    // On success the callback only comes after the pause, so at least 300 ms must have passed.
    const TResult r = RunAgent(path, 300);
    EXPECT_TRUE(r.Success);
    EXPECT_GE(timer.elapsed(), 300);
}

TEST(Agent_iTunesXmlParser, AnAbandonedAgentFreesItselfWithoutCallingBack)
{
    F files;
    const QString path = files.Write(F::PList(F::Tracks(F::Track(1, "A"))));
    bool called = false;
    // QPointer becomes null once the agent object is destroyed. The 60000 ms pause means the only
    // way it can vanish within the 5 s wait is through Abandon.
    QPointer<TAgent_iTunesXmlParser> agent = new TAgent_iTunesXmlParser(path, 60000);
    agent->SetOnTerminate([&](TAgent_iTunesXmlParser&) { called = true; });
    agent->start();
    agent->Abandon();
    // Abandoning cuts the pause short.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return agent.isNull(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(called);
}
