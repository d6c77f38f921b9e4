#pragma once

// An iTunes property list naming real files: the given names below a music
// folder, each file holding its own name.

#include "support/TestSupport.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class TPListOnDisk
{
public:
    explicit TPListOnDisk(const QStringList& ANames) { Write(ANames); }

    // Writes the files not written yet and replaces the property list.
    void Write(const QStringList& ANames)
    {
        const QString music = FDir.filePath(QStringLiteral("Media"));
        QDir().mkpath(music);
        QString tracks;
        int id = 1;
        for (const QString& name : ANames) {
            const QString path = music + QLatin1Char('/') + name;
            if (!QFile::exists(path))
                TestSupport::WriteFile(path, name.toUtf8());
            tracks += QStringLiteral("<key>%1</key><dict><key>Track ID</key><integer>%1</integer><key>Name</key>"
                                     "<string>%2</string><key>Persistent ID</key><string>%3</string><key>Location</key>"
                                     "<string>%4</string></dict>\n")
                          .arg(id)
                          .arg(name)
                          .arg(id, 16, 16, QLatin1Char('0'))
                          .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
            ++id;
        }
        const QString plist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                             "<key>Music Folder</key><string>%1</string>\n"
                                             "<key>Library Persistent ID</key><string>0123456789ABCDEF</string>\n"
                                             "<key>Tracks</key>\n<dict>\n%2</dict>\n<key>Playlists</key><array/>\n</dict>\n</plist>\n")
                                  .arg(QUrl::fromLocalFile(music + QLatin1Char('/')).toString(QUrl::FullyEncoded), tracks);
        Path = FDir.filePath(QStringLiteral("iTunes Music Library.xml"));
        TestSupport::WriteFile(Path, plist.toUtf8());
    }

    QString Path;

private:
    QTemporaryDir FDir;
};
