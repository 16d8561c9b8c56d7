#include "CaseName.h"
#include "CountField.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// Lets Timer1 fire as it is armed: the clock moves by its interval.
void RunTimer1(WindowTest& /*unused*/, FakeClock& clock, TForm1& f)
{
    ASSERT_TRUE(f.Timer1->isActive());
    clock.Advance(f.Timer1->interval());
    f.Timer1Timer();
}

} // namespace

struct CountdownCase
{
    int hours;
    int minutes;
    int seconds;
    const char* firstTick; // the display after the first tick
    int ringTick;          // the tick that rings
    friend void PrintTo(const CountdownCase& c, std::ostream* os)
    {
        *os << c.hours << "," << c.minutes << "," << c.seconds;
    }
};

class CountdownRun : public WindowTest, public ::testing::WithParamInterface<CountdownCase>
{};

TEST_P(CountdownRun, RingsExactlyWhenTheTimeIsUp)
{
    const CountdownCase& c = GetParam();
    TForm1& f = Open();
    f.show();
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    f.SpinEdit1->setValue(c.hours);
    f.SpinEdit2->setValue(c.minutes);
    f.SpinEdit3->setValue(c.seconds);
    const qint64 start = clock.MonotonicMs();
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("停止"));
    EXPECT_EQ(CountHours, c.hours);
    EXPECT_EQ(CountSeconds, c.seconds);

    for (int tick = 1; tick < c.ringTick; ++tick) {
        RunTimer1(*this, clock, f);
        if (tick == 1) {
            EXPECT_EQ(f.Label1->text(), QString::fromLatin1(c.firstTick));
        }
        ASSERT_EQ(ring.plays, 0) << "tick " << tick;
        ASSERT_EQ(f.Button1->text(), QStringLiteral("停止"));
    }
    RunTimer1(*this, clock, f);
    EXPECT_EQ(ring.plays, 1);
    // Nothing left to count rings on the first tick, a second after the press.
    const qint64 duration = 1000LL * (c.hours * 3600 + c.minutes * 60 + c.seconds);
    EXPECT_EQ(clock.MonotonicMs() - start, std::max<qint64>(duration, 1000));
    EXPECT_EQ(f.Button1->text(), QStringLiteral("结束"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_EQ(CountHours + CountMinutes + CountSeconds, 0);

    // The same button silences the ring and makes the countdown ready again.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("开始"));
    EXPECT_EQ(ring.stops, 1);
    EXPECT_FALSE(ring.ringing);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, CountdownRun,
    ::testing::Values(CountdownCase{0, 0, 60, "00:00:59", 60},
                      CountdownCase{0, 0, 3, "00:00:02", 3}, CountdownCase{0, 1, 0, "00:00:59", 60},
                      CountdownCase{1, 0, 0, "00:59:59", 3600}, CountdownCase{0, 0, 1, "", 1},
                      CountdownCase{0, 0, 0, "", 1}),
    [](const testing::TestParamInfo<CountdownCase>& info) {
        return DurationName(info.param.hours, info.param.minutes, info.param.seconds);
    });

TEST_F(WindowTest, StopWhileRunningAbandonsTheCountAndRestartsFromTheSpinEdits)
{
    TForm1& f = Open();
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    f.Button1Click();
    clock.Advance(f.Timer1->interval());
    f.Timer1Timer();
    EXPECT_EQ(f.Label1->text(), QStringLiteral("00:00:59"));
    f.Button1Click();
    EXPECT_EQ(f.Button1->text(), QStringLiteral("开始"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_EQ(ring.plays, 0);

    // A stray tick after the stop changes nothing.
    f.Timer1Timer();
    EXPECT_EQ(f.Label1->text(), QStringLiteral("00:00:00"));

    f.SpinEdit3->setValue(5);
    f.Button1Click();
    clock.Advance(f.Timer1->interval());
    f.Timer1Timer();
    EXPECT_EQ(f.Label1->text(), QStringLiteral("00:00:04"));
}

TEST_F(WindowTest, GotItSilencesTheCountdownRingButLeavesTheButtonAtEnd)
{
    TForm1& f = Open();
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    f.SpinEdit3->setValue(0);
    f.Button1Click();
    clock.Advance(f.Timer1->interval());
    f.Timer1Timer();
    ASSERT_TRUE(ring.ringing);
    f.Button4Click();
    EXPECT_FALSE(ring.ringing);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("结束"));
}

TEST_F(WindowTest, EnterOnAFocusedButtonPressesThatButtonNotTheCountdown)
{
    TForm1& f = Open();
    f.show();
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    f.Button_Update->setFocus();
    QTest::keyClick(f.Button_Update, Qt::Key_Return);
    EXPECT_EQ(opener.opened.size(), 1);
    f.PageControl1->tabBar()->setFocus();
    QTest::keyClick(f.PageControl1->tabBar(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("开始"));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
    f.Button_SYSICO->setFocus();
    QTest::keyClick(f.Button_SYSICO, Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.Button1->text(), QStringLiteral("开始"));
    EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(WindowTest, EnterOnTheCountdownPageTakesTheTypedValueAndPressesStart)
{
    TForm1& f = Open();
    f.show();
    // Enter elsewhere does not reach the countdown button.
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("开始"));

    f.SpinEdit3->selectAll();
    QTest::keyClicks(f.SpinEdit3, QStringLiteral("7"));
    QTest::keyClick(f.SpinEdit3, Qt::Key_Return);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("停止"));
    EXPECT_EQ(CountSeconds, 7);
    clock.Advance(f.Timer1->interval());
    f.Timer1Timer();
    EXPECT_EQ(f.Label1->text(), QStringLiteral("00:00:06"));

    QTest::keyClick(f.SpinEdit1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("开始"));
}

// The end is seen also with the window hidden: a notification with the time
// that was set, whose action, like 知道了, stops the ring.
TEST_F(WindowTest, TheCountdownsEndIsNotifiedAndItsActionStopsTheRing)
{
    TForm1& f = Open();
    f.show();
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    f.SpinEdit1->setValue(1);
    f.SpinEdit2->setValue(30);
    f.SpinEdit3->setValue(0);
    f.Button1Click();
    f.N2Click();
    // Hidden, the program sleeps: to the ring's readying, then to the end.
    EXPECT_FALSE(f.Timer1->isActive());
    for (int wake = 0; wake < 2; ++wake) {
        ASSERT_TRUE(waker.armedInMs);
        clock.Advance(*waker.armedInMs);
        f.Timer_SYSTIMETimer();
    }
    EXPECT_EQ(ring.prepares, 1);
    ASSERT_TRUE(ring.ringing);
    ASSERT_EQ(notifier->presented.size(), 1);
    const LocalNotification& end = notifier->presented[0];
    EXPECT_EQ(end.title, QStringLiteral("倒计时结束"));
    EXPECT_EQ(end.alertBody, QStringLiteral("01:30:00"));
    EXPECT_TRUE(end.ringing);
    emit notifier->Activated(end.name);
    EXPECT_FALSE(ring.ringing);
    EXPECT_EQ(f.Button1->text(), QStringLiteral("结束"));
}

// The tray's hint follows the schedule: after the load, at a tick, when the
// countdown starts or stops, and when the list changes.
TEST_F(WindowTest, TheTrayHintFollowsTheListTheClockAndTheCountdown)
{
    WriteDat(QByteArrayLiteral("07:30:00=开会\r\n23:00:00=睡觉\r\n8:00:00=never\r\n"));
    clock.SetNow(QDateTime(QDate(2020, 2, 3), QTime(22, 0, 0)));
    TForm1& f = Open();
    const QString caption = QStringLiteral("Vellidor1.0.20200203");
    EXPECT_EQ(f.TrayIcon1->toolTip().toStdString(),
              QString(caption + u"\n下一个提醒 23:00:00 睡觉").toStdString());
    clock.SetNow(QDateTime(QDate(2020, 2, 3), QTime(23, 0, 0, 20)));
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(f.TrayIcon1->toolTip().toStdString(),
              QString(caption + u"\n下一个提醒 07:30:00 开会").toStdString());

    f.PageControl1->setCurrentWidget(f.TabSheet1);
    f.SpinEdit2->setValue(1);
    f.SpinEdit3->setValue(30);
    f.Button1Click();
    EXPECT_EQ(f.TrayIcon1->toolTip().toStdString(),
              QString(caption + u"\n下一个提醒 07:30:00 开会\n倒计时至 23:01:30").toStdString());
    f.Button1Click();
    EXPECT_EQ(f.TrayIcon1->toolTip().toStdString(),
              QString(caption + u"\n下一个提醒 07:30:00 开会").toStdString());
    for (const int row : {1, 0}) {
        Rows().Select(row);
        f.Button5Click();
    }
    EXPECT_EQ(f.TrayIcon1->toolTip().toStdString(), QString(caption).toStdString())
        << "no alarm that can ring is left";
}

// What is typed counts, as typed, while the field has the focus: an emptied
// field as 0, a value beyond the field's range or below zero as it stands;
// leaving the field brings it within its range.
TEST_F(WindowTest, TheCountdownTakesTheFieldsAsTyped)
{
    TForm1& f = Open();
    f.show();
    QApplication::setActiveWindow(&f);
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    struct Typed
    {
        CountField* field;
        const char* keys;
        const char* shown;
        qint32* counter;
        int counted;
        const char* left; // shown once the field has lost the focus
    };
    const Typed cases[] = {
        // Emptied after a minute ran: 0, not the 60 the field held.
        {f.SpinEdit3, "", "", &CountSeconds, 0, "0"},
        {f.SpinEdit2, "90", "90", &CountMinutes, 90, "60"},
        {f.SpinEdit3, "-3", "-3", &CountSeconds, -3, "0"},
        {f.SpinEdit1, "x", "", &CountHours, 0, "0"},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.keys);
        c.field->setFocus();
        c.field->selectAll();
        QTest::keyClick(c.field, Qt::Key_Backspace);
        QTest::keyClicks(c.field, QString::fromLatin1(c.keys));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.shown));
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_EQ(f.Button1->text(), QStringLiteral("停止"));
        EXPECT_EQ(*c.counter, c.counted);
        f.Button1Click();
        f.Button1->setFocus();
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.left));
    }
}

// The fields say their units, and a common length fills all three: 5 minutes
// is 0 时 5 分 0 秒, not the 5 分 60 秒 that the last field's default gave.
TEST_F(WindowTest, AQuickChoiceFillsTheFieldsWithItsLength)
{
    TForm1& f = Open();
    f.show();
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    for (CountField* field : {f.SpinEdit1, f.SpinEdit2, f.SpinEdit3}) {
        const QList<QLabel*> labels = f.GroupBox2->findChildren<QLabel*>();
        const bool named = std::any_of(labels.begin(), labels.end(),
                                       [&](QLabel* label) { return label->buddy() == field; });
        EXPECT_TRUE(named) << field->objectName().toStdString();
    }
    auto* five = f.GroupBox2->findChild<QPushButton*>(QStringLiteral("Countdown5Minutes"));
    ASSERT_NE(five, nullptr);
    EXPECT_TRUE(five->isVisible());
    f.SpinEdit1->setValue(2);
    QTest::mouseClick(five, Qt::LeftButton);
    EXPECT_EQ(f.SpinEdit1->value(), 0);
    EXPECT_EQ(f.SpinEdit2->value(), 5);
    EXPECT_EQ(f.SpinEdit3->value(), 0);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    RunTimer1(*this, clock, f);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("00:04:59"));
    // Clear of the fields above and the display below.
    EXPECT_GT(five->geometry().top(), f.SpinEdit2->geometry().bottom());
    EXPECT_LT(five->geometry().bottom(), f.Label1->geometry().top());
    auto* thirty = f.GroupBox2->findChild<QPushButton*>(QStringLiteral("Countdown30Minutes"));
    ASSERT_NE(thirty, nullptr);
    EXPECT_LE(thirty->geometry().right(), f.GroupBox2->width()) << "the whole row is in the box";
}
