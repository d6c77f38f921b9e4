/*
 * Finds the iTunes library file by appending "iTunes/" and then "iTunes Music Library.xml" to the
 * user's Music folder. Each step checks that the folder, then the file, exists, and stops with its
 * own message on the first failure. The short overloads use the platform's Music folder, and the
 * one without a message argument drops the error text.
 */
#include "library/Data_iTunesLibrary.h"

#include <QFileInfo>
#include <QStandardPaths>

QString SystemMusicFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

QString TDOC_iTunesLibrary::FindMusicLibrary_DefaultLocation(const TMusicFolderLookup& AMusicFolder, QString& AErrorMsg)
{
    QString folder = AMusicFolder ? AMusicFolder() : QString();
    if (folder.isEmpty()) {
        AErrorMsg = QStringLiteral("Unable to acquire the user's Music folder.");
        return {};
    }
    // A slash is added only when missing, so "/home/u/Music" and "/home/u/Music/" both lead to
    // "/home/u/Music/iTunes/".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    folder += QStringLiteral("iTunes/");
    if (!QFileInfo(folder).isDir()) {
        AErrorMsg = QStringLiteral("Unable to locate the user's iTunes folder (") + folder + QStringLiteral(").");
        return {};
    }
    const QString file = folder + QStringLiteral("iTunes Music Library.xml");
    if (!QFileInfo(file).isFile()) {
        AErrorMsg = QStringLiteral("Unable to find the user's iTunes Music Library file (") + file + QStringLiteral(").");
        return {};
    }
    return file;
}

QString TDOC_iTunesLibrary::FindMusicLibrary_DefaultLocation(QString& AErrorMsg)
{
    return FindMusicLibrary_DefaultLocation(SystemMusicFolder, AErrorMsg);
}

QString TDOC_iTunesLibrary::FindMusicLibrary_DefaultLocation()
{
    QString ignored;
    return FindMusicLibrary_DefaultLocation(ignored);
}
