#pragma once

#include "LocalNotification.h"

#include <QObject>
#include <QString>

// The desktop's notification service. Present() never blocks the caller.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the desktop offers no notification service right now: what
    // is presented meanwhile waits (the latest of each name) for one to appear.
    virtual bool Available() const = 0;
    virtual void Present(const LocalNotification& notification) = 0;
    // Takes the notification of that name off the screen, with its actions;
    // one still waiting to be shown is not shown. Nothing when there is none.
    virtual void Close(const QString& name) = 0;

Q_SIGNALS:
    // The user activated one of our notifications.
    void Activated(const QString& name);
    // The user asked one to come back later (it offered to).
    void Snoozed(const QString& name);
    // The user closed one without choosing an action (its ✕, a swipe); not
    // said of one that expired or that we closed.
    void Dismissed(const QString& name);
    // The service did not answer in time; reported once per run of failures.
    void Unanswered(const QString& message);
    // The service refused a notification; reported once per run of failures.
    void Failed(const QString& message);
};

// Makes the notifier once the window wants it: connecting to the desktop's
// service waits for answers the first frame need not.
class NotifierFactory
{
public:
    virtual ~NotifierFactory() = default;
    // Parented to parent; nullptr, or a notifier that is not Available(), when
    // the desktop offers none.
    virtual Notifier* Create(QObject* parent) = 0;
};
