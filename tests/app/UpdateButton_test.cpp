// The update button over a publisher of updates on loopback.
#include "app/Frm_Main.h"

#include "ModalAnswerer.h"
#include "config/Config.h"
#include "config/Data_ApplicationConfig.h"
#include "discovery/CliTool_DiscoverZAQ.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

using TestSupport::WaitFor;

namespace {

// Serves an update descriptor and a package archive over HTTP on a loopback address, from a thread
// owned by the object. Member order matters: FServer is built before FPort binds it, and both
// exist before the constructor body calls Url, so the descriptor already holds the bound port.
class TPublisher
{
public:
    explicit TPublisher(const QString& AVersion)
    {
        // The descriptor is captured by value because it is a local that ends with the
        // constructor, while the handler runs later on the server thread.
        const std::string descriptor
            = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><ZAQv2_Application_Update><application_update>"
                             "<application_name>Arvelle</application_name><version>%1</version>"
                             "<setup_win_filename>Arvelle-%1.zip</setup_win_filename><setup_win_url>%2</setup_win_url>"
                             "<setup_win_kind>ZIP</setup_win_kind></application_update></ZAQv2_Application_Update>")
                  .arg(AVersion, Url("/pkg.zip"))
                  .toStdString();
        FServer.Get("/update.xml",
                    [descriptor](const httplib::Request&, httplib::Response& ARes) { ARes.set_content(descriptor, "text/xml"); });
        // The handler reads Zip through this, so the server must stop before the object goes; the
        // destructor does that.
        FServer.Get("/pkg.zip", [this](const httplib::Request&, httplib::Response& ARes) {
            ARes.set_content(Zip.constData(), size_t(Zip.size()), "application/zip");
        });
        // The port was already bound when FPort was initialised, so only the listen loop runs
        // here, until stop().
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Waiting here keeps the window's update check from reaching a port that is not yet
        // served.
        WaitFor([this] { return FServer.is_running(); });
    }
    ~TPublisher()
    {
        // stop() ends the listen loop; without it, join() would wait for ever.
        FServer.stop();
        FThread.join();
    }
    QString Url(const QString& APath) const { return QStringLiteral("http://127.0.61.9:%1%2").arg(FPort).arg(APath); }

    // 1000 copies of a short byte run, compared byte for byte with the saved file.
    const QByteArray Zip = QByteArray("PK\x03\x04 an archive").repeated(1000);

private:
    httplib::Server FServer;
    // Binding to any port leaves the port choice to the system, so parallel test runs do not
    // collide.
    int FPort = FServer.bind_to_any_port("127.0.61.9");
    std::thread FThread;
};

} // namespace

TEST(UpdateButton, ShownForANewerArchiveWhichIsSavedWhereTheUserSays)
{
    struct TCase
    {
        const char* Name;
        QString Version;
        bool Offered;
    };
    // The second version is one the window must not treat as newer.
    const TCase cases[] = {
        {"newer", QStringLiteral("99.0"), true},
        {"the same", QStringLiteral("1.0.0.1"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new publisher for each case gives each its own port and descriptor. It is destroyed at
        // the end of the iteration, also on continue.
        TPublisher publisher(c.Version);
        QTemporaryDir dir;
        TConfigFolders folders{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("xdg"))};
        QDir().mkpath(folders.User);
        const QString library = dir.filePath(QStringLiteral("Library.xml"));
        // An empty Tracks dict gives the window a library it can read, with no tracks in it.
        ASSERT_TRUE(TestSupport::WriteFile(library, "<plist version=\"1.0\"><dict><key>Tracks</key><dict/></dict></plist>"));
        TDOX_Configuration settings;
        // With autodiscovery off, the configured location is used as written.
        settings.SetiTunesXML_Autodiscover(false);
        settings.SetiTunesXML_Location(library);
        ASSERT_TRUE(SaveConfig(settings, folders));
        // The identity beside the program names the publisher.
        const QString executable = dir.filePath(QStringLiteral("bin/arvelle"));
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
        TDOC_ApplicationConfig identity;
        identity.SetApplicationName(QStringLiteral("Arvelle"));
        identity.SetUpdateUrl(publisher.Url(QStringLiteral("/update.xml")));
        // The identity is written at the path FQFilenameFor derives from the executable path, and
        // its update URL points at this case's publisher.
        ASSERT_TRUE(identity.SaveTo_File(TDOC_ApplicationConfig::FQFilenameFor(executable)));

        TShellEnvironment env;
        env.Folders = folders;
        env.Executable_FQFilename = executable;
        env.MusicFolder = [] { return QString(); };
        env.Now = [] { return QDateTime::currentDateTime(); };
        env.RunTimers = false;
        env.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner, {}); };
        env.ParserPauseMs = 0;
        TModalAnswerer answerer;
        // Every modal box is answered with OK and recorded, so no dialog blocks the test and
        // Shown() can be checked later.
        answerer.AnswerBoxes(QStringLiteral("OK"));
        TfrmMain w(std::move(env));
        w.Start();
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Arvelle"));
        // Hidden until a finished check offers an update.
        EXPECT_TRUE(w.btnUpdate->isHidden());
        // When no update is expected there is no change to wait for, so the test waits a fixed 500
        // ms and checks that the button is still hidden.
        if (!c.Offered) {
            QTest::qWait(500);
            EXPECT_TRUE(w.btnUpdate->isHidden());
            continue;
        }
        // ASSERT ends this case if the button never shows.
        ASSERT_TRUE(WaitFor([&] { return w.btnUpdate->isVisible(); }));
        EXPECT_EQ(w.btnUpdate->text(), QStringLiteral("Update..."));
        EXPECT_TRUE(w.btnUpdate->isEnabled());

        QString suggested;
        const QString target = dir.filePath(QStringLiteral("saved/Arvelle.zip"));
        // Replaces the save dialog: it records the suggested name and returns a path whose folder
        // "saved" does not exist yet.
        w.SetSaveChooser([&](QWidget*, const QString& ASuggested) {
            suggested = ASuggested;
            return target;
        });
        w.btnUpdate->click();
        // The suggestion comes from the descriptor's setup_win_filename with version 99.0 filled
        // in.
        EXPECT_EQ(suggested, QStringLiteral("Arvelle-99.0.zip"));
        // The file is read right after the click with no wait, so saving must be complete when
        // click() returns.
        EXPECT_EQ(TestSupport::ReadFile(target), publisher.Zip);
        // A successful save shows no box.
        EXPECT_TRUE(answerer.Shown().isEmpty());

        // A place that cannot be written is reported.
        const QString blocked = dir.filePath(QStringLiteral("blocked"));
        // A regular file named "blocked" makes "blocked/Arvelle.zip" impossible to create, since
        // its parent is not a folder.
        ASSERT_TRUE(TestSupport::WriteFile(blocked, "a file, not a folder"));
        w.SetSaveChooser([&](QWidget*, const QString&) { return blocked + QStringLiteral("/Arvelle.zip"); });
        w.btnUpdate->click();
        ASSERT_EQ(answerer.Shown().size(), 1);
        EXPECT_EQ(answerer.Shown()[0].Title, QStringLiteral("Error"));
        EXPECT_EQ(answerer.Shown()[0].Text, QStringLiteral("Unable to save update archive.\nPlease download manually."));
        EXPECT_EQ(answerer.Shown()[0].Buttons, QStringList{QStringLiteral("OK")});
    }
}
