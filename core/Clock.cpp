#include "Clock.h"

#include "AlarmEntry.h"

namespace {

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}

} // namespace

QDateTime ReadingTime(qint64 reading)
{
    const qint64 day = FloorDiv(reading, kSecondsPerDay);
    return QDateTime(
        QDate::fromJulianDay(day),
        QTime::fromMSecsSinceStartOfDay(static_cast<int>((reading - day * kSecondsPerDay) * 1000)),
        Qt::UTC);
}

QDate ReadingDate(qint64 reading)
{
    return QDate::fromJulianDay(FloorDiv(reading, kSecondsPerDay));
}

int ReadingSecond(qint64 reading)
{
    return static_cast<int>(reading - FloorDiv(reading, kSecondsPerDay) * kSecondsPerDay);
}

QString ReadingText(qint64 reading)
{
    return SecondOfDayText(ReadingSecond(reading));
}

namespace {

QString Padded(int value, int width = 2)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

qint64 WallReading(const QDateTime& time)
{
    return time.date().toJulianDay() * kSecondsPerDay + time.time().msecsSinceStartOfDay() / 1000;
}

QString ClockText(const QDateTime& time)
{
    // A literal ":" in the pattern: the locale's time separator plays no part.
    return time.toString(QStringLiteral("hh:mm:ss"));
}

std::optional<QString> StatusText(const QDateTime& time, const QLocale& locale)
{
    const QString weekday = locale.dayName(time.date().dayOfWeek(), QLocale::ShortFormat);
    if (weekday.contains(QStringLiteral("星期")))
        return std::nullopt;

    const QDate date = time.date();
    const QTime clock = time.time();
    return QStringLiteral("%1年%2月%3日 %4 %5")
        .arg(Padded(date.year(), 4), Padded(date.month()), Padded(date.day()),
             SecondOfDayText(clock.msecsSinceStartOfDay() / 1000), weekday);
}

SecondTracker::Tick SecondTracker::Advance(const QDateTime& now)
{
    const qint64 reading = WallReading(now);
    const qint64 offset = reading - FloorDiv(now.toMSecsSinceEpoch(), 1000);
    Tick tick;
    if (!examined_ || *examined_ - reading > kMaxStepBackSeconds) {
        tick.readings.append(reading);
        examined_ = reading;
    } else if (reading > *examined_) {
        const qint64 gap = reading - *examined_;
        // What the zone moved the clock on by itself costs no real time: a
        // skipped daylight-saving hour is examined now, as if it had passed.
        const qint64 zoneShift = offset - lastOffset_;
        if (gap - zoneShift <= kMaxCatchUpSeconds && zoneShift <= kMaxStepBackSeconds) {
            tick.readings.reserve(gap);
            for (qint64 r = *examined_ + 1; r <= reading; ++r)
                tick.readings.append(r);
        } else {
            if (gap > 1)
                tick.skipped = SkippedSpan{ReadingTime(*examined_ + 1), ReadingTime(reading - 1)};
            tick.readings.append(reading);
        }
        examined_ = reading;
    }
    // Otherwise the clock is back by no more than the limit (daylight saving
    // ended, a corrected clock): the readings up to the latest examined one
    // have had their turn on this date, so there is nothing to do.
    lastOffset_ = offset;
    return tick;
}
