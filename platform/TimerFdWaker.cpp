#include "TimerFdWaker.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace {

// A wall-clock moment no timer set here ever reaches: the timer exists only
// to be cancelled when the clock is set.
constexpr time_t kNever = time_t(1) << 33;

// What tells one zone file from the next: where it leads, when it was written.
QString ZoneStamp(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    return file.symLinkTarget() + u':' + QString::number(file.lastModified().toMSecsSinceEpoch()) +
           u':' + QString::number(file.size());
}

int NewTimer(clockid_t clock)
{
    return ::timerfd_create(clock, TFD_NONBLOCK | TFD_CLOEXEC);
}

} // namespace

QString ZoneFileInUse()
{
    QString tz = qEnvironmentVariable("TZ");
    if (tz.startsWith(u':'))
        tz.remove(0, 1);
    if (tz.isEmpty())
        return QStringLiteral("/etc/localtime");
    if (tz.startsWith(u'/'))
        return tz;
    const QString folder = qEnvironmentVariable("TZDIR", QStringLiteral("/usr/share/zoneinfo"));
    return folder + u'/' + tz;
}

TimerFdWaker::TimerFdWaker(QString zoneFile, QObject* parent)
    : Waker(parent), zoneFile_(std::move(zoneFile))
{
    momentFd_ = NewTimer(CLOCK_BOOTTIME);
    if (momentFd_ >= 0) {
        moment_ = new QSocketNotifier(momentFd_, QSocketNotifier::Read, this);
        connect(moment_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expired = 0;
            if (::read(momentFd_, &expired, sizeof expired) > 0)
                emit Woke();
        });
    }
    clockFd_ = NewTimer(CLOCK_REALTIME);
    if (clockFd_ >= 0) {
        clock_ = new QSocketNotifier(clockFd_, QSocketNotifier::Read, this);
        connect(clock_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expired = 0;
            // ECANCELED: the clock was set. Either way the timer is armed anew.
            const bool set = ::read(clockFd_, &expired, sizeof expired) < 0 && errno == ECANCELED;
            ArmClockWatch();
            if (set)
                emit Woke();
        });
        ArmClockWatch();
    }
    WatchZone();
}

TimerFdWaker::~TimerFdWaker()
{
    for (const int fd : {momentFd_, clockFd_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TimerFdWaker::WakeIn(qint64 inMs)
{
    // Asked for only when the program is to sleep, not at start.
    WatchResume();
    if (momentFd_ < 0)
        return;
    // Zero would disarm the timer: the earliest wake is a millisecond on.
    inMs = std::max<qint64>(inMs, 1);
    itimerspec when{};
    when.it_value.tv_sec = time_t(inMs / 1000);
    when.it_value.tv_nsec = long(inMs % 1000) * 1'000'000;
    ::timerfd_settime(momentFd_, 0, &when, nullptr);
}

void TimerFdWaker::Cancel()
{
    if (momentFd_ < 0)
        return;
    const itimerspec off{};
    ::timerfd_settime(momentFd_, 0, &off, nullptr);
}

void TimerFdWaker::ArmClockWatch()
{
    itimerspec when{};
    when.it_value.tv_sec = kNever;
    ::timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

void TimerFdWaker::WatchZone()
{
    // The file and its folder: a new zone is often a new file put in place.
    zone_ = new QFileSystemWatcher(this);
    zoneStamp_ = ZoneStamp(zoneFile_);
    const QFileInfo file(zoneFile_);
    zone_->addPath(file.absolutePath());
    if (file.exists())
        zone_->addPath(file.absoluteFilePath());
    connect(zone_, &QFileSystemWatcher::fileChanged, this, [this] { ZoneMayHaveChanged(true); });
    connect(zone_, &QFileSystemWatcher::directoryChanged, this,
            [this] { ZoneMayHaveChanged(false); });
}

void TimerFdWaker::ZoneMayHaveChanged(bool fileItself)
{
    const QFileInfo file(zoneFile_);
    // A file put in place by a rename is a new one to watch.
    if (file.exists() && !zone_->files().contains(file.absoluteFilePath()))
        zone_->addPath(file.absoluteFilePath());
    const QString stamp = ZoneStamp(zoneFile_);
    // The folder (/etc) sees other files change too.
    if (!fileItself && stamp == zoneStamp_)
        return;
    zoneStamp_ = stamp;
    emit Woke();
}

void TimerFdWaker::WatchResume()
{
    if (std::exchange(resumeWatched_, true))
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                this, SLOT(OnPrepareForSleep(bool)));
}

void TimerFdWaker::OnPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit Woke();
}
