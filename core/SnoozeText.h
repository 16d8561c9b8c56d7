#pragma once

#include "AlarmSchedule.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The snoozes waiting, kept in the user's state folder over an exit and a
// restart, with the boot they were counted in.
struct KeptSnoozes
{
    QString bootId;
    QList<SnoozedAlarm> snoozes;
};

// The text of a snoozes file. Reading never fails: text that is not one of
// ours keeps no snooze, and an entry of it that is not whole is left out.
KeptSnoozes ReadSnoozes(const QByteArray& text);
QByteArray WriteSnoozes(const KeptSnoozes& kept);
