#include "AlarmIndex.h"

#include <algorithm>

namespace {

void AddCount(std::map<int, int>& counts, int second, int by)
{
    if ((counts[second] += by) == 0)
        counts.erase(second);
}

} // namespace

void AlarmIndex::Clear()
{
    rules_.clear();
    rowsBySecond_.clear();
    for (auto& seconds : repeatingBySecond_)
        seconds.clear();
    once_.clear();
}

void AlarmIndex::Append(const QString& entry)
{
    rules_.push_back(ReadEntryRule(entry));
    if (rules_.back())
        Add(Count() - 1, *rules_.back());
}

void AlarmIndex::Remove(int row)
{
    if (const std::optional<EntryRule>& rule = rules_[size_t(row)])
        Drop(row, *rule);
    rules_.erase(rules_.begin() + row);
    for (auto& [second, rows] : rowsBySecond_) {
        for (int& r : rows) {
            if (r > row)
                --r;
        }
    }
}

void AlarmIndex::Replace(int row, const QString& entry)
{
    if (const std::optional<EntryRule>& old = rules_[size_t(row)])
        Drop(row, *old);
    rules_[size_t(row)] = ReadEntryRule(entry);
    if (rules_[size_t(row)])
        Add(row, *rules_[size_t(row)]);
}

void AlarmIndex::Add(int row, const EntryRule& rule)
{
    if (rule.paused)
        return;
    std::vector<int>& rows = rowsBySecond_[rule.second];
    rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
    if (rule.repeat == EntryRule::Repeat::Once) {
        ++once_[{rule.date.toJulianDay(), rule.second}];
        return;
    }
    for (int d = 0; d < 7; ++d) {
        if (rule.repeat == EntryRule::Repeat::Daily || ((rule.weekdays >> d) & 1u))
            AddCount(repeatingBySecond_[d], rule.second, 1);
    }
}

void AlarmIndex::Drop(int row, const EntryRule& rule)
{
    if (rule.paused)
        return;
    const auto bucket = rowsBySecond_.find(rule.second);
    std::vector<int>& rows = bucket->second;
    rows.erase(std::lower_bound(rows.begin(), rows.end(), row));
    if (rows.empty())
        rowsBySecond_.erase(bucket);
    if (rule.repeat == EntryRule::Repeat::Once) {
        const auto at = once_.find({rule.date.toJulianDay(), rule.second});
        if (--at->second == 0)
            once_.erase(at);
        return;
    }
    for (int d = 0; d < 7; ++d) {
        if (rule.repeat == EntryRule::Repeat::Daily || ((rule.weekdays >> d) & 1u))
            AddCount(repeatingBySecond_[d], rule.second, -1);
    }
}

QList<int> AlarmIndex::RingingAt(QDate day, int second) const
{
    QList<int> ringing;
    const auto bucket = rowsBySecond_.find(second);
    if (bucket == rowsBySecond_.end())
        return ringing;
    for (const int row : bucket->second) {
        if (rules_[size_t(row)]->RingsOn(day))
            ringing.append(row);
    }
    return ringing;
}

std::optional<AlarmIndex::Next> AlarmIndex::NextAfter(QDate day, int second) const
{
    std::optional<Next> next;
    // A repeating entry rings within a week, on the same weekday at the latest.
    for (int ahead = 0; ahead <= 7 && !next; ++ahead) {
        const QDate date = day.addDays(ahead);
        const std::map<int, int>& seconds = repeatingBySecond_[date.dayOfWeek() - 1];
        const auto found = ahead == 0 ? seconds.upper_bound(second) : seconds.begin();
        if (found != seconds.end())
            next = Next{-1, date, found->first};
    }
    const auto dated = once_.upper_bound({day.toJulianDay(), second});
    if (dated != once_.end()) {
        const QDate date = QDate::fromJulianDay(dated->first.first);
        if (!next || std::pair(date, dated->first.second) < std::pair(next->day, next->second))
            next = Next{-1, date, dated->first.second};
    }
    if (next)
        next->row = RingingAt(next->day, next->second).first();
    return next;
}
