// arvelle-cli library [--summary] FILE: reads an iTunes property list the way
// the app does and prints the library document a server would receive, or a
// short summary of what was read.
#include "CliCommand.h"

#include "library/Data_iTunesLibrary.h"

#include <QCommandLineParser>

#include <exception>

namespace {

QByteArray Summary(const TDOC_iTunesLibrary& ALibrary)
{
    qsizetype entries = 0;
    for (const auto& playlist : ALibrary.Playlists())
        entries += playlist->TrackPersistentIDs().size();
    return QStringLiteral("tracks: %1\nplaylists: %2\nplaylist entries: %3\npersistent id: %4\n")
        .arg(ALibrary.TrackCount())
        .arg(ALibrary.PlaylistCount())
        .arg(entries)
        .arg(ALibrary.PersistentID())
        .toUtf8();
}

int Run(const QStringList& AArgs)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the library document a server would receive."));
    const QCommandLineOption summaryOption(QStringLiteral("summary"), QStringLiteral("Prints the counts instead."));
    parser.addOption(summaryOption);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The iTunes library property list."));
    if (const auto exit = Cli::Parse(parser, QStringLiteral("library"), AArgs))
        return *exit;
    const bool summary = parser.isSet(summaryOption);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return Cli::UsageError(QStringLiteral("library"));

    TDOC_iTunesLibrary library;
    QString errorMsg;
    bool ok = false;
    try {
        ok = TDOC_iTunesLibrary::ReadFromPListXML(files.front(), &library, errorMsg);
    } catch (const std::exception& e) {
        errorMsg = QString::fromUtf8(e.what());
    }
    if (!ok) {
        Cli::WriteErr(QStringLiteral("error: ") + errorMsg);
        return Cli::kFailed;
    }
    if (summary)
        return Cli::WriteOut(Summary(library)) ? Cli::kOk : Cli::kFailed;

    // What a poster sends: byte-order mark and the document under the empty document name.
    const QByteArray document = library.SaveTo_Bytes(QString());
    if (document.isEmpty()) {
        Cli::WriteErr(QStringLiteral("error: the library document could not be written"));
        return Cli::kFailed;
    }
    return Cli::WriteOut(document) ? Cli::kOk : Cli::kFailed;
}

TCliRegistration reg({QStringLiteral("library"), QStringLiteral("[--summary] FILE"), &Run});

} // namespace
