/*
 * Keeps the countdown as one absolute deadline on the monotonic clock and works out the remaining
 * time from it at each call, so late or uneven ticks add no drift. Start sets the deadline, Tick
 * compares it with the reading passed in, and the other queries use the same subtraction. Every
 * reading must therefore come from the same clock.
 */
#include "Countdown.h"

#include "AlarmEntry.h"

#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Absurd typed values saturate instead of overflowing.
qint64 SatMul(qint64 a, qint64 b)
{
    qint64 r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? kMin : kMax;
    return r;
}

qint64 SatAdd(qint64 a, qint64 b)
{
    qint64 r = 0;
    // An addition overflows only when both operands have the same sign, so the sign of a alone
    // picks the limit.
    if (__builtin_add_overflow(a, b, &r))
        return a < 0 ? kMin : kMax;
    return r;
}

// Remaining whole seconds, rounded up; 0 once the deadline has passed.
qint64 RemainingSeconds(qint64 remainingMs)
{
    return remainingMs > 0 ? remainingMs / 1000 + (remainingMs % 1000 != 0) : 0;
}

Countdown::Display DisplayOf(qint64 seconds)
{
    return {seconds / 3600, static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)};
}

} // namespace

void Countdown::Start(qint64 hours, qint64 minutes, qint64 seconds, qint64 nowMonotonicMs)
{
    const qint64 total = SatAdd(SatAdd(SatMul(hours, 3600), SatMul(minutes, 60)), seconds);
    // Nothing to count ends it at the first tick, a second on, as a second's
    // count would.
    deadlineMs_ = SatAdd(nowMonotonicMs, total > 0 ? SatMul(total, 1000) : 1000);
    setSeconds_ = total > 0 ? total : 0;
    state_ = State::Running;
}

void Countdown::Stop()
{
    state_ = State::Ready;
}

Countdown::TickResult Countdown::Tick(qint64 nowMonotonicMs)
{
    if (state_ != State::Running)
        return {};
    const qint64 remaining = RemainingSeconds(SatAdd(deadlineMs_, -nowMonotonicMs));
    if (remaining == 0) {
        // Leaving Running here keeps the ring to one tick: later ones return at the state check
        // above.
        state_ = State::Ended;
        return {Display{}, true};
    }
    return {DisplayOf(remaining), false};
}

Countdown::Display Countdown::SetTo() const
{
    return DisplayOf(setSeconds_);
}

qint64 Countdown::RemainingMs(qint64 nowMonotonicMs) const
{
    const qint64 remaining = SatAdd(deadlineMs_, -nowMonotonicMs);
    return remaining > 0 ? remaining : 0;
}

qint64 Countdown::MsUntilNextTick(qint64 nowMonotonicMs) const
{
    const qint64 remainingMs = SatAdd(deadlineMs_, -nowMonotonicMs);
    if (remainingMs <= 0)
        return 1;
    // With 2500 ms left the display shows 3, and 2500 - 2 * 1000 gives the 500 ms until it shows
    // 2.
    const qint64 next = remainingMs - (RemainingSeconds(remainingMs) - 1) * 1000;
    return next < 1 ? 1 : next;
}

QString Countdown::Format(const Display& d)
{
    return ClockFieldsText(d.hours, d.minutes, d.seconds);
}
