#pragma once

#include "AlarmSchedule.h"

#include <QStringList>

#include <utility>

// A list of entries held in a string list, as the schedule reads a list box.
class StringListRows final : public EntryRows
{
public:
    int Count() const override { return static_cast<int>(entries.size()); }
    QString At(int row) const override { return entries.at(row); }

    QStringList entries;
};

// The schedule takes the rows in whole, as a load hands them over.
inline void ReloadSchedule(AlarmSchedule& schedule, const StringListRows& rows)
{
    AlarmIndex index;
    index.Assign(rows.entries);
    schedule.Reloaded(std::move(index));
}
