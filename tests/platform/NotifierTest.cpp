#include "FreedesktopNotifier.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kPatienceMs = 5000; // bound on waiting for the bus

struct NotifyCall
{
    QString appName;
    uint replacesId;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout;
};

// A notification server of our own on its own bus connection, so that every
// message really goes through the bus daemon.
class FakeServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    enum class Mode
    {
        Answer,
        Hold,
        Fail
    };

    explicit FakeServer(const QString& connectionName)
        : QObject(nullptr),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {}
    ~FakeServer() override
    {
        Stop();
        QDBusConnection::disconnectFromBus(bus_.name());
    }

    bool Start()
    {
        return bus_.isConnected() &&
               bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(kService);
    }
    void Stop()
    {
        bus_.unregisterService(kService);
        bus_.unregisterObject(kPath);
    }

    void EmitSignal(const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
        signal.setArguments(arguments);
        bus_.send(signal);
    }

    // Answers every held call, in order, with fresh ids (or the replaced one).
    void ReleaseHeld()
    {
        std::vector<QDBusMessage> held;
        held.swap(held_);
        for (const QDBusMessage& call : held) {
            bus_.send(call.createReply(IdFor(call.arguments().value(1).toUInt())));
        }
    }

    Mode mode = Mode::Answer;
    QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    std::vector<NotifyCall> calls;
    std::vector<uint> closed;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout, const QDBusMessage& message)
    {
        calls.push_back(
            {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        switch (mode) {
        case Mode::Answer:
            return IdFor(replacesId);
        case Mode::Hold:
            message.setDelayedReply(true);
            held_.push_back(message);
            return 0;
        case Mode::Fail:
            message.setDelayedReply(true);
            bus_.send(
                message.createErrorReply(QDBusError::Failed, QStringLiteral("Display is asleep")));
            return 0;
        }
        return 0;
    }
    void CloseNotification(uint id) { closed.push_back(id); }
    QStringList GetCapabilities() { return capabilities; }

private:
    uint IdFor(uint replacesId) { return replacesId != 0 ? replacesId : ++lastId_; }

    QDBusConnection bus_;
    std::vector<QDBusMessage> held_;
    uint lastId_ = 40;
};

// Tells when the notifier's own connection has delivered a server signal: its
// receivers run in the order they were connected, the notifier's first.
class SignalSeen : public QObject
{
    Q_OBJECT
public:
    explicit SignalSeen(const QString& signal) : QObject(nullptr)
    {
        QDBusConnection::sessionBus().connect(kService, kPath, kInterface, signal, this,
                                              SLOT(Seen()));
    }
    int count = 0;
public Q_SLOTS:
    void Seen() { ++count; }
};

LocalNotification Alarm(const QString& time, const QString& message)
{
    return {u"MyNotification" + time, QStringLiteral("信息提示"), u"通知内容" + message};
}

class NotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "run this test on a private bus (dbus-run-session)";
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(QTest::qWaitFor([this] { return notifier_.Available(); }, kPatienceMs));
    }

    bool WaitForCalls(size_t count)
    {
        return QTest::qWaitFor([&] { return server_.calls.size() >= count; }, kPatienceMs) &&
               server_.calls.size() == count;
    }

    FakeServer server_{QStringLiteral("fake-notification-server")};
    QObject owner_;
    FreedesktopNotifier notifier_{QDBusConnection::sessionBus(),
                                  QStringLiteral("/opt/vellidor/vellidor.png"), &owner_};
};

TEST_F(NotifierTest, NotifyCarriesTheAlarmAsTheServiceExpectsIt)
{
    notifier_.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("开会")));
    ASSERT_TRUE(WaitForCalls(1));
    const NotifyCall& call = server_.calls[0];
    EXPECT_EQ(call.appName, u"Vellidor");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, u"/opt/vellidor/vellidor.png");
    EXPECT_EQ(call.summary, u"信息提示");
    EXPECT_EQ(call.body, u"通知内容开会");
    ASSERT_EQ(call.actions.size(), 2);
    EXPECT_EQ(call.actions[0], u"default");
    EXPECT_FALSE(call.actions[1].isEmpty());
    EXPECT_EQ(call.hints.keys(), QStringList{QStringLiteral("desktop-entry")});
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), u"vellidor");
    EXPECT_EQ(call.expireTimeout, -1);
}

// An alarm whose ring cannot sound lets the server's own sound be heard, if it
// has one, and is as urgent as ever.
TEST_F(NotifierTest, ARingThatCannotSoundLeavesTheServerItsSound)
{
    LocalNotification alarm = Alarm(QStringLiteral("07:30:00"), QStringLiteral("开会"));
    alarm.ringing = true;
    alarm.ringSilent = true;
    notifier_.Present(alarm);
    ASSERT_TRUE(WaitForCalls(1));
    const NotifyCall& call = server_.calls[0];
    EXPECT_FALSE(call.hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).toInt(), 2);
}

// Alarms stay until acted on (urgency critical), the server adds no sound of
// its own, and the user can ask for it again after the snooze's minutes.
TEST_F(NotifierTest, ARingingAlarmIsCriticalSilentAndOffersSnooze)
{
    QSignalSpy activated(&notifier_, &Notifier::Activated);
    QSignalSpy snoozed(&notifier_, &Notifier::Snoozed);
    LocalNotification alarm = Alarm(QStringLiteral("07:30:00"), QStringLiteral("开会"));
    alarm.ringing = true;
    alarm.snoozeMinutes = 5;
    notifier_.Present(alarm);
    notifier_.Present(alarm); // its id is known once the second goes out
    alarm.snoozeMinutes = 10;
    notifier_.Present(alarm);
    ASSERT_TRUE(WaitForCalls(3));
    const NotifyCall& call = server_.calls[0];
    EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).metaType().id(), QMetaType::UChar);
    EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_EQ(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    ASSERT_EQ(call.actions.size(), 4);
    EXPECT_EQ(call.actions[2], u"snooze");
    EXPECT_EQ(call.actions[3], u"5分钟后再提醒");
    EXPECT_EQ(server_.calls[2].actions.value(3), u"10分钟后再提醒");

    server_.EmitSignal(QStringLiteral("ActionInvoked"),
                       {server_.calls[1].replacesId, QStringLiteral("snooze")});
    ASSERT_TRUE(snoozed.wait(kPatienceMs));
    EXPECT_EQ(snoozed[0][0].toString(), alarm.name);
    EXPECT_TRUE(activated.isEmpty());
}

// The message is plain text; a server that reads markup would cut "<3" or
// "A&B" short, one that does not would show the escapes.
TEST(NotifierMarkup, MessageShowsAsTypedWhateverTheServerReads)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup ? "server reads markup" : "plain server");
        FakeServer server{QStringLiteral("markup-server")};
        if (markup)
            server.capabilities.append(QStringLiteral("body-markup"));
        ASSERT_TRUE(server.Start());
        QObject owner;
        FreedesktopNotifier notifier(QDBusConnection::sessionBus(), QString(), &owner);
        QSignalSpy probed(&notifier, &FreedesktopNotifier::Probed);
        ASSERT_TRUE(probed.wait(kPatienceMs));
        notifier.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("<3 A&B >_<")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.calls.empty(); }, kPatienceMs));
        EXPECT_EQ(server.calls[0].body, markup ? QStringLiteral("通知内容&lt;3 A&amp;B &gt;_&lt;")
                                               : QStringLiteral("通知内容<3 A&B >_<"));
        server.Stop();
    }
}

TEST_F(NotifierTest, SameNameReplacesUntilTheServerClosesIt)
{
    const LocalNotification first = Alarm(QStringLiteral("07:30:00"), QStringLiteral("a"));
    notifier_.Present(first);
    ASSERT_TRUE(WaitForCalls(1));
    notifier_.Present(first);
    notifier_.Present(Alarm(QStringLiteral("08:00:00"), QStringLiteral("b")));
    ASSERT_TRUE(WaitForCalls(3));
    // The repeat may wait for the first answer, so the other name can overtake it.
    std::vector<uint> replacedForFirst;
    for (const NotifyCall& call : server_.calls) {
        if (call.body == first.alertBody) {
            replacedForFirst.push_back(call.replacesId);
        } else {
            EXPECT_EQ(call.replacesId, 0u) << "another name is a notification of its own";
        }
    }
    const uint firstId = 41;
    EXPECT_EQ(replacedForFirst, (std::vector<uint>{0, firstId}));

    // Dismissed by the user: the next one of that name is new.
    SignalSeen closedSeen(QStringLiteral("NotificationClosed"));
    server_.EmitSignal(QStringLiteral("NotificationClosed"), {firstId, 2u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedSeen.count == 1; }, kPatienceMs));
    notifier_.Present(first);
    ASSERT_TRUE(WaitForCalls(4));
    EXPECT_EQ(server_.calls[3].replacesId, 0u);
}

TEST_F(NotifierTest, SecondOfTheSameNameWaitsForTheFirstId)
{
    server_.mode = FakeServer::Mode::Hold;
    const LocalNotification alarm = Alarm(QStringLiteral("07:30:00"), QStringLiteral("x"));
    notifier_.Present(alarm);
    notifier_.Present(alarm);
    notifier_.Present(alarm);
    notifier_.Present(Alarm(QStringLiteral("09:00:00"), QStringLiteral("other")));
    ASSERT_TRUE(WaitForCalls(2)) << "only the first of a name may be on its way";
    EXPECT_EQ(server_.calls[1].body, u"通知内容other");
    EXPECT_EQ(server_.calls[1].replacesId, 0u);

    server_.ReleaseHeld(); // ids 41 and 42
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(server_.calls[2].replacesId, 41u);
    server_.ReleaseHeld();
    ASSERT_TRUE(WaitForCalls(4));
    EXPECT_EQ(server_.calls[3].replacesId, 41u);
    EXPECT_EQ(server_.calls[3].body, u"通知内容x");
}

TEST_F(NotifierTest, ActionOnOurNotificationActivatesItAndClosesIt)
{
    QSignalSpy activated(&notifier_, &Notifier::Activated);
    const LocalNotification alarm = Alarm(QStringLiteral("07:30:00"), QStringLiteral("a"));
    notifier_.Present(alarm);
    ASSERT_TRUE(WaitForCalls(1));
    // Make sure the id has come back before the user clicks.
    notifier_.Present(alarm);
    ASSERT_TRUE(WaitForCalls(2));
    const uint ourId = server_.calls[1].replacesId;
    ASSERT_NE(ourId, 0u);

    server_.EmitSignal(QStringLiteral("ActionInvoked"), {7u, QStringLiteral("default")});
    server_.EmitSignal(QStringLiteral("ActionInvoked"), {ourId, QStringLiteral("default")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server_.closed.empty(); }, kPatienceMs));
    ASSERT_EQ(activated.size(), 1) << "another program's notification is none of ours";
    EXPECT_EQ(activated[0][0].toString(), alarm.name);
    EXPECT_EQ(server_.closed, std::vector<uint>{ourId});

    // Closed by us: the next of that name is a new one.
    notifier_.Present(alarm);
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(server_.calls[2].replacesId, 0u);
}

// Closed by the program: the one shown goes off the server, one whose Notify
// is on its way goes as soon as its id comes, and one queued behind it is
// never sent.
TEST_F(NotifierTest, CloseTakesItOffTheScreenWhereverItIsOnItsWay)
{
    const LocalNotification a = Alarm(QStringLiteral("07:30:00"), QStringLiteral("a"));
    const LocalNotification b = Alarm(QStringLiteral("08:00:00"), QStringLiteral("b"));
    notifier_.Present(a);
    ASSERT_TRUE(WaitForCalls(1));
    notifier_.Present(a); // its id is known once this one goes out
    ASSERT_TRUE(WaitForCalls(2));
    const uint shownId = server_.calls[1].replacesId;
    ASSERT_NE(shownId, 0u);
    notifier_.Close(a.name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.closed.size() == 1; }, kPatienceMs));
    EXPECT_EQ(server_.closed[0], shownId);

    server_.mode = FakeServer::Mode::Hold;
    notifier_.Present(b);
    ASSERT_TRUE(WaitForCalls(3));
    notifier_.Present(b); // queued behind the one on its way
    notifier_.Close(b.name);
    server_.ReleaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.closed.size() == 2; }, kPatienceMs));
    EXPECT_NE(server_.closed[1], shownId);
    QTest::qWait(100); // a queued Notify would have gone out by now
    EXPECT_EQ(server_.calls.size(), 3u) << "the queued one was sent after the close";

    notifier_.Close(QStringLiteral("MyNotificationNone")); // nothing of that name
    QTest::qWait(50);
    EXPECT_EQ(server_.closed.size(), 2u);
}

// Closed by the user (reason 2) is an answer, as 知道了 is; expired (1),
// closed by a call (3), another program's, or one already replaced are not.
TEST_F(NotifierTest, DismissedByTheUserIsToldAndNothingElseIs)
{
    QSignalSpy dismissed(&notifier_, &Notifier::Dismissed);
    const LocalNotification first = Alarm(QStringLiteral("07:30:00"), QStringLiteral("a"));
    const LocalNotification second = Alarm(QStringLiteral("07:31:00"), QStringLiteral("b"));
    notifier_.Present(first);
    notifier_.Present(second);
    notifier_.Present(first);
    notifier_.Present(second);
    ASSERT_TRUE(WaitForCalls(4));
    const uint firstId = server_.calls[2].replacesId;
    const uint secondId = server_.calls[3].replacesId;
    ASSERT_NE(firstId, 0u);
    ASSERT_NE(secondId, 0u);

    SignalSeen seen(QStringLiteral("NotificationClosed"));
    const struct
    {
        uint id;
        uint reason;
    } closes[] = {{firstId, 1}, {7, 2}, {secondId, 3}, {firstId, 2}};
    for (const auto& close : closes)
        server_.EmitSignal(QStringLiteral("NotificationClosed"), {close.id, close.reason});
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count == 4; }, kPatienceMs));
    EXPECT_TRUE(dismissed.isEmpty()) << "expired first, then closed again: it was gone already";

    notifier_.Present(second);
    ASSERT_TRUE(WaitForCalls(5));
    notifier_.Present(second);
    ASSERT_TRUE(WaitForCalls(6));
    server_.EmitSignal(QStringLiteral("NotificationClosed"), {server_.calls[5].replacesId, 2u});
    ASSERT_TRUE(dismissed.wait(kPatienceMs));
    ASSERT_EQ(dismissed.size(), 1);
    EXPECT_EQ(dismissed[0][0].toString(), second.name);
}

TEST_F(NotifierTest, RefusalsAreReportedOncePerRunOfFailures)
{
    QSignalSpy failed(&notifier_, &Notifier::Failed);
    // Presents of one name go out one after the other, each after the
    // previous answer: the server seeing call n proves answer n-1 was handled.
    const LocalNotification alarm = Alarm(QStringLiteral("07:30:00"), QStringLiteral("a"));
    server_.mode = FakeServer::Mode::Fail;
    for (int i = 0; i < 4; ++i) {
        notifier_.Present(alarm);
    }
    ASSERT_TRUE(WaitForCalls(4));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), u"Display is asleep");

    server_.mode = FakeServer::Mode::Answer;
    notifier_.Present(alarm);
    ASSERT_TRUE(WaitForCalls(5));
    server_.mode = FakeServer::Mode::Fail;
    notifier_.Present(alarm);
    notifier_.Present(alarm);
    ASSERT_TRUE(WaitForCalls(7));
    EXPECT_EQ(failed.size(), 2) << "a success in between starts a new run";
}

// A server that never answers is stuck, not refusing: no error box after 25 s
// with D-Bus's own words, one line naming the service instead.
TEST(NotifierStuckServer, AnUnansweredCallIsReportedOnceAndNamesTheService)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    FakeServer server{QStringLiteral("stuck-server")};
    server.mode = FakeServer::Mode::Hold;
    ASSERT_TRUE(server.Start());
    QObject owner;
    FreedesktopNotifier notifier(QDBusConnection::sessionBus(), QString(), &owner, 300);
    QSignalSpy failed(&notifier, &Notifier::Failed);
    QSignalSpy unanswered(&notifier, &Notifier::Unanswered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.Available(); }, kPatienceMs));
    notifier.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("a")));
    notifier.Present(Alarm(QStringLiteral("07:31:00"), QStringLiteral("b")));
    ASSERT_TRUE(unanswered.wait(kPatienceMs));
    QTest::qWait(600);
    EXPECT_EQ(unanswered.size(), 1);
    EXPECT_TRUE(unanswered[0][0].toString().contains(kService))
        << unanswered[0][0].toString().toStdString();
    EXPECT_TRUE(failed.isEmpty());
    server.Stop();
}

// An alarm just after start comes before the bus has answered whether a
// server is there; it is shown once it has, not lost.
TEST(NotifierAtStart, AnAlarmBeforeTheBusAnswersIsShownOnceItHas)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    FakeServer server{QStringLiteral("early-server")};
    ASSERT_TRUE(server.Start());
    QObject owner;
    FreedesktopNotifier notifier(QDBusConnection::sessionBus(), QString(), &owner);
    ASSERT_FALSE(notifier.Available()) << "the answers came before the event loop ran";
    notifier.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("early")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.calls.empty(); }, kPatienceMs));
    EXPECT_EQ(server.calls[0].body, u"通知内容early");
    server.Stop();
}

// Presented while no server runs (the desktop's has not started yet, or
// crashed): kept, the latest of each name, and shown once one appears.
TEST(NotifierWithoutService, WhatIsPresentedMeanwhileIsShownWhenAServerAppears)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    QObject owner;
    FreedesktopNotifier notifier(QDBusConnection::sessionBus(), QString(), &owner);
    QSignalSpy probed(&notifier, &FreedesktopNotifier::Probed);
    QSignalSpy failed(&notifier, &Notifier::Failed);
    ASSERT_TRUE(probed.wait(kPatienceMs));
    EXPECT_FALSE(notifier.Available());
    notifier.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("replaced")));
    notifier.Present({QStringLiteral("missed"), QStringLiteral("错过的提醒"), QStringLiteral("m")});
    notifier.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("latest")));

    FakeServer server(QStringLiteral("late-server"));
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() >= 2; }, kPatienceMs));
    QTest::qWait(100);
    ASSERT_EQ(server.calls.size(), 2u);
    EXPECT_EQ(server.calls[0].body, u"通知内容latest");
    EXPECT_EQ(server.calls[1].summary, u"错过的提醒");
    EXPECT_EQ(failed.size(), 0);

    server.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.Available(); }, kPatienceMs));

    // A restarted server is shown both again; the old ids mean nothing to it.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() >= 4; }, kPatienceMs));
    EXPECT_EQ(server.calls[2].body, u"通知内容latest");
    EXPECT_EQ(server.calls[3].summary, u"错过的提醒");
    EXPECT_EQ(server.calls[2].replacesId, 0u);
    EXPECT_EQ(server.calls[3].replacesId, 0u);
    notifier.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("again")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 5; }, kPatienceMs));
    EXPECT_EQ(server.calls[4].body, u"通知内容again");
    EXPECT_NE(server.calls[4].replacesId, 0u) << "the one the restarted server shows is replaced";
}

// The desktop's notification server restarts while an alarm rings: the next
// server is shown the ringing alarm again, with its snooze, and what the user
// answered, what the program closed and what expired stay gone. A Notify the
// old server never answered does not hold the new one up.
TEST(NotifierServerRestart, WhatIsShownAndUnansweredComesBackOnTheNextServer)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    auto first = std::make_unique<FakeServer>(QStringLiteral("first-server"));
    ASSERT_TRUE(first->Start());
    QObject owner;
    FreedesktopNotifier notifier(QDBusConnection::sessionBus(), QString(), &owner);
    QSignalSpy activated(&notifier, &Notifier::Activated);
    QSignalSpy snoozed(&notifier, &Notifier::Snoozed);
    QSignalSpy unanswered(&notifier, &Notifier::Unanswered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.Available(); }, kPatienceMs));

    LocalNotification ringing = Alarm(QStringLiteral("07:30:00"), QStringLiteral("开会"));
    ringing.ringing = true;
    ringing.snoozeMinutes = 5;
    const LocalNotification answered = Alarm(QStringLiteral("06:00:00"), QStringLiteral("起床"));
    const LocalNotification closed = Alarm(QStringLiteral("06:30:00"), QStringLiteral("早饭"));
    const LocalNotification expired = Alarm(QStringLiteral("07:00:00"), QStringLiteral("出门"));
    const LocalNotification held = Alarm(QStringLiteral("07:31:00"), QStringLiteral("打卡"));
    const std::vector<LocalNotification> shown{ringing, answered, closed, expired};
    // Twice each: the second goes out once the first's id has come back.
    for (int round = 1; round <= 2; ++round) {
        for (const LocalNotification& notification : shown)
            notifier.Present(notification);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return first->calls.size() == 4u * round; }, kPatienceMs));
    }
    const auto idOf = [&](const LocalNotification& notification) {
        for (const NotifyCall& call : first->calls)
            if (call.body == notification.alertBody && call.replacesId != 0)
                return call.replacesId;
        return 0u;
    };
    SignalSeen closedSeen(QStringLiteral("NotificationClosed"));
    first->EmitSignal(QStringLiteral("ActionInvoked"), {idOf(answered), QStringLiteral("default")});
    ASSERT_TRUE(activated.wait(kPatienceMs));
    notifier.Close(closed.name);
    first->EmitSignal(QStringLiteral("NotificationClosed"), {idOf(expired), 1u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedSeen.count == 1; }, kPatienceMs));
    // Its Notify reaches the old server just before it goes, and is never answered.
    first->mode = FakeServer::Mode::Hold;
    notifier.Present(held);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->calls.size() == 9; }, kPatienceMs));
    first->Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.Available(); }, kPatienceMs));

    FakeServer second(QStringLiteral("second-server"));
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.calls.size() >= 2; }, kPatienceMs));
    QTest::qWait(100); // anything more would have come by now
    ASSERT_EQ(second.calls.size(), 2u);
    EXPECT_EQ(second.calls[0].body, ringing.alertBody);
    EXPECT_EQ(second.calls[0].replacesId, 0u) << "an id of the old server's";
    EXPECT_EQ(second.calls[0].hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_EQ(second.calls[0].actions.value(2), u"snooze");
    EXPECT_EQ(second.calls[1].body, held.alertBody);

    // The old server's late answer to the held call is not taken for the new
    // server's id.
    first->ReleaseHeld();
    QTest::qWait(100);
    notifier.Present(ringing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.calls.size() == 3; }, kPatienceMs));
    const uint newId = second.calls[2].replacesId;
    EXPECT_NE(newId, 0u) << "not replaced on the new server";
    second.EmitSignal(QStringLiteral("ActionInvoked"), {newId, QStringLiteral("snooze")});
    ASSERT_TRUE(snoozed.wait(kPatienceMs));
    EXPECT_EQ(snoozed[0][0].toString(), ringing.name);
    EXPECT_TRUE(unanswered.isEmpty()) << "the old server's end was told as a stuck server";
    second.Stop();
}

TEST(NotifierWithoutService, NoBusAtAll)
{
    QObject owner;
    FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("never-connected")), QString(),
                                 &owner);
    QSignalSpy failed(&notifier, &Notifier::Failed);
    EXPECT_FALSE(notifier.Available());
    notifier.Present(Alarm(QStringLiteral("07:30:00"), QStringLiteral("a")));
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.size(), 0);
}

} // namespace

#include "NotifierTest.moc"
