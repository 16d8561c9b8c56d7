#include "MissedAlarms.h"

#include "AlarmEntry.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr qsizetype kMaxBodyLines = 10;

} // namespace

QStringList MissedEntries(const QStringList& entries, const SkippedSpan& span)
{
    const qint64 first = WallReading(span.first);
    const qint64 last = WallReading(span.last);
    const qint64 firstDay = span.first.date().toJulianDay() * kSecondsPerDay;

    std::vector<std::pair<qint64, qsizetype>> missed; // (when it passed, index)
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<int> second = EntrySecondOfDay(entries[i]);
        if (!second)
            continue;
        qint64 when = firstDay + *second;
        if (when < first)
            when += kSecondsPerDay;
        if (when <= last)
            missed.emplace_back(when, i);
    }
    std::stable_sort(missed.begin(), missed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QStringList result;
    result.reserve(static_cast<qsizetype>(missed.size()));
    for (const auto& [when, index] : missed)
        result.append(entries[index]);
    return result;
}

QString MissedAlarmsTitle()
{
    return QStringLiteral("错过的提醒");
}

QString MissedAlarmsBody(const QStringList& missed)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::min(missed.size(), kMaxBodyLines); ++i) {
        const QString message = EntryMessage(missed[i]);
        lines.append(message.isEmpty() ? EntryTime(missed[i])
                                       : EntryTime(missed[i]) + u' ' + message);
    }
    if (missed.size() > kMaxBodyLines)
        lines.append(QStringLiteral("还有 %1 个").arg(missed.size() - kMaxBodyLines));
    return lines.join(u'\n');
}
