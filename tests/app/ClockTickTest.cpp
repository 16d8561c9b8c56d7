#include "CaseName.h"
#include "WindowFixture.h"

#include <functional>

namespace {

QDateTime At(int h, int m, int s, int ms = 20)
{
    return QDateTime(QDate(2020, 2, 3), QTime(h, m, s, ms));
}

} // namespace

TEST_F(WindowTest, TickShowsTheDateLineAndTheClockText)
{
    TForm1& f = Open();
    f.show();
    EXPECT_TRUE(f.Timer_SYSTIME->isSingleShot());
    EXPECT_EQ(f.Timer_SYSTIME->timerType(), Qt::PreciseTimer);
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(f.StatusPanel0->text(), QStringLiteral("2020年02月03日 14:05:09 Mon"));
    EXPECT_EQ(f.EditSystime->text(), QStringLiteral("14:05:09"));
    // The next tick lands just after the next second begins, whatever the
    // phase of this one.
    EXPECT_EQ(f.Timer_SYSTIME->interval(), 750 + 5);
    clock.Advance(1700);
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(f.EditSystime->text(), QStringLiteral("14:05:10"));
    EXPECT_EQ(f.Timer_SYSTIME->interval(), 50 + 5);

    // Hidden in the tray the texts wait; shown again, they are current at once.
    f.N2Click();
    clock.Advance(1000);
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(f.EditSystime->text(), QStringLiteral("14:05:10"));
    clock.Advance(1000);
    f.N1Click();
    EXPECT_EQ(f.EditSystime->text(), QStringLiteral("14:05:12"));
    EXPECT_EQ(f.StatusPanel0->text(), QStringLiteral("2020年02月03日 14:05:12 Mon"));
}

// The list says so, and greys the entry, once its moment has gone by.
TEST_F(WindowTest, ADatedEntryShowsPastOnceItsMomentGoesBy)
{
    TForm1& f =
        OpenTicking(QByteArrayLiteral("08:00:00=a\r\n08:00:00/2020-02-03=b\r\n"), At(7, 59, 59));
    f.show();
    EXPECT_EQ(Rows().Text(1), QStringLiteral("2月3日 08:00:00 b"));
    EXPECT_FALSE(Rows().Greyed(1));
    TickAt(At(8, 0, 0));
    EXPECT_EQ(Rows().Text(1), QStringLiteral("（已过）2月3日 08:00:00 b"));
    EXPECT_TRUE(Rows().Greyed(1));
    EXPECT_EQ(Rows().Text(0), QStringLiteral("08:00:00=a"));
    EXPECT_FALSE(Rows().Greyed(0));
}

TEST_F(WindowTest, EntriesOfTheSameSecondAllFireInListOrder)
{
    OpenTicking(QByteArrayLiteral("08:00:00=first\r\n8:00:00=never\r\n08:00:01=later\r\n"
                                  "08:00:00=second\r\n"),
                At(7, 59, 59));
    EXPECT_EQ(ring.plays, 0);

    TickAt(At(8, 0, 0));
    // One start of the ring for the tick, one notification per entry.
    EXPECT_EQ(ring.plays, 1);
    ASSERT_EQ(notifier->presented.size(), 2);
    for (const LocalNotification& n : notifier->presented) {
        EXPECT_EQ(n.name, QStringLiteral("MyNotification08:00:00"));
        EXPECT_EQ(n.title, QStringLiteral("信息提示"));
    }
    EXPECT_EQ(notifier->presented[0].alertBody, QStringLiteral("通知内容first"));
    EXPECT_EQ(notifier->presented[1].alertBody, QStringLiteral("通知内容second"));

    // A second tick within the same second fires nothing again.
    TickAt(At(8, 0, 0, 900));
    EXPECT_EQ(ring.plays, 1);
}

TEST_F(WindowTest, ALateTickCatchesUpOnTheSkippedSecond)
{
    WriteDat(QByteArrayLiteral("08:00:01=skipped\r\n"));
    clock.SetNow(At(8, 0, 0));
    TForm1& f = Open();
    f.show();
    f.Timer_SYSTIMETimer();
    TickAt(At(8, 0, 2, 10));
    EXPECT_EQ(ring.plays, 1);
    ASSERT_EQ(notifier->presented.size(), 1);
    EXPECT_EQ(notifier->presented[0].alertBody, QStringLiteral("通知内容skipped"));
    EXPECT_EQ(f.EditSystime->text(), QStringLiteral("08:00:02"));
}

TEST_F(WindowTest, WithoutANotificationServiceTheRingStillStarts)
{
    for (const bool haveNotifier : {false, true}) {
        SCOPED_TRACE(haveNotifier);
        notifiers.exists = haveNotifier;
        notifiers.available = false;
        notifier = nullptr;
        ring = FakeRing();
        OpenTicking(QByteArrayLiteral("08:00:00=x\r\n"), At(8, 0, 0));
        EXPECT_EQ(ring.plays, 1);
        if (notifier) {
            EXPECT_TRUE(notifier->presented.isEmpty());
        }
        EXPECT_TRUE(errors.boxes.isEmpty());
    }
}

// Activated or closed by the user, an alarm's notification is answered as
// 知道了 is; a refusal is said in a box that holds nothing up, and the ring
// goes on.
TEST_F(WindowTest, ANotificationActivatedOrDismissedStopsTheRingAndARefusalIsSaid)
{
    const std::function<void(const QString&)> answers[] = {
        [this](const QString& name) { emit notifier->Activated(name); },
        [this](const QString& name) { emit notifier->Dismissed(name); },
    };
    for (const auto& answer : answers) {
        Open();
        ring.ringing = true;
        answer(QStringLiteral("MyNotification08:00:00"));
        EXPECT_FALSE(ring.ringing);
        ring.ringing = true;
        answer(QStringLiteral("MyNotificationMissed"));
        EXPECT_TRUE(ring.ringing) << "the missed-alarm notice does not stop a ring";
    }
    emit notifier->Failed(QStringLiteral("Notification refused"));
    EXPECT_TRUE(ring.ringing);
    EXPECT_TRUE(errors.boxes.isEmpty());
    ASSERT_EQ(errors.notices.size(), 1);
    EXPECT_TRUE(errors.notices[0].contains(u"Notification refused"))
        << errors.notices[0].toStdString();
    EXPECT_TRUE(errors.notices[0].contains(u"闹钟照常响铃")) << errors.notices[0].toStdString();
}

TEST_F(WindowTest, AHiddenWindowStaysHiddenWhenAnAlarmFires)
{
    WriteDat(QByteArrayLiteral("08:00:00=x\r\n"));
    clock.SetNow(At(8, 0, 0));
    TForm1& f = Open();
    f.show();
    f.N2Click();
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(ring.plays, 1);
    EXPECT_EQ(notifier->presented.size(), 1);
    EXPECT_FALSE(f.isVisible());
}

struct FullStopCase
{
    const char* name;
    const char* message;
    const char* shown;
    friend void PrintTo(const FullStopCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }
};

class ErrorBoxTextRule : public ::testing::TestWithParam<FullStopCase>
{};

TEST_P(ErrorBoxTextRule, AppendsAFullStopAfterCharactersAboveIt)
{
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(GetParam().message)),
              QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxTextRule,
                         ::testing::Values(FullStopCase{"Letter", "Disk full", "Disk full."},
                                           FullStopCase{"Digit", "Code 5", "Code 5."},
                                           FullStopCase{"FullStop", "Done.", "Done."},
                                           FullStopCase{"Parenthesis", "(reason)", "(reason)"},
                                           FullStopCase{"Hyphen", "a-", "a-"},
                                           FullStopCase{"Slash", "a/", "a/."},
                                           FullStopCase{"BlankThenSlash", "path /", "path /."},
                                           FullStopCase{"Chinese", "小时", "小时."},
                                           FullStopCase{"Empty", "", ""}),
                         CaseName());

TEST_F(WindowTest, AFailingTickShowsOneBoxAndLogsTheRestWhileItIsOpen)
{
    WriteDat(QByteArrayLiteral("08:00:00=x\r\n08:00:01=y\r\n08:00:02=z\r\n08:00:03=w\r\n"));
    clock.SetNow(At(8, 0, 0));
    ring.failPlay = true;
    TForm1& f = Open();
    f.show();
    // While the box is open the clock goes on ticking and failing.
    errors.whileBoxOpen = [&] {
        for (int tick = 0; tick < 2; ++tick) {
            clock.Advance(1000);
            f.Timer_SYSTIMETimer();
        }
    };
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(errors.boxes, QStringList{QStringLiteral("The sound device is busy.")});
    EXPECT_EQ(errors.logged, QStringList(2, QStringLiteral("The sound device is busy.")));
    // The clock field was refreshed by every tick, also the failing ones.
    EXPECT_EQ(f.EditSystime->text(), QStringLiteral("08:00:02"));

    // Once closed, the next error gets a box of its own.
    errors.whileBoxOpen = nullptr;
    f.Button4Click();
    clock.Advance(1000);
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(errors.boxes.size(), 2);
}

// "5分钟后再提醒" silences the ring and brings the same alarm back, with the
// ring, when the schedule says; deleting its entry first cancels it.
TEST_F(WindowTest, ASnoozeSilencesTheRingAndADeletedEntrysSnoozeNeverComesBack)
{
    TForm1& f = OpenTicking(QByteArrayLiteral("08:00:00=a\r\n08:00:01=b\r\n"), At(7, 59, 59));
    for (int s = 0; s <= 1; ++s) {
        TickAt(At(8, 0, s));
        ASSERT_EQ(notifier->presented.size(), s + 1);
        EXPECT_TRUE(notifier->presented.last().ringing);
        emit notifier->Snoozed(notifier->presented.last().name);
        EXPECT_FALSE(ring.ringing);
    }
    Rows().Select(1);
    f.Button5Click();

    TickAt(At(8, 5, 0));
    ASSERT_EQ(notifier->presented.size(), 3);
    EXPECT_EQ(notifier->presented[2].alertBody, QStringLiteral("通知内容a"));
    EXPECT_TRUE(ring.ringing);
    TickAt(At(8, 10, 0));
    EXPECT_EQ(notifier->presented.size(), 3) << "the deleted entry's snooze came back";
}

// 退出 and a new start keep a snooze: it comes back when it was due.
TEST_F(WindowTest, ASnoozeSurvivesAnExitAndAStart)
{
    OpenTicking(QByteArrayLiteral("08:00:00=a\r\n"), At(7, 59, 59));
    TickAt(At(8, 0, 0));
    emit notifier->Snoozed(notifier->presented.last().name);
    form->Button2Click();
    form.reset();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("state/snoozes.json"))));

    clock.Advance(60'000);
    Open();
    TickAt(At(8, 4, 59));
    EXPECT_TRUE(notifier->presented.isEmpty());
    TickAt(At(8, 5, 0));
    ASSERT_EQ(notifier->presented.size(), 1);
    EXPECT_EQ(notifier->presented[0].alertBody, QStringLiteral("通知内容a"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("state/snoozes.json"))))
        << "nothing waits any more";
}

// A ring that cannot start costs nothing else the tick decided: its alarms,
// and the snoozes that fell due with them, are still presented.
TEST_F(WindowTest, ARingThatFailsStillPresentsTheAlarmsAndSnoozesOfItsTick)
{
    OpenTicking(QByteArrayLiteral("08:00:00=a\r\n08:05:00=b\r\n"), At(7, 59, 59));
    TickAt(At(8, 0, 0));
    emit notifier->Snoozed(notifier->presented.last().name);

    ring.failPlay = true;
    TickAt(At(8, 5, 0));
    EXPECT_EQ(errors.boxes, QStringList{QStringLiteral("The sound device is busy.")});
    ASSERT_EQ(notifier->presented.size(), 3);
    EXPECT_EQ(notifier->presented[1].alertBody, QStringLiteral("通知内容b"));
    EXPECT_EQ(notifier->presented[2].alertBody, QStringLiteral("通知内容a"));
    // Presented once: the snooze is not waiting to come back again.
    ring.failPlay = false;
    TickAt(At(8, 6, 0));
    EXPECT_EQ(notifier->presented.size(), 3);
}

TEST_F(WindowTest, AStuckNotificationServiceIsLoggedNotBoxed)
{
    TForm1& f = Open();
    emit notifier->Unanswered(QStringLiteral("the notification service did not answer"));
    EXPECT_TRUE(errors.boxes.isEmpty());
    EXPECT_EQ(errors.logged,
              QStringList{QStringLiteral("the notification service did not answer")});
    (void)f;
}

// A jump past the catch-up window (a suspended laptop) rings nothing, but the
// notice that lists what was skipped is presented; activating it leaves any
// ring alone.
TEST_F(WindowTest, AlarmsSkippedByAJumpAreListedAndActivatingTheListKeepsTheRing)
{
    OpenTicking(QByteArrayLiteral("08:03:00=b\r\n08:01:00=a\r\n"), At(8, 0, 0));
    TickAt(At(8, 10, 0));
    EXPECT_EQ(ring.plays, 0);
    ASSERT_EQ(notifier->presented.size(), 1);
    const LocalNotification& missed = notifier->presented[0];
    EXPECT_EQ(missed.title, QStringLiteral("错过的提醒"));
    EXPECT_EQ(missed.alertBody, QStringLiteral("08:01:00 a\n08:03:00 b"));

    ring.ringing = true;
    emit notifier->Activated(missed.name);
    EXPECT_TRUE(ring.ringing);
}

// The window readies the ring when the schedule says so, and not at start.
TEST_F(WindowTest, TheRingIsReadiedWhenTheScheduleSaysSo)
{
    WriteDat(QByteArrayLiteral("08:00:00=a\r\n"));
    clock.SetNow(At(7, 0, 0));
    Open();
    EXPECT_EQ(ring.prepares, 0);
    TickAt(At(7, 57, 59));
    EXPECT_EQ(ring.prepares, 0);
    TickAt(At(7, 58, 0));
    EXPECT_GT(ring.prepares, 0);
}

// Hidden, the window does not tick each second: it sleeps until something is
// due (the ring's readying, then the entry), and the entry still rings at its
// second; shown again, it ticks each second.
TEST_F(WindowTest, HiddenItSleepsUntilSomethingIsDueAndStillRingsOnTime)
{
    TForm1& f = OpenTicking(QByteArrayLiteral("08:00:00=a\r\n"), At(7, 0, 0, 250));
    f.show();
    f.Timer_SYSTIMETimer();
    EXPECT_TRUE(f.Timer_SYSTIME->isActive());
    EXPECT_FALSE(waker.armedInMs) << "shown, the per-second tick does it";

    f.N2Click();
    EXPECT_FALSE(f.Timer_SYSTIME->isActive());
    QList<QTime> woke;
    while (ring.plays == 0 && woke.size() < 5) {
        ASSERT_TRUE(waker.armedInMs);
        clock.Advance(*waker.armedInMs);
        woke.append(clock.Now().time());
        f.Timer_SYSTIMETimer();
    }
    // Woken twice in an hour: to ready the ring, and at the entry's second.
    EXPECT_EQ(woke, QList<QTime>({QTime(7, 58, 0, 5), QTime(8, 0, 0, 5)}));
    EXPECT_EQ(ring.prepares, 1);
    ASSERT_EQ(notifier->presented.size(), 1);
    // Next due tomorrow: the readying then.
    EXPECT_EQ(waker.armedInMs, (24 * 3600 - 120) * 1000 + 5 - 5);

    f.N1Click();
    EXPECT_TRUE(f.Timer_SYSTIME->isActive());
    EXPECT_FALSE(waker.armedInMs);
}

// Nothing waits: no wake at all. A snooze asked for while hidden is waited for.
TEST_F(WindowTest, HiddenWithNothingDueItWakesForNothingButASnooze)
{
    OpenTicking(QByteArrayLiteral("8:00:00=never\r\n"), At(7, 0, 0));
    form->N2Click();
    EXPECT_FALSE(waker.armedInMs);
    EXPECT_FALSE(form->Timer_SYSTIME->isActive());

    form->show();
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    form->SpinEdit3->setValue(0);
    form->Button1Click();
    form->N2Click();
    clock.Advance(*waker.armedInMs);
    form->Timer_SYSTIMETimer();
    ASSERT_EQ(notifier->presented.size(), 1);
    emit notifier->Snoozed(notifier->presented[0].name);
    EXPECT_EQ(waker.armedInMs, (300 - 120) * 1000 + 5);
}

// Minimized, there is nothing to show either: it sleeps until restored.
TEST_F(WindowTest, MinimizedItSleepsAndRestoredItTicks)
{
    TForm1& f = OpenTicking(QByteArrayLiteral("08:00:00=a\r\n"), At(7, 0, 0));
    f.show();
    f.setWindowState(Qt::WindowMinimized);
    f.Timer_SYSTIMETimer();
    EXPECT_FALSE(f.Timer_SYSTIME->isActive());
    EXPECT_TRUE(waker.armedInMs);
    f.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(f.Timer_SYSTIME->isActive());
    EXPECT_FALSE(waker.armedInMs);
}
