#include "SingleInstance.h"

#include "Product.h"
#include "SystemReason.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kShow[] = "show\n";

// Longest path a unix socket can bind to, without the closing NUL. The
// socket is bound first at "<name>XXXXXX/s" and renamed from there.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1 - 8;

// A request is one short line; a peer that sends more is not one of us.
constexpr qsizetype kMaxRequest = 256;

// A socket in the abstract namespace is reachable by every local user, so
// both ends make sure the other runs as the same user.
bool PeerIsSameUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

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

struct SocketAddress
{
    sockaddr_un address{};
    socklen_t size = 0;
};

// A name in the abstract namespace starts with a NUL and has none at its end.
std::optional<SocketAddress> AddressOf(const QByteArray& name, bool abstract)
{
    SocketAddress socket;
    socket.address.sun_family = AF_UNIX;
    const qsizetype start = abstract ? 1 : 0;
    const qsizetype end = start + name.size() + (abstract ? 0 : 1);
    if (name.isEmpty() || end > qsizetype(sizeof socket.address.sun_path))
        return std::nullopt;
    std::memcpy(socket.address.sun_path + start, name.constData(), size_t(name.size()));
    socket.size = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(end));
    return socket;
}

bool WaitFor(int descriptor, short events, int timeoutMs)
{
    pollfd entry{descriptor, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready == 1 && (entry.revents & events) != 0;
}

bool Connect(int descriptor, const SocketAddress& to, int timeoutMs)
{
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&to.address), to.size) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false; // nobody listens, or the queue is full: asked again later
    int error = 0;
    socklen_t size = sizeof error;
    return WaitFor(descriptor, POLLOUT, timeoutMs) &&
           ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool SendAll(int descriptor, QByteArrayView data, int timeoutMs)
{
    while (!data.isEmpty()) {
        const ssize_t sent = ::send(descriptor, data.data(), size_t(data.size()), MSG_NOSIGNAL);
        if (sent > 0)
            data = data.sliced(sent);
        else if (sent < 0 && errno == EINTR)
            continue;
        else if (sent < 0 && errno == EAGAIN && WaitFor(descriptor, POLLOUT, timeoutMs))
            continue;
        else
            return false;
    }
    return true;
}

// One later copy's connection, read as its bytes come; it closes first.
class ShowRequest final : public QObject
{
public:
    ShowRequest(int descriptor, std::function<void()> show, QObject* parent)
        : QObject(parent), descriptor_(descriptor), show_(std::move(show)),
          notifier_(new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this))
    {
        connect(notifier_, &QSocketNotifier::activated, this, &ShowRequest::Read);
    }
    ~ShowRequest() override { ::close(descriptor_); }
    ShowRequest(const ShowRequest&) = delete;
    ShowRequest& operator=(const ShowRequest&) = delete;

private:
    void Read()
    {
        bool ended = false;
        char chunk[kMaxRequest];
        for (;;) {
            const ssize_t got = ::read(descriptor_, chunk, sizeof chunk);
            if (got > 0) {
                pending_.append(chunk, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        int shows = 0;
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            if (QByteArrayView(pending_).first(end + 1) == kShow)
                ++shows;
            pending_.remove(0, end + 1);
        }
        if (ended || pending_.size() > kMaxRequest) {
            notifier_->setEnabled(false);
            deleteLater();
        }
        // Last: the window may run an event loop of its own meanwhile.
        for (; shows > 0; --shows)
            show_();
    }

    const int descriptor_;
    const std::function<void()> show_;
    QSocketNotifier* const notifier_;
    QByteArray pending_;
};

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
    if (listenDescriptor_ >= 0) {
        ::close(listenDescriptor_);
        if (!Abstract())
            ::unlink(QFile::encodeName(ServerName()).constData());
    }
    if (folderDescriptor_ >= 0)
        ::close(folderDescriptor_);
}

QString SingleInstance::ServerName() const
{
    // A deep runtime folder can make the path too long to bind; the
    // abstract namespace has no such limit and needs no stale file removed.
    const QString path = runtime_ + QLatin1Char('/') + key_ + QStringLiteral(".socket");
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
    switch (LockListFolder()) {
    case FolderLock::Taken:
        Listen();
        return Role::First;
    case FolderLock::Held:
        if (AskRunningCopyToShow())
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
        if (!AskRunningCopyToShow())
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
    const auto fail = [this](int error) {
        error_ = QStringLiteral("cannot listen on %1: %2").arg(ServerName(), SystemReason(error));
        // The lock still keeps a second copy away.
    };
    const QByteArray name = QFile::encodeName(ServerName());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return fail(errno);
    int error = 0;
    if (Abstract()) {
        const std::optional<SocketAddress> at = AddressOf(name, true);
        if (!at ||
            ::bind(descriptor, reinterpret_cast<const sockaddr*>(&at->address), at->size) != 0 ||
            ::listen(descriptor, SOMAXCONN) != 0)
            error = at ? errno : ENAMETOOLONG;
    } else {
        // A socket left by a crashed copy would make bind() fail.
        ::unlink(name.constData());
        // Bound in a folder only this user can enter and moved into place, so
        // no other user ever finds it reachable.
        QByteArray folder = name + "XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            error = errno;
        } else {
            const QByteArray bound = folder + "/s";
            const std::optional<SocketAddress> at = AddressOf(bound, false);
            if (!at ||
                ::bind(descriptor, reinterpret_cast<const sockaddr*>(&at->address), at->size) !=
                    0 ||
                ::chmod(bound.constData(), S_IRUSR | S_IWUSR) != 0 ||
                ::listen(descriptor, SOMAXCONN) != 0 ||
                ::rename(bound.constData(), name.constData()) != 0)
                error = at ? errno : ENAMETOOLONG;
            ::unlink(bound.constData());
            ::rmdir(folder.constData());
        }
    }
    if (error != 0) {
        ::close(descriptor);
        return fail(error);
    }
    listenDescriptor_ = descriptor;
    listening_ = new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, &SingleInstance::Accept);
}

void SingleInstance::Accept()
{
    for (;;) {
        const int peer =
            ::accept4(listenDescriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none left, or out of descriptors until one closes
        }
        if (Abstract() && !PeerIsSameUser(peer)) {
            ::close(peer);
            continue;
        }
        new ShowRequest(
            peer, [this] { Q_EMIT ShowRequested(); }, this);
    }
}

bool SingleInstance::AskRunningCopyToShow()
{
    const std::optional<SocketAddress> at = AddressOf(QFile::encodeName(ServerName()), Abstract());
    if (!at)
        return false;
    // The running copy may still be starting and not listen yet.
    const QDeadlineTimer deadline(answerWait_);
    do {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket >= 0) {
            const bool sent = Connect(socket, *at, 500) &&
                              (!Abstract() || PeerIsSameUser(socket)) &&
                              SendAll(socket, kShow, 1000);
            ::close(socket);
            if (sent)
                return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}
