#include "Clock.h"

#include <chrono>

namespace {

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString Padded(int value, int width = 2)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

SystemClock::SystemClock() : origin_(SteadyMs()) {}

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::MonotonicMs() const
{
    return SteadyMs() - origin_;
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
    return QStringLiteral("%1年%2月%3日 %4:%5:%6 %7")
        .arg(Padded(date.year(), 4), Padded(date.month()), Padded(date.day()), Padded(clock.hour()),
             Padded(clock.minute()), Padded(clock.second()), weekday);
}

QList<int> MatchingEntries(const QStringList& entries, const QString& clockText)
{
    QList<int> matches;
    // A time part never holds "=", so such a key matches nothing.
    if (clockText.contains(u'='))
        return matches;
    const qsizetype n = clockText.size();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& entry = entries[i];
        // The key has no "=", so an entry that starts with it and then ends or
        // goes on with "=" has exactly that time part.
        if (entry.size() < n || (entry.size() > n && entry[n] != u'='))
            continue;
        if (QStringView(entry).first(n) == clockText)
            matches.append(static_cast<int>(i));
    }
    return matches;
}

QList<QDateTime> SecondTracker::SecondsToExamine(const QDateTime& now)
{
    const qint64 current = now.toSecsSinceEpoch();
    qint64 first = current;
    if (last_) {
        if (current == *last_)
            return {};
        if (current > *last_ && current - *last_ <= kMaxCatchUpSeconds)
            first = *last_ + 1;
    }
    last_ = current;

    QList<QDateTime> seconds;
    seconds.reserve(current - first + 1);
    for (qint64 s = first; s <= current; ++s) {
        // A copy of now keeps its UTC, local or zone setting; only the instant changes.
        QDateTime second = now;
        second.setSecsSinceEpoch(s);
        seconds.append(second);
    }
    return seconds;
}
