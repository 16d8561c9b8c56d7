#pragma once

#include "Waker.h"

#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

// The kernel's timers: one on the boot clock for the moment asked for (it
// counts a suspend, so a moment passed while asleep wakes at resume), one on
// the wall clock that the kernel cancels whenever the clock is set. The time
// zone's file is watched, and the login manager's word that the machine
// resumed is taken where there is one.
class TimerFdWaker final : public Waker
{
    Q_OBJECT
public:
    // zoneFile: the file the local time comes from (ZoneFileInUse()).
    explicit TimerFdWaker(QString zoneFile, QObject* parent = nullptr);
    ~TimerFdWaker() override;

    void WakeIn(qint64 inMs) override;
    void Cancel() override;

private Q_SLOTS:
    // The login manager's signal, which the bus delivers only by name.
    void OnPrepareForSleep(bool sleeping);

private:
    void ArmClockWatch();
    void WatchZone();
    void ZoneMayHaveChanged(bool fileItself);
    void WatchResume();

    int momentFd_ = -1;
    int clockFd_ = -1;
    QSocketNotifier* moment_ = nullptr;
    QSocketNotifier* clock_ = nullptr;
    QFileSystemWatcher* zone_ = nullptr;
    const QString zoneFile_;
    QString zoneStamp_;
    bool resumeWatched_ = false;
};

// The file local time is read from: what TZ names as a file (":/path",
// "/path", or a zone name under the zone folder), else /etc/localtime.
QString ZoneFileInUse();
