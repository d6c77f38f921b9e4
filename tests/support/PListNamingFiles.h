#pragma once

// An iTunes property list naming real files: the given names in a media
// folder, each file holding its own name (ARepeat times, for a larger file).
// Files already there are kept, so that a library rewritten with one more
// name leaves the others unchanged.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>

namespace TestSupport {

inline QByteArray PListNamingFiles(const QString& AMediaFolder, const QStringList& ANames, int ARepeat = 1)
{
    QDir().mkpath(AMediaFolder);
    QString tracks;
    int id = 1;
    for (const QString& name : ANames) {
        const QString path = AMediaFolder + u'/' + name;
        if (!QFile::exists(path))
            WriteFile(path, name.toUtf8().repeated(ARepeat));
        tracks += QStringLiteral("<key>%1</key><dict><key>Track ID</key><integer>%1</integer><key>Name</key>"
                                 "<string>%2</string><key>Persistent ID</key><string>%3</string>"
                                 "<key>Location</key><string>%4</string></dict>\n")
                      .arg(id)
                      .arg(name)
                      .arg(id, 16, 16, QLatin1Char('0'))
                      .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        ++id;
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "<key>Music Folder</key><string>%1</string>\n"
                          "<key>Library Persistent ID</key><string>0123456789ABCDEF</string>\n"
                          "<key>Tracks</key>\n<dict>\n%2</dict>\n<key>Playlists</key><array/>\n</dict>\n</plist>\n")
        .arg(QUrl::fromLocalFile(AMediaFolder + u'/').toString(QUrl::FullyEncoded), tracks)
        .toUtf8();
}

} // namespace TestSupport
