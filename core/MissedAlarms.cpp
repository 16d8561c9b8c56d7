/*
 * Finds which alarms a skipped span passed over and words the notification about them. MissedRows
 * tries each readable rule on the dates of the span and returns row numbers in the order of the
 * missed times. MissedAlarmsBody takes entry lines, not rows, so the caller has to fetch the lines
 * for those rows in between.
 */
#include "MissedAlarms.h"

#include "AlarmEntry.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr qsizetype kMaxBodyLines = 10;

} // namespace

QList<int> MissedRows(const AlarmIndex& index, const SkippedSpan& span)
{
    const qint64 first = WallReading(span.first);
    const qint64 last = WallReading(span.last);
    const QDate firstDay = span.first.date();
    // A repeating entry rings on one of any seven days running.
    const QDate lastDay = std::min(span.last.date(), firstDay.addDays(7));

    std::vector<std::pair<qint64, int>> missed; // (when it passed, row)
    for (int row = 0; row < index.Count(); ++row) {
        const std::optional<EntryRule>& rule = index.RuleAt(row);
        if (!rule)
            continue;
        // Up to eight dates are tried, as the first may have its ring before the span: from Monday
        // 08:00, a 07:00 ring on Mondays is met only at firstDay + 7.
        for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
            if (rule->repeat == EntryRule::Repeat::Once)
                day = rule->date;
            const qint64 when = day.toJulianDay() * kSecondsPerDay + rule->second;
            if (when >= first && when <= last && rule->RingsOn(day)) {
                missed.emplace_back(when, row);
                break;
            }
            if (rule->repeat == EntryRule::Repeat::Once)
                break;
        }
    }
    // Rows were gathered in ascending order, which a stable sort keeps for equal times.
    std::stable_sort(missed.begin(), missed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QList<int> rows;
    rows.reserve(static_cast<qsizetype>(missed.size()));
    for (const auto& [when, row] : missed)
        rows.append(row);
    return rows;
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
        // The time it was to ring, without its repeat.
        const std::optional<EntryRule> rule = ReadEntryRule(missed[i]);
        const QString time = rule ? SecondOfDayText(rule->second) : EntryTime(missed[i]);
        lines.append(message.isEmpty() ? time : time + u' ' + message);
    }
    if (missed.size() > kMaxBodyLines)
        lines.append(QStringLiteral("还有 %1 个").arg(missed.size() - kMaxBodyLines));
    return lines.join(u'\n');
}
