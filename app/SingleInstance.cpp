#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kShow[] = "show\n";

// Longest path a unix socket can bind to, without the closing NUL.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// A socket in the abstract namespace is reachable by every local user, so
// both ends make sure the other runs as the same user.
bool PeerIsSameUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

// The same file reached through another path (a link, "..") is the same key.
QString CanonicalAlarmFile(const QString& alarmFilePath)
{
    const QFileInfo file(alarmFilePath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

} // namespace

SingleInstance::SingleInstance(const QString& alarmFilePath, QString runtimeFolder, QObject* parent)
    : QObject(parent), folder_(std::move(runtimeFolder))
{
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray hash = QCryptographicHash::hash(CanonicalAlarmFile(alarmFilePath).toUtf8(),
                                                     QCryptographicHash::Sha256);
    key_ = QStringLiteral("vellidor-") + QString::fromLatin1(hash.toHex().left(24));
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::LockPath() const
{
    return folder_ + QLatin1Char('/') + key_ + QStringLiteral(".lock");
}

QString SingleInstance::ServerName() const
{
    // A deep runtime folder can make the path too long to bind; the
    // abstract namespace has no such limit and needs no stale file removed.
    const QString path = folder_ + QLatin1Char('/') + key_ + QStringLiteral(".socket");
    if (QFile::encodeName(path).size() <= kMaxSocketPath)
        return path;
    return key_ + QStringLiteral("-uid") + QString::number(getuid());
}

bool SingleInstance::Abstract() const
{
    return !ServerName().startsWith(QLatin1Char('/'));
}

SingleInstance::Role SingleInstance::Claim()
{
    if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
        error_ = QStringLiteral("no runtime folder for the instance lock");
        return Role::Failed;
    }
    lock_ = std::make_unique<QLockFile>(LockPath());
    // The lock is held for the whole run, so age alone must never make it
    // stale. A copy that crashed leaves a lock whose process is gone, and
    // QLockFile takes that over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() != QLockFile::LockFailedError) {
            error_ = QStringLiteral("cannot create the instance lock %1").arg(LockPath());
            return Role::Failed;
        }
        // Even when the running copy does not answer, this one must not run.
        AskRunningCopyToShow();
        return Role::Another;
    }

    server_ = new QLocalServer(this);
    if (Abstract()) {
        server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    } else {
        // A socket left by a crashed copy would make listen() fail.
        QLocalServer::removeServer(ServerName());
        server_->setSocketOptions(QLocalServer::UserAccessOption);
    }
    if (!server_->listen(ServerName())) {
        error_ =
            QStringLiteral("cannot listen on %1: %2").arg(ServerName(), server_->errorString());
        return Role::First; // the lock still keeps a second copy away
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (Abstract() && !PeerIsSameUser(peer->socketDescriptor())) {
                peer->abort();
                continue;
            }
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    if (peer->readLine() == kShow)
                        Q_EMIT ShowRequested();
                }
            });
        }
    });
    return Role::First;
}

bool SingleInstance::AskRunningCopyToShow()
{
    // The running copy may still be starting and not listen yet.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        if (Abstract())
            socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(500) &&
            (!Abstract() || PeerIsSameUser(socket.socketDescriptor()))) {
            socket.write(kShow);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (sent)
                return true;
        }
        QThread::msleep(50);
    }
    error_ = QStringLiteral("another copy holds %1 but does not answer").arg(LockPath());
    return false;
}
