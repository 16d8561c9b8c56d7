#pragma once

#include "Clock.h"

#include <QString>
#include <QStringList>

// The entries whose time a skipped span passed over, in the order those times
// passed (23:59:00 before 00:01:00 when the span crosses midnight; entries of
// one time in list order). Each entry comes once, at its first time in the
// span, however many days the span covers. Entries whose time part is no
// "hh:mm:ss" reading never ring, so they are never missed either.
QStringList MissedEntries(const QStringList& entries, const SkippedSpan& span);

// The heading of the one notification that lists missed alarms.
QString MissedAlarmsTitle();

// "hh:mm:ss message", one line per missed entry; past the tenth a last line
// "还有 N 个" stands for the rest.
QString MissedAlarmsBody(const QStringList& missed);
