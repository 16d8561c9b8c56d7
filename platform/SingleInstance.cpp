#include "SingleInstance.h"

#include "LocalSocket.h"
#include "Product.h"
#include "SystemReason.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString FolderOf(const QString& alarmFilePath)
{
    return QFileInfo(alarmFilePath).absolutePath();
}

// The same file reached through another path (a link, "..", a descriptor of
// its folder) is the same key: the folder's identity, not its name.
QByteArray AlarmFileIdentity(const QString& alarmFilePath)
{
    const QFileInfo file(alarmFilePath);
    struct stat folder = {};
    if (::stat(QFile::encodeName(file.absolutePath()).constData(), &folder) == 0)
        return QByteArray::number(quint64(folder.st_dev)) + ':' +
               QByteArray::number(quint64(folder.st_ino)) + '/' +
               QFile::encodeName(file.fileName());
    const QString canonical = QFileInfo(file.absolutePath()).canonicalFilePath();
    return QFile::encodeName((canonical.isEmpty() ? file.absolutePath() : canonical) +
                             QLatin1Char('/') + file.fileName());
}

} // namespace

SingleInstance::SingleInstance(const QString& alarmFilePath, QString runtimeFolder, QObject* parent)
    : QObject(parent), alarmFilePath_(alarmFilePath), runtime_(std::move(runtimeFolder))
{
    if (runtime_.isEmpty())
        runtime_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray hash =
        QCryptographicHash::hash(AlarmFileIdentity(alarmFilePath), QCryptographicHash::Sha256);
    key_ = Product::Id() + u'-' + QString::fromLatin1(hash.toHex().left(24));
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the folder's lock: a copy that takes the lock at
    // once must not find its own socket removed.
    server_.reset();
    if (folderDescriptor_ >= 0)
        ::close(folderDescriptor_);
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

SingleInstance::Role SingleInstance::Claim()
{
    switch (LockListFolder()) {
    case FolderLock::Taken:
        Listen();
        return Role::First;
    case FolderLock::Held:
        if (AskToShow(ServerName(), answerWait_))
            return Role::Another;
        error_ = QStringLiteral("another copy holds %1 and cannot be reached from here")
                     .arg(alarmFilePath_);
        return Role::Busy;
    case FolderLock::Unavailable:
        break;
    }
    return ClaimInRuntimeFolder();
}

// Only one list lives in a folder, so the folder's lock is the list's. It
// works for every user who may read the folder, whatever their runtime
// folder, and the kernel drops it when the holder dies.
SingleInstance::FolderLock SingleInstance::LockListFolder()
{
    const QString folder = FolderOf(alarmFilePath_);
    folderDescriptor_ =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor_ < 0) {
        error_ = QStringLiteral("cannot open %1: %2").arg(folder, SystemReason(errno));
        return FolderLock::Unavailable;
    }
    if (::flock(folderDescriptor_, LOCK_EX | LOCK_NB) == 0)
        return FolderLock::Taken;
    const int error = errno;
    ::close(folderDescriptor_);
    folderDescriptor_ = -1;
    if (error == EWOULDBLOCK)
        return FolderLock::Held;
    // Some network file systems lock only files open for writing.
    error_ = QStringLiteral("cannot lock %1: %2").arg(folder, SystemReason(error));
    return FolderLock::Unavailable;
}

// Where the folder cannot be locked, a lock in the runtime folder still keeps
// this user's second copy away.
SingleInstance::Role SingleInstance::ClaimInRuntimeFolder()
{
    if (runtime_.isEmpty() || !QDir().mkpath(runtime_)) {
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
    if (runtime_.isEmpty() || !QDir().mkpath(runtime_)) {
        error_ = QStringLiteral("no runtime folder to listen in");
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
