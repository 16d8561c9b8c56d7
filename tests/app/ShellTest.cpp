#include "QtTranslations.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

TEST_F(WindowTest, HideAndShowThroughTheTrayAndTheButton)
{
    TForm1& f = Open();
    f.show();
    QTest::mouseClick(f.Button_SYSICO, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.TrayIcon1->isVisible());

    // No XEmbed icon here: a single activation is a StatusNotifierItem host's
    // Activate, its only way to ask for the window.
    emit f.TrayIcon1->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.isVisible());
    f.N2->trigger();
    emit f.TrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(f.isVisible());

    f.N1->trigger(); // showing a visible window leaves it visible
    EXPECT_TRUE(f.isVisible());
    f.N2->trigger();
    EXPECT_FALSE(f.isVisible());
    f.N1->trigger();
    EXPECT_TRUE(f.isVisible());

    f.showMinimized(); // the only caption button there is
    f.N1->trigger();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized()) << "\"显示\" left the window minimized";
    EXPECT_TRUE(errors.boxes.isEmpty());
}

TEST_F(WindowTest, WithoutATrayHidingMinimizesSoTheWindowStaysReachable)
{
    tray.available = false;
    TForm1& f = Open();
    f.show();
    for (QAction* hide : {f.N2, static_cast<QAction*>(nullptr)}) {
        if (hide)
            hide->trigger();
        else
            QTest::mouseClick(f.Button_SYSICO, Qt::LeftButton);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.isMinimized());
        f.N1->trigger();
        EXPECT_FALSE(f.isMinimized());
    }
    // A tray that appears later takes the window again.
    tray.available = true;
    f.N2->trigger();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WindowTest, ExitEndsTheEventLoopEvenWhenHidden)
{
    struct Way
    {
        const char* name;
        bool hidden;
        std::function<void(TForm1&)> exit;
    };
    const Way ways[] = {
        {"button", false,
         [](TForm1& f) {
             QTest::mouseClick(f.Button2, Qt::LeftButton);
         }},
        {"tray menu", false,
         [](TForm1& f) {
             f.N3->trigger();
         }},
        {"tray menu, hidden", true,
         [](TForm1& f) {
             f.N3->trigger();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TForm1& f = Open();
        f.show();
        if (way.hidden)
            f.N2Click();
        QTimer::singleShot(0, &f, [&] { way.exit(f); });
        // Only a broken exit lets this guard end the loop.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &f, [] { QCoreApplication::exit(7); });
        guard.start(20000);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(f.isVisible());
        EXPECT_FALSE(f.TrayIcon1->isVisible());
    }
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("<missing>")); // nothing saved at exit
}

// The close button the desktop adds (or Alt+F4) puts the window away as 托盘
// does, and the alarms go on; the first time, a notification says how to end
// the program. Only 退出 ends it.
TEST_F(WindowTest, ClosingTheWindowPutsItAwayAndTheAlarmsGoOn)
{
    for (const bool inTray : {true, false}) {
        SCOPED_TRACE(inTray ? "tray" : "no tray");
        tray.available = inTray;
        TForm1& f = OpenTicking(QByteArrayLiteral("08:00:00=a\r\n"),
                                QDateTime(QDate(2026, 3, 10), QTime(7, 59, 0)));
        f.show();
        EXPECT_FALSE(f.close()) << "the window refused to go";
        EXPECT_FALSE(f.ExitRequested());
        EXPECT_EQ(f.isVisible(), !inTray);
        EXPECT_EQ(f.isMinimized(), !inTray);
        ASSERT_TRUE(notifier);
        ASSERT_EQ(notifier->presented.size(), 1);
        const LocalNotification note = notifier->presented[0];
        EXPECT_TRUE(note.title.contains(u"仍在运行"));
        EXPECT_TRUE(note.alertBody.contains(inTray ? u"托盘菜单" : u"最小化"));
        EXPECT_FALSE(note.ringing);
        emit notifier->Activated(note.name); // answering it stops nothing
        f.N1Click();
        EXPECT_FALSE(f.close());
        EXPECT_EQ(notifier->presented.size(), 1) << "said once";

        TickAt(QDateTime(QDate(2026, 3, 10), QTime(8, 0, 0)));
        EXPECT_TRUE(ring.ringing) << "the alarm after the window was closed";
        ring.StopRing();
    }
}

TEST_F(WindowTest, UpdateButtonAndAboutEntryOpenTheProductPage)
{
    TForm1& f = Open();
    QTest::mouseClick(f.Button_Update, Qt::LeftButton);
    f.N2Click(); // also from the tray while hidden
    f.N4->trigger();
    const QUrl expected(QStringLiteral("http://vellidor.test/?v=Quorvantel1.0.20200203"));
    EXPECT_EQ(opener.opened, (QList<QUrl>{expected, expected}));
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    EXPECT_EQ(f.Label2->text(), QStringLiteral("vellidor.test "));
}

// The real boxes: an error is modal, titled with the program's name, with
// OK; a refused notification's box is not modal, so 知道了 still answers the
// ring; both show their text as typed, markup or not.
TEST_F(WindowTest, TheRealBoxesShowTheirTextAsTypedAndARefusalHoldsNothingUp)
{
    realErrorBox = true;
    WriteDat(QByteArrayLiteral("08:00:00=x\r\n"));
    clock.SetNow(QDateTime(QDate(2020, 2, 3), QTime(8, 0, 0, 20)));
    ring.failPlay = true;
    ring.failure = QStringLiteral("<h1>BIG<u>x");
    TForm1& f = Open();
    f.show();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, &f, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        format = box->textFormat();
        box->accept();
    });
    f.Timer_SYSTIMETimer();
    EXPECT_EQ(title, QStringLiteral("Vellidor"));
    EXPECT_EQ(text, QStringLiteral("<h1>BIG<u>x."));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);

    ring.failPlay = false;
    ring.ringing = true;
    emit notifier->Failed(QStringLiteral("<b>refused</b>"));
    emit notifier->Failed(QStringLiteral("again"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QList<QMessageBox*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            open.append(box);
    }
    ASSERT_EQ(open.size(), 1) << "one notice box, its text replaced";
    EXPECT_EQ(open[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(open[0]->text().contains(u"again")) << open[0]->text().toStdString();
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    EXPECT_FALSE(ring.ringing);
    open[0]->close();
}

TEST(QtTranslations, StandardButtonsReadChineseOnAChineseLocaleOnly)
{
    auto* app = QCoreApplication::instance();
    const auto okText = [] {
        QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok);
        return box.button(QMessageBox::Ok)->text().remove(u'&');
    };
    EXPECT_FALSE(InstallQtTranslations(*app, QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_EQ(okText(), QStringLiteral("OK"));
    ASSERT_TRUE(InstallQtTranslations(*app, QLocale(QLocale::Chinese, QLocale::China)));
    EXPECT_EQ(okText(), QStringLiteral("确定"));
    for (QTranslator* t : app->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

TEST_F(WindowTest, StartAtLoginFollowsTheAutostartEntry)
{
    loginStart.enabled = true;
    TForm1& f = Open();
    EXPECT_TRUE(f.LoginStartItem->isChecked());
    f.LoginStartItem->trigger();
    EXPECT_FALSE(loginStart.enabled);
    EXPECT_FALSE(f.LoginStartItem->isChecked());
    f.LoginStartItem->trigger();
    EXPECT_TRUE(loginStart.enabled);
    EXPECT_TRUE(f.LoginStartItem->isChecked());

    // A folder that takes no change: the box says so, the mark tells the truth.
    loginStart.writable = false;
    f.LoginStartItem->trigger();
    EXPECT_TRUE(loginStart.enabled);
    EXPECT_TRUE(f.LoginStartItem->isChecked());
    ASSERT_EQ(errors.boxes.size(), 1);
    EXPECT_TRUE(errors.boxes[0].contains(QStringLiteral("开机启动")));
    // Changed behind the program's back: the menu shows what the file says.
    loginStart.enabled = false;
    emit f.PopupMenu1->aboutToShow();
    EXPECT_FALSE(f.LoginStartItem->isChecked());
}

// A program whose folder name no entry can hold: the switch is there, greyed.
TEST_F(WindowTest, StartAtLoginIsDisabledWhereNoEntryCanNameTheProgram)
{
    loginStart.available = false;
    loginStart.enabled = true;
    TForm1& f = Open();
    EXPECT_FALSE(f.LoginStartItem->isEnabled());
    EXPECT_FALSE(f.LoginStartItem->isChecked());
    f.LoginStartItemClick();
    EXPECT_TRUE(loginStart.enabled);
    EXPECT_TRUE(errors.boxes.isEmpty());
}

// While a ring sounds, the tray menu offers 知道了 and the snooze at its top;
// the snooze brings back every alarm that rang.
TEST_F(WindowTest, WhileARingSoundsTheTrayMenuSilencesOrSnoozesIt)
{
    WriteDat(QByteArrayLiteral("08:00:00=a\r\n08:00:01=b\r\n"));
    clock.SetNow(QDateTime(QDate(2020, 2, 3), QTime(7, 59, 59)));
    TForm1& f = Open();
    f.Timer_SYSTIMETimer();
    const auto firstShown = [&] {
        emit f.PopupMenu1->aboutToShow();
        for (QAction* action : f.PopupMenu1->actions()) {
            if (action->isVisible())
                return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_EQ(firstShown(), f.N1);

    TickAt(QDateTime(QDate(2020, 2, 3), QTime(8, 0, 0)));
    TickAt(QDateTime(QDate(2020, 2, 3), QTime(8, 0, 1)));
    ASSERT_TRUE(ring.ringing);
    EXPECT_EQ(firstShown(), f.StopRingItem);
    EXPECT_EQ(f.StopRingItem->text(), QStringLiteral("知道了"));
    EXPECT_EQ(f.SnoozeItem->text(), QStringLiteral("5分钟后再提醒"));
    f.SnoozeItem->trigger();
    EXPECT_FALSE(ring.ringing);
    EXPECT_EQ(firstShown(), f.N1);
    TickAt(QDateTime(QDate(2020, 2, 3), QTime(8, 5, 1)));
    ASSERT_EQ(notifier->presented.size(), 4) << "both came back";
    f.StopRingItem->trigger();
    EXPECT_FALSE(ring.ringing);
    EXPECT_EQ(firstShown(), f.N1);
}
