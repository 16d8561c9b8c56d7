#pragma once

#include "Clock.h"

#include <QDateTime>

// A clock that moves only when told to: wall time and monotonic time together.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2020, 2, 3), QTime(14, 5, 9, 250)))
        : now_(std::move(now))
    {}

    QDateTime Now() const override
    {
        ++nowReads;
        return now_;
    }
    qint64 MonotonicMs() const override { return monotonicMs_; }

    void Advance(qint64 ms)
    {
        now_ = now_.addMSecs(ms);
        monotonicMs_ += ms;
    }
    // Sets the wall clock alone, as a user changing the system time would.
    void SetNow(const QDateTime& now) { now_ = now; }

    // How often the wall clock was read.
    mutable int nowReads = 0;

private:
    QDateTime now_;
    qint64 monotonicMs_ = 1'000'000;
};
