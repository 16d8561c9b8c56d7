#pragma once

#include <QObject>
#include <QString>

// A desktop notification as the alarm tick asks for it.
struct LocalNotification
{
    QString name;      // identifies it: a later one with the same name replaces it on screen
    QString title;     // first (heading) line
    QString alertBody; // second line
};

// The desktop's notification service. Present() never blocks the caller.
class Notifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the desktop offers no notification service: nothing can be
    // presented then, and Present() does nothing.
    virtual bool Available() const = 0;
    virtual void Present(const LocalNotification& notification) = 0;

Q_SIGNALS:
    // The user activated one of our notifications.
    void Activated(const QString& name);
    // The service refused a notification; reported once per run of failures.
    void Failed(const QString& message);
};
