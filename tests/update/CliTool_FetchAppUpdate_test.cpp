/*
 * Tests TCliTool_ApplicationUpdate end to end against TUpdateServer instances on 127.0.0.1. Each
 * test gets a plain http server and an https one; the https certificate is made once per suite by
 * openssl and is the only CA the checker is given. A TRecordingRunner takes the place of launching
 * the updater and records what would have been started. Check starts one check and waits for the
 * update-available callback, which fires on every completed check, successful or not. The tests
 * then inspect the descriptor data, the error, the offered actions and which paths each server
 * received.
 */
#include "update/CliTool_FetchAppUpdate.h"
#include "update/Util_LaunchShellApp.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::ReadFile;
using TestSupport::WaitFor;

namespace {

QByteArray Payload(const char* ASeed, int ASize)
{
    // Fills the buffer from a linear congruential sequence seeded by the hash of ASeed, keeping
    // the top byte of each state. The same seed gives the same bytes, and the servers keep their
    // own copies to compare downloads with.
    QByteArray bytes(ASize, '\0');
    quint32 x = quint32(qHash(QByteArray(ASeed)));
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 24);
    }
    return bytes;
}

QString Descriptor(const QString& AVersion, const QString& AKind, const QString& ASetupUrl, const QString& AUpdaterUrl)
{
    // The multi-argument arg fills %1 to %4 in order, so AUpdaterUrl lands in updater_win_url even
    // though %4 comes first in the text. An empty URL leaves that element empty.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><ZAQv2_Application_Update><application_update>"
                          "<application_name>Arvelle</application_name><version>%1</version><updater_win_url>%4</updater_win_url>"
                          "<setup_win_filename>Arvelle-%1.zip</setup_win_filename><setup_win_url>%3</setup_win_url>"
                          "<setup_win_kind>%2</setup_win_kind></application_update></ZAQv2_Application_Update>")
        .arg(AVersion, AKind, ASetupUrl, AUpdaterUrl);
}

// A publisher of updates on 127.0.0.1, over http or https.
class TUpdateServer
{
public:
    TUpdateServer(const QString& ACertFile = QString(), const QString& AKeyFile = QString())
    {
        // An empty certificate path selects a plain http server; otherwise an httplib SSL server
        // is built from the certificate and key files.
        if (ACertFile.isEmpty()) {
            FServer = std::make_unique<httplib::Server>();
            FScheme = "http";
        } else {
            FServer = std::make_unique<httplib::SSLServer>(ACertFile.toLocal8Bit().constData(), AKeyFile.toLocal8Bit().constData());
            FScheme = "https";
        }
        Route("/zip.xml", [this](auto&, auto& ARes) { Xml(ARes, Descriptor("9.0", "ZIP", Url("/pkg.zip"), QString())); });
        Route("/zip-missing.xml", [this](auto&, auto& ARes) { Xml(ARes, Descriptor("9.0", "ZIP", Url("/nothing.zip"), QString())); });
        Route("/zip-old.xml", [this](auto&, auto& ARes) { Xml(ARes, Descriptor("0.9", "ZIP", Url("/pkg.zip"), QString())); });
        Route("/other.xml", [this](auto&, auto& ARes) { Xml(ARes, Descriptor("7.5", "ZIP", Url("/pkg.zip"), QString())); });
        Route("/exe.xml", [this](auto&, auto& ARes) { Xml(ARes, Descriptor("9.0", "EXE", Url("/setup.exe"), Url("/updater.bin"))); });
        Route("/exe-no-updater.xml", [this](auto&, auto& ARes) { Xml(ARes, Descriptor("9.0", "EXE", Url("/setup.exe"), QString())); });
        // UpdaterElsewhere is read when the descriptor is requested, so tests set it before
        // starting a check.
        Route("/exe-elsewhere.xml",
              [this](auto&, auto& ARes) { Xml(ARes, Descriptor("9.0", "EXE", Url("/setup.exe"), UpdaterElsewhere)); });
        Route("/203.xml", [this](auto&, auto& ARes) {
            Xml(ARes, Descriptor("9.0", "ZIP", Url("/pkg.zip"), QString()));
            ARes.status = 203;
        });
        // The redirect route itself is recorded, but /zip.xml is recorded only if a client follows
        // the redirection.
        Route("/redirect.xml", [](auto&, auto& ARes) { ARes.set_redirect("/zip.xml"); });
        Route("/garbage.xml", [](auto&, auto& ARes) { ARes.set_content("<ZAQv2_Application_Update><application_update>", "text/xml"); });
        Route("/huge.xml", [this](auto&, auto& ARes) {
            // A valid descriptor made larger than the bound by a comment.
            const QString d = Descriptor("9.0", "ZIP", Url("/pkg.zip"), QString());
            // More than 1 MiB of comment keeps the document well-formed, so only its size can make
            // it fail.
            Xml(ARes, d + "<!--" + QString(1 << 20, u'x') + "-->");
        });
        Route("/pkg.zip", [this](auto&, auto& ARes) { Bytes(ARes, Zip); });
        Route("/updater.bin", [this](auto&, auto& ARes) { Bytes(ARes, Updater); });
        Route("/slow.xml", [this](auto&, auto& ARes) {
            // Holds this request until Release is called or 20 seconds pass, which lets tests
            // start a check that stays in flight.
            std::unique_lock lock(FMutex);
            FReleased.wait_for(lock, std::chrono::seconds(20), [this] { return FRelease; });
            Xml(ARes, Descriptor("8.0", "ZIP", Url("/pkg.zip"), QString()));
        });

        // bind_to_any_port picks a free port and returns -1 on failure. The wait below ends after
        // 5 seconds or as soon as the listening thread runs, and Running reports the outcome.
        FPort = FServer->bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer->listen_after_bind(); });
        for (int i = 0; i < 500 && FPort > 0 && !FServer->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ~TUpdateServer()
    {
        // Releasing first lets a handler still blocked on /slow.xml return, so stop and join do
        // not wait out its 20 seconds.
        Release();
        FServer->stop();
        FThread.join();
    }

    bool Running() const { return FPort > 0 && FServer->is_running(); }
    QString Url(const QString& APath) const { return QStringLiteral("%1://127.0.0.1:%2%3").arg(FScheme).arg(FPort).arg(APath); }
    QStringList Requests() const
    {
        std::lock_guard lock(FMutex);
        return FRequests;
    }
    void Release()
    {
        {
            std::lock_guard lock(FMutex);
            FRelease = true;
        }
        FReleased.notify_all();
    }

    // Bodies of /pkg.zip and /updater.bin, compared byte for byte with what the checker saves or
    // launches.
    QByteArray Zip = Payload("zip", 300 * 1024 + 7);
    QByteArray Updater = Payload("updater", 64 * 1024);
    QString UpdaterElsewhere;

private:
    template <class F>
    void Route(const char* APath, F AHandler)
    {
        FServer->Get(APath, [this, APath, AHandler](const httplib::Request& AReq, httplib::Response& ARes) {
            {
                std::lock_guard lock(FMutex);
                FRequests << QString::fromLatin1(APath);
            }
            AHandler(AReq, ARes);
        });
    }
    static void Xml(httplib::Response& ARes, const QString& AText)
    {
        // Each descriptor is sent with a UTF-8 byte order mark ahead of the XML.
        const QByteArray utf8 = "\xEF\xBB\xBF" + AText.toUtf8();
        ARes.set_content(utf8.constData(), size_t(utf8.size()), "text/xml");
    }
    static void Bytes(httplib::Response& ARes, const QByteArray& ABytes)
    {
        ARes.set_content(ABytes.constData(), size_t(ABytes.size()), "application/octet-stream");
    }

    std::unique_ptr<httplib::Server> FServer;
    QString FScheme;
    int FPort = -1;
    std::thread FThread;
    mutable std::mutex FMutex;
    std::condition_variable FReleased;
    bool FRelease = false;
    QStringList FRequests;
};

class TRecordingRunner : public TShellRunner
{
public:
    // Records the launch and reads the file named by its first argument at that moment. The test
    // therefore sees the bytes that would have been run, whatever later happens to the file.
    bool StartDetached(const TShellLaunch& ALaunch) override
    {
        Started.push_back(ALaunch);
        StartedBytes = ReadFile(ALaunch.Arguments.value(0));
        return true;
    }
    int RunAndWait(const TShellLaunch&) override { return -1; }

    std::vector<TShellLaunch> Started;
    QByteArray StartedBytes;
};

class UpdateCheck : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A certificate for 127.0.0.1 that only these tests trust.
        FCertDir = new QTemporaryDir;
        QProcess openssl;
        openssl.setWorkingDirectory(FCertDir->path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "key.pem", "-out",
                       "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        // The outcome is checked in SetUp, so each test reports a missing certificate on its own.
        FCertMade = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    }
    static void TearDownTestSuite()
    {
        delete FCertDir;
        FCertDir = nullptr;
    }
    static QString CertFile() { return FCertDir->filePath(QStringLiteral("cert.pem")); }
    static QString KeyFile() { return FCertDir->filePath(QStringLiteral("key.pem")); }

    void SetUp() override
    {
        ASSERT_TRUE(FCertMade) << "openssl could not make a test certificate";
        ASSERT_TRUE(FTemp.isValid());
        ASSERT_TRUE(FHttp.Running());
        // The https server is built here rather than as a member because its certificate files
        // exist only after SetUpTestSuite.
        FHttps = std::make_unique<TUpdateServer>(CertFile(), KeyFile());
        ASSERT_TRUE(FHttps->Running());
    }

    std::unique_ptr<TCliTool_ApplicationUpdate> Checker(const QString& AVersion = QStringLiteral("1.0.0.0"))
    {
        // Every checker trusts the test certificate, keeps its downloads in the per-test temporary
        // folder, hands launches to FRunner and counts completed checks in FEvents.
        auto checker = std::make_unique<TCliTool_ApplicationUpdate>(nullptr, AVersion);
        checker->SetCAFile(CertFile());
        checker->SetTempFolder(FTemp.path() + "/");
        checker->SetShellRunner(&FRunner);
        checker->SetOnUpdateAvailable([this](TCliTool_ApplicationUpdate*) { ++FEvents; });
        return checker;
    }

    // Runs one check to its completion.
    void Check(TCliTool_ApplicationUpdate& AChecker, const QString& AUrl)
    {
        const int before = FEvents;
        AChecker.CheckForUpdate(AUrl);
        // Exactly one event per check is required, and the fetcher must be gone once that event is
        // delivered.
        ASSERT_TRUE(WaitFor([&] { return FEvents > before; }, std::chrono::seconds(20)));
        EXPECT_EQ(FEvents, before + 1);
        EXPECT_EQ(AChecker.Fetcher(), nullptr);
    }

    static inline QTemporaryDir* FCertDir = nullptr;
    static inline bool FCertMade = false;
    QTemporaryDir FTemp;
    TUpdateServer FHttp;
    std::unique_ptr<TUpdateServer> FHttps;
    TRecordingRunner FRunner;
    int FEvents = 0;
};

} // namespace

TEST_F(UpdateCheck, NoUpdateWithoutAPlainDescriptor)
{
    struct TCase
    {
        const char* Name;
        QString Url;
        bool Descriptor;
        bool Failed; // rather than up to date
    };
    // Descriptor says whether a document was parsed and kept; Failed says whether CheckError is
    // set, as opposed to a clean "up to date".
    const TCase cases[] = {
        {"empty address", QString(), false, true},
        {"not found", FHttp.Url("/missing.xml"), false, true},
        {"203 is no 200", FHttp.Url("/203.xml"), false, true},
        {"redirection is not followed", FHttp.Url("/redirect.xml"), false, true},
        {"not a document", FHttp.Url("/garbage.xml"), false, true},
        {"larger than the descriptor bound", FHttp.Url("/huge.xml"), false, true},
        {"nobody listening", QStringLiteral("http://127.0.0.1:1/zip.xml"), false, true},
        {"no such scheme", QStringLiteral("ftp://127.0.0.1/zip.xml"), false, true},
        {"not newer", FHttp.Url("/zip-old.xml"), true, false},
        {"archive download fails", FHttp.Url("/zip-missing.xml"), true, true},
        {"installer without updater address", FHttps->Url("/exe-no-updater.xml"), true, true},
    };
    // One checker runs every case in turn, so a check must not keep data, errors or offers from
    // the case before it.
    auto checker = Checker();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Check(*checker, c.Url);
        EXPECT_EQ(checker->Data() != nullptr, c.Descriptor);
        EXPECT_EQ(checker->CheckError().isEmpty(), !c.Failed) << checker->CheckError().toStdString();
        EXPECT_FALSE(checker->UpdateAvailable());
        EXPECT_FALSE(checker->CanSaveUpdate());
        EXPECT_FALSE(checker->CanPerformUpdate());
        EXPECT_FALSE(checker->SaveUpdate(FTemp.filePath("never.zip")));
    }
    // Hidden files are listed too, so neither never.zip nor any download left behind by a failed
    // check may exist.
    EXPECT_TRUE(QDir(FTemp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "never.zip nor a download";
    // The redirection target was never asked for.
    EXPECT_EQ(FHttp.Requests().count("/zip.xml"), 0);
}

TEST_F(UpdateCheck, NewerArchiveIsDownloadedAndSavedTwice)
{
    for (TUpdateServer* server : {&FHttp, FHttps.get()}) {
        SCOPED_TRACE(server->Url("/").toStdString());
        auto checker = Checker(QStringLiteral("2.1.0.14"));
        Check(*checker, server->Url("/zip.xml"));
        ASSERT_NE(checker->Data(), nullptr);
        EXPECT_EQ(checker->Data()->Version(), QStringLiteral("9.0"));
        EXPECT_TRUE(checker->UpdateAvailable());
        EXPECT_TRUE(checker->CheckError().isEmpty());
        EXPECT_TRUE(checker->CanSaveUpdate());
        EXPECT_FALSE(checker->CanPerformUpdate());
        // The archive is held in a file that no one else can open by name.
        EXPECT_TRUE(QDir(FTemp.path()).entryList({"ArvelleUpdate-*"}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_FALSE(checker->PerformUpdate());

        const QString first = FTemp.filePath("a/new/folder/Arvelle.zip");
        const QString second = FTemp.filePath("Arvelle-copy.zip");
        ASSERT_TRUE(TestSupport::WriteFile(second, "an older file of that name"));
        // The first path's folders do not exist yet and the second path already holds a file, so
        // the two saves cover creating folders and overwriting. The archive stays available after
        // each save.
        EXPECT_TRUE(checker->SaveUpdate(first));
        EXPECT_TRUE(checker->SaveUpdate(second));
        EXPECT_EQ(ReadFile(first), server->Zip);
        EXPECT_EQ(ReadFile(second), server->Zip);
        EXPECT_TRUE(checker->UpdateAvailable());
        // Removing the first copy makes the next server's round write it anew.
        QFile::remove(first);
    }
}

TEST_F(UpdateCheck, InstallerOnlyOverHttpsBothWays)
{
    struct TCase
    {
        const char* Name;
        QString Url;
        QString UpdaterElsewhere;
        bool Offered;
    };
    // Only a descriptor and an updater both fetched over https offer the installer. For
    // exe-elsewhere, the updater address comes from UpdaterElsewhere and points at the other
    // server.
    const TCase cases[] = {
        {"plain http", FHttp.Url("/exe.xml"), QString(), false},
        {"https descriptor, http updater", FHttps->Url("/exe-elsewhere.xml"), FHttp.Url("/updater.bin"), false},
        {"http descriptor, https updater", FHttp.Url("/exe-elsewhere.xml"), FHttps->Url("/updater.bin"), false},
        {"https both", FHttps->Url("/exe.xml"), QString(), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FHttp.UpdaterElsewhere = c.UpdaterElsewhere;
        FHttps->UpdaterElsewhere = c.UpdaterElsewhere;
        // Counting over both servers before and after each check shows that the updater was
        // downloaded exactly when it was offered.
        const int updaterRequests = FHttp.Requests().count("/updater.bin") + FHttps->Requests().count("/updater.bin");
        auto checker = Checker();
        Check(*checker, c.Url);
        ASSERT_NE(checker->Data(), nullptr);
        EXPECT_EQ(checker->Data()->Setup_Kind(), ukEXE);
        EXPECT_EQ(checker->UpdateAvailable(), c.Offered);
        EXPECT_EQ(checker->CanPerformUpdate(), c.Offered);
        EXPECT_FALSE(checker->CanSaveUpdate());
        // Nothing that would run elevated is even fetched unless it is offered.
        EXPECT_EQ(FHttp.Requests().count("/updater.bin") + FHttps->Requests().count("/updater.bin"), updaterRequests + (c.Offered ? 1 : 0));
        if (!c.Offered) {
            EXPECT_FALSE(checker->PerformUpdate());
        }
    }
    // Offered installers are not performed here and refused ones start nothing, so the runner is
    // never called.
    EXPECT_TRUE(FRunner.Started.empty());
}

TEST_F(UpdateCheck, PerformUpdateStartsTheUpdaterElevatedOnce)
{
    auto checker = Checker();
    const QString path = FTemp.filePath(QStringLiteral("KXZAQUpdater.exe"));
    // A stale file already at the updater's path must be replaced by the served updater.
    ASSERT_TRUE(TestSupport::WriteFile(path, "left from an earlier run"));
    Check(*checker, FHttps->Url("/exe.xml"));
    ASSERT_TRUE(checker->CanPerformUpdate());
    EXPECT_EQ(checker->UpdaterFQFilename(), path);

    EXPECT_TRUE(checker->PerformUpdate());
    ASSERT_EQ(FRunner.Started.size(), 1u);
    EXPECT_EQ(FRunner.Started[0].Program, QStringLiteral("pkexec"));
    // The updater is started through pkexec and receives the descriptor URL as its argument.
    EXPECT_EQ(FRunner.Started[0].Arguments, (QStringList{path, FHttps->Url("/exe.xml")}));
    EXPECT_EQ(FRunner.StartedBytes, FHttps->Updater);
    EXPECT_TRUE(QFileInfo(path).isExecutable());

    // A performed update is used up: it is no longer offered, and a second PerformUpdate launches
    // nothing.
    EXPECT_FALSE(checker->UpdateAvailable());
    EXPECT_FALSE(checker->PerformUpdate());
    EXPECT_EQ(FRunner.Started.size(), 1u);
}

TEST_F(UpdateCheck, TheUpdaterIsOwnerOnlyFromItsCreation)
{
    auto checker = Checker();
    Check(*checker, FHttps->Url("/exe.xml"));
    ASSERT_TRUE(checker->CanPerformUpdate());
    // Its mode never changes after creation, and ends owner-only: so it was
    // owner-only the moment it appeared in the shared folder.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Creations and attribute changes in the folder are watched only while PerformUpdate writes
    // the updater, so a chmod after creation would show up as an attrib event.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(FTemp.path()).constData(), IN_CREATE | IN_ATTRIB), 0);
    EXPECT_TRUE(checker->PerformUpdate());

    QStringList events;
    alignas(inotify_event) char buffer[4096];
    // The descriptor is nonblocking, so reading stops once every queued event is consumed. Each
    // record is a header followed by len bytes of name, and events for other files are skipped.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len && QString::fromLocal8Bit(e->name) == QLatin1String(TCliTool_ApplicationUpdate::kUpdaterFilename))
                events << ((e->mask & IN_CREATE) ? QStringLiteral("create") : QStringLiteral("attrib"));
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(events.join(u' ').toStdString(), "create");
    struct stat st
    {};
    ASSERT_EQ(stat(QFile::encodeName(checker->UpdaterFQFilename()).constData(), &st), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(UpdateCheck, HttpsIsTrustedOnlyWithTheTestsCertificate)
{
    auto checker = Checker();
    // Without the test certificate the server is not trusted, yet the check still completes and
    // fires the callback, only with no descriptor.
    checker->SetCAFile(QString()); // the system's store knows nothing of it
    Check(*checker, FHttps->Url("/zip.xml"));
    EXPECT_EQ(checker->Data(), nullptr);
    EXPECT_FALSE(checker->UpdateAvailable());
}

TEST_F(UpdateCheck, SecondCheckWhileTheFirstRunsDeliversOnlyTheSecond)
{
    auto checker = Checker();
    checker->CheckForUpdate(FHttp.Url("/slow.xml"));
    QPointer<TFetchThread> first = checker->Fetcher();
    ASSERT_TRUE(first);
    // Waiting until the server has seen the request makes sure the first check is in flight before
    // the second one starts.
    ASSERT_TRUE(WaitFor([&] { return FHttp.Requests().contains("/slow.xml"); }));

    checker->CheckForUpdate(FHttp.Url("/other.xml"));
    // The second check replaces the fetcher instead of queueing behind it.
    EXPECT_NE(checker->Fetcher(), first.data());
    ASSERT_TRUE(WaitFor([&] { return FEvents == 1; }, std::chrono::seconds(20)));
    ASSERT_NE(checker->Data(), nullptr);
    EXPECT_EQ(checker->Data()->Version(), QStringLiteral("7.5"));

    // Let the first one finish: it ends unobserved and frees itself.
    FHttp.Release();
    ASSERT_TRUE(WaitFor([&] { return first.isNull(); }, std::chrono::seconds(20)));
    // Lets any signal the first fetcher queued before its deletion arrive, so a late delivery
    // would show in FEvents or Data.
    TestSupport::DrainEvents();
    EXPECT_EQ(FEvents, 1);
    EXPECT_EQ(checker->Data()->Version(), QStringLiteral("7.5"));
    EXPECT_TRUE(checker->CanSaveUpdate());
}

TEST_F(UpdateCheck, DestroyingTheCheckerAbandonsItsCheck)
{
    auto checker = Checker();
    checker->CheckForUpdate(FHttp.Url("/slow.xml"));
    QPointer<TFetchThread> fetcher = checker->Fetcher();
    ASSERT_TRUE(WaitFor([&] { return FHttp.Requests().contains("/slow.xml"); }));
    // The checker is destroyed while /slow.xml is still held, so the fetcher must free itself
    // without the checker and without a callback.
    checker.reset();
    // The abandoned request is aborted without the server answering.
    ASSERT_TRUE(WaitFor([&] { return fetcher.isNull(); }, std::chrono::seconds(20)));
    EXPECT_EQ(FEvents, 0);
}
