#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Where the window gets the time from; tests pass a fake.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;      // local wall-clock time
    virtual qint64 MonotonicMs() const = 0; // never jumps; for the countdown
};

class SystemClock final : public Clock
{
public:
    SystemClock();
    QDateTime Now() const override;
    qint64 MonotonicMs() const override;

private:
    qint64 origin_;
};

// "hh:mm:ss", 24-hour, always ":" whatever the locale, so entries match anywhere.
QString ClockText(const QDateTime& time);

// "yyyy年mm月dd日 hh:mm:ss" + " " + the locale's abbreviated weekday, or nothing
// when that weekday name contains "星期" (the status panel is then left alone).
std::optional<QString> StatusText(const QDateTime& time, const QLocale& locale);

// Indices of the entries whose time part equals clockText exactly.
QList<int> MatchingEntries(const QStringList& entries, const QString& clockText);

// Decides which clock seconds a tick examines, so that every second is
// examined exactly once: a late tick catches up on the skipped seconds (up to
// five minutes back), a second tick within the same second examines nothing,
// a forward jump of more than five minutes examines only the current second,
// and a backward jump starts again from the current second.
class SecondTracker
{
public:
    static constexpr qint64 kMaxCatchUpSeconds = 300;

    // The seconds to examine now, oldest first, each truncated to the whole
    // second and in now's time zone.
    QList<QDateTime> SecondsToExamine(const QDateTime& now);

    void Reset() { last_.reset(); }

private:
    std::optional<qint64> last_; // seconds since the epoch of the last second examined
};
