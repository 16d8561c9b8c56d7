/*
 * Keeps the timing for a thread that looks after a ring: when to connect again, and whether a
 * connected ring makes sound. Wait tells how long to sleep; after that, Due or Look decides and
 * moves the state on.
 */
#include "RingReconnection.h"

#include <algorithm>

RingReconnection::RingReconnection(std::chrono::milliseconds first,
                                   std::chrono::milliseconds longest)
    : first_(first), longest_(longest), next_(first)
{}

std::optional<std::chrono::milliseconds> RingReconnection::Wait(Connection connection)
{
    switch (connection) {
    case Connection::None:
        return std::nullopt;
    case Connection::Alive:
        next_ = first_;
        return longest_;
    case Connection::Lost:
        break;
    }
    return next_;
}

bool RingReconnection::Due(Connection connection)
{
    if (connection != Connection::Lost) {
        return false;
    }
    // With the default waits the attempts follow 100, 200, 400 and then 800 ms, until a live
    // connection resets the wait.
    next_ = std::min(next_ * 2, longest_);
    return true;
}

void RingWatchdog::Start(Clock::time_point now, std::uint64_t taken)
{
    watching_ = true;
    taken_ = taken;
    since_ = now;
}

std::optional<std::chrono::milliseconds> RingWatchdog::Wait(Clock::time_point now) const
{
    if (!watching_) {
        return std::nullopt;
    }
    // Rounded up: with 0.4 ms left, a wait of 0 ms would wake the thread before the limit is
    // reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(since_ + limit_ - now);
    return std::max(left, std::chrono::milliseconds(0));
}

RingWatchdog::Verdict RingWatchdog::Look(Clock::time_point now, std::uint64_t taken)
{
    if (!watching_) {
        return Verdict::Waiting;
    }
    if (taken != taken_) {
        taken_ = taken;
        since_ = now;
        return Verdict::Playing;
    }
    if (now - since_ < limit_) {
        return Verdict::Waiting;
    }
    // Restarting the count makes Silent come once per limit, not at every look.
    since_ = now;
    return Verdict::Silent;
}
