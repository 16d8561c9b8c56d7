#include "LocalSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

bool IsAbstract(const QString& name)
{
    return !name.startsWith(QLatin1Char('/'));
}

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

bool FitsLocalSocket(const QString& path)
{
    return QFile::encodeName(path).size() <= kMaxSocketPath;
}

LocalServer::LocalServer(QObject* parent) : QObject(parent) {}

LocalServer::~LocalServer()
{
    if (listenDescriptor_ >= 0) {
        ::close(listenDescriptor_);
        if (!IsAbstract(name_))
            ::unlink(QFile::encodeName(name_).constData());
    }
}

int LocalServer::Listen(const QString& serverName)
{
    name_ = serverName;
    const QByteArray name = QFile::encodeName(serverName);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return errno;
    int error = 0;
    if (IsAbstract(name_)) {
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
        return error;
    }
    listenDescriptor_ = descriptor;
    listening_ = new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, &LocalServer::Accept);
    return 0;
}

void LocalServer::Accept()
{
    for (;;) {
        const int peer =
            ::accept4(listenDescriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none left, or out of descriptors until one closes
        }
        if (IsAbstract(name_) && !PeerIsSameUser(peer)) {
            ::close(peer);
            continue;
        }
        new ShowRequest(
            peer, [this] { Q_EMIT ShowRequested(); }, this);
    }
}

bool AskToShow(const QString& name, std::chrono::milliseconds wait)
{
    const bool abstract = IsAbstract(name);
    const std::optional<SocketAddress> at = AddressOf(QFile::encodeName(name), abstract);
    if (!at)
        return false;
    // The running copy may still be starting and not listen yet.
    const QDeadlineTimer deadline(wait);
    do {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket >= 0) {
            const bool sent = Connect(socket, *at, 500) && (!abstract || PeerIsSameUser(socket)) &&
                              SendAll(socket, kShow, 1000);
            ::close(socket);
            if (sent)
                return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}
