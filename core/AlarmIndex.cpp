#include "AlarmIndex.h"

#include "Clock.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <utility>

std::optional<AlarmIndex::At> AlarmIndex::Key(const EntryRule& rule, int row)
{
    if (rule.paused)
        return std::nullopt;
    return At{rule.repeat == EntryRule::Repeat::Once ? rule.date.toJulianDay() : 0, rule.second,
              row};
}

void AlarmIndex::Assign(std::vector<std::optional<EntryRule>> rules)
{
    rules_ = std::move(rules);
    std::vector<At> keys;
    keys.reserve(rules_.size());
    bool placeable = true;
    for (size_t row = 0; row < rules_.size(); ++row) {
        if (rules_[row]) {
            if (const std::optional<At> key = Key(*rules_[row], int(row))) {
                keys.push_back(*key);
                placeable =
                    placeable && key->day >= 0 && key->second >= 0 && key->second < kSecondsPerDay;
            }
        }
    }
    // A long list is placed by second and then by day, both stable over rows
    // taken in list order, which sorts it by day, second and row in linear
    // time; a comparison sort took most of the time it needed to be indexed.
    // Placing puts day 0 first, which is the sort's order only while no day
    // lies before it.
    constexpr size_t kPlacedFrom = 4096;
    if (keys.size() < kPlacedFrom || !placeable) {
        std::sort(keys.begin(), keys.end());
        moments_ = std::move(keys);
        return;
    }
    std::vector<int> firstOf(size_t(kSecondsPerDay) + 1, 0);
    for (const At& key : keys)
        ++firstOf[size_t(key.second) + 1];
    std::partial_sum(firstOf.begin(), firstOf.end(), firstOf.begin());
    moments_.resize(keys.size());
    for (const At& key : keys)
        moments_[size_t(firstOf[size_t(key.second)]++)] = key;
    const auto dated = std::stable_partition(moments_.begin(), moments_.end(),
                                             [](const At& at) { return at.day == 0; });
    std::stable_sort(dated, moments_.end(), [](const At& a, const At& b) { return a.day < b.day; });
}

void AlarmIndex::Assign(const QStringList& entries)
{
    std::vector<std::optional<EntryRule>> rules;
    rules.reserve(size_t(entries.size()));
    for (const QString& entry : entries)
        rules.push_back(ReadEntryRule(entry));
    Assign(std::move(rules));
}

void AlarmIndex::Insert(const At& key)
{
    moments_.insert(std::lower_bound(moments_.begin(), moments_.end(), key), key);
}

void AlarmIndex::Erase(const At& key)
{
    const auto at = std::lower_bound(moments_.begin(), moments_.end(), key);
    if (at != moments_.end() && *at == key)
        moments_.erase(at);
}

void AlarmIndex::Append(const QString& entry)
{
    rules_.push_back(ReadEntryRule(entry));
    if (rules_.back()) {
        if (const std::optional<At> key = Key(*rules_.back(), Count() - 1))
            Insert(*key);
    }
}

void AlarmIndex::Remove(int row)
{
    if (const std::optional<EntryRule>& rule = rules_[size_t(row)]) {
        if (const std::optional<At> key = Key(*rule, row))
            Erase(*key);
    }
    rules_.erase(rules_.begin() + row);
    // Later rows move up one; the order among them stays.
    for (At& at : moments_) {
        if (at.row > row)
            --at.row;
    }
}

void AlarmIndex::Replace(int row, const QString& entry)
{
    if (const std::optional<EntryRule>& old = rules_[size_t(row)]) {
        if (const std::optional<At> key = Key(*old, row))
            Erase(*key);
    }
    rules_[size_t(row)] = ReadEntryRule(entry);
    if (rules_[size_t(row)]) {
        if (const std::optional<At> key = Key(*rules_[size_t(row)], row))
            Insert(*key);
    }
}

QList<int> AlarmIndex::RingingAt(QDate day, int second) const
{
    QList<int> ringing;
    // Repeating rows of that second, then dated rows of that day and second;
    // together again in list order.
    for (const qint64 bucket : {qint64(0), day.toJulianDay()}) {
        auto at = std::lower_bound(moments_.begin(), moments_.end(), At{bucket, second, -1});
        for (; at != moments_.end() && at->day == bucket && at->second == second; ++at) {
            if (rules_[size_t(at->row)]->RingsOn(day))
                ringing.append(at->row);
        }
    }
    std::sort(ringing.begin(), ringing.end());
    return ringing;
}

std::optional<AlarmIndex::Next> AlarmIndex::NextAfter(QDate day, int second) const
{
    std::optional<Next> next;
    // A repeating entry rings within a week, on the same weekday at the
    // latest; the first second of a day that has one ringing that day.
    const auto repeatingEnd = std::lower_bound(moments_.begin(), moments_.end(), At{1, 0, -1});
    for (int ahead = 0; ahead <= 7 && !next; ++ahead) {
        const QDate date = day.addDays(ahead);
        auto at = ahead == 0
                      ? std::upper_bound(moments_.begin(), repeatingEnd, At{0, second, INT_MAX})
                      : moments_.begin();
        for (; at != repeatingEnd; ++at) {
            if (rules_[size_t(at->row)]->RingsOn(date)) {
                next = Next{-1, date, at->second};
                break;
            }
        }
    }
    const auto dated =
        std::upper_bound(repeatingEnd, moments_.end(), At{day.toJulianDay(), second, INT_MAX});
    if (dated != moments_.end()) {
        const QDate date = QDate::fromJulianDay(dated->day);
        if (!next || std::pair(date, dated->second) < std::pair(next->day, next->second))
            next = Next{-1, date, dated->second};
    }
    if (next)
        next->row = RingingAt(next->day, next->second).first();
    return next;
}
