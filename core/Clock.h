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
    virtual QDateTime Now() const = 0; // local wall-clock time
    // Never jumps with the wall clock, and counts the time the machine is
    // asleep: a countdown or a snooze ends at resume if it fell due then. The
    // same reading in every process of a boot, so a snooze kept over a
    // restart keeps its moment.
    virtual qint64 MonotonicMs() const = 0;
};

// The machine's own clocks. Defined by the platform layer
// (vellidor_platform_core): core itself asks the system for nothing.
class SystemClock final : public Clock
{
public:
    QDateTime Now() const override;
    qint64 MonotonicMs() const override;
};

// "hh:mm:ss", 24-hour, always ":" whatever the locale, so entries match anywhere.
QString ClockText(const QDateTime& time);

// "yyyy年mm月dd日 hh:mm:ss" + " " + the locale's abbreviated weekday, or nothing
// when that weekday name contains "星期" (the status panel is then left alone).
std::optional<QString> StatusText(const QDateTime& time, const QLocale& locale);

inline constexpr qint64 kSecondsPerDay = 86400;

// A wall-clock reading as a count of seconds, from the Julian day zero as if
// every day had 86400 of them: the clock's own count, whatever the zone makes
// of it in real time.
qint64 WallReading(const QDateTime& time);
// A reading back as a date-time, held as UTC so that no zone rule moves it.
QDateTime ReadingTime(qint64 reading);
QDate ReadingDate(qint64 reading);
int ReadingSecond(qint64 reading); // of its day
// "hh:mm:ss", the same text as ClockText of that reading.
QString ReadingText(qint64 reading);

// A run of wall-clock seconds that no tick examined, both ends included. The
// two are readings of the clock, date and time; they are held as UTC only so
// that no zone rule moves them (an hour that daylight saving skips is a
// reading too).
struct SkippedSpan
{
    QDateTime first;
    QDateTime last;
    bool operator==(const SkippedSpan&) const = default;
};

// Which wall-clock seconds a tick examines: each reading the clock shows, in
// order. Call Advance once a tick, match its readings, report `skipped`.
// A late tick catches up five minutes of real time (beyond: now only, the rest
// skipped); readings daylight saving jumps over are examined at the jump; a
// clock that goes back lives its seconds again, and they are examined again
// (the schedule rings an entry once for the same reading). Seconds skipped
// among those lived again are not reported: they had their turn; back by more
// than three hours starts afresh.
class SecondTracker
{
public:
    static constexpr qint64 kMaxCatchUpSeconds = 300;
    static constexpr qint64 kMaxStepBackSeconds = 3 * 3600;

    struct Tick
    {
        QList<qint64> readings; // oldest first
        std::optional<SkippedSpan> skipped;
    };

    Tick Advance(const QDateTime& now);

private:
    // The latest wall-clock second examined, counted from the Julian day zero
    // as if every day had 86400 of them; and the highest examined since the
    // clock last started afresh.
    std::optional<qint64> examined_;
    std::optional<qint64> highest_;
    // Wall clock minus real time at the last tick: a change of it between two
    // ticks is the zone's own jump, not real time passing.
    qint64 lastOffset_ = 0;
};

// The zone's name when TZ gives it as the path of a file below the zone
// folder (":/usr/share/zoneinfo/Europe/Berlin" is "Europe/Berlin"): a zone
// known by name has its changes known ahead, a path alone does not. Nothing
// for a name already, or a file elsewhere.
std::optional<QString> ZoneNameOfPath(const QString& tz, const QString& zoneFolder);
