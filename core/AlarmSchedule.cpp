/*
 * Decides from the wall clock and a monotonic clock which entries, snoozes and countdowns ring,
 * and what the tray should say. A caller hands each clock reading to Tick, which returns a plan of
 * notices, rows that have passed and waiting times; nothing here shows, plays or saves anything
 * itself. Entries go by the wall clock through the index, while snoozes, the countdown and the
 * ring limit go by the monotonic one. The index mirrors the rows by number, so each change to the
 * list must be reported here after it is made and before the next tick.
 */
#include "AlarmSchedule.h"

#include "AlarmEntry.h"
#include "MissedAlarms.h"
#include "Product.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace {

// Kept as constants because Silences later tells these notifications from alarms by the same
// names.
const QString kMissedName = QStringLiteral("MyNotificationMissed");
const QString kStillRunningName = QStringLiteral("MyNotificationStillRunning");

// When the next ring comes, as the tray says it: the time alone for a daily
// entry and for one that rings today, else its weekday or its date first.
QString WhenInWords(const EntryRule& rule, QDate day, QDate today, const QString& time)
{
    if (rule.repeat == EntryRule::Repeat::Daily || day == today)
        return time;
    if (rule.repeat == EntryRule::Repeat::Once)
        return RepeatInWords(rule, today) + u' ' + time;
    // The weekday is that of the coming ring, not of the rule, so an entry for several weekdays
    // shows just the next one.
    return WeekdayName(day.dayOfWeek()) + u' ' + time;
}

} // namespace

void AlarmSchedule::Reloaded(AlarmIndex index)
{
    index_ = std::move(index);
    // The cached next ring holds a row number and a moment of the old list, so every change to the
    // list drops it.
    next_.reset();
    DropSnoozesOfEntriesGone();
}

void AlarmSchedule::Appended()
{
    // The new row must already be the last in the list. No snooze can lose its entry by an
    // addition, so none are looked through here.
    index_.Append(rows_.At(rows_.Count() - 1));
    next_.reset();
}

void AlarmSchedule::Removed(int row)
{
    index_.Remove(row);
    next_.reset();
    // This reads the rows as they are now, so the row must already be gone from the list, or its
    // snooze would stay.
    DropSnoozesOfEntriesGone();
}

void AlarmSchedule::Replaced(int row)
{
    index_.Replace(row, rows_.At(row));
    next_.reset();
    DropSnoozesOfEntriesGone();
}

void AlarmSchedule::DropSnoozesOfEntriesGone()
{
    if (snoozed_.isEmpty())
        return;
    // Snoozes are tied to an entry by its whole line, not its row. An edited line therefore loses
    // its snooze, while one of two equal lines can go and the snooze stays. A null entry marks the
    // countdown's snooze, which no change to the list drops.
    QSet<QString> entries;
    for (int row = 0; row < rows_.Count(); ++row)
        entries.insert(rows_.At(row));
    if (snoozed_.removeIf([&](const SnoozedAlarm& s) {
            return !s.entry.isNull() && !entries.contains(s.entry);
        }) > 0)
        ++snoozeChanges_;
}

bool AlarmSchedule::FirstRingAt(const QString& entry, qint64 reading)
{
    // Readings further back than a clock is put back are let go, a day at a
    // time, so that the record stays as small as a day's rings.
    const qint64 day = reading / kSecondsPerDay;
    if (day != rangDay_) {
        rangDay_ = day;
        rang_.removeIf([&](const auto& ring) { return ring.second < reading - kRangKeptSeconds; });
    }
    // The key is the line and the reading together: two equal lines ring once in a second, and a
    // clock put back over a second already rung does not ring it again.
    if (rang_.contains({entry, reading}))
        return false;
    rang_.insert({entry, reading});
    return true;
}

LocalNotification AlarmSchedule::AlarmNotice(const QString& entry) const
{
    return {QStringLiteral("MyNotification") + EntryTime(entry), QStringLiteral("信息提示"),
            QStringLiteral("通知内容") + EntryMessage(entry), true, snoozeMinutes_};
}

void AlarmSchedule::Announce(TickPlan& plan, LocalNotification notification, const QString& entry)
{
    // The snooze's length is today's, also for an alarm snoozed before.
    if (notification.ringing)
        notification.snoozeMinutes = snoozeMinutes_;
    // Both records are made before the notification is moved into the plan, which leaves it empty.
    Remember(notification, entry);
    MarkRinging(notification);
    plan.notices.append(std::move(notification));
}

TickPlan AlarmSchedule::Tick(const ClockReading& now)
{
    TickPlan plan;
    // Looks strictly after the current second; an entry due in this very second is rung through
    // the tracker's readings below.
    plan.next = Next(now.wall);
    plan.trayHint = HintFor(now, plan.next);
    plan.readyRing = RingNear(now, plan.next);

    const SecondTracker::Tick tick = tracker_.Advance(now.wall);
    for (const qint64 reading : tick.readings) {
        for (const int row : index_.RingingAt(ReadingDate(reading), ReadingSecond(reading))) {
            const QString entry = rows_.At(row);
            if (!FirstRingAt(entry, reading))
                continue;
            Announce(plan, AlarmNotice(entry), entry);
            // One-off entries are only reported as passed. The list is left alone during the tick,
            // so the row numbers stay right throughout.
            if (index_.RuleAt(row)->repeat == EntryRule::Repeat::Once)
                plan.passed.append(row);
        }
    }
    if (tick.skipped || !missedSnoozes_.isEmpty()) {
        const QList<int> rows = tick.skipped ? MissedRows(index_, *tick.skipped) : QList<int>();
        // Restore leaves snoozes here that are too long overdue to ring. Taking them out with the
        // exchange means they are told once, together with the entries of a skipped stretch.
        QStringList missed = std::exchange(missedSnoozes_, {});
        for (const int row : rows) {
            missed.append(rows_.At(row));
            if (index_.RuleAt(row)->repeat == EntryRule::Repeat::Once)
                plan.passed.append(row);
        }
        if (!missed.isEmpty())
            plan.missed =
                LocalNotification{kMissedName, MissedAlarmsTitle(), MissedAlarmsBody(missed)};
    }
    // The index moves on only when nothing was taken, since takeAt shifts the following snooze
    // into the same place.
    for (qsizetype i = 0; i < snoozed_.size();) {
        if (snoozed_[i].dueMs <= now.monotonicMs) {
            const SnoozedAlarm again = snoozed_.takeAt(i);
            Announce(plan, again.notification, again.entry);
            ++snoozeChanges_;
        } else {
            ++i;
        }
    }
    // A missed list is not among the notices, so by itself it starts no ring.
    plan.ring = !plan.notices.isEmpty();
    if (plan.ring) {
        // Each new ring starts the limit afresh: with a limit of 5 minutes, rings at 0 and 200 000
        // ms stop at 500 000 ms. A limit of 0 never stops one, and the reset below makes stopRing
        // true for one tick only.
        ringingSinceMs_ = now.monotonicMs;
    } else if (ringingSinceMs_ && ringLimitMinutes_ > 0 &&
               now.monotonicMs - *ringingSinceMs_ >= ringLimitMinutes_ * qint64(60'000)) {
        plan.stopRing = true;
        ringingSinceMs_.reset();
    }
    // Worked out last, so that snoozes just rung no longer count and a ring just begun has its
    // limit counted.
    plan.wakeInMs = WakeIn(now, plan.next);
    plan.dueInMs = DueIn(now, plan.next);
    return plan;
}

bool AlarmSchedule::Snooze(const QString& name, const ClockReading& now)
{
    // Only a notification remembered under this name can be snoozed; for any other name nothing
    // changes.
    const auto found = presented_.constFind(name);
    if (found == presented_.cend())
        return false;
    const qint64 inMs = snoozeMinutes_ * qint64(60'000);
    // The due moment is kept on both clocks: the monotonic one serves this boot, the wall one lets
    // Restore work it out again after another.
    snoozed_.append(
        {now.monotonicMs + inMs, now.wall.addMSecs(inMs), found->notification, found->entry});
    ++snoozeChanges_;
    return true;
}

bool AlarmSchedule::CancelSnooze(const QString& entry)
{
    // Takes every snooze of that line. An empty entry matches the countdown's, as a null QString
    // equals an empty one.
    if (snoozed_.removeIf([&](const SnoozedAlarm& s) { return s.entry == entry; }) == 0)
        return false;
    ++snoozeChanges_;
    return true;
}

QDateTime AlarmSchedule::SnoozeDueWall(const SnoozedAlarm& snooze, const ClockReading& now)
{
    // On the clock that counts the time passed, whatever the wall clock did.
    return now.wall.addMSecs(snooze.dueMs - now.monotonicMs);
}

QHash<QString, QDateTime> AlarmSchedule::SnoozedEntries(const ClockReading& now) const
{
    QHash<QString, QDateTime> due;
    for (const SnoozedAlarm& s : snoozed_) {
        if (s.entry.isNull())
            continue;
        const QDateTime at = SnoozeDueWall(s, now);
        const auto found = due.constFind(s.entry);
        // An entry snoozed more than once shows its earliest moment.
        if (found == due.cend() || at < *found)
            due.insert(s.entry, at);
    }
    return due;
}

void AlarmSchedule::Restore(const QList<SnoozedAlarm>& snoozes, bool sameBoot,
                            const ClockReading& now)
{
    for (SnoozedAlarm snooze : snoozes) {
        // The monotonic clock of another boot counts from another start, so the due moment is
        // rebuilt from the wall clock. With the clock at 10 000 ms and a snooze due two minutes
        // ago, dueMs becomes -110 000 and the snooze is 120 000 ms overdue.
        if (!sameBoot)
            snooze.dueMs = now.monotonicMs + now.wall.msecsTo(snooze.dueWall);
        const qint64 overdueMs = now.monotonicMs - snooze.dueMs;
        if (overdueMs > SecondTracker::kMaxCatchUpSeconds * 1000) {
            // The entry's line, as the missed list shows entries; the
            // countdown's end by its title.
            missedSnoozes_.append(snooze.entry.isNull() ? snooze.notification.title + u'=' +
                                                              snooze.notification.alertBody
                                                        : snooze.entry);
            continue;
        }
        // Remembered before it rings again, so that Snooze already finds its name. One overdue by
        // less than the limit rings at the next tick.
        Remember(snooze.notification, snooze.entry);
        snoozed_.append(snooze);
    }
    ++snoozeChanges_;
}

LocalNotification AlarmSchedule::StillRunningNote(bool inTray)
{
    return {kStillRunningName, Product::Name() + QStringLiteral(" 仍在运行"),
            inTray
                ? QStringLiteral("窗口已收进托盘，闹钟照常响铃。要退出，请在托盘菜单中选“退出”。")
                : QStringLiteral("窗口已最小化，闹钟照常响铃。要退出，请按窗口中的“退出”。")};
}

bool AlarmSchedule::Silences(const QString& name)
{
    // The missed list and the program's own notes only inform.
    return name != kMissedName && name != kStillRunningName;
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
                                       Countdown::Format(countdown_.SetTo()), true, snoozeMinutes_};
        // The null entry marks the notification as the countdown's, for the snooze labels and for
        // changes to the list.
        Remember(*step.ended, QString());
        MarkRinging(*step.ended);
        // Puts the countdown's ring under the same limit, which Tick enforces.
        ringingSinceMs_ = nowMonotonicMs;
    }
    return step;
}

std::optional<NextRing> AlarmSchedule::Next(const QDateTime& now) const
{
    const QDate today = now.date();
    const int second = now.time().msecsSinceStartOfDay() / 1000;
    const qint64 reading = WallReading(now);
    // Looked for again only when the list changed, the clock went back, or
    // the one found has had its turn: not at every tick.
    const bool stillNext =
        next_ && reading >= next_->from &&
        (!next_->found ||
         reading < next_->found->day.toJulianDay() * kSecondsPerDay + next_->found->second);
    // Finding nothing is cached too. At the found moment's own second the cache no longer holds,
    // and the search goes on to the ring after it.
    if (!stillNext)
        next_ = CachedNext{reading, index_.NextAfter(today, second)};
    const std::optional<AlarmIndex::Next>& next = next_->found;
    if (!next)
        return std::nullopt;
    // At 23:59:50 with a ring tomorrow at 00:00:10, this gives 86 400 + 10 - 86 390 = 20 seconds.
    return NextRing{next->row, next->day, next->second,
                    today.daysTo(next->day) * kSecondsPerDay + next->second - second};
}

QString AlarmSchedule::TrayHint(const ClockReading& now) const
{
    return HintFor(now, Next(now.wall));
}

QString AlarmSchedule::HintFor(const ClockReading& now, const std::optional<NextRing>& next) const
{
    QString hint = caption_;
    // Soon, and easily forgotten: first.
    for (const SnoozedAlarm& s : snoozed_) {
        const QString message = s.entry.isNull() ? QStringLiteral("倒计时") : EntryMessage(s.entry);
        hint += u"\n贪睡至 " + ClockText(SnoozeDueWall(s, now)) + u' ' + message.left(kTrayHintMax);
    }
    if (next) {
        const QString entry = rows_.At(next->row);
        const EntryRule& rule = *index_.RuleAt(next->row);
        hint += u"\n下一个提醒 " +
                WhenInWords(rule, next->day, now.wall.date(), SecondOfDayText(rule.second)) + u' ' +
                EntryMessage(entry).left(kTrayHintMax);
    }
    if (countdown_.CurrentState() == Countdown::State::Running) {
        const qint64 left = countdown_.RemainingMs(now.monotonicMs);
        hint += u"\n倒计时至 " + ClockText(now.wall.addMSecs(left));
    }
    // The cut falls at the end, so when the text is too long the countdown and then the next entry
    // are lost before the snoozes.
    return hint.left(kTrayHintMax);
}

bool AlarmSchedule::RingNear(const ClockReading& now, const std::optional<NextRing>& next) const
{
    if (next && next->inSeconds <= kRingLeadSecs)
        return true;
    if (countdown_.CurrentState() == Countdown::State::Running &&
        countdown_.RemainingMs(now.monotonicMs) <= kRingLeadSecs * 1000)
        return true;
    return std::any_of(snoozed_.cbegin(), snoozed_.cend(), [&](const SnoozedAlarm& s) {
        return s.dueMs - now.monotonicMs <= kRingLeadSecs * 1000;
    });
}

std::optional<qint64> AlarmSchedule::WakeIn(const ClockReading& now,
                                            const std::optional<NextRing>& next) const
{
    std::optional<qint64> wake;
    const auto earliest = [&](qint64 inMs) {
        if (!wake || inMs < *wake)
            wake = std::max<qint64>(inMs, 0);
    };
    // Both the moment itself and the readying of the ring ahead of it.
    const auto consider = [&](qint64 dueInMs) {
        // Were the lead 10 seconds, a ring due in 25 000 ms would wake in 15 000, and one due in 8
        // 000 at its own moment, its readying being due already.
        const qint64 readyInMs = dueInMs - kRingLeadSecs * 1000;
        earliest(readyInMs > 0 ? readyInMs : dueInMs);
    };
    if (next) {
        // The zone's next change wakes too, to look again.
        consider(EntryDueInMs(now, *next));
        // Only entries need this, as snoozes and the countdown do not follow the wall clock.
        const QTimeZone::OffsetData change = now.wall.timeZone().nextTransition(now.wall);
        if (change.atUtc.isValid())
            earliest(now.wall.msecsTo(change.atUtc));
    }
    if (countdown_.CurrentState() == Countdown::State::Running)
        consider(countdown_.RemainingMs(now.monotonicMs));
    for (const SnoozedAlarm& s : snoozed_)
        consider(s.dueMs - now.monotonicMs);
    if (ringingSinceMs_ && ringLimitMinutes_ > 0)
        earliest(*ringingSinceMs_ + ringLimitMinutes_ * qint64(60'000) - now.monotonicMs);
    return wake;
}

// Counts only the rings themselves, without the lead, zone change and ring limit that WakeIn adds.
std::optional<qint64> AlarmSchedule::DueIn(const ClockReading& now,
                                           const std::optional<NextRing>& next) const
{
    std::optional<qint64> due;
    const auto earliest = [&](qint64 inMs) {
        if (!due || inMs < *due)
            due = std::max<qint64>(inMs, 0);
    };
    if (next)
        earliest(EntryDueInMs(now, *next));
    if (countdown_.CurrentState() == Countdown::State::Running)
        earliest(countdown_.RemainingMs(now.monotonicMs));
    for (const SnoozedAlarm& s : snoozed_)
        earliest(s.dueMs - now.monotonicMs);
    return due;
}

qint64 AlarmSchedule::EntryDueInMs(const ClockReading& now, const NextRing& next)
{
    // The moment on the clock as the zone makes it real time, so a night that
    // daylight saving shortens does not make it an hour late.
    QDateTime due = now.wall;
    // From 23:00 to 07:00 over a night one hour short, this gives 7 hours where inSeconds says 8.
    due.setDate(next.day);
    due.setTime(QTime::fromMSecsSinceStartOfDay(next.second * 1000));
    // When the zone gives no valid moment, the difference between clock readings stands in. It
    // counts from the whole second, so the milliseconds already gone are taken off: 20 seconds at
    // .250 leaves 19 750 ms.
    return due.isValid() ? now.wall.msecsTo(due) : next.inSeconds * 1000 - now.wall.time().msec();
}

void AlarmSchedule::Remember(const LocalNotification& notification, const QString& entry)
{
    // One record for each name: a later notification of the same name replaces the earlier, and is
    // the one a snooze repeats.
    presented_.insert(notification.name, {notification, entry});
}

void AlarmSchedule::MarkRinging(const LocalNotification& notification)
{
    if (!notification.ringing)
        return;
    // Moves a name already there to the end, so each is held once and the latest ring comes last.
    // Remember must have stored the name, because Ringing looks the notification up by it.
    ringing_.removeOne(notification.name);
    ringing_.append(notification.name);
}

QList<LocalNotification> AlarmSchedule::Ringing() const
{
    QList<LocalNotification> ringing;
    ringing.reserve(ringing_.size());
    for (const QString& name : ringing_)
        ringing.append(presented_.value(name).notification);
    return ringing;
}
