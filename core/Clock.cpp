#include "Clock.h"

#include "AlarmEntry.h"

#include <algorithm>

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
    if (!examined_ || reading < *examined_) {
        // Back (daylight saving ended, a clock corrected by hand or by NTP):
        // the seconds are lived again and examined again; what rang at one
        // of them already is the schedule's to know. Far back, it starts
        // afresh.
        tick.readings.append(reading);
        if (!highest_ || *highest_ - reading > kMaxStepBackSeconds)
            highest_ = reading;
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
            // Only what no tick ever reached is missed: the seconds lived
            // again had their turn the first time.
            const qint64 first = std::max(*examined_, *highest_) + 1;
            if (first < reading)
                tick.skipped = SkippedSpan{ReadingTime(first), ReadingTime(reading - 1)};
            tick.readings.append(reading);
        }
        examined_ = reading;
        highest_ = std::max(*highest_, reading);
    }
    lastOffset_ = offset;
    return tick;
}

namespace {

// "/a/./b//../c" as "/a/c": the path as written, no link followed.
QString PlainPath(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != u".") {
            parts.append(part);
        }
    }
    return u'/' + parts.join(u'/');
}

} // namespace

std::optional<QString> ZoneNameOfPath(const QString& tz, const QString& zoneFolder)
{
    const QString given = tz.startsWith(u':') ? tz.mid(1) : tz;
    if (!given.startsWith(u'/') || !zoneFolder.startsWith(u'/'))
        return std::nullopt;
    const QString path = PlainPath(given);
    const QString folder = PlainPath(zoneFolder) + u'/';
    if (!path.startsWith(folder) || path.size() == folder.size())
        return std::nullopt;
    QString name = path.mid(folder.size());
    // The same rules under another folder of the zone database.
    if (name.startsWith(u"posix/"))
        name.remove(0, 6);
    return name;
}
