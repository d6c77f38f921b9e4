#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TCliRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

TCliRun Cli(const QStringList& AArgs, const QProcessEnvironment& AEnv = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(AEnv);
    p.start(TestSupport::BinDir() + QStringLiteral("/arvelle-cli"), AArgs);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

// python's file server on 127.0.0.1 over the folder; stopped on destruction.
class TFileServer
{
public:
    explicit TFileServer(const QString& AFolder)
    {
        FProcess.setWorkingDirectory(AFolder);
        FProcess.start(QStringLiteral("python3"), {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
        const QRegularExpression port(QStringLiteral("port (\\d+)"));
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

} // namespace

TEST(CmdUpdateCheck, ReportsAndSavesAnArchive)
{
    QTemporaryDir dir;
    TFileServer server(dir.path());
    ASSERT_GT(server.Port(), 0) << "python3 http.server did not start";
    const QByteArray archive = QByteArray("PK\x03\x04", 4) + " archive bytes";
    ASSERT_TRUE(TestSupport::WriteFile(dir.filePath("a.zip"), archive));
    ASSERT_TRUE(TestSupport::WriteFile(
        dir.filePath("d.xml"),
        "<ZAQv2_Application_Update><application_update><version>3.2</version><setup_win_filename>a.zip</setup_win_filename>"
        "<setup_win_url>" + server.Url("a.zip").toUtf8() + "</setup_win_url><setup_win_kind>zip</setup_win_kind>"
        "</application_update></ZAQv2_Application_Update>"));
    ASSERT_TRUE(TestSupport::WriteFile(
        dir.filePath("exe.xml"),
        "<ZAQv2_Application_Update><application_update><version>3.2</version><setup_win_filename>s.exe</setup_win_filename>"
        "<setup_win_url>" + server.Url("s.exe").toUtf8() + "</setup_win_url><setup_win_kind>EXE</setup_win_kind>"
        "<updater_win_url>" + server.Url("a.zip").toUtf8() + "</updater_win_url></application_update></ZAQv2_Application_Update>"));

    const QString saved = dir.filePath("out/new/Arvelle.zip");
    TCliRun run = Cli({"update-check", server.Url("d.xml"), "--current", "3.1.9", "--save", saved});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "update available: 3.2 (ZIP)\n");
    EXPECT_EQ(TestSupport::ReadFile(saved), archive);

    run = Cli({"update-check", server.Url("d.xml"), "--current", "3.2.0.0"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "up to date\n");

    // An installer over plain http is never offered.
    run = Cli({"update-check", server.Url("exe.xml"), "--current", "1.0"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "up to date\n");

    run = Cli({"update-check", server.Url("none.xml")});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "up to date\n");
    EXPECT_TRUE(run.Err.contains("no update descriptor"));

    EXPECT_EQ(Cli({"update-check"}).ExitCode, 2);
    EXPECT_EQ(Cli({"update-check", server.Url("d.xml"), "--save"}).ExitCode, 2);
}

TEST(CmdConfig, PrintsTheFileAndTheSettingsInForce)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    const QString file = dir.filePath("ZAQiTunesHelper.xml");
    ASSERT_TRUE(TestSupport::WriteFile(
        file, "<ZAQ_iTunes_Helper_Configuration><configuration><start_minimized>TRUE</start_minimized>"
              "<itunes_xml_checkinterval_inseconds>60</itunes_xml_checkinterval_inseconds>"
              "<accepted_file_extensions><extension>.mp3</extension><extension>.ogg</extension></accepted_file_extensions>"
              "</configuration></ZAQ_iTunes_Helper_Configuration>"));
    const TCliRun run = Cli({"config"}, env);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(QString::fromUtf8(run.Out),
              "file: " + file + "\nstart_automatic: false\nstart_minimized: true\nitunes_xml_autodiscover: true\n"
              "itunes_xml_location: \nitunes_xml_checkinterval_inseconds: 60\naccepted_file_extensions: .mp3 .ogg\n");
}
