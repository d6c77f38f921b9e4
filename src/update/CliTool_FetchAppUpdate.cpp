/*
 * A worker thread downloads the update descriptor and parses it. When the descriptor announces a
 * newer version with a complete setup entry, the worker fetches the updater program into memory
 * for the EXE kind, or streams the archive into a temporary file for the ZIP kind. The checker on
 * the main thread runs one worker per check and forgets any earlier one. When the current worker
 * reports that it terminated, the checker takes over its descriptor, updater bytes, archive file
 * and failure text. Afterwards the checker can write the updater to a fresh private file and start
 * it elevated, or copy the archive to a chosen path.
 */
#include "update/CliTool_FetchAppUpdate.h"

#include "net/HttpClient.h"
#include "update/Util_LaunchShellApp.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

// --- the worker ----------------------------------------------------------------

TFetchThread::TFetchThread(const QString& AUrl, const QString& ACurrentVersion)
    : FUrl(AUrl)
    , FCurrentVersion(ACurrentVersion)
    , FHttp(std::make_unique<THttpClient>())
{
    // The client's abort test is the thread's Terminated state, so a stop request can reach a
    // transfer that is still in progress.
    FHttp->SetAbortCheck([this] { return Terminated(); });
}

TFetchThread::~TFetchThread() = default;

bool TFetchThread::IsHttps(const QString& AUrl)
{
    const QUrl url(AUrl, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

namespace {

// What went wrong with a request, for the check's failure text.
QString RequestError(const QString& AUrl, const THttpReply& AReply, std::int64_t AMaxBytes)
{
    // None means the transfer itself worked but the reply was not the wanted one, so the server's
    // status line is quoted; every other error names its own cause.
    switch (AReply.Error) {
    case THttpError::None: return QStringLiteral("%1 answered \"%2\"").arg(AUrl, AReply.StatusLine);
    case THttpError::BadUrl: return QStringLiteral("%1 is no http or https address").arg(AUrl);
    case THttpError::TooLarge: return QStringLiteral("%1 sent more than %2 bytes").arg(AUrl).arg(AMaxBytes);
    case THttpError::LocalFile: return QStringLiteral("the download from %1 could not be kept: %2").arg(AUrl, AReply.ErrorText);
    default: return QStringLiteral("no answer from %1: %2").arg(AUrl, AReply.ErrorText);
    }
}

// Why bytes that did not load are no update descriptor.
QString DescriptorError(const QString& AUrl, const QByteArray& ABytes)
{
    // A leading UTF-8 byte order mark is cut off before decoding, so the text handed to the parser
    // starts at the document itself.
    const QByteArray bom("\xEF\xBB\xBF");
    const QString text = QString::fromUtf8(ABytes.startsWith(bom) ? ABytes.mid(bom.size()) : ABytes);
    QDomDocument doc;
    QString why;
    // This runs only after loading failed, so text that still parses as XML must have lacked the
    // expected root element.
    if (!TDOX_Base::ParseDocument(text, doc, &why))
        return QStringLiteral("the reply from %1 is no XML document: %2").arg(AUrl, why);
    return QStringLiteral("the reply from %1 holds no \"application_update\" element").arg(AUrl);
}

} // namespace

std::optional<QByteArray> TFetchThread::Download(const QString& AUrl, std::int64_t AMaxBytes, QString& AError)
{
    THttpReply reply = FHttp->Get(AUrl, AMaxBytes);
    // Only a plain 200 counts: no other success code, no redirection.
    if (!reply.IsOK()) {
        AError = RequestError(AUrl, reply, AMaxBytes);
        return std::nullopt;
    }
    // The body is moved out of the reply, so no second copy of up to AMaxBytes is made.
    return std::move(reply.Body);
}

std::unique_ptr<QTemporaryFile> TFetchThread::DownloadToFile(const QString& AUrl, QString& AError)
{
    // Owner-only and made exclusively; an archive can be large, so it never
    // sits in memory whole.
    QString folder = FTempFolder.isEmpty() ? QDir::tempPath() : FTempFolder;
    // QTemporaryFile replaces the XXXXXX with unique characters, so two checks using the same
    // folder never share a file.
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("ArvelleUpdate-XXXXXX")));
    if (!file->open()) {
        AError = QStringLiteral("no temporary file could be made in %1: %2").arg(folder, file->errorString());
        return nullptr;
    }
    // Without a name, where the platform allows that for an open file: nothing
    // is left behind even when the process is killed, and no one else can open it.
    if (QFile::remove(file->fileName()))
        file->setAutoRemove(false);
    const THttpReply reply = FHttp->GetToDevice(AUrl, *file, FMaxDownloadBytes);
    // Unlike Download, this checks the status by hand: any transport error, or any code other than
    // 200, fails.
    if (reply.Error != THttpError::None || reply.Code != 200) {
        AError = RequestError(AUrl, reply, FMaxDownloadBytes);
        return nullptr;
    }
    // Buffered bytes are pushed to the file now, so a full disk shows up here and not later, when
    // the archive is read back to be saved.
    if (!file->flush()) {
        AError = QStringLiteral("the download from %1 could not be kept: %2").arg(AUrl, file->errorString());
        return nullptr;
    }
    // Handed to the main thread, which frees it.
    file->moveToThread(thread());
    // On every earlier return the unique_ptr deletes the temporary file together with its partial
    // contents.
    return file;
}

void TFetchThread::Execute()
{
    if (FUrl.isEmpty()) {
        FCheckError = QStringLiteral("no update address");
        return;
    }
    THttpLimits limits = FHttp->Limits();
    // The stall floor is raised to at least kMinBytesPerSecond, but a stricter floor already set
    // is kept; e.g. 4096 stays 4096, while 0 becomes 1024.
    limits.StallBytesPerSecond = std::max(limits.StallBytesPerSecond, kMinBytesPerSecond);
    FHttp->SetLimits(limits);
    std::optional<QByteArray> descriptor = Download(FUrl, kMaxDescriptorBytes, FCheckError);
    // A stop request after the descriptor arrived ends the run without a failure text and without
    // results.
    if (!descriptor || Terminated())
        return;
    auto data = std::make_unique<TDOC_ApplicationUpdate>();
    // The buffer reads the held QByteArray in place, so the array must outlive it; both live to
    // the end of Execute.
    QBuffer buffer(&*descriptor);
    buffer.open(QIODevice::ReadOnly);
    bool read = false;
    // An exception from the loader counts as an unreadable descriptor, so it never escapes the
    // thread.
    try {
        read = data->LoadFrom_Stream(&buffer);
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        FCheckError = DescriptorError(FUrl, *descriptor);
        return;
    }
    FData = std::move(data);

    // Without a current version there is nothing to compare against, so the check ends holding
    // only the descriptor and with CheckError empty.
    if (FCurrentVersion.isEmpty() || !FData->UpdateAvailable(FCurrentVersion) || Terminated())
        return;
    FetchInstaller();
}

void TFetchThread::FetchInstaller()
{
    // Every failure text below begins this way, e.g. "version 2.1 is announced, but no updater
    // address is given".
    const QString announced = QStringLiteral("version %1 is announced, but ").arg(FData->Version());
    QString why;
    switch (FData->Setup_Kind()) {
    case ukEXE:
        if (FData->Updater_Url().isEmpty())
            FCheckError = announced + QStringLiteral("no updater address is given");
        else if (!IsHttps(FUrl) || !IsHttps(FData->Updater_Url()))
            FCheckError = announced + QStringLiteral("its updater is not offered over https from an https descriptor");
        else if (!(FUpdater = Download(FData->Updater_Url(), FMaxDownloadBytes, why)))
            FCheckError = announced + QStringLiteral("its updater could not be downloaded: ") + why;
        break;
    case ukZIP:
        // Setup_OK, part of UpdateAvailable, holds only with an address.
        if (!(FZipFile = DownloadToFile(FData->Setup_Url(), why)))
            FCheckError = announced + QStringLiteral("its archive could not be downloaded: ") + why;
        break;
    // UpdateAvailable already requires a known kind, so this case is never reached with something
    // to fetch.
    case ukUnknown: break;
    }
}

// --- the checker ---------------------------------------------------------------

TCliTool_ApplicationUpdate::TCliTool_ApplicationUpdate(QObject* AOwner, const QString& AVersion) : QObject(AOwner), FVersion(AVersion)
{}

TCliTool_ApplicationUpdate::~TCliTool_ApplicationUpdate()
{
    if (FFetcher) {
        FFetcher->Abandon();
        FFetcher = nullptr;
    }
}

void TCliTool_ApplicationUpdate::FreeResults()
{
    FCheckError.clear();
    FData.reset();
    FUpdater.reset();
    FZipFile.reset();
}

void TCliTool_ApplicationUpdate::CheckForUpdate(const QString& AUrl)
{
    FUrl = AUrl;
    // Once the pointer is cleared, FetchTerminated ignores the earlier worker's report, because
    // its address no longer matches FFetcher.
    if (FFetcher) {
        FFetcher->Abandon();
        FFetcher = nullptr;
    }
    // The previous results are dropped before the new check starts, so the getters never mix
    // results from two checks.
    FreeResults();
    auto* fetcher = new TFetchThread(FUrl, FVersion);
    // The folder and the trust anchors are applied before start, while the worker is not yet
    // running.
    fetcher->SetTempFolder(FTempFolder);
    if (!FCAFile.isEmpty())
        fetcher->Http().SetCAFile(FCAFile);
    fetcher->SetOnTerminate([this](TFetchThread& AFetcher) { FetchTerminated(AFetcher); });
    FFetcher = fetcher;
    fetcher->start();
}

void TCliTool_ApplicationUpdate::FetchTerminated(TFetchThread& AFetcher)
{
    // Only the current worker hands over its results; a report from a forgotten worker is dropped.
    if (&AFetcher != FFetcher)
        return;
    FFetcher = nullptr;
    // Ownership of each result moves from the worker to the checker; the archive was already moved
    // to this thread in DownloadToFile.
    FData = AFetcher.TakeData();
    FUpdater = AFetcher.TakeUpdater();
    FZipFile = AFetcher.TakeZipFile();
    FCheckError = AFetcher.CheckError();
    // Raised after every check the checker still waits for, whether it failed or not; listeners
    // read UpdateAvailable and CheckError.
    if (FOnUpdateAvailable)
        FOnUpdateAvailable(this);
}

bool TCliTool_ApplicationUpdate::HoldsSecureInstaller() const
{
    // Both addresses are tested again on the held data. The worker sets FUpdater only after FData,
    // and both are taken over together, so FData is non-null here.
    return FUpdater && TFetchThread::IsHttps(FUrl) && TFetchThread::IsHttps(FData->Updater_Url());
}

bool TCliTool_ApplicationUpdate::UpdateAvailable() const
{
    if (!FData)
        return false;
    switch (FData->Setup_Kind()) {
    case ukEXE: return HoldsSecureInstaller();
    case ukZIP: return FZipFile != nullptr;
    case ukUnknown: break;
    }
    return false;
}

bool TCliTool_ApplicationUpdate::CanPerformUpdate() const
{
    return FData && FData->Setup_Kind() == ukEXE && HoldsSecureInstaller();
}

bool TCliTool_ApplicationUpdate::CanSaveUpdate() const
{
    return FData && FData->Setup_Kind() == ukZIP && FZipFile;
}

QString TCliTool_ApplicationUpdate::UpdaterFQFilename() const
{
    // Uses the same fallback as the worker's archive folder, and a separator is added only when
    // missing; e.g. "/tmp" becomes "/tmp/".
    QString folder = FTempFolder.isEmpty() ? QDir::tempPath() : FTempFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QString::fromLatin1(kUpdaterFilename);
}

bool TCliTool_ApplicationUpdate::PerformUpdate()
{
    if (!CanPerformUpdate())
        return false;
    const QString path = UpdaterFQFilename();
    // A dangling link makes exists() false but isSymLink() true, so either case removes the entry
    // first, because NewOnly below refuses any existing entry.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!QFile::remove(path))
            return false;
    }
    // Made anew, never through a link someone else placed in the shared
    // temporary folder, and private from its first moment, since it is about
    // to run with elevated rights.
    QFile file(path);
    // NewOnly fails if something reappeared at the path after the removal; only the owner gets
    // read, write and execute rights.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    const QByteArray& bytes = *FUpdater;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // After a short write or a close error the partial file is removed, so no truncated updater is
    // left at the path.
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return false;
    }
    // Once the bytes are on disk they are released; CanPerformUpdate then turns false, so a second
    // call returns false.
    FUpdater.reset();
    TShellRunner& runner = FShellRunner ? *FShellRunner : TShellRunner::System();
    // The descriptor address is passed as the updater's parameter; "runas" asks for elevation, and
    // false means the call does not wait.
    return TLaunchShellApp::Perform(path, FUrl, QStringLiteral("runas"), false, runner);
}

bool TCliTool_ApplicationUpdate::SaveUpdate(const QString& AFQFilename)
{
    if (!CanSaveUpdate())
        return false;
    if (!QDir().mkpath(QFileInfo(AFQFilename).absolutePath()))
        return false;
    QSaveFile file(AFQFilename);
    // Each save seeks back to the start of the archive, which is what allows the archive to be
    // saved more than once.
    if (!file.open(QIODevice::WriteOnly) || !FZipFile->seek(0))
        return false;
    QByteArray chunk;
    while (!FZipFile->atEnd()) {
        // The copy runs in 1 MiB pieces. An empty read before atEnd is a read error and cancels
        // the write, which leaves any earlier file at the target untouched.
        chunk = FZipFile->read(kSaveChunkBytes);
        if (chunk.isEmpty() || file.write(chunk) != chunk.size()) {
            file.cancelWriting();
            return false;
        }
    }
    // commit replaces the target only now, once every piece was written.
    return file.commit();
}
