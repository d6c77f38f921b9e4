/*
 * Tests that a shared library document writes its library's saved bytes to a file once and gives
 * each caller a separate reader, that it keeps the bytes in memory when its folder cannot take a
 * file, and that it gives no reader at all for a null library. It also checks that a poster
 * uploads its own library's bytes whatever shared document it is handed. LibraryWithTrack builds a
 * one-track library under a fixed persistent ID. PostAndWait runs a poster until it terminates and
 * returns the success it reported.
 */
#include "server/Agent_iTunesZaqPoster.h"
#include "server/SharedLibraryDocument.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <future>
#include <vector>

namespace {

// Every library built here uses this ID, so the simulated server stores each upload under the same
// name, Pid followed by ".xml".
const QString Pid = QStringLiteral("00AA11BB22CC33DD");

// Track ID and persistent ID are fixed, so two libraries built here differ only through AName, and
// therefore so do their saved bytes.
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
    // The terminate callback is the only place success is set, and done is set after it, so once
    // the wait below sees done the result has already been written.
    poster->SetOnTerminate([&](TAgent_iTunesZaqPoster& A) {
        success = A.Success();
        done = true;
    });
    poster->start();
    // If the poster has not terminated within 30 seconds, this check fails and the function
    // returns false.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return done; }, std::chrono::seconds(30)));
    return success;
}

} // namespace

TEST(SharedLibraryDocument, MadeOnceOnDiskAndReadWholeByEveryCallerWhateverTheThread)
{
    const auto library = LibraryWithTrack(QStringLiteral("Only"));
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // The document is given the temporary folder, so any file it makes lands there and the
    // emptiness check at the end applies to it.
    const TSharedLibraryDocument document(library, directory.path());
    // Readers on several threads at once, each reading in small steps, so that
    // one reader's place never moves another's.
    std::vector<std::future<QByteArray>> callers;
    for (int i = 0; i < 4; ++i)
        callers.push_back(std::async(std::launch::async, [&] {
            const std::unique_ptr<QIODevice> body = document.Open();
            QByteArray bytes;
            while (body && !body->atEnd()) {
                // Each read takes only 7 bytes, so every reader makes many calls while the others
                // are also reading. A shared read position would then scramble the bytes that come
                // back.
                const QByteArray piece = body->read(7);
                if (piece.isEmpty())
                    break;
                bytes += piece;
            }
            return bytes;
        }));
    // Every reader must get exactly the library's saved bytes, no more and no less.
    for (auto& c : callers)
        EXPECT_EQ(c.get(), library->SaveTo_Bytes());
    // After the concurrent reads the body is held on disk, and a fresh reader reports the full
    // size.
    EXPECT_TRUE(document.OnDisk());
    EXPECT_EQ(document.Open()->size(), library->SaveTo_Bytes().size());
    // Unnamed: nothing is left behind to clean up, even after a crash.
    EXPECT_TRUE(QDir(directory.path()).isEmpty());
}

TEST(SharedLibraryDocument, HeldInMemoryWhereNoFileCanBeWrittenAndAbsentWhenItCannotBeMade)
{
    const auto library = LibraryWithTrack(QStringLiteral("Only"));
    // No new file can be created under /proc, so the document has to hold the bytes in memory.
    // Open must still return a reader with the whole content.
    const TSharedLibraryDocument nowhere(library, QStringLiteral("/proc/arvelle-no-such-place"));
    const std::unique_ptr<QIODevice> body = nowhere.Open();
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(nowhere.OnDisk());
    EXPECT_EQ(body->readAll(), library->SaveTo_Bytes());

    // With a null library there is nothing to write, and Open returns null rather than an empty
    // reader.
    EXPECT_EQ(TSharedLibraryDocument(nullptr).Open(), nullptr);
}

TEST(SharedLibraryDocument, APosterSendsTheSharedDocumentOfItsOwnLibraryOnly)
{
    TSimProcess sim(QStringLiteral("127.0.41.20"));
    ASSERT_TRUE(sim.Started());
    // This is where the simulated server keeps an upload, named after the library's persistent ID.
    const QString stored = sim.Root() + QLatin1Char('/') + Pid + QStringLiteral(".xml");
    const auto mine = LibraryWithTrack(QStringLiteral("Mine"));
    const auto other = LibraryWithTrack(QStringLiteral("Other"));

    struct TCase
    {
        const char* What;
        std::shared_ptr<const TSharedLibraryDocument> Document;
    };
    // The cases are a matching document, a document of a different library, and none at all. Every
    // case must store mine's bytes, so a mismatched document is never sent in place of the
    // poster's own library.
    const TCase cases[] = {
        {"its own library's", std::make_shared<TSharedLibraryDocument>(mine)},
        {"another library's", std::make_shared<TSharedLibraryDocument>(other)},
        {"none", nullptr},
    };
    for (const TCase& c : cases) {
        // The stored file is removed before each case, so the comparison sees only this case's
        // upload.
        QFile::remove(stored);
        EXPECT_TRUE(PostAndWait(sim.Address(), mine, c.Document)) << c.What;
        EXPECT_EQ(TestSupport::ReadFile(stored), mine->SaveTo_Bytes()) << c.What;
    }
}
