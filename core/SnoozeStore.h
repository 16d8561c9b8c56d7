#pragma once

#include "AlarmSchedule.h"

#include <QList>
#include <QString>

// The snoozes waiting, kept in the user's state folder over an exit and a
// restart, with the boot they were counted in.
struct KeptSnoozes
{
    QString bootId;
    QList<SnoozedAlarm> snoozes;
};

// Reading never fails: a file that is missing or not one of ours keeps no
// snooze. Writing replaces the file whole, or removes it when nothing waits;
// it throws AppError when it cannot.
KeptSnoozes LoadSnoozes(const QString& path);
void SaveSnoozes(const QString& path, const KeptSnoozes& kept);
