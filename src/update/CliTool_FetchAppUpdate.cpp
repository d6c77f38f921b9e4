#include "update/CliTool_FetchAppUpdate.h"

#include "net/HttpClient.h"
#include "update/Util_LaunchShellApp.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

// --- the worker ----------------------------------------------------------------

TFetchThread::TFetchThread(const QString& AUrl, const QString& ACurrentVersion)
    : FUrl(AUrl)
    , FCurrentVersion(ACurrentVersion)
    , FHttp(std::make_unique<THttpClient>())
{
    FHttp->SetAbortCheck([this] { return Terminated(); });
}

TFetchThread::~TFetchThread() = default;

bool TFetchThread::IsHttps(const QString& AUrl)
{
    const QUrl url(AUrl, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

std::optional<QByteArray> TFetchThread::Download(const QString& AUrl, std::int64_t AMaxBytes)
{
    THttpReply reply = FHttp->Get(AUrl, AMaxBytes);
    // Only a plain 200 counts: no other success code, no redirection.
    if (!reply.IsOK())
        return std::nullopt;
    return std::move(reply.Body);
}

void TFetchThread::Execute()
{
    if (FUrl.isEmpty())
        return;
    std::optional<QByteArray> descriptor = Download(FUrl, kMaxDescriptorBytes);
    if (!descriptor || Terminated())
        return;
    auto data = std::make_unique<TDOC_ApplicationUpdate>();
    QBuffer buffer(&*descriptor);
    buffer.open(QIODevice::ReadOnly);
    bool read = false;
    try {
        read = data->LoadFrom_Stream(&buffer);
    } catch (const std::exception&) {
        read = false;
    }
    if (!read)
        return;
    FData = std::move(data);

    if (FCurrentVersion.isEmpty() || !FData->UpdateAvailable(FCurrentVersion) || Terminated())
        return;
    switch (FData->Setup_Kind()) {
    case ukEXE:
        if (!FData->Updater_Url().isEmpty() && IsHttps(FUrl) && IsHttps(FData->Updater_Url()))
            FUpdater = Download(FData->Updater_Url(), kMaxDownloadBytes);
        break;
    case ukZIP:
        if (!FData->Setup_Url().isEmpty())
            FZipFile = Download(FData->Setup_Url(), kMaxDownloadBytes);
        break;
    case ukUnknown:
        break;
    }
}

// --- the checker ---------------------------------------------------------------

TCliTool_ApplicationUpdate::TCliTool_ApplicationUpdate(QObject* AOwner, const QString& AVersion)
    : QObject(AOwner)
    , FVersion(AVersion)
{
}

TCliTool_ApplicationUpdate::~TCliTool_ApplicationUpdate()
{
    if (FFetcher) {
        FFetcher->Abandon();
        FFetcher = nullptr;
    }
}

void TCliTool_ApplicationUpdate::FreeResults()
{
    FData.reset();
    FUpdater.reset();
    FZipFile.reset();
}

void TCliTool_ApplicationUpdate::CheckForUpdate(const QString& AUrl)
{
    FUrl = AUrl;
    if (FFetcher) {
        FFetcher->Abandon();
        FFetcher = nullptr;
    }
    FreeResults();
    auto* fetcher = new TFetchThread(FUrl, FVersion);
    if (!FCAFile.isEmpty())
        fetcher->Http().SetCAFile(FCAFile);
    fetcher->SetOnTerminate([this](TFetchThread& AFetcher) { FetchTerminated(AFetcher); });
    FFetcher = fetcher;
    fetcher->start();
}

void TCliTool_ApplicationUpdate::FetchTerminated(TFetchThread& AFetcher)
{
    if (&AFetcher != FFetcher)
        return;
    FFetcher = nullptr;
    FData = AFetcher.TakeData();
    FUpdater = AFetcher.TakeUpdater();
    FZipFile = AFetcher.TakeZipFile();
    if (FOnUpdateAvailable)
        FOnUpdateAvailable(this);
}

bool TCliTool_ApplicationUpdate::HoldsSecureInstaller() const
{
    return FUpdater && TFetchThread::IsHttps(FUrl) && TFetchThread::IsHttps(FData->Updater_Url());
}

bool TCliTool_ApplicationUpdate::UpdateAvailable() const
{
    if (!FData)
        return false;
    switch (FData->Setup_Kind()) {
    case ukEXE: return HoldsSecureInstaller();
    case ukZIP: return FZipFile.has_value();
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
    return FData && FData->Setup_Kind() == ukZIP && FZipFile.has_value();
}

QString TCliTool_ApplicationUpdate::UpdaterFQFilename() const
{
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
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!QFile::remove(path))
            return false;
    }
    // Made anew and never through a link someone else placed in the shared
    // temporary folder, since it is about to run with elevated rights.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray& bytes = *FUpdater;
    const bool written = file.write(bytes) == bytes.size()
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return false;
    }
    FUpdater.reset();
    TShellRunner& runner = FShellRunner ? *FShellRunner : TShellRunner::System();
    return TLaunchShellApp::Perform(path, FUrl, QStringLiteral("runas"), false, runner);
}

bool TCliTool_ApplicationUpdate::SaveUpdate(const QString& FQFilename)
{
    if (!CanSaveUpdate())
        return false;
    if (!QDir().mkpath(QFileInfo(FQFilename).absolutePath()))
        return false;
    QSaveFile file(FQFilename);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(*FZipFile) != FZipFile->size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
