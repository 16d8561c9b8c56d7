#pragma once

#include <QString>
#include <QtGlobal>

// The countdown alarm: rings exactly hours*3600 + minutes*60 + seconds after
// the press, measured against a monotonic deadline, whatever the tick phase.
class Countdown
{
public:
    enum class State
    {
        Ready,
        Running,
        Ended
    };

    struct Display
    {
        qint64 hours = 0; // may exceed two digits
        int minutes = 0;  // 0-59
        int seconds = 0;  // 0-59
        bool operator==(const Display&) const = default;
    };

    // Ready/Ended -> Running. Values are taken as typed (60 seconds is one
    // minute; negatives count against the total).
    void Start(qint64 hours, qint64 minutes, qint64 seconds, qint64 nowMonotonicMs);

    // Any state -> Ready.
    void Stop();

    struct TickResult
    {
        Display display;   // remaining time, rounded up to the whole second
        bool ring = false; // true once: the tick that reaches 00:00:00
    };

    // Only meaningful while Running; a tick that finds no time left ends the
    // countdown (State::Ended) and asks for the ring.
    TickResult Tick(qint64 nowMonotonicMs);

    // Milliseconds from now until the next whole second of remaining time
    // changes, so the window can arm its timer at the boundary; at least 1,
    // and 1 once the time is up.
    qint64 MsUntilNextTick(qint64 nowMonotonicMs) const;

    State CurrentState() const { return state_; }

    // The time the running or ended countdown was set to, normalised
    // (90 seconds is 00:01:30; a negative total is zero).
    Display SetTo() const;

    // Milliseconds until it rings; 0 once the time is up.
    qint64 RemainingMs(qint64 nowMonotonicMs) const;

    // "hh:mm:ss", hours of more digits when they need them.
    static QString Format(const Display& d);

private:
    State state_ = State::Ready;
    qint64 deadlineMs_ = 0;
    qint64 setSeconds_ = 0;
};
