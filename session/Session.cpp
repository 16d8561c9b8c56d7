#include "Session.h"

#include "AppError.h"
#include "Clock.h"
#include "LoginStart.h"
#include "MachineWaker.h"
#include "Notifier.h"
#include "Product.h"
#include "Ring.h"
#include "SleepInhibitor.h"
#include "SnoozeStore.h"
#include "Waker.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <exception>
#include <utility>

template <typename F> void Session::Guarded(F&& body) noexcept
{
    try {
        body();
    } catch (const AppError& e) {
        emit Failed(e.Message());
    } catch (const std::exception& e) {
        emit Failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        emit Failed(QStringLiteral("Unknown error"));
    }
}

Session::Session(SessionServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      // The clock outlives the session; its members may not, while its
      // children go.
      model_([&clock = services_.clock] { return clock.Now(); }, this),
      list_(services_.list, model_, schedule_, this)
{
    connect(&list_, &AlarmList::Changed, this, &Session::ListChanged);
    connect(&list_, &AlarmList::Reloaded, this, [this] {
        UpdateTrayHint();
        Replan();
    });
    connect(&list_, &AlarmList::Logged, this, &Session::Logged);
    services_.ring.SetFailureHandler([this](const QString& reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { RingFailed(reason); }, Qt::QueuedConnection);
    });
    services_.ring.SetOutputNoteHandler([this](const QString& note) {
        QMetaObject::invokeMethod(
            this, [this, note] { RingOutputNoted(note); }, Qt::QueuedConnection);
    });
    services_.ring.SetPreviewEndHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { emit PreviewEnded(); }, Qt::QueuedConnection);
    });
    connect(&services_.waker, &Waker::Woke, this, &Session::Woke);
    connect(&services_.machineWaker, &MachineWaker::ProblemChanged, this,
            &Session::MachineWakeProblemChanged);
}

Session::~Session()
{
    // The ring may outlive the session; it must not call back into it.
    services_.ring.SetFailureHandler(nullptr);
    services_.ring.SetOutputNoteHandler(nullptr);
    services_.ring.SetPreviewEndHandler(nullptr);
}

ClockReading Session::ReadClock() const
{
    return ClockReading::Of(services_.clock);
}

void Session::Start(ListReadAhead* ahead)
{
    list_.Load(ahead);
    UpdateTrayHint();
    // An output a killed run raised for its ring is put back before anything
    // rings again.
    services_.ring.RestoreOutput();
    LoadSettings();
    RestoreSnoozes();
}

void Session::Woke()
{
    if (watched_)
        emit TickWanted();
    else
        Tick();
}

void Session::Tick()
{
    Tick(ReadClock());
}

void Session::Tick(const ClockReading& now)
{
    // Armed again whatever happens below; a tick that could not plan tries
    // again a second on.
    std::optional<qint64> wakeInMs = 1000;
    const auto rearm = qScopeGuard([&] { Arm(wakeInMs); });
    Guarded([&] {
        // Unwatched, nothing counts the countdown down each second: its end
        // is among what the schedule wakes for.
        if (!watched_ && schedule_.CountdownTimer().CurrentState() == Countdown::State::Running)
            TickCountdown(now.monotonicMs);
        const TickPlan plan = schedule_.Tick(now);
        wakeInMs = plan.wakeInMs;
        ArmMachine(now, plan.dueInMs);
        ApplyPlan(plan);
        KeepSnoozes();
    });
}

void Session::Replan()
{
    // Watched, the next second's tick takes any change in.
    if (!watched_)
        Tick();
}

void Session::SetWatched(bool watched)
{
    watched_ = watched;
    // The window's own timer ticks from now on.
    if (watched)
        services_.waker.Cancel();
}

void Session::Arm(std::optional<qint64> wakeInMs)
{
    // Watched, the window's timer ticks each second.
    if (watched_ || !wakeInMs)
        services_.waker.Cancel();
    else
        services_.waker.WakeIn(*wakeInMs + kTickPastBoundaryMs);
}

void Session::ArmMachine(const ClockReading& now, std::optional<qint64> dueInMs)
{
    std::optional<qint64> at;
    if (dueInMs && settings_.values.wakeMachine) {
        const qint64 nowMs = now.wall.toMSecsSinceEpoch();
        // Whole seconds, so that the readings of two ticks agree.
        const qint64 due = (nowMs + *dueInMs + 500) / 1000;
        // Within the lead, the machine is still woken for the moment itself
        // should it suspend meanwhile.
        at = due - kMachineWakeLeadSecs > nowMs / 1000 ? due - kMachineWakeLeadSecs : due;
    }
    if (at == machineWakeAt_)
        return;
    machineWakeAt_ = at;
    if (at)
        services_.machineWaker.WakeAt(*at);
    else
        services_.machineWaker.Disarm();
}

void Session::ApplyPlan(const TickPlan& plan)
{
    emit TrayHintChanged(plan.trayHint);
    // A ring that cannot start must not cost the notifications, nor one
    // notification the next.
    if (plan.readyRing)
        Guarded([&] { services_.ring.PrepareRing(); });
    if (plan.missed)
        Guarded([&] { ShowNotice(*plan.missed); });
    // One start however many alarms this tick holds: restarts in quick
    // succession can leave a sound device playing silence.
    if (plan.ring)
        Guarded([&] { StartRing(); });
    for (const LocalNotification& notice : plan.notices)
        Guarded([&] { ShowNotice(notice); });
    if (!plan.notices.isEmpty())
        emit RingingChanged();
    if (plan.stopRing)
        Guarded([&] { StopRing(); });
    for (const int row : plan.passed)
        model_.ShowAgain(row);
}

ListOutcome Session::Add(const QString& entry)
{
    return list_.Add(entry);
}

ListOutcome Session::Edit(int row, const QString& entry)
{
    return list_.Edit(row, entry);
}

ListOutcome Session::Remove(int row)
{
    return list_.Remove(row);
}

ListOutcome Session::Replace(int row, const QString& entry)
{
    return list_.Replace(row, entry);
}

ListOutcome Session::Undo()
{
    return list_.Undo();
}

void Session::ListChanged()
{
    // Before the save, which may fail: the snoozes and the hint follow the
    // rows either way.
    KeepSnoozes();
    UpdateTrayHint();
}

void Session::StartRing()
{
    // Until the ring is answered or has sounded its time: a laptop woken for
    // it with its lid closed would go back to sleep at once.
    services_.inhibitor.Hold();
    services_.ring.PlayRing();
}

void Session::StopRing()
{
    const QList<LocalNotification> ringing = schedule_.Ringing();
    schedule_.RingStopped();
    emit RingingChanged();
    services_.inhibitor.Release();
    services_.ring.StopRing();
    ringOutputNote_.clear();
    // Their text and their snooze go with the ring: a snooze offered after
    // the answer would bring back an alarm the user has answered.
    if (notifier_)
        for (const LocalNotification& notice : ringing)
            notifier_->Close(notice.name);
}

void Session::Snooze(const QString& name)
{
    StopRing();
    schedule_.Snooze(name, ReadClock());
    KeepSnoozes();
    Replan();
}

void Session::SnoozeRinging()
{
    const QList<LocalNotification> ringing = schedule_.Ringing();
    for (const LocalNotification& notice : ringing)
        Guarded([&] { Snooze(notice.name); });
}

void Session::CancelSnooze(const QString& entry)
{
    if (!schedule_.CancelSnooze(entry))
        return;
    KeepSnoozes();
    UpdateTrayHint();
    Replan();
}

bool Session::SnoozeWaits(const QString& entry) const
{
    return schedule_.SnoozedEntries(ReadClock()).contains(entry);
}

void Session::NotificationCenter1ReceiveLocalNotification(const QString& name)
{
    Guarded([&] {
        if (AlarmSchedule::Silences(name))
            StopRing();
    });
}

void Session::StartCountdown(qint64 hours, qint64 minutes, qint64 seconds)
{
    schedule_.StartCountdown(hours, minutes, seconds, services_.clock.MonotonicMs());
}

void Session::StopCountdown()
{
    schedule_.StopCountdown();
    StopRing();
}

AlarmSchedule::CountdownStep Session::TickCountdown()
{
    return TickCountdown(services_.clock.MonotonicMs());
}

AlarmSchedule::CountdownStep Session::TickCountdown(qint64 nowMonotonicMs)
{
    const AlarmSchedule::CountdownStep step = schedule_.TickCountdown(nowMonotonicMs);
    // Shown as ended before the ring starts, which may fail.
    emit CountdownTicked(step.display);
    if (step.ended) {
        Guarded([&] { StartRing(); });
        ShowNotice(*step.ended);
        emit RingingChanged();
    }
    return step;
}

void Session::CreateNotifier()
{
    // Made once, by whoever needs it first.
    if (std::exchange(notifierCreated_, true))
        return;
    notifier_ = services_.notifiers.Create(this);
    if (!notifier_)
        return;
    connect(notifier_, &Notifier::Activated, this,
            &Session::NotificationCenter1ReceiveLocalNotification);
    // The alarm rings whatever the server does with its notification: say so,
    // in a way that leaves 知道了 and everything else reachable.
    connect(notifier_, &Notifier::Failed, this, [this](const QString& message) {
        const QString text =
            QStringLiteral("桌面通知服务拒绝显示提醒：%1\n闹钟照常响铃，按“知道了”可停止。")
                .arg(message);
        emit Logged(text);
        emit Noticed(text);
    });
    // Closed by the user: the same answer as 知道了.
    connect(notifier_, &Notifier::Dismissed, this,
            &Session::NotificationCenter1ReceiveLocalNotification);
    connect(notifier_, &Notifier::Unanswered, this, &Session::Logged);
    connect(notifier_, &Notifier::Snoozed, this,
            [this](const QString& name) { Guarded([&] { Snooze(name); }); });
}

void Session::Inform(const LocalNotification& notification)
{
    ShowNotice(notification);
}

void Session::ShowNotice(const LocalNotification& notification)
{
    CreateNotifier();
    // The notifier itself knows whether, or once, a server is there.
    if (notifier_)
        notifier_->Present(WithRingState(notification));
}

LocalNotification Session::WithRingState(LocalNotification notification) const
{
    if (notification.ringing && !ringFailure_.isEmpty()) {
        notification.alertBody += QStringLiteral("\n（铃声无法播放：%1）").arg(ringFailure_);
        notification.ringSilent = true;
    } else if (notification.ringing && !ringOutputNote_.isEmpty()) {
        notification.alertBody += QStringLiteral("\n（%1）").arg(ringOutputNote_);
    }
    return notification;
}

void Session::RingFailed(const QString& reason)
{
    Guarded([&] {
        const bool wasFailing = !ringFailure_.isEmpty();
        ringFailure_ = reason;
        // Heard again: the notifications on screen drop the note, and their
        // own sound is silenced again.
        if (!reason.isEmpty() || wasFailing)
            PresentRingingAgain();
    });
}

void Session::RingOutputNoted(const QString& note)
{
    Guarded([&] {
        // Told as the ring starts; one that was stopped meanwhile has no
        // notification left to say it in.
        if (!Ringing())
            return;
        ringOutputNote_ = note;
        if (!note.isEmpty())
            PresentRingingAgain();
    });
}

void Session::PresentRingingAgain()
{
    // The notifications on screen are replaced by the new ones.
    const QList<LocalNotification> ringing = schedule_.Ringing();
    for (const LocalNotification& notice : ringing)
        ShowNotice(notice);
}

void Session::LoadSettings()
{
    const QString beside =
        QFileInfo(list_.Path()).absolutePath() + u'/' + Product::Id() + QStringLiteral(".ini");
    settingsFile_ = SettingsFile(
        beside, services_.settingsFallbackPath.isEmpty() ? beside : services_.settingsFallbackPath);
    settings_ = settingsFile_.Load();
    ApplySettings();
    // Said once; the defaults stand in until the user sets them anew.
    if (!settings_.problem.isEmpty())
        emit Failed(settings_.problem);
}

void Session::ApplySettings()
{
    const AlarmSettings& values = settings_.values;
    schedule_.SetSnoozeMinutes(values.snoozeMinutes);
    schedule_.SetRingLimitMinutes(values.ringLimitMinutes);
    services_.ring.SetSound(values.ring);
    services_.ring.SetLoudness({.volumePercent = values.ringVolumePercent,
                                .fadeIn = values.ringFadeIn,
                                .raiseQuietOutput = values.ringWhenMuted});
    if (!values.wakeMachine && machineWakeAt_) {
        machineWakeAt_.reset();
        services_.machineWaker.Disarm();
    }
    emit SettingsApplied(values);
    emit RingingChanged();
}

void Session::ChangeSettings(const std::function<void(AlarmSettings&)>& change)
{
    AlarmSettings values = settings_.values;
    change(values);
    const AlarmSettings before = settings_.values;
    settings_.values = values;
    ApplySettings();
    if (values == before)
        return;
    settingsFile_.Save(settings_, values);
    settings_ = settingsFile_.Load();
    // Waking the machine may have been turned on.
    Replan();
}

QString Session::CheckSound(const QString& sound)
{
    return services_.ring.Check(sound);
}

void Session::PreviewSound(const QString& sound)
{
    services_.ring.Preview(sound);
}

void Session::StopPreview()
{
    // The ring has one channel, and an alarm's ring has cut the preview
    // short already: it is not silenced with it.
    if (!Ringing())
        services_.ring.StopRing();
}

QString Session::MachineWakeProblem() const
{
    return services_.machineWaker.Problem();
}

bool Session::LoginStartAvailable() const
{
    return services_.loginStart.Available();
}

bool Session::LoginStartEnabled() const
{
    return services_.loginStart.Enabled();
}

bool Session::SetLoginStart(bool wanted)
{
    return services_.loginStart.Set(wanted);
}

void Session::RestoreSnoozes()
{
    if (services_.snoozeStatePath.isEmpty())
        return;
    const KeptSnoozes kept = LoadSnoozes(services_.snoozeStatePath);
    schedule_.Restore(kept.snoozes, !kept.bootId.isEmpty() && kept.bootId == services_.bootId,
                      ReadClock());
    keptSnoozeChanges_ = schedule_.SnoozeChanges();
    ShowSnoozes();
}

void Session::ShowSnoozes()
{
    if (schedule_.SnoozeChanges() == std::exchange(shownSnoozeChanges_, schedule_.SnoozeChanges()))
        return;
    model_.SetSnoozes(schedule_.SnoozedEntries(ReadClock()));
}

void Session::KeepSnoozes()
{
    ShowSnoozes();
    if (services_.snoozeStatePath.isEmpty() || schedule_.SnoozeChanges() == keptSnoozeChanges_)
        return;
    keptSnoozeChanges_ = schedule_.SnoozeChanges();
    try {
        SaveSnoozes(services_.snoozeStatePath, {services_.bootId, schedule_.Snoozes()});
    } catch (const AppError& e) {
        // Said, not boxed: the snoozes still come back in this run.
        emit Logged(e.Message());
    }
}

QString Session::TrayHint() const
{
    return schedule_.TrayHint(ReadClock());
}

void Session::UpdateTrayHint()
{
    emit TrayHintChanged(TrayHint());
}
