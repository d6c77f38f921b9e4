#include "server/Agent_iTunesZaqPoster.h"

#include "core/FileAge.h"
#include "dataobject/Zyph_UriCoder.h"
#include "server/Constants.h"

#include <ctime>

#include <future>
#include <system_error>

namespace {

const QString NotReady = QStringLiteral("The Corvana is not ready for iTunes.");
const QString NoLibrary = QStringLiteral("No library to process.");
const QString NoPersistentID = QStringLiteral("iTunes is missing a Persistent ID");
const QString StoppedAnswering = QStringLiteral("The Corvana stopped answering.");
const QString NoDocument = QStringLiteral("The library document could not be made.");

} // namespace

TAgent_iTunesZaqPoster::TAgent_iTunesZaqPoster(QString AIPAddress, const TDOC_iTunesLibrary* AXmlLibrary,
                                               const QStringList* AExtensions)
    : FIPAddress(std::move(AIPAddress))
{
    if (AXmlLibrary)
        FData = std::make_shared<const TDOC_iTunesLibrary>(*AXmlLibrary);
    if (AExtensions)
        FExtensions = *AExtensions;
}

TAgent_iTunesZaqPoster::TAgent_iTunesZaqPoster(QString AIPAddress, std::shared_ptr<const TDOC_iTunesLibrary> AXmlLibrary,
                                               QStringList AExtensions)
    : FIPAddress(std::move(AIPAddress)), FData(std::move(AXmlLibrary)), FExtensions(std::move(AExtensions))
{
}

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
        if (shared && shared->Library() != FData.get())
            shared.reset();
        const auto build = [data = FData, shared] { return shared ? shared->Bytes() : data->SaveTo_Bytes(); };
        std::future<QByteArray> document;
        try {
            document = std::async(std::launch::async, build);
        } catch (const std::system_error&) {
            // No thread to spare: built after the walk instead.
        }
        Walk(client);
        if (FUnanswered >= MaxUnanswered) {
            // Another request would only cost another time-out.
            FErrorMsg = StoppedAnswering;
        } else {
            FPhase = TPosterProgress::TPhase::Library;
            FSuccess = UploadLibrary(client, document.valid() ? document.get() : build());
        }
    }
    FPhase = TPosterProgress::TPhase::Done;
}

bool TAgent_iTunesZaqPoster::Walk(THttpClient& AClient)
{
    FPhase = TPosterProgress::TPhase::Walking;
    FTracksTotal = FData->TrackCount();
    // Every query is this and the track's relative name.
    const QByteArray queryStart = (Url(QStringLiteral("media_getdts")) + QStringLiteral("&itunespid=") +
                                   TUriCoder::Encode(FPid) + QStringLiteral("&relname="))
                                      .toUtf8();
    QByteArray query = queryStart;
    ::tzset(); // file times follow the time zone as it is now
    for (const auto& track : FData->Tracks()) {
        if (Terminated() || FUnanswered >= MaxUnanswered)
            return false;
        ++FTracksExamined;
        if (!ExtensionAccepted(track->HostLocation(), FExtensions))
            continue;
        const QString localPath = TUriCoder::DecodeUTF8(track->HostLocation());
        const auto local = LocalFile(localPath);
        if (!local)
            continue;
        ++FTracksAccepted;
        const QString relName = TUriCoder::DecodeUTF8(track->RelativeLocation());
        query.truncate(queryStart.size());
        TUriCoder::AppendEncoded(query, relName);
        const TDateTime serverTime = ServerTime(AClient, query);
        if (FUnanswered >= MaxUnanswered)
            return false;
        if (local->Time > serverTime) {
            ++FFilesToUpload;
            FBytesToUpload += local->Size;
            UploadFile(AClient, localPath, relName, local->Size);
        }
    }
    return true;
}

TDateTime TAgent_iTunesZaqPoster::ServerTime(THttpClient& AClient, const QByteArray& AUrl)
{
    const THttpReply reply = AClient.GetEncoded(AUrl);
    NoteAnswer(reply);
    if (!reply.IsOK())
        return 0;
    // A line break after the timestamp must not turn its seconds into 0.
    return TiTunesLibrary_DateTimeHelper::TryFromString(QString::fromUtf8(reply.Body).trimmed()).value_or(0);
}

bool TAgent_iTunesZaqPoster::UploadFile(THttpClient& AClient, const QString& ALocalPath, const QString& ARelName,
                                        std::int64_t ASize)
{
    const auto localTime = LocalFileTime(ALocalPath);
    if (!localTime) {
        ++FFilesFailed;
        return false;
    }
    const QString url = Url(QStringLiteral("media_store")) + QStringLiteral("&itunespid=") + TUriCoder::Encode(FPid) +
                        QStringLiteral("&relname=") + TUriCoder::Encode(ARelName) + QStringLiteral("&dts=") +
                        TUriCoder::Encode(TiTunesLibrary_DateTimeHelper::ToString(*localTime));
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

bool TAgent_iTunesZaqPoster::UploadLibrary(THttpClient& AClient, const QByteArray& ADocument)
{
    // Never an empty or broken document: the server would take it for the library.
    if (ADocument.isEmpty()) {
        FErrorMsg = NoDocument;
        return false;
    }
    const THttpReply reply =
        AClient.Post(Url(QStringLiteral("xml_store")) + QStringLiteral("&itunespid=") + TUriCoder::Encode(FPid), ADocument);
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
