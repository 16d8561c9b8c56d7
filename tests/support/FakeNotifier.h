#pragma once

#include "Notifier.h"

#include <QList>
#include <QStringList>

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

    void Close(const QString& name) override { closed.append(name); }

    QList<LocalNotification> presented;
    QStringList closed; // in the order closed

private:
    bool available_;
};

// Makes one FakeNotifier for the window, or none, as the test says.
class FakeNotifierFactory final : public NotifierFactory
{
public:
    Notifier* Create(QObject* parent) override
    {
        ++asked;
        if (!exists)
            return nullptr;
        made = new FakeNotifier(available, parent);
        return made;
    }

    bool exists = true;    // the desktop has a notification service
    bool available = true; // and it answers
    int asked = 0;
    FakeNotifier* made = nullptr; // owned by the window
};
