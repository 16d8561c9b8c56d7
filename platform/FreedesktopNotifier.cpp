#include "FreedesktopNotifier.h"

#include "Product.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = Product::Name();
// A click on the notification's body invokes the action named "default".
const QString kDefaultAction = QStringLiteral("default");
const QString kDefaultActionLabel = QStringLiteral("知道了");
const QString kSnoozeAction = QStringLiteral("snooze");
// The urgency hint of freedesktop notifications: 2 is critical.
constexpr uchar kCriticalUrgency = 2;
} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus, QString appIcon,
                                         QObject* parent, int callTimeoutMs)
    : Notifier(parent), bus_(bus), appIcon_(std::move(appIcon)), callTimeoutMs_(callTimeoutMs)
{
    if (!bus_.isConnected()) {
        return;
    }
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                ServerChanged(oldOwner, newOwner);
            });
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint)));

    // Asked without waiting: until the answers come, nothing is presented.
    Probe(QStringLiteral("NameHasOwner"), {kService}, &owned_);
    Probe(QStringLiteral("ListActivatableNames"), {}, &activatable_);
    AskCapabilities();
}

void FreedesktopNotifier::ServerChanged(const QString& oldOwner, const QString& newOwner)
{
    owned_ = !newOwner.isEmpty();
    // What was sent while nobody owned the name is answered by the server
    // that now does. What the server that has gone showed, or was still to
    // answer, is lost with it, and its ids mean nothing to the next one.
    if (!oldOwner.isEmpty()) {
        ++server_;
        byName_.clear();
        nameById_.clear();
        // Sent once a server is there; anything newer of a name that waits
        // already stays.
        for (const LocalNotification& notification : presented_) {
            KeepUntilAServer(notification, false);
        }
    }
    if (owned_) {
        AskCapabilities();
        SendWaiting();
    }
}

void FreedesktopNotifier::Answered(const QString& name)
{
    std::erase_if(presented_, [&](const LocalNotification& n) { return n.name == name; });
}

void FreedesktopNotifier::AskCapabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    Ask(call, [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == u"as") {
            bodyMarkup_ = reply.arguments().constFirst().toStringList().contains(
                QStringLiteral("body-markup"));
        }
    });
}

void FreedesktopNotifier::Probe(const QString& method, const QVariantList& arguments, bool* result)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    Ask(call, [this, result](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QVariant value = reply.arguments().constFirst();
            // An owner may have appeared meanwhile; the watcher has told us then.
            if (value.metaType().id() == QMetaType::Bool) {
                *result = *result || value.toBool();
            } else {
                *result = value.toStringList().contains(kService);
            }
        }
    });
}

void FreedesktopNotifier::Ask(const QDBusMessage& call,
                              std::function<void(const QDBusMessage& reply)> onReply)
{
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    ++probesPending_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onReply = std::move(onReply)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                onReply(finished->reply());
                ProbeAnswered();
            });
}

void FreedesktopNotifier::ProbeAnswered()
{
    // Any answer may be the one that says a server is there.
    SendWaiting();
    if (--probesPending_ == 0)
        Q_EMIT Probed();
}

bool FreedesktopNotifier::Available() const
{
    return owned_ || activatable_;
}

void FreedesktopNotifier::KeepUntilAServer(const LocalNotification& notification, bool newer)
{
    for (LocalNotification& kept : waiting_) {
        if (kept.name == notification.name) {
            if (newer) {
                kept = notification;
            }
            return;
        }
    }
    waiting_.push_back(notification);
}

void FreedesktopNotifier::SendWaiting()
{
    if (!Available())
        return;
    std::deque<LocalNotification> waiting;
    waiting.swap(waiting_);
    for (const LocalNotification& notification : waiting)
        PresentNow(notification);
}

void FreedesktopNotifier::Present(const LocalNotification& notification)
{
    // An alarm right after start comes before the bus has said whether a
    // server is there, and one while the desktop's server is down or not yet
    // started: each waits for a server instead of being lost.
    if (!bus_.isConnected())
        return;
    const auto shown =
        std::find_if(presented_.begin(), presented_.end(),
                     [&](const LocalNotification& n) { return n.name == notification.name; });
    if (shown != presented_.end())
        *shown = notification;
    else
        presented_.push_back(notification);
    KeepUntilAServer(notification);
    SendWaiting();
}

void FreedesktopNotifier::Close(const QString& name)
{
    Answered(name);
    std::erase_if(waiting_, [&](const LocalNotification& n) { return n.name == name; });
    const auto shown = byName_.find(name);
    if (shown == byName_.end())
        return;
    shown->queued.clear();
    if (shown->waiting) {
        // Its id comes with the answer: closed then.
        shown->closing = true;
        return;
    }
    CloseId(shown->id);
}

void FreedesktopNotifier::CloseId(uint id)
{
    if (id == 0)
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                        QStringLiteral("CloseNotification"));
    close.setArguments({id});
    bus_.asyncCall(close);
    Forget(id);
}

void FreedesktopNotifier::PresentNow(const LocalNotification& notification)
{
    Shown& shown = byName_[notification.name];
    // Presented anew after a close that has not been carried out yet.
    shown.closing = false;
    if (shown.waiting) {
        // It must replace the one still on its way, whose id is not known yet.
        shown.queued.push_back(notification);
        return;
    }
    Send(notification);
}

void FreedesktopNotifier::Send(const LocalNotification& notification)
{
    Shown& shown = byName_[notification.name];
    shown.waiting = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The message is the user's text, not markup: "<3" or "A&B" must show as typed.
    QString body = notification.alertBody;
    if (bodyMarkup_) {
        body.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'>', QStringLiteral("&gt;"));
    }
    QStringList actions{kDefaultAction, kDefaultActionLabel};
    QVariantMap hints;
    if (notification.snoozeMinutes > 0)
        actions << kSnoozeAction
                << QStringLiteral("%1分钟后再提醒").arg(notification.snoozeMinutes);
    if (notification.ringing) {
        // Kept on screen until acted on, shown under do-not-disturb where the
        // server allows it, and silent while the program rings itself.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCriticalUrgency));
        if (!notification.ringSilent)
            hints.insert(QStringLiteral("suppress-sound"), true);
    }
    hints.insert(QStringLiteral("desktop-entry"), Product::Id());
    call.setArguments(
        {kAppName, shown.id, appIcon_, notification.title, body, actions, hints, qint32(-1)});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name = notification.name, server = server_](QDBusPendingCallWatcher* finished) {
                OnNotifyFinished(finished, name, server);
            });
}

void FreedesktopNotifier::OnNotifyFinished(QDBusPendingCallWatcher* watcher, const QString& name,
                                           quint64 server)
{
    watcher->deleteLater();
    // The server that was asked has gone: the one there now has been, or is
    // about to be, asked anew.
    if (server != server_)
        return;
    const QDBusPendingReply<uint> reply = *watcher;
    // Still marked as waiting here, so that forgetting an old id keeps its queue.
    const QDBusError::ErrorType error =
        reply.isError() ? reply.error().type() : QDBusError::NoError;
    if (error == QDBusError::NoReply || error == QDBusError::Timeout ||
        error == QDBusError::TimedOut) {
        // The server is stuck, not refusing: a box would only say that D-Bus
        // waited, and the ring has already started.
        if (!std::exchange(unanswered_, true)) {
            Q_EMIT Unanswered(
                QStringLiteral(
                    "the desktop's notification service (%1) did not answer within %2 s; "
                    "alarms still ring, without their notification")
                    .arg(kService)
                    .arg(callTimeoutMs_ / 1000.0));
        }
    } else if (reply.isError()) {
        ReportFailure(reply.error().message().isEmpty() ? reply.error().name()
                                                        : reply.error().message());
    } else {
        failing_ = false;
        unanswered_ = false;
        const uint id = reply.value();
        if (byName_[name].id != id) {
            Forget(byName_[name].id);
        }
        // A server may hand out an id again once its holder has closed.
        Forget(id);
        byName_[name].id = id;
        nameById_.insert(id, name);
    }
    Shown& shown = byName_[name];
    shown.waiting = false;
    if (std::exchange(shown.closing, false)) {
        if (shown.id != 0)
            CloseId(shown.id);
        else
            byName_.remove(name);
        return;
    }
    if (!shown.queued.empty()) {
        const LocalNotification next = shown.queued.front();
        shown.queued.pop_front();
        Send(next);
    } else if (shown.id == 0) {
        byName_.remove(name);
    }
}

void FreedesktopNotifier::OnActionInvoked(uint id, const QString& actionKey)
{
    const auto found = nameById_.constFind(id);
    if (found == nameById_.cend()) {
        return; // another program's notification
    }
    const QString name = *found;
    Answered(name);
    // Some servers keep a notification open after its action.
    CloseId(id);
    if (actionKey == kSnoozeAction)
        Q_EMIT Snoozed(name);
    else
        Q_EMIT Activated(name);
}

void FreedesktopNotifier::OnNotificationClosed(uint id, uint reason)
{
    // 2: dismissed by the user. Expired (1), closed by a call (3) or for no
    // given reason (4) is not the user's answer.
    constexpr uint kDismissedByUser = 2;
    const auto found = nameById_.constFind(id);
    const QString name = found == nameById_.cend() ? QString() : *found;
    // Only while it is still the one shown under that name: a later one of
    // the name may be on its way already.
    const bool current = !name.isEmpty() && byName_.value(name).id == id;
    Forget(id);
    // Gone from the screen, whether the user closed it or it expired.
    if (current)
        Answered(name);
    if (current && reason == kDismissedByUser)
        Q_EMIT Dismissed(name);
}

void FreedesktopNotifier::Forget(uint id)
{
    const auto found = nameById_.find(id);
    if (found == nameById_.end()) {
        return;
    }
    const auto shown = byName_.find(*found);
    if (shown != byName_.end() && shown->id == id) {
        shown->id = 0;
        if (!shown->waiting && shown->queued.empty()) {
            byName_.erase(shown);
        }
    }
    nameById_.erase(found);
}

void FreedesktopNotifier::ReportFailure(const QString& message)
{
    if (failing_) {
        return;
    }
    failing_ = true;
    Q_EMIT Failed(message);
}
