#pragma once

#include "EntryRule.h"

#include <QDate>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// The entries' rules by row, kept in step with the list that holds the
// entries themselves: which rows ring at a reading of the clock, and which
// rings next, without reading or parsing the list again. Rows of lines in no
// form are kept (as nothing) so that row numbers stay the list's.
class AlarmIndex
{
public:
    void Clear();
    void Append(const QString& entry);
    void Remove(int row);
    void Replace(int row, const QString& entry);

    int Count() const { return static_cast<int>(rules_.size()); }
    const std::optional<EntryRule>& RuleAt(int row) const { return rules_[size_t(row)]; }

    // The rows that ring at this second of that day, in list order.
    QList<int> RingingAt(QDate day, int second) const;

    struct Next
    {
        int row = -1; // the first in list order of those ringing then
        QDate day;
        int second = 0;
    };
    // The first moment after the given second of that day at which a row rings.
    std::optional<Next> NextAfter(QDate day, int second) const;

private:
    void Add(int row, const EntryRule& rule);
    void Drop(int row, const EntryRule& rule);

    std::vector<std::optional<EntryRule>> rules_;
    // Rows of the entries that can ring, by their second of the day, each in
    // list order.
    std::unordered_map<int, std::vector<int>> rowsBySecond_;
    // How many repeating entries ring at each second, for each weekday.
    std::map<int, int> repeatingBySecond_[7];
    // How many dated entries ring at each (Julian day, second).
    std::map<std::pair<qint64, int>, int> once_;
};
