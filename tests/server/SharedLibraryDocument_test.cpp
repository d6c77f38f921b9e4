#include "server/Agent_iTunesZaqPoster.h"
#include "server/SharedLibraryDocument.h"
#include "server/SimProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

const QString Pid = QStringLiteral("00AA11BB22CC33DD");

std::shared_ptr<const TDOC_iTunesLibrary> LibraryWithTrack(const QString& AName)
{
    auto library = std::make_shared<TDOC_iTunesLibrary>();
    library->SetPersistentID(Pid);
    auto track = std::make_unique<TDOC_iTunesLibrary_Track>();
    track->SetID(1);
    track->SetName(AName);
    track->SetPersistentID(QStringLiteral("0000000000000001"));
    library->AddTrack(std::move(track));
    return library;
}

bool PostAndWait(const QString& AAddress, std::shared_ptr<const TDOC_iTunesLibrary> ALibrary,
                 std::shared_ptr<const TSharedLibraryDocument> ADocument)
{
    auto* poster = new TAgent_iTunesZaqPoster(AAddress, std::move(ALibrary), QStringList());
    poster->SetSharedDocument(std::move(ADocument));
    bool done = false;
    bool success = false;
    poster->SetOnTerminate([&](TAgent_iTunesZaqPoster& A) {
        success = A.Success();
        done = true;
    });
    poster->start();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return done; }, std::chrono::seconds(30)));
    return success;
}

} // namespace

TEST(SharedLibraryDocument, BuiltOnceForEveryCallerWhateverTheThread)
{
    const auto library = LibraryWithTrack(QStringLiteral("Only"));
    const TSharedLibraryDocument document(library);
    std::vector<std::future<QByteArray>> callers;
    for (int i = 0; i < 4; ++i)
        callers.push_back(std::async(std::launch::async, [&] { return document.Bytes(); }));
    std::vector<QByteArray> results;
    for (auto& c : callers)
        results.push_back(c.get());
    EXPECT_EQ(results.front(), library->SaveTo_Bytes());
    for (const QByteArray& r : results)
        EXPECT_EQ(r.constData(), results.front().constData()); // one buffer, shared
    EXPECT_TRUE(TSharedLibraryDocument(nullptr).Bytes().isEmpty());
}

TEST(SharedLibraryDocument, APosterSendsTheSharedDocumentOfItsOwnLibraryOnly)
{
    TSimProcess sim(QStringLiteral("127.0.41.20"));
    ASSERT_TRUE(sim.Started());
    const QString stored = sim.Root() + QLatin1Char('/') + Pid + QStringLiteral(".xml");
    const auto mine = LibraryWithTrack(QStringLiteral("Mine"));
    const auto other = LibraryWithTrack(QStringLiteral("Other"));

    struct TCase
    {
        const char* What;
        std::shared_ptr<const TSharedLibraryDocument> Document;
    };
    const TCase cases[] = {
        {"its own library's", std::make_shared<TSharedLibraryDocument>(mine)},
        {"another library's", std::make_shared<TSharedLibraryDocument>(other)},
        {"none", nullptr},
    };
    for (const TCase& c : cases) {
        QFile::remove(stored);
        EXPECT_TRUE(PostAndWait(sim.Address(), mine, c.Document)) << c.What;
        EXPECT_EQ(TestSupport::ReadFile(stored), mine->SaveTo_Bytes()) << c.What;
    }
}
