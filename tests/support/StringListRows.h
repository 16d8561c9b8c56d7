#pragma once

#include "AlarmSchedule.h"

#include <QStringList>

// A list of entries held in a string list, as the schedule reads a list box.
class StringListRows final : public EntryRows
{
public:
    int Count() const override { return static_cast<int>(entries.size()); }
    QString At(int row) const override { return entries.at(row); }

    QStringList entries;
};
