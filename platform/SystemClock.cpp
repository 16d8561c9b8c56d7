#include "Clock.h"

#include <ctime>

namespace {

qint64 SteadyMs()
{
    // The steady clock stops while the machine sleeps; this one does not.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

SystemClock::SystemClock() : origin_(SteadyMs()) {}

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::MonotonicMs() const
{
    return SteadyMs() - origin_;
}
