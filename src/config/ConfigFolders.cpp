/*
 * Finds the user's and the system's XDG configuration folders, and creates the user's folder with
 * owner-only permissions when it does not exist yet.
 */
#include "config/ConfigFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

TConfigFolders TConfigFolders::FromSystem()
{
    TConfigFolders folders;
    folders.User = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!folders.User.isEmpty() && !QDir(folders.User).exists()) {
        // Per the XDG rules the folder is private to the user.
        if (QDir().mkpath(folders.User))
            QFile::setPermissions(folders.User, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The system folder is the first standard location that differs from the user's; /etc/xdg is
    // used when there is none.
    for (const QString& dir : all) {
        if (dir != folders.User) {
            folders.System = dir;
            break;
        }
    }
    if (folders.System.isEmpty())
        folders.System = QStringLiteral("/etc/xdg");
    return folders;
}
