#pragma once

#include "core/Agent.h"
#include "update/Data_ApplicationUpdate.h"

#include <QByteArray>
#include <QObject>
#include <QTemporaryFile>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class THttpClient;
class TShellRunner;

// Fetches the update descriptor and, for a newer version, what installs it:
// the updater program of an installer update, or the archive itself.
class TFetchThread : public TAgentOf<TFetchThread>
{
public:
    // Bounds of the downloads; a larger one counts as failed.
    static constexpr std::int64_t kMaxDescriptorBytes = std::int64_t(1) << 20;
    static constexpr std::int64_t kMaxDownloadBytes = std::int64_t(512) << 20;
    // Slower than this for a stall time, a download ends: a server that
    // keeps trickling a byte now and then would otherwise hold the check for
    // hours.
    static constexpr long kMinBytesPerSecond = 1024;

    TFetchThread(const QString& AUrl, const QString& ACurrentVersion);
    ~TFetchThread() override;

    const QString& Url() const { return FUrl; }
    const QString& CurrentVersion() const { return FCurrentVersion; }
    // Set up before start (trust anchors, limits).
    THttpClient& Http() { return *FHttp; }
    // Where the archive is kept while downloaded (the system's temporary
    // folder when empty); set before start.
    void SetTempFolder(const QString& AFolder) { FTempFolder = AFolder; }
    // The bound of the updater and the archive; tests lower it.
    void SetMaxDownloadBytes(std::int64_t AValue) { FMaxDownloadBytes = AValue; }

    // Results, valid once the thread has ended.
    const TDOC_ApplicationUpdate* Data() const { return FData.get(); }
    const std::optional<QByteArray>& Updater() const { return FUpdater; }
    // The archive, in a private temporary file that goes when it is freed.
    const QTemporaryFile* ZipFile() const { return FZipFile.get(); }
    std::unique_ptr<TDOC_ApplicationUpdate> TakeData() { return std::move(FData); }
    std::optional<QByteArray> TakeUpdater() { return std::exchange(FUpdater, std::nullopt); }
    std::unique_ptr<QTemporaryFile> TakeZipFile() { return std::move(FZipFile); }
    // Why the check offers nothing: empty when it completed, with or without
    // a newer version.
    const QString& CheckError() const { return FCheckError; }

    // An installer runs with elevated rights, so it is only fetched when the
    // descriptor and the updater both came over https.
    static bool IsHttps(const QString& AUrl);

protected:
    void Execute() override;

private:
    std::optional<QByteArray> Download(const QString& AUrl, std::int64_t AMaxBytes, QString& AError);
    void FetchInstaller();
    // Streams the archive to a private temporary file; null on failure.
    std::unique_ptr<QTemporaryFile> DownloadToFile(const QString& AUrl, QString& AError);

    QString FUrl;
    QString FCurrentVersion;
    std::unique_ptr<THttpClient> FHttp;
    std::unique_ptr<TDOC_ApplicationUpdate> FData;
    std::optional<QByteArray> FUpdater;
    std::unique_ptr<QTemporaryFile> FZipFile;
    QString FTempFolder;
    QString FCheckError;
    std::int64_t FMaxDownloadBytes = kMaxDownloadBytes;
};

// Checks in the background whether a newer version is published and keeps
// what installs it: starts the updater elevated, or saves the archive.
class TCliTool_ApplicationUpdate : public QObject
{
public:
    using TNotifyEvent = std::function<void(TCliTool_ApplicationUpdate* ASender)>;

    static constexpr auto kUpdaterFilename = "KXZAQUpdater.exe";

    TCliTool_ApplicationUpdate(QObject* AOwner, const QString& AVersion);
    ~TCliTool_ApplicationUpdate() override;

    // Abandons a check in progress and drops the results, then starts a new
    // check of the descriptor at AUrl. Returns at once.
    void CheckForUpdate(const QString& AUrl);

    bool UpdateAvailable() const;
    bool CanPerformUpdate() const;
    // Writes the updater into the temporary folder and starts it elevated with
    // the descriptor address; true when it was started. The updater's bytes
    // are released once written.
    bool PerformUpdate();
    bool CanSaveUpdate() const;
    // Writes the archive to FQFilename, making its folder: into a temporary
    // file beside it that replaces it once whole. The archive stays held, so
    // it can be saved again.
    bool SaveUpdate(const QString& AFQFilename);

    const TDOC_ApplicationUpdate* Data() const { return FData.get(); }
    // Why the last completed check failed: no descriptor could be read, or a
    // newer version was announced but what installs it could not be fetched.
    // Empty when it completed (up to date, or an update is held); the app
    // itself only asks UpdateAvailable.
    const QString& CheckError() const { return FCheckError; }
    // Raised on the main thread after every completed check.
    void SetOnUpdateAvailable(TNotifyEvent AEvent) { FOnUpdateAvailable = std::move(AEvent); }

    // Platform services, for tests to replace: trust anchors for https (the
    // system's store when empty), the temporary folder (with its trailing
    // separator; also where the archive is kept) and the program starter.
    void SetCAFile(const QString& APath) { FCAFile = APath; }
    void SetTempFolder(const QString& AFolder) { FTempFolder = AFolder; }
    void SetShellRunner(TShellRunner* ARunner) { FShellRunner = ARunner; }
    QString UpdaterFQFilename() const;

    // The check in progress, if any.
    TFetchThread* Fetcher() const { return FFetcher; }

private:
    static constexpr qint64 kSaveChunkBytes = qint64(1) << 20;

    void FetchTerminated(TFetchThread& AFetcher);
    void FreeResults();
    bool HoldsSecureInstaller() const;

    QString FUrl;
    QString FVersion;
    std::unique_ptr<TDOC_ApplicationUpdate> FData;
    std::optional<QByteArray> FUpdater;
    std::unique_ptr<QTemporaryFile> FZipFile;
    QString FCheckError;
    TNotifyEvent FOnUpdateAvailable;
    TFetchThread* FFetcher = nullptr;

    QString FCAFile;
    QString FTempFolder;
    TShellRunner* FShellRunner = nullptr;
};
