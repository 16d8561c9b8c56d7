#pragma once

#include "AlarmIndex.h"
#include "Clock.h"
#include "Countdown.h"
#include "LocalNotification.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The clocks as one moment reads them.
struct ClockReading
{
    QDateTime wall;         // local wall-clock time
    qint64 monotonicMs = 0; // never jumps; the countdown counts on it

    static ClockReading Of(const Clock& clock) { return {clock.Now(), clock.MonotonicMs()}; }
};

// The list of entries as its owner holds them, read by row: the schedule keeps
// no copy of the texts, and is told when they change.
class EntryRows
{
public:
    virtual ~EntryRows() = default;
    virtual int Count() const = 0;
    virtual QString At(int row) const = 0;
};

// A snoozed alarm waiting to come back, as it is kept over a restart.
struct SnoozedAlarm
{
    qint64 dueMs = 0;  // on the clock that counts sleep (ClockReading::monotonicMs)
    QDateTime dueWall; // the same moment on the wall clock, for after a reboot
    LocalNotification notification;
    QString entry; // null for the countdown

    bool operator==(const SnoozedAlarm&) const = default;
};

// The next ring: which row, on which day, and the whole seconds from the
// second of now until it.
struct NextRing
{
    int row = -1;
    QDate day;
    int second = 0; // of that day
    qint64 inSeconds = 0;
};

// What one tick of the clock asks of the window, decided whole before the
// window does any of it: each step can then fail on its own without costing
// the others.
struct TickPlan
{
    // Something rings within the lead time: get the ring ready.
    bool readyRing = false;
    // Start the ring, once however many alarms this tick holds.
    bool ring = false;
    // The ring has sounded as long as it may: stop it; the notifications stay.
    bool stopRing = false;
    // The alarms of the seconds this tick examined, in list order, then the
    // snoozes that fell due.
    QList<LocalNotification> notices;
    // The alarms a jump of the clock passed over: told, never rung.
    std::optional<LocalNotification> missed;
    // The entry that rings next.
    std::optional<NextRing> next;
    // Dated rows rung or passed over by this tick: the list shows them past.
    QList<int> passed;
    QString trayHint;
    // From now until the earliest moment anything can fall due, the ring must
    // be readied or must stop; nothing when nothing is waiting.
    std::optional<qint64> wakeInMs;
    // From now until the next alarm is due, an entry's, a snooze's or the
    // countdown's end: what a sleeping machine is woken for.
    std::optional<qint64> dueInMs;
};

// Everything that decides when the program rings: which seconds the clock has
// examined, the entries' rules, the countdown, the snoozed alarms, the
// notifications presented (so they can be snoozed), the ring's lead time and
// how long it may sound, the missed-alarm notice and the tray hint. It keeps
// no copy of the entries: it reads them from the rows it is given.
class AlarmSchedule
{
public:
    // A snoozed alarm comes back this long after the snooze, unless set.
    static constexpr int kSnoozeMinutes = 5;
    // The ring is readied this long before it is due: ahead of a loaded
    // machine's delays, yet not held through the hours when nothing is due.
    static constexpr qint64 kRingLeadSecs = 120;
    // The tray keeps no more of a hint than this.
    static constexpr qsizetype kTrayHintMax = 127;

    explicit AlarmSchedule(const EntryRows& rows) : rows_(rows) {}

    // The first line of the tray hint.
    void SetCaption(const QString& caption) { caption_ = caption; }
    // How long a snooze lasts; how long a ring may sound (0: until stopped).
    void SetSnoozeMinutes(int minutes) { snoozeMinutes_ = minutes; }
    void SetRingLimitMinutes(int minutes) { ringLimitMinutes_ = minutes; }
    int SnoozeMinutes() const { return snoozeMinutes_; }

    // The rows changed, and how; told after the change, a whole new list
    // with its rows indexed already. A snoozed alarm whose entry is gone does
    // not come back.
    void Reloaded(AlarmIndex index);
    void Appended();
    void Removed(int row);
    void Replaced(int row);
    const AlarmIndex& Index() const { return index_; }

    // One tick of the clock at now. What it returns is taken as done: the
    // seconds it examined are not examined again and the snoozes it brings
    // back are no longer waiting.
    TickPlan Tick(const ClockReading& now);
    // The ring was silenced (知道了, a notification, the countdown's button).
    void RingStopped()
    {
        ringingSinceMs_.reset();
        ringing_.clear();
    }
    // The notifications of the alarms ringing now, in the order they came.
    QList<LocalNotification> Ringing() const;

    // The user asked a ringing notification to come back later. False when
    // no notification of that name was presented.
    bool Snooze(const QString& name, const ClockReading& now);
    // Whether activating this notification silences the ring: the list of
    // missed alarms only informs.
    static bool Silences(const QString& name);
    // Says, once the window is closed, that the alarms still ring and how to
    // end the program: from the tray, or the window minimized without one.
    static LocalNotification StillRunningNote(bool inTray);

    // The user took a waiting snooze of this entry back; false when none waited.
    bool CancelSnooze(const QString& entry);
    // The entries with a snooze waiting, and when the first of each comes back.
    QHash<QString, QDateTime> SnoozedEntries(const ClockReading& now) const;
    static QDateTime SnoozeDueWall(const SnoozedAlarm& snooze, const ClockReading& now);

    // The snoozes waiting, to keep them over a restart; the count goes up at
    // every change of them.
    QList<SnoozedAlarm> Snoozes() const { return snoozed_; }
    quint64 SnoozeChanges() const { return snoozeChanges_; }
    // The snoozes kept by the last run. sameBoot: since the machine started,
    // so their moments on the sleep-counting clock hold; otherwise their wall
    // clock times do. One that fell due meanwhile rings at the next tick if
    // that is within the catch-up time, else the tick lists it as missed.
    void Restore(const QList<SnoozedAlarm>& snoozes, bool sameBoot, const ClockReading& now);

    // Ready or ended -> running, from the values as typed.
    void StartCountdown(qint64 hours, qint64 minutes, qint64 seconds, qint64 nowMonotonicMs);
    // Any state -> ready.
    void StopCountdown();
    struct CountdownStep
    {
        Countdown::Display display;
        // The tick that ends the countdown rings it and presents its end.
        std::optional<LocalNotification> ended;
    };
    CountdownStep TickCountdown(qint64 nowMonotonicMs);
    const Countdown& CountdownTimer() const { return countdown_; }

    // The caption, the next alarm and the countdown's end.
    QString TrayHint(const ClockReading& now) const;
    // The entry that rings next after the second of now.
    std::optional<NextRing> Next(const QDateTime& now) const;

private:
    struct Presented
    {
        LocalNotification notification;
        QString entry; // null for the countdown
    };

    QString HintFor(const ClockReading& now, const std::optional<NextRing>& next) const;
    bool RingNear(const ClockReading& now, const std::optional<NextRing>& next) const;
    std::optional<qint64> WakeIn(const ClockReading& now,
                                 const std::optional<NextRing>& next) const;
    std::optional<qint64> DueIn(const ClockReading& now, const std::optional<NextRing>& next) const;
    static qint64 EntryDueInMs(const ClockReading& now, const NextRing& next);
    LocalNotification AlarmNotice(const QString& entry) const;
    // Adds a notification to the plan, for the window to present.
    void Announce(TickPlan& plan, LocalNotification notification, const QString& entry);
    void Remember(const LocalNotification& notification, const QString& entry);
    // False when the entry rang at this reading already: the clock went back
    // over it.
    bool FirstRingAt(const QString& entry, qint64 reading);
    void MarkRinging(const LocalNotification& notification);
    void DropSnoozesOfEntriesGone();

    const EntryRows& rows_;
    AlarmIndex index_;
    QString caption_;
    int snoozeMinutes_ = kSnoozeMinutes;
    int ringLimitMinutes_ = 0;
    std::optional<qint64> ringingSinceMs_; // monotonic
    SecondTracker tracker_;
    Countdown countdown_;
    QList<SnoozedAlarm> snoozed_;
    quint64 snoozeChanges_ = 0;
    // Restored snoozes that fell due too long ago to ring: the next tick lists them.
    QStringList missedSnoozes_;
    QHash<QString, Presented> presented_;
    // The names of those presented that ring, until the ring is stopped.
    QStringList ringing_;
    // Each entry's rings by reading, kept for as far as a clock may be put
    // back and still be a correction.
    static constexpr qint64 kRangKeptSeconds = 2 * kSecondsPerDay;
    QSet<std::pair<QString, qint64>> rang_;
    qint64 rangDay_ = 0;
    // The next ring as last found, and the reading it was found after.
    struct CachedNext
    {
        qint64 from = 0;
        std::optional<AlarmIndex::Next> found;
    };
    mutable std::optional<CachedNext> next_;
};
