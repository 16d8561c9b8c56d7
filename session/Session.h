#pragma once

#include "AlarmList.h"
#include "AlarmSchedule.h"
#include "EntryListModel.h"
#include "Settings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class ListReadAhead;
class LoginStart;
class MachineWaker;
class Notifier;
class NotifierFactory;
class Ring;
class SleepInhibitor;
class Waker;

// What the running program reaches outside itself, so that tests can stand in.
struct SessionServices
{
    Clock& clock;
    Ring& ring;
    NotifierFactory& notifiers;
    LoginStart& loginStart;
    Waker& waker;
    MachineWaker& machineWaker;
    SleepInhibitor& inhibitor;
    ListPlace list;
    // Where the settings go when the list's folder takes no new file; empty:
    // nowhere else.
    QString settingsFallbackPath;
    // Where the snoozes are kept over a restart (empty: not kept), and this
    // boot of the machine.
    QString snoozeStatePath;
    QString bootId;
};

// The running program without its window: the list, the schedule and what it
// decides (the ring, notifications, snoozes, the ring limit), the settings,
// start at login, and the waker that lets it sleep until something is due.
// It tells a window what to show by signals; a window watching it ticks it
// each second, and without one it wakes itself.
class Session final : public QObject
{
    Q_OBJECT
public:
    // A tick lands this long after the second begins, so that the clock read
    // in it already shows the new second.
    static constexpr int kTickPastBoundaryMs = 5;
    // A suspended machine is woken this long before what is due. A laptop
    // takes a few seconds to resume, and its sound server about a second more
    // to open the card again; the login manager lets a closed lid be for 30
    // seconds after a resume before it suspends again, and the ring holds
    // the lid from its start. Woken 15 seconds ahead, the ring sounds on
    // time, inside that grace.
    static constexpr qint64 kMachineWakeLeadSecs = 15;

    Session(SessionServices services, QObject* parent = nullptr);
    ~Session() override;

    EntryListModel& Model() { return model_; }
    AlarmList& List() { return list_; }
    const AlarmSchedule& Schedule() const { return schedule_; }
    ClockReading ReadClock() const;

    // The first line of the tray hint.
    void SetCaption(const QString& caption) { schedule_.SetCaption(caption); }
    // Loads the list (throws AppError when it cannot), then the settings and
    // the snoozes kept by the last run.
    void Start(ListReadAhead* ahead);

    // Watched, the window ticks every second and the waker rests; otherwise
    // the session sleeps until something is due.
    void SetWatched(bool watched);
    bool Watched() const { return watched_; }
    // One tick of the clock: what is due rings and is presented.
    void Tick();
    void Tick(const ClockReading& now);
    // What is waited for changed: unwatched, plan again now.
    void Replan();

    // Commands on the list (see AlarmList); each plans again after.
    ListOutcome Add(const QString& entry);
    ListOutcome Edit(int row, const QString& entry);
    ListOutcome Remove(int row);
    ListOutcome Replace(int row, const QString& entry);
    ListOutcome Undo();
    bool CanUndo() const { return list_.CanUndo(); }

    // 知道了: the ring stops; the notifications stay.
    void StopRing();
    // A ringing notification comes back later; the ring stops.
    void Snooze(const QString& name);
    // All that ring now, from the tray.
    void SnoozeRinging();
    // The waiting snooze of an entry is taken back: it does not ring.
    void CancelSnooze(const QString& entry);
    bool SnoozeWaits(const QString& entry) const;
    bool Ringing() const { return !schedule_.Ringing().isEmpty(); }
    int SnoozeMinutes() const { return schedule_.SnoozeMinutes(); }
    // A notification of ours was activated or closed by the user: the
    // notification center's handler, which lives with the ring it stops.
    void NotificationCenter1ReceiveLocalNotification(const QString& name);

    // The countdown, as 开始 and 停止 ask; a tick counts it down, and rings
    // and presents it at its end.
    void StartCountdown(qint64 hours, qint64 minutes, qint64 seconds);
    void StopCountdown();
    AlarmSchedule::CountdownStep TickCountdown();

    // A notification that only tells something: it rings nothing, and
    // answering it stops nothing.
    void Inform(const LocalNotification& notification);

    // The notifier is made once, when first wanted: connecting to the
    // desktop's service waits for answers the first frame need not.
    void CreateNotifier();

    const AlarmSettings& Settings() const { return settings_.values; }
    // Applied at once, then saved (throws AppError when it cannot be).
    void ChangeSettings(const std::function<void(AlarmSettings&)>& change);
    // Why this sound file cannot ring (empty: it can), and a preview of one.
    QString CheckSound(const QString& sound);
    void PreviewSound(const QString& sound);
    // Ends a preview; a ringing alarm rings on.
    void StopPreview();

    // Why the machine cannot be woken for alarms; empty while it can be.
    QString MachineWakeProblem() const;

    bool LoginStartAvailable() const;
    bool LoginStartEnabled() const;
    // False when the change could not be made.
    bool SetLoginStart(bool wanted);

    // The tray's hint as of now.
    QString TrayHint() const;

Q_SIGNALS:
    // For a box: something failed. The session goes on.
    void Failed(const QString& text);
    // Said without holding anything up.
    void Noticed(const QString& text);
    // Only for the log.
    void Logged(const QString& text);
    void TrayHintChanged(const QString& hint);
    // What rings changed: the tray menu offers to stop or snooze it.
    void RingingChanged();
    // The countdown moved on (each tick), or ended while nobody watched.
    void CountdownTicked(const Countdown::Display& display);
    void SettingsApplied(const AlarmSettings& values);
    // The waker went off while a window ticks: it is to tick now.
    void TickWanted();
    // A preview played to its end by itself.
    void PreviewEnded();
    void MachineWakeProblemChanged(const QString& problem);

private:
    template <typename F> void Guarded(F&& body) noexcept;
    // The schedule's decision for one tick, each step on its own.
    void ApplyPlan(const TickPlan& plan);
    void Arm(std::optional<qint64> wakeInMs);
    // Woken for what is due next, when the user lets the machine be woken.
    void ArmMachine(const ClockReading& now, std::optional<qint64> dueInMs);
    void StartRing();
    AlarmSchedule::CountdownStep TickCountdown(qint64 nowMonotonicMs);
    void Woke();
    void ShowNotice(const LocalNotification& notification);
    void RingFailed(const QString& reason);
    void RingOutputNoted(const QString& note);
    // Presents the alarms ringing now again, with what is now known of the ring.
    void PresentRingingAgain();
    // An alarm's notification says when its ring cannot be heard, and lets
    // the desktop's own sound be heard instead.
    LocalNotification WithRingState(LocalNotification notification) const;
    void ApplySettings();
    void LoadSettings();
    void RestoreSnoozes();
    // Writes the snoozes when they changed since they were last written.
    void KeepSnoozes();
    // The list and the tray show the snoozes waiting.
    void ShowSnoozes();
    void UpdateTrayHint();
    void ListChanged();

    SessionServices services_;
    EntryListModel model_;
    AlarmSchedule schedule_{model_};
    AlarmList list_;
    SettingsFile settingsFile_{QString(), QString()};
    SettingsText settings_;
    Notifier* notifier_ = nullptr;
    bool notifierCreated_ = false;
    bool watched_ = false;
    quint64 keptSnoozeChanges_ = 0;
    quint64 shownSnoozeChanges_ = 0;
    // Why the ring cannot be heard, while it cannot.
    QString ringFailure_;
    // What was found of the output the ring plays on, while it rings.
    QString ringOutputNote_;
    // The moment the machine is woken at, as last asked (UTC seconds).
    std::optional<qint64> machineWakeAt_;
};
