#pragma once

#include "core/Agent.h"
#include "library/Data_iTunesLibrary.h"
#include "net/HttpClient.h"
#include "server/ServerReplyBounds.h"
#include "server/SharedLibraryDocument.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// Where a post stands; readable from any thread while the poster lives.
struct TPosterProgress
{
    enum class TPhase : std::uint8_t { Starting, Readiness, Walking, Library, Done };
    TPhase Phase = TPhase::Starting;
    int TracksTotal = 0;
    int TracksExamined = 0;
    // Examined tracks whose extension is accepted and whose file exists.
    int TracksAccepted = 0;
    int FilesToUpload = 0;
    int FilesUploaded = 0;
    int FilesFailed = 0;
    std::int64_t BytesToUpload = 0;
    // Whole files sent plus what the file in flight has sent so far.
    std::int64_t BytesUploaded = 0;
    // Relative name of the file being sent; empty between files.
    QString FileInFlight;
};

// Sends one library to one server: readiness, then every accepted track whose
// local file is newer than the server's copy, then the library document. All
// requests of a post share one connection; files are streamed from disk. A
// server that stops answering ends the post after a few requests.
class TAgent_iTunesZaqPoster : public TAgentOf<TAgent_iTunesZaqPoster>
{
public:
    // After this many requests in a row without any reply the server counts
    // as gone: the post ends without the library upload.
    static constexpr int MaxUnanswered = 3;

    // Takes deep copies of the library and the extensions (each with its
    // leading dot; none or empty accepts every file).
    TAgent_iTunesZaqPoster(QString AIPAddress, const TDOC_iTunesLibrary* AXmlLibrary, const QStringList* AExtensions);
    // Shares a library that nobody changes any more instead of copying it.
    TAgent_iTunesZaqPoster(QString AIPAddress, std::shared_ptr<const TDOC_iTunesLibrary> AXmlLibrary, QStringList AExtensions);

    const QString& IPAddress() const { return FIPAddress; }
    const TDOC_iTunesLibrary* Data() const { return FData.get(); }
    const QStringList& Extensions() const { return FExtensions; }
    bool Success() const { return FSuccess; }
    const QString& ErrorMsg() const { return FErrorMsg; }
    bool Status_DriveOK() const { return FStatus_DriveOK; }

    TPosterProgress Progress() const;

    // Before start(); tests shorten them.
    void SetLimits(const THttpLimits& ALimits) { FLimits = ALimits; }
    // The library document's wait for its reply (the slow bound); before start().
    void SetReplyBounds(const TServerReplyBounds& ABounds) { FReplyBounds = ABounds; }
    // Timestamp queries kept in flight at once, each on a connection of its
    // own beside the one for readiness, uploads and the library document.
    // Before start(); 1 makes every request on that one connection.
    static constexpr int DefaultConnections = 4;
    void SetConnections(int ACount) { FConnections = std::max(1, ACount); }
    // Before start(): the document of this poster's library, shared with the
    // other posts of it. One of another library is not used.
    void SetSharedDocument(std::shared_ptr<const TSharedLibraryDocument> ADocument) { FSharedDocument = std::move(ADocument); }

    // The track's extension (from the last "." of its host location, unless a
    // backslash or colon follows it) is one of AExtensions, ignoring case.
    static bool ExtensionAccepted(const QString& AHostLocation, const QStringList& AExtensions);
    // The file's modification time in local time, at two-second resolution.
    static std::optional<TDateTime> LocalFileTime(const QString& APath);

protected:
    void Execute() override;

private:
    struct TLocalFile
    {
        TDateTime Time = 0;
        std::int64_t Size = 0;
    };
    // LocalFileTime and the size, from one look at the file.
    static std::optional<TLocalFile> LocalFile(const QString& APath);

    QString Url(const QString& AAction) const;
    // One track's share of the walk, up to the server's answer.
    struct TStep
    {
        // Its extension is accepted and its file exists.
        bool Accepted = false;
        QString LocalPath;
        QString RelName;
        TLocalFile Local;
        TDateTime ServerTime = 0;
        bool Unanswered = false;
    };

    bool Walk(THttpClient& AClient);
    // The walk with the timestamp queries on a pool of connections; nothing
    // when no thread could be had for them.
    std::optional<bool> WalkAhead(THttpClient& AClient, const QByteArray& AQueryStart);
    // Safe on any thread.
    TStep Prepare(const TDOC_iTunesLibrary_Track& ATrack) const;
    static void Query(THttpClient& AClient, QByteArray& AQuery, qsizetype AStartSize, TStep& AStep);
    // Takes the step in track order: counts it and uploads the file when it is
    // newer; false when the server stopped answering.
    bool Consume(THttpClient& AClient, const TStep& AStep);
    bool UploadFile(THttpClient& AClient, const QString& ALocalPath, const QString& ARelName, std::int64_t ASize);
    bool UploadLibrary(THttpClient& AClient, const TSharedLibraryDocument& ADocument);
    // Records the outcome of a failed upload in FErrorMsg.
    void NoteFailure(const THttpReply& AReply);
    // Counts requests in a row that got no reply at all.
    void NoteAnswer(const THttpReply& AReply);
    void SetFileInFlight(const QString& ARelName);

    QString FIPAddress;
    std::shared_ptr<const TDOC_iTunesLibrary> FData;
    std::shared_ptr<const TSharedLibraryDocument> FSharedDocument;
    QStringList FExtensions;
    bool FSuccess = false;
    QString FErrorMsg;
    bool FStatus_DriveOK = false;
    THttpLimits FLimits;
    TServerReplyBounds FReplyBounds;
    int FConnections = DefaultConnections;
    QString FPid;
    bool FSendingFile = false;
    int FUnanswered = 0;

    std::atomic<TPosterProgress::TPhase> FPhase{TPosterProgress::TPhase::Starting};
    std::atomic<int> FTracksTotal{0}, FTracksExamined{0}, FTracksAccepted{0};
    std::atomic<int> FFilesToUpload{0}, FFilesUploaded{0}, FFilesFailed{0};
    std::atomic<std::int64_t> FBytesToUpload{0}, FBytesDone{0}, FBytesInFlight{0};
    mutable std::mutex FInFlightLock;
    QString FFileInFlight;
};
