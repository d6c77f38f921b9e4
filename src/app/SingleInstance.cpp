/*
 * Decides whether this process is the user's first running copy. If it is, it serves one-line
 * commands from later copies; if not, it sends such a command and reads the reply. Start takes a
 * non-blocking lock file and, while holding it, replaces any leftover socket and listens.
 * AcceptConnections gives each client a handler that passes each complete line to the command
 * callback. Send retries the connection against one shared deadline, so connecting, writing and
 * reading all fit in a single timeout.
 */
#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

// A command is one short line; anything longer is not one of ours.
constexpr qint64 MaxCommandLength = 256;

} // namespace

TSingleInstance::TSingleInstance(const QString& AFolder, const QString& AName, QObject* AParent)
    : QObject(AParent)
    , FFolder(AFolder)
    , FName(AName)
{}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close();
}

QString TSingleInstance::SocketName() const
{
    return QDir(FFolder).filePath(FName + QStringLiteral(".socket"));
}

QString TSingleInstance::LockFilename() const
{
    return QDir(FFolder).filePath(FName + QStringLiteral(".lock"));
}

QString TSingleInstance::DefaultFolder()
{
    // An empty runtime location falls back to the temporary folder, where the user id in
    // DefaultName keeps the files apart per user.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QString TSingleInstance::DefaultName()
{
    // Temporary folders may be shared between users; the user id keeps copies apart.
    return QStringLiteral("arvelle-%1").arg(::getuid());
}

TSingleInstance::TRole TSingleInstance::Start()
{
    if (!QDir().mkpath(FFolder))
        return TRole::Failed;
    FLock = std::make_unique<QLockFile>(LockFilename());
    // Only a lock whose process is gone is stale, however old it is.
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        const QLockFile::LockError error = FLock->error();
        FLock.reset();
        // LockFailedError means a live process holds the lock, so this is a later copy; any other
        // error means no role could be established.
        return error == QLockFile::LockFailedError ? TRole::Other : TRole::Failed;
    }
    // Holding the lock, any socket file left is a crashed copy's.
    QLocalServer::removeServer(SocketName());
    FServer = new QLocalServer(this);
    // Only the same user may connect to the socket.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(SocketName()))
        return TRole::Failed;
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
    return TRole::First;
}

void TSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                // A partial line already longer than the limit can never become a command, so the
                // connection is dropped instead of being buffered further.
                if (socket->bytesAvailable() > MaxCommandLength)
                    socket->abort();
                return;
            }
            const QByteArray command = socket->readLine(MaxCommandLength).trimmed();
            // Without a callback every command gets the reply "unknown".
            const QByteArray reply = FOnCommand ? FOnCommand(command) : QByteArray("unknown");
            socket->write(reply + '\n');
            socket->flush();
        });
    }
}

QByteArray TSingleInstance::Send(const QByteArray& ACommand, int ATimeoutMs) const
{
    QDeadlineTimer deadline(ATimeoutMs);
    QLocalSocket socket;
    // The first copy may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(SocketName());
        // Each wait gets only the time left, clamped at zero, so retries, writing and reading all
        // share the one ATimeoutMs budget.
        if (socket.waitForConnected(int(qMax<qint64>(0, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return {};
        QThread::msleep(50);
    }
    socket.write(ACommand + '\n');
    if (!socket.waitForBytesWritten(int(qMax<qint64>(0, deadline.remainingTime()))))
        return {};
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(0, deadline.remainingTime()))))
            return {};
    }
    return socket.readLine(MaxCommandLength).trimmed();
}
