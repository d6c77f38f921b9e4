// arvelle-cli post ADDRESS FILE [--extensions LIST] [--connections N]: reads an iTunes property
// list and posts it to the server at ADDRESS the way the app does, showing
// progress on standard error and the server entry's status text at the end,
// with the number of files that could not be sent. A failed file does not fail
// the post (the status says "Data posted"), so it has an exit code of its own.
#include "CliCommand.h"

#include "config/Config.h"
#include "library/Data_iTunesLibrary.h"
#include "server/Agent_iTunesZaqPoster.h"
#include "shell/ShellTexts.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QHostAddress>
#include <QTime>
#include <QTimer>

#include <exception>

namespace {

// The post succeeded, but some of its files did not go.
constexpr int kFilesFailed = 3;

// Splits the list on commas, trims each entry, drops entries left empty and prefixes a dot where
// one is missing, so "mp3, .flac,," gives ".mp3" and ".flac"; a list with nothing but commas and
// spaces gives an empty list, which is passed on as it is.
QStringList ParseExtensions(const QString& AList)
{
    QStringList extensions;
    for (const QString& entry : AList.split(u',', Qt::SkipEmptyParts)) {
        const QString e = entry.trimmed();
        if (!e.isEmpty())
            extensions << (e.startsWith(u'.') ? e : QLatin1Char('.') + e);
    }
    return extensions;
}

// Decimal megabytes with one decimal place: 2500000 bytes gives "2.5".
QString Megabytes(std::int64_t ABytes)
{
    return QString::number(double(ABytes) / 1e6, 'f', 1);
}

// Starting and Readiness share one fixed line, and Library and Done share another; only Walking
// falls through to the counted line below.
QString ProgressLine(const TPosterProgress& AP)
{
    switch (AP.Phase) {
    case TPosterProgress::TPhase::Starting:
    case TPosterProgress::TPhase::Readiness: return QStringLiteral("post: asking whether the server is ready");
    case TPosterProgress::TPhase::Library:
    case TPosterProgress::TPhase::Done: return QStringLiteral("post: sending the library document");
    case TPosterProgress::TPhase::Walking: break;
    }
    // For example "post: 40/200 tracks examined, 12 accepted; 3/12 files sent (7.5/30.0 MB)",
    // which is extended below only when there is something to add.
    QString line = QStringLiteral("post: %1/%2 tracks examined, %3 accepted; %4/%5 files sent (%6/%7 MB)")
                       .arg(AP.TracksExamined)
                       .arg(AP.TracksTotal)
                       .arg(AP.TracksAccepted)
                       .arg(AP.FilesUploaded)
                       .arg(AP.FilesToUpload)
                       .arg(Megabytes(AP.BytesUploaded), Megabytes(AP.BytesToUpload));
    if (AP.FilesFailed > 0)
        line += QStringLiteral(", %1 failed").arg(AP.FilesFailed);
    if (!AP.FileInFlight.isEmpty())
        line += QStringLiteral("; sending ") + AP.FileInFlight;
    return line;
}

// The options are checked before the number of positional arguments, so a bad --connections value
// is reported as a usage error even when ADDRESS or FILE is missing.
int Run(const QStringList& AArgs)
{
    const QString name = QStringLiteral("post");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Posts an iTunes library to the server at ADDRESS as the app does."));
    const QCommandLineOption extensionsOption(
        QStringLiteral("extensions"),
        QStringLiteral("Comma-separated file extensions to send (default %1).").arg(TDOX_Configuration::DefaultFileExtensions().join(u',')),
        QStringLiteral("LIST"));
    parser.addOption(extensionsOption);
    const QCommandLineOption connectionsOption(
        QStringLiteral("connections"),
        QStringLiteral("Timestamp queries kept in flight at once, 1 to 64 (default %1).").arg(TAgent_iTunesZaqPoster::DefaultConnections),
        QStringLiteral("N"));
    parser.addOption(connectionsOption);
    parser.addPositionalArgument(QStringLiteral("ADDRESS"), QStringLiteral("The server's IPv4 address."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The iTunes library property list."));
    if (const auto exit = Cli::Parse(parser, name, AArgs))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    const QStringList extensions
        = parser.isSet(extensionsOption) ? ParseExtensions(parser.value(extensionsOption)) : TDOX_Configuration::DefaultFileExtensions();
    int connections = TAgent_iTunesZaqPoster::DefaultConnections;
    if (parser.isSet(connectionsOption)) {
        bool ok = false;
        connections = parser.value(connectionsOption).toInt(&ok);
        // Anything that is not a whole number from 1 to 64 gives the usage error.
        if (!ok || connections < 1 || connections > 64)
            return Cli::UsageError(name);
    }
    if (positional.size() != 2)
        return Cli::UsageError(name);
    const QString address = positional[0].trimmed();
    QHostAddress parsed;
    // QHostAddress also accepts IPv6 text, so the protocol check is what restricts this to IPv4;
    // the trimmed text is what the poster gets, while the error shows the argument as typed.
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        Cli::WriteErr(QStringLiteral("error: not an IPv4 address: ") + positional[0]);
        return Cli::UsageError(name);
    }

    auto library = std::make_shared<TDOC_iTunesLibrary>();
    QString errorMsg;
    bool read = false;
    // A thrown exception becomes the error message, so a failed read prints one "error:" line
    // either way.
    try {
        read = TDOC_iTunesLibrary::ReadFromPListXML(positional[1], library.get(), errorMsg);
    } catch (const std::exception& e) {
        errorMsg = QString::fromUtf8(e.what());
    }
    if (!read) {
        Cli::WriteErr(QStringLiteral("error: ") + errorMsg);
        return Cli::kFailed;
    }

    // The library moves into a shared pointer to const, which the poster holds from here on; the
    // raw pointer is kept only so the ticker can read progress while the post runs.
    auto* poster = new TAgent_iTunesZaqPoster(address, std::shared_ptr<const TDOC_iTunesLibrary>(std::move(library)), extensions);
    poster->SetConnections(connections);
    QEventLoop loop;
    bool success = false;
    bool driveOK = false;
    int filesFailed = 0;
    QString status;
    // Every result is copied into locals here because the poster is gone once the callback
    // returns; the status text is the app's posted or error text, picked by Success.
    poster->SetOnTerminate([&](TAgent_iTunesZaqPoster& A) {
        success = A.Success();
        driveOK = A.Status_DriveOK();
        filesFailed = A.Progress().FilesFailed;
        status = success ? TShellTexts::ZAQ_Posted(QTime::currentTime()) : TShellTexts::ZAQ_Error(A.ErrorMsg());
        poster = nullptr; // it frees itself once this returns
        loop.quit();
    });
    // Progress goes to standard error once a second while the poster pointer is set; a post that
    // ends within the first second prints no progress line.
    QTimer ticker;
    ticker.setInterval(1000);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (poster)
            Cli::WriteErr(ProgressLine(poster->Progress()));
    });
    poster->start();
    ticker.start();
    loop.exec(); // the poster frees itself after the callback
    ticker.stop();

    // For example "Data posted ...\nDrive ready: no\n"; the failed-files line is added only when
    // that count is above zero.
    QString out = status + QStringLiteral("\nDrive ready: ") + (driveOK ? QStringLiteral("yes") : QStringLiteral("no")) + QLatin1Char('\n');
    if (filesFailed > 0)
        out += QStringLiteral("Files failed: %1\n").arg(filesFailed);
    Cli::WriteOut(out.toUtf8());
    if (!success)
        return Cli::kFailed;
    // A failed post gives kFailed; a successful one with failed files gives 3, so scripts can tell
    // it apart from a clean run.
    return filesFailed > 0 ? kFilesFailed : Cli::kOk;
}

TCliRegistration reg({QStringLiteral("post"), QStringLiteral("ADDRESS FILE [--extensions LIST] [--connections N]"), &Run});

} // namespace
