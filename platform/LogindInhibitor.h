#pragma once

#include "SleepInhibitor.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>

// A block on the lid switch from systemd-logind, held as the descriptor it
// hands out: closing it lets the lock go. Asked for without waiting; where
// there is no logind the answer is an error and nothing is held.
class LogindInhibitor final : public QObject, public SleepInhibitor
{
    Q_OBJECT
public:
    // The system bus is reached when the lock is first wanted, not at start.
    explicit LogindInhibitor(QObject* parent = nullptr);

    void Hold() override;
    void Release() override;

private:
    bool wanted_ = false;
    bool asking_ = false;
    QDBusUnixFileDescriptor lock_;
};
