#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// Keeps one running copy per user. The first copy holds a lock file and listens
// on a local socket beside it; a later start finds the lock held, asks the first
// copy to raise its window and ends. A lock left by a crashed copy is stale
// (its process is gone) and is taken over, together with its socket.
class TSingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class TRole { First, Other, Failed };
    // A command line from another process and the reply to send back.
    using TOnCommand = std::function<QByteArray(const QByteArray& ACommand)>;

    // AFolder: a private per-user folder (the runtime folder in the app).
    TSingleInstance(const QString& AFolder, const QString& AName, QObject* AParent = nullptr);
    ~TSingleInstance() override;

    // Takes the lock and listens, or finds the copy that holds it.
    TRole Start();

    void SetOnCommand(TOnCommand AValue) { FOnCommand = std::move(AValue); }

    // Sends one command line to the running copy and returns its reply line;
    // empty when no copy answered within ATimeoutMs.
    QByteArray Send(const QByteArray& ACommand, int ATimeoutMs = 5000) const;

    QString SocketName() const;
    QString LockFilename() const;

    // The folder and name the app uses for the current user.
    static QString DefaultFolder();
    static QString DefaultName();

private:
    void AcceptConnections();

    QString FFolder;
    QString FName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    TOnCommand FOnCommand;
};
