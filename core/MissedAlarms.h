#pragma once

#include "AlarmIndex.h"
#include "Clock.h"

#include <QString>
#include <QStringList>

// The rows whose ring a skipped span passed over, in the order those rings
// passed (23:59:00 before 00:01:00 when the span crosses midnight; rows of
// one moment in list order). Each row comes once, at its first ring in the
// span, however many days the span covers. A line in no form never rings, a
// paused one neither, so they are never missed.
QList<int> MissedRows(const AlarmIndex& index, const SkippedSpan& span);

// The heading of the one notification that lists missed alarms.
QString MissedAlarmsTitle();

// "hh:mm:ss message", one line per missed entry; past the tenth a last line
// "还有 N 个" stands for the rest.
QString MissedAlarmsBody(const QStringList& missed);
