#pragma once

#include "config/ConfigFolders.h"

#include <QObject>
#include <QString>

// Registers the application to start at login: an XDG autostart entry
// "<config>/autostart/<ApplicationName>.desktop" whose Exec is the quoted
// program path. Per user in the user's configuration folder, otherwise in the
// system-wide one.
class TqelAutostart : public QObject
{
public:
    explicit TqelAutostart(QObject* AOwner = nullptr);
    TqelAutostart(QObject* AOwner, const QString& AppName, const QString& AppFQFile);

    bool PerUser() const { return FPerUser; }
    void SetPerUser(bool AValue) { FPerUser = AValue; }
    const QString& ApplicationName() const { return FApplicationName; }
    void SetApplicationName(const QString& AValue) { FApplicationName = AValue; }
    const QString& AppFQFilename() const { return FAppFQFilename; }
    void SetAppFQFilename(const QString& AValue) { FAppFQFilename = AValue; }

    // Where the entries live; the system's folders unless a test gives its own.
    void SetFolders(const TConfigFolders& AFolders)
    {
        FFolders = AFolders;
        FFoldersSet = true;
    }

    // True when the entry exists with a non-empty Exec. Any error gives false.
    bool GetAutostart() const;
    // Writes the entry (nothing with an empty path) or removes it. Errors leave
    // the folder as it was and are not reported.
    void SetAutostart(bool AValue);

    // The entry's file; empty when the name cannot be a file name.
    QString EntryFQFilename() const;

    // The Exec value that starts AFQFilename: the path in double quotes, escaped
    // as desktop entries require. Empty for a path no entry can hold.
    static QString QuotedExec(const QString& AFQFilename);

private:
    TConfigFolders Folders() const;

    bool FPerUser = true;
    QString FApplicationName;
    QString FAppFQFilename;
    TConfigFolders FFolders;
    bool FFoldersSet = false;
};
