#include "LogindInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
// Long enough for a busy system bus, short enough that a stuck one costs
// nothing but the lock.
constexpr int kCallTimeoutMs = 5000;

} // namespace

LogindInhibitor::LogindInhibitor(QObject* parent) : QObject(parent) {}

void LogindInhibitor::Hold()
{
    wanted_ = true;
    if (asking_ || lock_.isValid())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    asking_ = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call.setArguments({QStringLiteral("handle-lid-switch"), QStringLiteral("Vellidor"),
                       QStringLiteral("闹钟正在响铃"), QStringLiteral("block")});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                asking_ = false;
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                // Released while the answer was on its way: the lock goes with
                // the reply.
                if (reply.isError() || !wanted_)
                    return;
                lock_ = reply.value();
            });
}

void LogindInhibitor::Release()
{
    wanted_ = false;
    lock_ = QDBusUnixFileDescriptor();
}
