#pragma once

#include <QObject>

// Wakes the program when something may be due, so that a hidden window need
// not tick every second; and at once when the time it went by may be wrong:
// the wall clock was set, the time zone changed, the machine resumed.
class Waker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Wakes once, inMs from now on a clock that counts the time the machine
    // sleeps; a later call replaces an earlier one.
    virtual void WakeIn(qint64 inMs) = 0;
    // No wake at a moment any more (the clock, zone and resume still wake).
    virtual void Cancel() = 0;

Q_SIGNALS:
    void Woke();
};
