/*
 * Starts corvana-sim from the build folder with its address, a root folder and a request log, both
 * kept in a temporary folder of its own. It then reads the sim's standard output for up to 10
 * seconds until "listening on" appears, and Started tells whether it did. Tests reach the sim
 * through Url on port 9720, read the requests it received with RequestLines, and query its
 * counters with Stats. Stop, which the destructor also runs, sends SIGTERM and reports whether the
 * exit was clean.
 */
#pragma once

// A corvana-sim started for one test or group of tests, stopped with SIGTERM
// when it goes out of scope. Header-only so that other suites can use it.

#include "net/HttpClient.h"
#include "support/QtPrint.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

class TSimProcess
{
public:
    explicit TSimProcess(const QString& AAddress, const QStringList& AExtraArgs = {}) : FAddress(AAddress)
    {
        FLogPath = FDir.filePath(QStringLiteral("requests.log"));
        QStringList args{QStringLiteral("--address"), AAddress, QStringLiteral("--root"), Root(), QStringLiteral("--log"), FLogPath};
        args += AExtraArgs;
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(TestSupport::BinDir() + QStringLiteral("/corvana-sim"), args);
        QDeadlineTimer deadline(10000);
        // The loop also ends as soon as the process exits, so a sim that fails at start-up leaves
        // Started false without waiting out the 10 seconds.
        while (!deadline.hasExpired() && FProcess.state() != QProcess::NotRunning) {
            FProcess.waitForReadyRead(100);
            // Output is accumulated rather than tested per read, so a marker split across two
            // reads is still found.
            FOutput += FProcess.readAllStandardOutput();
            if (FOutput.contains("listening on")) {
                FStarted = true;
                break;
            }
        }
    }

    ~TSimProcess() { Stop(); }

    // True when it stopped cleanly on SIGTERM.
    bool Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
        FProcess.terminate();
        // A process still running after 10 seconds is killed and counted as an unclean stop.
        if (!FProcess.waitForFinished(10000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
            return false;
        }
        return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
    }

    bool Started() const { return FStarted; }
    const QString& Address() const { return FAddress; }
    QString Root() const { return FDir.filePath(QStringLiteral("root")); }
    QString Url(const QString& APathAndQuery) const { return QStringLiteral("http://%1:9720%2").arg(FAddress, APathAndQuery); }

    // "METHOD TARGET" of every system API request so far.
    QStringList RequestLines() const
    {
        QFile f(FLogPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // /sim/stats, over a connection of its own.
    QJsonObject Stats() const
    {
        THttpClient client;
        const THttpReply reply = client.Get(Url(QStringLiteral("/sim/stats")));
        // A failed request or a body that is not JSON gives an empty object, so ActionCount and
        // Connections then read 0.
        return QJsonDocument::fromJson(reply.Body).object();
    }
    int ActionCount(const QString& AAction) const { return Stats().value(QStringLiteral("actions")).toObject().value(AAction).toInt(); }
    int Connections() const { return Stats().value(QStringLiteral("connections")).toInt(); }

private:
    QTemporaryDir FDir;
    QString FAddress;
    QString FLogPath;
    QProcess FProcess;
    QByteArray FOutput;
    bool FStarted = false;
};
