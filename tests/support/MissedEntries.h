#pragma once

#include "AlarmIndex.h"
#include "MissedAlarms.h"

#include <QStringList>

// MissedRows for a list of entries, as their texts: the index built entry by
// entry, as the window's edits build it.
inline QStringList MissedEntries(const QStringList& entries, const SkippedSpan& span)
{
    AlarmIndex index;
    for (const QString& entry : entries)
        index.Append(entry);
    QStringList missed;
    for (const int row : MissedRows(index, span))
        missed.append(entries[row]);
    return missed;
}
