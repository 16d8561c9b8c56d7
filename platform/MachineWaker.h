#pragma once

#include <QObject>
#include <QString>

// Wakes the machine from suspend at a moment on the wall clock, so that an
// alarm due while it sleeps rings on time. Not every machine or copy of the
// program can: then it says why, and everything else goes on as before.
class MachineWaker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Wakes the machine at this moment (seconds since the epoch, UTC); a later
    // call replaces an earlier one. Returns at once.
    virtual void WakeAt(qint64 utcSeconds) = 0;
    // No wake of the machine until the next WakeAt.
    virtual void Disarm() = 0;
    // Why the machine cannot be woken, in Chinese, once that is known; empty
    // while it can be or before it was first tried.
    virtual QString Problem() const = 0;

Q_SIGNALS:
    void ProblemChanged(const QString& problem);
};
