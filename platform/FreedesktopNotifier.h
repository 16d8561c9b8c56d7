#pragma once

#include "Notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>

#include <deque>
#include <functional>

class QDBusMessage;
class QDBusPendingCallWatcher;

// Notifications through org.freedesktop.Notifications. Every call to the server
// is asynchronous; answers arrive through the event loop. A server that takes
// the name (the desktop's restarted, or another in its place) knows nothing
// of the last one's notifications: what was presented and not yet answered,
// closed or expired is presented to it again, so that a ringing alarm keeps
// its text and its snooze.
class FreedesktopNotifier final : public Notifier
{
    Q_OBJECT
public:
    // appIcon: an icon name or a file path the server can read, or empty.
    // callTimeoutMs bounds the wait for the server's answer.
    FreedesktopNotifier(const QDBusConnection& bus, QString appIcon, QObject* parent,
                        int callTimeoutMs = kDefaultCallTimeoutMs);

    static constexpr int kDefaultCallTimeoutMs = 25000;

    bool Available() const override;
    void Present(const LocalNotification& notification) override;
    void Close(const QString& name) override;

Q_SIGNALS:
    // The start-up questions to the bus and the server have been answered.
    void Probed();

private Q_SLOTS:
    // QtDBus connects bus signals by signature only, hence slots.
    void OnActionInvoked(uint id, const QString& actionKey);
    void OnNotificationClosed(uint id, uint reason);

private:
    struct Shown
    {
        uint id = 0;          // the server's id while it shows one of this name
        bool waiting = false; // a Notify of this name has not been answered yet
        bool closing = false; // closed while its Notify was on its way
        std::deque<LocalNotification> queued;
    };

    void Probe(const QString& method, const QVariantList& arguments, bool* result);
    void AskCapabilities();
    // Sends a start-up question; onReply gets the answer or the error.
    void Ask(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> onReply);
    void ProbeAnswered();
    void Send(const LocalNotification& notification);
    void OnNotifyFinished(QDBusPendingCallWatcher* watcher, const QString& name, quint64 server);
    void Forget(uint id);
    void CloseId(uint id);
    void ReportFailure(const QString& message);
    void ServerChanged(const QString& oldOwner, const QString& newOwner);
    // Answered, closed or expired: no later server is shown it again.
    void Answered(const QString& name);

    QDBusConnection bus_;
    QString appIcon_;
    bool owned_ = false;       // the service has an owner on the bus now
    bool activatable_ = false; // the bus would start a server on the first call
    int callTimeoutMs_;
    int probesPending_ = 0;
    bool failing_ = false;
    bool unanswered_ = false;
    // Whether the server reads the body as markup; assumed until it answers,
    // as most do, so that "<" or "&" in a message never cut it short.
    bool bodyMarkup_ = true;
    // Presented before the bus answered, or while no server ran: sent once
    // one does. The latest of each name, in the order first presented.
    std::deque<LocalNotification> waiting_;
    // newer: it takes the place of one of its name that waits already.
    void KeepUntilAServer(const LocalNotification& notification, bool newer = true);
    void SendWaiting();
    void PresentNow(const LocalNotification& notification);
    // What the user has been shown and not answered, the latest of each name
    // in the order first presented: a new server is shown it again.
    std::deque<LocalNotification> presented_;
    // Counts the servers that took the name: an answer from an earlier one
    // holds an id the server there now does not know.
    quint64 server_ = 0;
    QHash<QString, Shown> byName_;
    QHash<uint, QString> nameById_;
};
