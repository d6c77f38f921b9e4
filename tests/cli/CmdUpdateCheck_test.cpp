/*
 * Checks the "update-check" and "config" commands of the command-line tool. TFileServer runs
 * python's file server over a temporary folder, and Descriptor builds the update document that
 * points at archives or installers in it. Cli runs the tool with an optional environment and an
 * optional hook that runs in the child, which one test uses to cap the child's data memory.
 * Together the tests cover a saved archive, an up-to-date version, every failure message with exit
 * 1, streaming a large archive to disk, and printing the configuration found under
 * XDG_CONFIG_HOME.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>

namespace {

struct TCliRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// AInChild is installed with setChildProcessModifier, so it runs in the child process before the
// tool starts and limits only the child.
TCliRun Cli(const QStringList& AArgs, const QProcessEnvironment& AEnv = QProcessEnvironment::systemEnvironment(),
            const std::function<void()>& AInChild = {})
{
    QProcess p;
    p.setProcessEnvironment(AEnv);
    if (AInChild)
        p.setChildProcessModifier(AInChild);
    p.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), AArgs);
    EXPECT_TRUE(p.waitForFinished(60000));
    // A crash yields -1 so that it never matches an expected code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

// python's file server on 127.0.0.1 over the folder, which also answers
// "/500.xml" with a server error; stopped on destruction.
class TFileServer
{
public:
    explicit TFileServer(const QString& AFolder)
    {
        // Binding to port 0 lets the system pick a free port, which the script prints with flush.
        // log_message is silenced so the server writes no request log lines.
        static const char* kScript = R"(
import http.server
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/500.xml":
            self.send_error(500)
        else:
            super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()
)";
        FProcess.setWorkingDirectory(AFolder);
        FProcess.start(QStringLiteral("python3"), {"-u", "-c", kScript});
        const QRegularExpression port(QStringLiteral("port (\\d+)"));
        // Output is accumulated because the port line may arrive in pieces. Waiting also ends if
        // python3 exits or is missing, leaving FPort at 0 for the tests' ASSERT_GT to catch.
        TestSupport::WaitFor([&] {
            FOut += FProcess.readAllStandardOutput();
            const auto m = port.match(QString::fromUtf8(FOut));
            if (m.hasMatch())
                FPort = m.captured(1).toInt();
            return FPort > 0 || FProcess.state() == QProcess::NotRunning;
        });
    }
    ~TFileServer()
    {
        // Killed and reaped so the server does not outlive the test.
        FProcess.kill();
        FProcess.waitForFinished();
    }
    int Port() const { return FPort; }
    QString Url(const QString& APath) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(APath); }

private:
    QProcess FProcess;
    QByteArray FOut;
    int FPort = 0;
};

// Version is fixed at 3.2 and the archive name at a.zip. Kind and URLs are inserted without
// escaping, and the updater URL is empty unless given.
QByteArray Descriptor(const QByteArray& AKind, const QString& ASetupUrl, const QString& AUpdaterUrl = QString())
{
    return "<ZAQv2_Application_Update><application_update><version>3.2</version><setup_win_filename>a.zip</setup_win_filename>"
           "<setup_win_url>"
        + ASetupUrl.toUtf8() + "</setup_win_url><setup_win_kind>" + AKind
        + "</setup_win_kind>"
          "<updater_win_url>"
        + AUpdaterUrl.toUtf8() + "</updater_win_url></application_update></ZAQv2_Application_Update>";
}

} // namespace

TEST(CmdUpdateCheck, ReportsAndSavesAnArchive)
{
    QTemporaryDir dir;
    TFileServer server(dir.path());
    ASSERT_GT(server.Port(), 0) << "python3 http.server did not start";
    const QByteArray archive = QByteArray("PK\x03\x04", 4) + " archive bytes";
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("a.zip"), archive));
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("d.xml"), Descriptor("zip", server.Url("a.zip"))));

    const QString saved = dir.filePath("out/new/Arvelle.zip");
    // 3.1.9 is older than 3.2, so the archive is downloaded into "out/new", a folder that does not
    // exist yet.
    TCliRun run = Cli({"update-check", server.Url("d.xml"), "--current", "3.1.9", "--save", saved});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The kind is reported upper case: "zip" in the descriptor prints as "(ZIP)".
    EXPECT_EQ(run.Out, "update available: 3.2 (ZIP)\n");
    EXPECT_EQ(TestSupport::ReadFile(saved), archive);

    run = Cli({"update-check", server.Url("d.xml"), "--current", "3.2.0.0"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "up to date\n");
    EXPECT_TRUE(run.Err.isEmpty());

    // No URL, or --save with no path after it, is a usage error.
    EXPECT_EQ(Cli({"update-check"}).ExitCode, 2);
    EXPECT_EQ(Cli({"update-check", server.Url("d.xml"), "--save"}).ExitCode, 2);
}

TEST(CmdUpdateCheck, AFailedCheckSaysWhyAndExitsOne)
{
    QTemporaryDir dir;
    TFileServer server(dir.path());
    ASSERT_GT(server.Port(), 0) << "python3 http.server did not start";
    // Unclosed elements, so the reply does not parse as XML.
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("garbage.xml"), "<ZAQv2_Application_Update><application_update>"));
    // A comment of 1 << 20 bytes pushes the reply past the 1048576-byte limit even though the
    // descriptor itself is valid.
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("huge.xml"),
                                       Descriptor("ZIP", server.Url("a.zip")) + "<!--" + QByteArray(1 << 20, 'x') + "-->"));
    // 100 nested x elements inside two outer ones go past the 64-level limit.
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("deep.xml"),
                                       "<u><application_update><version>3.2</version>" + QByteArray("<x>").repeated(100)
                                           + QByteArray("</x>").repeated(100) + "</application_update></u>"));
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("zip-gone.xml"), Descriptor("ZIP", server.Url("gone.zip"))));
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("exe.xml"), Descriptor("EXE", server.Url("s.exe"), server.Url("u.exe"))));
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("u.exe"), "an updater"));

    struct TCase
    {
        QString Url;
        QString Why;
    };
    const TCase cases[] = {
        {server.Url("none.xml"), server.Url("none.xml") + " answered \"HTTP/1.0 404 File not found\""},
        {server.Url("500.xml"), server.Url("500.xml") + " answered \"HTTP/1.0 500 Internal Server Error\""},
        {"http://127.0.0.1:1/d.xml", "no answer from http://127.0.0.1:1/d.xml: "},
        {server.Url("garbage.xml"), "the reply from " + server.Url("garbage.xml") + " is no XML document: "},
        {server.Url("huge.xml"), server.Url("huge.xml") + " sent more than 1048576 bytes"},
        {server.Url("deep.xml"), "elements nested deeper than 64 levels"},
        {server.Url("zip-gone.xml"),
         "version 3.2 is announced, but its archive could not be downloaded: " + server.Url("gone.zip") + " answered "},
        // An installer that would run elevated is refused over plain http.
        {server.Url("exe.xml"), "version 3.2 is announced, but its updater is not offered over https"},
        {"", "no update address"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        // Every case gives a save path; the final check shows that no failure leaves a file
        // behind.
        const TCliRun run = Cli({"update-check", c.Url, "--current", "1.0", "--save", dir.filePath("never.zip")});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.startsWith("update-check: the check failed: ")) << run.Err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.Err).contains(c.Why)) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.endsWith("\n"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never.zip")));
}

TEST(CmdUpdateCheck, AnArchiveIsStreamedToDiskNotHeldInMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own memory does not fit under the data limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's own memory does not fit under the data limit";
#endif
#endif
    QTemporaryDir dir;
    TFileServer server(dir.path());
    ASSERT_GT(server.Port(), 0) << "python3 http.server did not start";
    // 96 MiB, well above the 64 MiB data limit set in the child.
    const qint64 size = qint64(96) << 20;
    QFile big(dir.filePath("big.zip"));
    // resize without writing leaves a sparse file, so creating it costs almost no disk.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(size)); // sparse: costs the server nothing
    big.close();
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("big.xml"), Descriptor("ZIP", server.Url("big.zip"))));

    // Far less data memory than the archive: held in memory it could not arrive.
    const auto limitData = [] {
        // Soft and hard limits are both 64 MiB, so the child cannot raise its own limit.
        const rlimit limit{rlim_t(64) << 20, rlim_t(64) << 20};
        setrlimit(RLIMIT_DATA, &limit);
    };
    const QString saved = dir.filePath("saved/Arvelle.zip");
    const TCliRun run = Cli({"update-check", server.Url("big.xml"), "--current", "1.0", "--save", saved},
                            QProcessEnvironment::systemEnvironment(), limitData);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "update available: 3.2 (ZIP)\n");
    EXPECT_EQ(QFileInfo(saved).size(), size);
    // Only the saved archive is left behind.
    EXPECT_EQ(QDir(QFileInfo(saved).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"Arvelle.zip"});
}

TEST(CmdConfig, PrintsTheFileAndTheSettingsInForce)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool looks for its configuration file under XDG_CONFIG_HOME, so pointing that at the
    // temporary folder isolates the run.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    const QString file = dir.filePath("ZAQiTunesHelper.xml");
    ASSERT_TRUE(
        TestSupport::WriteFile(file,
                               "<ZAQ_iTunes_Helper_Configuration><configuration><start_minimized>TRUE</start_minimized>"
                               "<itunes_xml_checkinterval_inseconds>60</itunes_xml_checkinterval_inseconds>"
                               "<accepted_file_extensions><extension>.mp3</extension><extension>.ogg</extension></accepted_file_extensions>"
                               "</configuration></ZAQ_iTunes_Helper_Configuration>"));
    const TCliRun run = Cli({"config"}, env);
    EXPECT_EQ(run.ExitCode, 0);
    // Settings the file omits print their defaults: start_automatic false, autodiscover true and
    // an empty location. "TRUE" prints as "true", and the extensions are joined by spaces.
    EXPECT_EQ(QString::fromUtf8(run.Out),
              "file: " + file
                  + "\nstart_automatic: false\nstart_minimized: true\nitunes_xml_autodiscover: true\n"
                    "itunes_xml_location: \nitunes_xml_checkinterval_inseconds: 60\naccepted_file_extensions: .mp3 .ogg\n");
}
