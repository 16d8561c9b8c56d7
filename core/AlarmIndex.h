#pragma once

#include "EntryRule.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The entries' rules by row, kept in step with the list that holds the
// entries themselves: which rows ring at a reading of the clock, and which
// rings next, without reading or parsing the list again. Rows of lines in no
// form are kept (as nothing) so that row numbers stay the list's. Flat sorted
// arrays, so a list of a hundred thousand entries loads in one sort.
class AlarmIndex
{
public:
    // A whole list at once.
    void Assign(std::vector<std::optional<EntryRule>> rules);
    // The same from the entries' lines, their rules read here.
    void Assign(const QStringList& entries);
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
    struct At
    {
        qint64 day; // Julian day for a dated entry, 0 for one that repeats
        int second;
        int row;
        auto operator<=>(const At&) const = default;
    };
    static std::optional<At> Key(const EntryRule& rule, int row);
    void Insert(const At& key);
    void Erase(const At& key);

    std::vector<std::optional<EntryRule>> rules_;
    // The rows that can ring, by their moment: repeating ones first (day 0),
    // by second; dated ones after, by day and second; each in list order.
    std::vector<At> moments_;
};
