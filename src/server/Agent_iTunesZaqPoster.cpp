#include "server/Agent_iTunesZaqPoster.h"

#include "core/FileAge.h"
#include "dataobject/Zyph_UriCoder.h"
#include "server/Constants.h"

#include <QIODevice>
#include <QScopeGuard>

#include <ctime>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const QString NotReady = QStringLiteral("The Corvana is not ready for iTunes.");
const QString NoLibrary = QStringLiteral("No library to process.");
const QString NoPersistentID = QStringLiteral("iTunes is missing a Persistent ID");
const QString StoppedAnswering = QStringLiteral("The Corvana stopped answering.");
const QString NoDocument = QStringLiteral("The library document could not be made.");

} // namespace

TAgent_iTunesZaqPoster::TAgent_iTunesZaqPoster(QString AIPAddress, const TDOC_iTunesLibrary* AXmlLibrary, const QStringList* AExtensions)
    : FIPAddress(std::move(AIPAddress))
{
    if (AXmlLibrary)
        FData = std::make_shared<const TDOC_iTunesLibrary>(*AXmlLibrary);
    if (AExtensions)
        FExtensions = *AExtensions;
}

TAgent_iTunesZaqPoster::TAgent_iTunesZaqPoster(QString AIPAddress, std::shared_ptr<const TDOC_iTunesLibrary> AXmlLibrary,
                                               QStringList AExtensions)
    : FIPAddress(std::move(AIPAddress))
    , FData(std::move(AXmlLibrary))
    , FExtensions(std::move(AExtensions))
{}

TPosterProgress TAgent_iTunesZaqPoster::Progress() const
{
    TPosterProgress p;
    p.Phase = FPhase;
    p.TracksTotal = FTracksTotal;
    p.TracksExamined = FTracksExamined;
    p.TracksAccepted = FTracksAccepted;
    p.FilesToUpload = FFilesToUpload;
    p.FilesUploaded = FFilesUploaded;
    p.FilesFailed = FFilesFailed;
    p.BytesToUpload = FBytesToUpload;
    p.BytesUploaded = FBytesDone + FBytesInFlight;
    std::lock_guard lock(FInFlightLock);
    p.FileInFlight = FFileInFlight;
    return p;
}

bool TAgent_iTunesZaqPoster::ExtensionAccepted(const QString& AHostLocation, const QStringList& AExtensions)
{
    if (AExtensions.isEmpty())
        return true;
    qsizetype at = AHostLocation.size() - 1;
    while (at >= 0 && AHostLocation[at] != u'.' && AHostLocation[at] != u'\\' && AHostLocation[at] != u':')
        --at;
    if (at < 0 || AHostLocation[at] != u'.')
        return false;
    const QStringView extension = QStringView(AHostLocation).mid(at);
    for (const QString& entry : AExtensions)
        if (extension.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<TDateTime> TAgent_iTunesZaqPoster::LocalFileTime(const QString& APath)
{
    const auto file = LocalFile(APath);
    return file ? std::optional(file->Time) : std::nullopt;
}

std::optional<TAgent_iTunesZaqPoster::TLocalFile> TAgent_iTunesZaqPoster::LocalFile(const QString& APath)
{
    const auto info = LocalFileInfo(APath);
    if (!info)
        return std::nullopt;
    TDateTimeParts parts;
    parts.Year = info->Year;
    parts.Month = info->Month;
    parts.Day = info->Day;
    parts.Hour = info->Hour;
    parts.Minute = info->Minute;
    parts.Second = info->Second - info->Second % 2; // the resolution of packed file dates
    const auto time = DateTimeUtil::TryEncodeDateTime(parts);
    if (!time)
        return std::nullopt;
    return TLocalFile{*time, info->Size};
}

QString TAgent_iTunesZaqPoster::Url(const QString& AAction) const
{
    return TUriTool_ServerSystemAPI::GetUrl(FIPAddress, sarpManage_iTunes_Extended, AAction);
}

void TAgent_iTunesZaqPoster::Execute()
{
    FSuccess = false;
    // One client for the whole post, so every request reuses one connection.
    // Cancelling does not cut a request short: the walk stops between tracks.
    THttpClient client;
    client.SetLimits(FLimits);
    client.SetProgress([this](std::int64_t ASent, std::int64_t) {
        if (FSendingFile)
            FBytesInFlight = ASent;
    });

    FPhase = TPosterProgress::TPhase::Readiness;
    FStatus_DriveOK = false;
    const THttpReply ready = client.Get(Url(QStringLiteral("is_ready")));
    FStatus_DriveOK = ready.IsOK();
    if (!FStatus_DriveOK) {
        FErrorMsg = NotReady;
    } else if (!FData) {
        FErrorMsg = NoLibrary;
    } else if ((FPid = FData->PersistentID()).isEmpty()) {
        FErrorMsg = NoPersistentID;
    } else {
        // The walk mostly waits on the server; the document is built meanwhile,
        // once, from the same unchanging library.
        // Let go of on this thread when the post ends, the last one freeing it.
        std::shared_ptr<const TSharedLibraryDocument> shared = std::move(FSharedDocument);
        if (!shared || shared->Library() != FData.get())
            shared = std::make_shared<const TSharedLibraryDocument>(FData);
        std::future<void> made;
        try {
            made = std::async(std::launch::async, [shared] { shared->Make(); });
        } catch (const std::system_error&) {
            // No thread to spare: made after the walk instead.
        }
        Walk(client);
        if (made.valid())
            made.get();
        if (FUnanswered >= MaxUnanswered) {
            // Another request would only cost another time-out.
            FErrorMsg = StoppedAnswering;
        } else {
            FPhase = TPosterProgress::TPhase::Library;
            FSuccess = UploadLibrary(client, *shared);
        }
    }
    FPhase = TPosterProgress::TPhase::Done;
}

TAgent_iTunesZaqPoster::TStep TAgent_iTunesZaqPoster::Prepare(const TDOC_iTunesLibrary_Track& ATrack) const
{
    TStep step;
    const QString hostLocation = ATrack.HostLocation();
    if (!ExtensionAccepted(hostLocation, FExtensions))
        return step;
    step.LocalPath = TUriCoder::DecodeUTF8(hostLocation);
    const auto local = LocalFile(step.LocalPath);
    if (!local)
        return step;
    step.Accepted = true;
    step.Local = *local;
    step.RelName = TUriCoder::DecodeUTF8(ATrack.RelativeLocation());
    return step;
}

void TAgent_iTunesZaqPoster::Query(THttpClient& AClient, QByteArray& AQuery, qsizetype AStartSize, TStep& AStep)
{
    AQuery.truncate(AStartSize);
    TUriCoder::AppendEncoded(AQuery, AStep.RelName);
    const THttpReply reply = AClient.GetEncoded(AQuery);
    AStep.Unanswered = reply.Unanswered();
    // A line break after the timestamp must not turn its seconds into 0.
    AStep.ServerTime = reply.IsOK() ? TiTunesLibrary_DateTimeHelper::TryFromString(QString::fromUtf8(reply.Body).trimmed()).value_or(0) : 0;
}

bool TAgent_iTunesZaqPoster::Consume(THttpClient& AClient, const TStep& AStep)
{
    ++FTracksExamined;
    if (!AStep.Accepted)
        return true;
    ++FTracksAccepted;
    FUnanswered = AStep.Unanswered ? FUnanswered + 1 : 0;
    if (FUnanswered >= MaxUnanswered)
        return false;
    if (AStep.Local.Time > AStep.ServerTime) {
        ++FFilesToUpload;
        FBytesToUpload += AStep.Local.Size;
        UploadFile(AClient, AStep.LocalPath, AStep.RelName, AStep.Local.Size);
    }
    return true;
}

bool TAgent_iTunesZaqPoster::Walk(THttpClient& AClient)
{
    FPhase = TPosterProgress::TPhase::Walking;
    FTracksTotal = FData->TrackCount();
    // Every query is this and the track's relative name.
    const QByteArray queryStart
        = (Url(QStringLiteral("media_getdts")) + QStringLiteral("&itunespid=") + TUriCoder::Encode(FPid) + QStringLiteral("&relname="))
              .toUtf8();
    ::tzset(); // file times follow the time zone as it is now
    if (FConnections > 1 && FData->TrackCount() > 1)
        if (const auto walked = WalkAhead(AClient, queryStart))
            return *walked;
    QByteArray query = queryStart;
    for (const auto& track : FData->Tracks()) {
        if (Terminated() || FUnanswered >= MaxUnanswered)
            return false;
        TStep step = Prepare(*track);
        if (step.Accepted)
            Query(AClient, query, queryStart.size(), step);
        if (!Consume(AClient, step))
            return false;
    }
    return true;
}

// The timestamp queries run ahead of the walk on a pool of connections of
// their own; the walk takes their answers in track order and makes every
// upload itself, over the poster's connection, so uploads stay one at a time
// and each follows its own query.
std::optional<bool> TAgent_iTunesZaqPoster::WalkAhead(THttpClient& AClient, const QByteArray& AQueryStart)
{
    const auto& tracks = FData->Tracks();
    const std::size_t count = tracks.size();
    // Enough answers waiting to cover an upload, few enough that a cancel
    // leaves little asked for nothing.
    const std::size_t window = std::size_t(FConnections) * 8;
    struct TSlot
    {
        bool Ready = false;
        TStep Step;
    };
    std::vector<TSlot> slots(window);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0;     // the next track a query worker takes
    std::size_t consumed = 0; // the tracks the walk has taken
    bool stop = false;

    const auto queryWorker = [&] {
        THttpClient client;
        client.SetLimits(FLimits);
        QByteArray query = AQueryStart;
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return stop || next >= count || next < consumed + window; });
                if (stop || next >= count || Terminated())
                    return;
                index = next++;
            }
            TStep step = Prepare(*tracks[index]);
            if (step.Accepted)
                Query(client, query, AQueryStart.size(), step);
            {
                std::lock_guard guard(lock);
                slots[index % window] = {true, std::move(step)};
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    try {
        for (int i = 0; i < FConnections; ++i)
            workers.emplace_back(queryWorker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones there are do the work.
    }
    const auto finish = qScopeGuard([&] {
        {
            std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& worker : workers)
            worker.join();
    });
    if (workers.empty())
        return std::nullopt;

    for (std::size_t index = 0; index < count; ++index) {
        if (Terminated() || FUnanswered >= MaxUnanswered)
            return false;
        TStep step;
        {
            std::unique_lock guard(lock);
            TSlot& slot = slots[index % window];
            // A cancel is seen while waiting, not only between tracks.
            while (!slot.Ready) {
                if (Terminated())
                    return false;
                changed.wait_for(guard, std::chrono::milliseconds(50));
            }
            step = std::move(slot.Step);
            slot.Ready = false;
            consumed = index + 1;
        }
        changed.notify_all();
        if (!Consume(AClient, step))
            return false;
    }
    return true;
}

bool TAgent_iTunesZaqPoster::UploadFile(THttpClient& AClient, const QString& ALocalPath, const QString& ARelName, std::int64_t ASize)
{
    const auto localTime = LocalFileTime(ALocalPath);
    if (!localTime) {
        ++FFilesFailed;
        return false;
    }
    const QString url = Url(QStringLiteral("media_store")) + QStringLiteral("&itunespid=") + TUriCoder::Encode(FPid)
        + QStringLiteral("&relname=") + TUriCoder::Encode(ARelName) + QStringLiteral("&dts=")
        + TUriCoder::Encode(TiTunesLibrary_DateTimeHelper::ToString(*localTime));
    SetFileInFlight(ARelName);
    FSendingFile = true;
    const THttpReply reply = AClient.PostFile(url, ALocalPath);
    FSendingFile = false;
    NoteAnswer(reply);
    const bool ok = reply.IsOK();
    FBytesInFlight = 0;
    SetFileInFlight(QString());
    if (ok) {
        FBytesDone += ASize;
        ++FFilesUploaded;
    } else {
        ++FFilesFailed;
        NoteFailure(reply);
    }
    return ok;
}

bool TAgent_iTunesZaqPoster::UploadLibrary(THttpClient& AClient, const TSharedLibraryDocument& ADocument)
{
    // Never an empty or broken document: the server would take it for the library.
    const std::unique_ptr<QIODevice> body = ADocument.Open();
    if (!body) {
        FErrorMsg = NoDocument;
        return false;
    }
    // A server may think for minutes over a large document before it answers.
    AClient.SetLimits(FReplyBounds.LimitsFor(QStringLiteral("xml_store"), FLimits));
    const THttpReply reply
        = AClient.PostDevice(Url(QStringLiteral("xml_store")) + QStringLiteral("&itunespid=") + TUriCoder::Encode(FPid), *body);
    if (reply.IsOK())
        return true;
    NoteFailure(reply);
    // A 2xx other than 200 keeps the message of an earlier failure; without
    // one, the status says what came back.
    if (FErrorMsg.isEmpty())
        FErrorMsg = reply.FailureText();
    return false;
}

void TAgent_iTunesZaqPoster::NoteFailure(const THttpReply& AReply)
{
    // A whole 2xx reply other than 200 fails without a message of its own.
    if (AReply.Success())
        return;
    FErrorMsg = AReply.FailureText();
}

void TAgent_iTunesZaqPoster::NoteAnswer(const THttpReply& AReply)
{
    FUnanswered = AReply.Unanswered() ? FUnanswered + 1 : 0;
}

void TAgent_iTunesZaqPoster::SetFileInFlight(const QString& ARelName)
{
    std::lock_guard lock(FInFlightLock);
    FFileInFlight = ARelName;
}
