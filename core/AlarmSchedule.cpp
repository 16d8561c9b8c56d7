#include "AlarmSchedule.h"

#include "AlarmEntry.h"
#include "MissedAlarms.h"

#include <algorithm>

namespace {

const QString kMissedName = QStringLiteral("MyNotificationMissed");

LocalNotification AlarmNotice(const QString& entry)
{
    return {QStringLiteral("MyNotification") + EntryTime(entry), QStringLiteral("信息提示"),
            QStringLiteral("通知内容") + EntryMessage(entry), true};
}

} // namespace

TickPlan AlarmSchedule::Tick(const ClockReading& now, const QStringList& entries)
{
    TickPlan plan;
    plan.next = NextEntry(entries, now.wall.time());
    plan.trayHint = HintFor(now, entries, plan.next);
    plan.readyRing = RingNear(now, plan.next);

    const SecondTracker::Tick tick = tracker_.Advance(now.wall);
    for (const QString& clockText : tick.clockTexts) {
        for (const int index : MatchingEntries(entries, clockText)) {
            const QString& entry = entries.at(index);
            plan.notices.append(AlarmNotice(entry));
            Remember(plan.notices.last(), entry);
        }
    }
    if (tick.skipped) {
        const QStringList missed = MissedEntries(entries, *tick.skipped);
        if (!missed.isEmpty())
            plan.missed =
                LocalNotification{kMissedName, MissedAlarmsTitle(), MissedAlarmsBody(missed)};
    }
    const qint64 nowSecs = now.wall.toSecsSinceEpoch();
    for (qsizetype i = 0; i < snoozed_.size();) {
        if (snoozed_[i].dueSecs <= nowSecs) {
            const Presented again = snoozed_.takeAt(i).alarm;
            plan.notices.append(again.notification);
            Remember(again.notification, again.entry);
        } else {
            ++i;
        }
    }
    plan.ring = !plan.notices.isEmpty();
    plan.wakeInMs = WakeIn(now, plan.next);
    return plan;
}

bool AlarmSchedule::Snooze(const QString& name, const ClockReading& now)
{
    const auto found = presented_.constFind(name);
    if (found == presented_.cend())
        return false;
    snoozed_.append({now.wall.toSecsSinceEpoch() + kSnoozeSecs, *found});
    return true;
}

bool AlarmSchedule::Silences(const QString& name)
{
    return name != kMissedName;
}

void AlarmSchedule::EntriesChanged(const QStringList& entries)
{
    snoozed_.removeIf([&](const Snoozed& s) {
        return !s.alarm.entry.isNull() && !entries.contains(s.alarm.entry);
    });
}

void AlarmSchedule::StartCountdown(qint64 hours, qint64 minutes, qint64 seconds,
                                   qint64 nowMonotonicMs)
{
    countdown_.Start(hours, minutes, seconds, nowMonotonicMs);
}

void AlarmSchedule::StopCountdown()
{
    countdown_.Stop();
}

AlarmSchedule::CountdownStep AlarmSchedule::TickCountdown(qint64 nowMonotonicMs)
{
    const Countdown::TickResult tick = countdown_.Tick(nowMonotonicMs);
    CountdownStep step{tick.display, std::nullopt};
    if (tick.ring) {
        // Seen also while the window is hidden; its action stops the ring.
        step.ended = LocalNotification{QStringLiteral("MyNotificationCountdown"),
                                       QStringLiteral("倒计时结束"),
                                       Countdown::Format(countdown_.SetTo()), true};
        Remember(*step.ended, QString());
    }
    return step;
}

QString AlarmSchedule::TrayHint(const ClockReading& now, const QStringList& entries) const
{
    return HintFor(now, entries, NextEntry(entries, now.wall.time()));
}

QString AlarmSchedule::HintFor(const ClockReading& now, const QStringList& entries,
                               const std::optional<NextRing>& next) const
{
    QString hint = caption_;
    if (next) {
        const QString& entry = entries[next->index];
        hint += u"\n下一个提醒 " + EntryTime(entry) + u' ' + EntryMessage(entry).left(kTrayHintMax);
    }
    if (countdown_.CurrentState() == Countdown::State::Running) {
        const qint64 left = countdown_.RemainingMs(now.monotonicMs);
        hint += u"\n倒计时至 " + ClockText(now.wall.addMSecs(left));
    }
    return hint.left(kTrayHintMax);
}

bool AlarmSchedule::RingNear(const ClockReading& now, const std::optional<NextRing>& next) const
{
    if (next && next->inSeconds <= kRingLeadSecs)
        return true;
    if (countdown_.CurrentState() == Countdown::State::Running &&
        countdown_.RemainingMs(now.monotonicMs) <= kRingLeadSecs * 1000)
        return true;
    const qint64 nowSecs = now.wall.toSecsSinceEpoch();
    return std::any_of(snoozed_.cbegin(), snoozed_.cend(),
                       [&](const Snoozed& s) { return s.dueSecs - nowSecs <= kRingLeadSecs; });
}

std::optional<qint64> AlarmSchedule::WakeIn(const ClockReading& now,
                                            const std::optional<NextRing>& next) const
{
    std::optional<qint64> wake;
    // Both the moment itself and the readying of the ring ahead of it.
    const auto consider = [&](qint64 dueInMs) {
        const qint64 readyInMs = dueInMs - kRingLeadSecs * 1000;
        const qint64 first = readyInMs > 0 ? readyInMs : std::max<qint64>(dueInMs, 0);
        if (!wake || first < *wake)
            wake = first;
    };
    if (next)
        consider(next->inSeconds * qint64(1000) - now.wall.time().msec());
    if (countdown_.CurrentState() == Countdown::State::Running)
        consider(countdown_.RemainingMs(now.monotonicMs));
    const qint64 nowMs = now.wall.toMSecsSinceEpoch();
    for (const Snoozed& s : snoozed_)
        consider(s.dueSecs * 1000 - nowMs);
    return wake;
}

void AlarmSchedule::Remember(const LocalNotification& notification, const QString& entry)
{
    presented_.insert(notification.name, {notification, entry});
}
