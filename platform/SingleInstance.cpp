#include "SingleInstance.h"

#include "LocalSocket.h"
#include "Product.h"
#include "StateFolder.h"
#include "SystemReason.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The same file reached through another path (a link, "..") is the same
// key. The machine is part of it: a home shared between machines holds one
// state folder, and a copy on another machine is no copy of this one.
QByteArray AlarmFileIdentity(const QString& alarmFilePath)
{
    const QFileInfo file(alarmFilePath);
    const QString canonical = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(file.absolutePath()) : canonical;
    return QSysInfo::machineUniqueId() + '\n' +
           QFile::encodeName(folder + QLatin1Char('/') + file.fileName());
}

} // namespace

SingleInstance::SingleInstance(const QString& alarmFilePath, QString runtimeFolder, QObject* parent)
    : QObject(parent), alarmFilePath_(alarmFilePath), runtime_(std::move(runtimeFolder)),
      stateFolder_(StateFolder())
{
    if (runtime_.isEmpty())
        runtime_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray hash =
        QCryptographicHash::hash(AlarmFileIdentity(alarmFilePath), QCryptographicHash::Sha256);
    key_ = Product::Id() + u'-' + QString::fromLatin1(hash.toHex().left(24));
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: a copy that takes the lock at once
    // must not find its own socket removed.
    server_.reset();
    // Removed while still held: a copy that opened it meanwhile sees it gone
    // once it has the lock, and makes a new one.
    if (lockDescriptor_ >= 0) {
        ::unlink(QFile::encodeName(LockPath()).constData());
        ::close(lockDescriptor_);
    }
}

QString SingleInstance::ServerName() const
{
    // A deep runtime folder can make the path too long to bind; the
    // abstract namespace has no such limit and needs no stale file removed.
    const QString path = runtime_ + QLatin1Char('/') + key_ + QStringLiteral(".socket");
    if (FitsLocalSocket(path))
        return path;
    return key_ + QStringLiteral("-uid") + QString::number(getuid());
}

QString SingleInstance::LockPath() const
{
    return stateFolder_ + QLatin1Char('/') + key_ + QStringLiteral(".lock");
}

SingleInstance::Role SingleInstance::Claim()
{
    switch (LockInStateFolder()) {
    case Lock::Taken:
        Listen();
        return Role::First;
    case Lock::Held:
        if (AskToShow(ServerName(), answerWait_))
            return Role::Another;
        error_ = QStringLiteral("another copy holds %1 and cannot be reached from here")
                     .arg(alarmFilePath_);
        return Role::Busy;
    case Lock::Unavailable:
        break;
    }
    return ClaimInRuntimeFolder();
}

// A lock in a folder of the user's alone, on a file only they may open: it
// holds across their sessions, and the kernel drops it when the holder dies.
// A lock on the list's own folder would be open to anyone who may read it.
SingleInstance::Lock SingleInstance::LockInStateFolder()
{
    if (!MakeOwnFolder(stateFolder_)) {
        error_ =
            QStringLiteral("cannot keep a lock in %1: %2").arg(stateFolder_, SystemReason(errno));
        return Lock::Unavailable;
    }
    const QString path = LockPath();
    const QByteArray name = QFile::encodeName(path);
    // A copy that ends removes its lock file; one opened just before is made
    // anew.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd =
            ::open(name.constData(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            error_ = QStringLiteral("cannot open %1: %2").arg(path, SystemReason(errno));
            return Lock::Unavailable;
        }
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            ::close(fd);
            error_ = QStringLiteral("%1 is not a file of this user's own").arg(path);
            return Lock::Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Lock::Held;
            // Some network file systems lock nothing.
            error_ = QStringLiteral("cannot lock %1: %2").arg(path, SystemReason(error));
            return Lock::Unavailable;
        }
        struct stat there = {};
        if (::stat(name.constData(), &there) == 0 && there.st_dev == opened.st_dev &&
            there.st_ino == opened.st_ino) {
            lockDescriptor_ = fd;
            return Lock::Taken;
        }
        ::close(fd);
    }
    error_ = QStringLiteral("cannot lock %1: it keeps being replaced").arg(path);
    return Lock::Unavailable;
}

// Where the state folder cannot hold the lock, a lock in the runtime folder
// still keeps this user's second copy away.
SingleInstance::Role SingleInstance::ClaimInRuntimeFolder()
{
    if (runtime_.isEmpty() || !MakeOwnFolder(runtime_)) {
        error_ += QStringLiteral("; no runtime folder for the instance lock");
        return Role::Failed;
    }
    const QString lockPath = runtime_ + QLatin1Char('/') + key_ + QStringLiteral(".lock");
    runtimeLock_ = std::make_unique<QLockFile>(lockPath);
    // The lock is held for the whole run, so age alone must never make it
    // stale. A copy that crashed leaves a lock whose process is gone, and
    // QLockFile takes that over.
    runtimeLock_->setStaleLockTime(0);
    if (!runtimeLock_->tryLock(0)) {
        if (runtimeLock_->error() != QLockFile::LockFailedError) {
            error_ += QStringLiteral("; cannot create the instance lock %1").arg(lockPath);
            return Role::Failed;
        }
        // Even when the running copy does not answer, this one must not run.
        if (!AskToShow(ServerName(), answerWait_))
            error_ += QStringLiteral("; another copy holds %1 but does not answer").arg(lockPath);
        return Role::Another;
    }
    Listen();
    return Role::First;
}

void SingleInstance::Listen()
{
    // Only this user may enter the folder the socket is in.
    if (runtime_.isEmpty() || !MakeOwnFolder(runtime_)) {
        error_ = QStringLiteral("no runtime folder of this user's own to listen in");
        return;
    }
    auto server = std::make_unique<LocalServer>();
    if (const int error = server->Listen(ServerName()); error != 0) {
        error_ = QStringLiteral("cannot listen on %1: %2").arg(ServerName(), SystemReason(error));
        // The lock still keeps a second copy away.
        return;
    }
    connect(server.get(), &LocalServer::ShowRequested, this, &SingleInstance::ShowRequested);
    server_ = std::move(server);
}
