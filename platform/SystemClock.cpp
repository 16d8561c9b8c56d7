#include "Clock.h"
#include "LocalZone.h"

#include <QTimeZone>

#include <ctime>

namespace {

// Counted from the boot, the same in every process: a snooze or a countdown
// kept over a restart ends when it would have. It goes on while the machine
// sleeps, unlike the steady clock.
qint64 BootMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::MonotonicMs() const
{
    return BootMs();
}

void NameTheLocalZone()
{
    const std::optional<QString> name =
        ZoneNameOfPath(qEnvironmentVariable("TZ"),
                       qEnvironmentVariable("TZDIR", QStringLiteral("/usr/share/zoneinfo")));
    // The C library finds the same file by the name below the same folder.
    if (!name || !QTimeZone(name->toUtf8()).isValid())
        return;
    qputenv("TZ", name->toUtf8());
    ::tzset();
}
