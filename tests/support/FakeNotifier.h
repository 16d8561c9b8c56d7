#pragma once

#include "Notifier.h"

#include <QList>

// Keeps every notification presented; tests emit Activated/Failed themselves.
class FakeNotifier final : public Notifier
{
public:
    explicit FakeNotifier(bool available, QObject* parent = nullptr)
        : Notifier(parent), available_(available)
    {}

    bool Available() const override { return available_; }
    void Present(const LocalNotification& notification) override
    {
        if (available_)
            presented.append(notification);
    }

    QList<LocalNotification> presented;

private:
    bool available_;
};
