#include "config/Util_Application_Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool HasControl(const QString& AText)
{
    for (QChar c : AText)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The value of Exec in the [Desktop Entry] group, with the string escapes
// undone; empty when there is none.
QString ReadExec(const QByteArray& AContent)
{
    bool inEntry = false;
    QString exec;
    for (const QByteArray& raw : AContent.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed() != QStringLiteral("Exec"))
            continue;
        exec = line.mid(eq + 1).trimmed();
    }
    return exec;
}

} // namespace

TqelAutostart::TqelAutostart(QObject* AOwner) : QObject(AOwner)
{}

TqelAutostart::TqelAutostart(QObject* AOwner, const QString& AppName, const QString& AppFQFile)
    : QObject(AOwner)
    , FApplicationName(AppName)
    , FAppFQFilename(AppFQFile)
{}

TConfigFolders TqelAutostart::Folders() const
{
    return FFoldersSet ? FFolders : TConfigFolders::FromSystem();
}

QString TqelAutostart::EntryFQFilename() const
{
    // The name becomes a file name: nothing that could leave the folder.
    if (FApplicationName.isEmpty() || FApplicationName.contains(u'/') || HasControl(FApplicationName)
        || FApplicationName == QStringLiteral(".") || FApplicationName == QStringLiteral(".."))
        return {};
    const TConfigFolders folders = Folders();
    const QString base = FPerUser ? folders.User : folders.System;
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("autostart/") + FApplicationName + QStringLiteral(".desktop"));
}

QString TqelAutostart::QuotedExec(const QString& AFQFilename)
{
    if (AFQFilename.isEmpty() || HasControl(AFQFilename))
        return {};
    // Inside quotes ", `, $ and \ take a backslash; then the value's own string
    // escaping doubles every backslash, and % is doubled for field codes.
    QString quoted;
    for (QChar c : AFQFilename) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\");
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\");
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

bool TqelAutostart::GetAutostart() const
{
    const QString file = EntryFQFilename();
    if (file.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // An entry is a few lines; anything far larger is not one.
    const QByteArray content = f.read(1 << 20);
    return !ReadExec(content).isEmpty();
}

void TqelAutostart::SetAutostart(bool AValue)
{
    const QString file = EntryFQFilename();
    if (file.isEmpty())
        return;
    if (!AValue) {
        QFile::remove(file);
        return;
    }
    const QString exec = QuotedExec(FAppFQFilename);
    if (exec.isEmpty())
        return;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return;
    // The notification area comes up with the panel; a short delay lets the
    // tray icon find it.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.0\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "Hidden=false\n"
                                         "NoDisplay=false\n"
                                         "X-GNOME-Autostart-enabled=true\n"
                                         "X-GNOME-Autostart-Delay=5\n"
                                         "X-KDE-autostart-after=panel\n")
                              .arg(QString(FApplicationName).replace(u'\\', QStringLiteral("\\\\")), exec);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    const QByteArray bytes = entry.toUtf8();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return;
    }
    out.commit();
}
