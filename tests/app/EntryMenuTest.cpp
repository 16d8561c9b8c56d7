#include "RepeatBox.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Opens the entry menu of a row with the menu key and, while it is open,
// triggers the action at this path ("重复", "工作日（周一至周五）").
void PickFromEntryMenu(TForm1& f, int row, const QStringList& path)
{
    f.show();
    ListRows(f).SetCurrent(row);
    f.ListBox1->setFocus();
    bool picked = false;
    QTimer::singleShot(0, &f, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (qsizetype i = 0; menu && i < path.size(); ++i) {
            QAction* found = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == path[i])
                    found = action;
            }
            if (!found)
                break;
            if (i + 1 < path.size()) {
                menu = found->menu();
                continue;
            }
            picked = found->isEnabled();
            found->trigger();
        }
        if (auto* open = QApplication::activePopupWidget())
            open->close();
    });
    QTest::keyClick(f.ListBox1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(picked) << path.join(u" > ").toStdString();
}

TEST_F(WindowTest, TheEntryMenuSetsARepeatAndAPauseAndSavesThem)
{
    WriteDat(QByteArrayLiteral("07:00:00=起床\r\n12:00:00=午饭\r\n"));
    TForm1& f = Open();
    PickFromEntryMenu(f, 0, {QStringLiteral("重复"), QStringLiteral("工作日（周一至周五）")});
    EXPECT_EQ(DatBytes(), "07:00:00/12345=起床\r\n12:00:00=午饭\r\n");
    EXPECT_EQ(Rows().Text(0), QStringLiteral("07:00:00 工作日 起床"));
    PickFromEntryMenu(f, 0, {QStringLiteral("暂停")});
    EXPECT_EQ(DatBytes(), "#07:00:00/12345=起床\r\n12:00:00=午饭\r\n");
    EXPECT_EQ(Rows().Text(0), QStringLiteral("（已暂停）07:00:00 工作日 起床"));
    PickFromEntryMenu(f, 0, {QStringLiteral("恢复")});
    PickFromEntryMenu(f, 0, {QStringLiteral("重复"), QStringLiteral("每天")});
    EXPECT_EQ(DatBytes(), "07:00:00=起床\r\n12:00:00=午饭\r\n");
    EXPECT_EQ(Rows().Text(0), QStringLiteral("07:00:00=起床"));
}

// A workday entry does not ring on Saturday; a paused one never does.
TEST_F(WindowTest, WhatTheMenuSetsIsWhatRings)
{
    // 2020-02-08 is a Saturday.
    WriteDat(QByteArrayLiteral("07:00:00=a\r\n07:00:00=b\r\n"));
    clock.SetNow(QDateTime(QDate(2020, 2, 8), QTime(6, 59, 59)));
    TForm1& f = Open();
    PickFromEntryMenu(f, 0, {QStringLiteral("重复"), QStringLiteral("工作日（周一至周五）")});
    PickFromEntryMenu(f, 1, {QStringLiteral("暂停")});
    f.Timer_SYSTIMETimer();
    TickAt(QDateTime(QDate(2020, 2, 8), QTime(7, 0, 0)));
    EXPECT_EQ(ring.plays, 0);
    TickAt(QDateTime(QDate(2020, 2, 10), QTime(6, 59, 59)));
    TickAt(QDateTime(QDate(2020, 2, 10), QTime(7, 0, 0)));
    ASSERT_EQ(notifier->presented.size(), 1);
    EXPECT_EQ(notifier->presented[0].alertBody, QStringLiteral("通知内容a"));
}

// Editing keeps the entry's repeat and pause; picking fills the time fields
// without them. A line in no form has no repeat to set.
TEST_F(WindowTest, EditKeepsTheRepeatAndALineInNoFormOffersNone)
{
    WriteDat(QByteArrayLiteral("#07:00:00/67=懒觉\r\n7:00=x\r\n"));
    TForm1& f = Open();
    Rows().Select(0);
    f.ListBox1DblClick();
    EXPECT_EQ(f.Edit1->text() + f.Edit2->text() + f.Edit3->text(), QStringLiteral("070000"));
    f.Edit1->setText(QStringLiteral("09"));
    f.Button7Click();
    EXPECT_EQ(DatBytes(), "7:00=x\r\n#09:00:00/67=懒觉\r\n");
    // Still picked where it moved: a second press edits it again, rather
    // than adding a daily copy without its repeat.
    f.Edit1->setText(QStringLiteral("10"));
    f.Button7Click();
    EXPECT_EQ(DatBytes(), "7:00=x\r\n#10:00:00/67=懒觉\r\n");

    f.show();
    Rows().SetCurrent(0);
    QMenu* shown = nullptr;
    QTimer::singleShot(0, &f, [&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (shown) {
            // Such a line can still be picked and deleted; nothing was
            // deleted to bring back.
            for (QAction* action : shown->actions()) {
                if (action->isSeparator())
                    continue;
                const bool either =
                    action->objectName() == u"EditEntry" || action->objectName() == u"DeleteEntry";
                EXPECT_EQ(action->isEnabled(), either) << action->text().toStdString();
            }
            shown->close();
        }
    });
    // What the menu key, or a screen reader's "show menu", sends the list.
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(f.ListBox1, &fromKeyboard);
    EXPECT_NE(shown, nullptr);
}

} // namespace

namespace {

// 编辑 and 删除 are in the menu too, and the Delete key deletes as 删除 does;
// 撤销 (the menu, Ctrl+Z) brings the entry back where it was.
TEST_F(WindowTest, TheMenuEditsAndDeletesAndUndoBringsTheEntryBack)
{
    WriteDat(QByteArrayLiteral("07:00:00=a\r\n08:00:00/12345=b\r\n09:00:00=c\r\n"));
    TForm1& f = Open();
    PickFromEntryMenu(f, 1, {QStringLiteral("编辑")});
    EXPECT_EQ(f.LabeledEditTS->text(), QStringLiteral("b"));
    EXPECT_TRUE(f.Button7->isEnabled());

    PickFromEntryMenu(f, 1, {QStringLiteral("删除")});
    EXPECT_EQ(DatBytes(), "07:00:00=a\r\n09:00:00=c\r\n");
    PickFromEntryMenu(f, 0, {QStringLiteral("撤销删除")});
    EXPECT_EQ(DatBytes(), "07:00:00=a\r\n08:00:00/12345=b\r\n09:00:00=c\r\n");
    EXPECT_EQ(Rows().Selected(), QList<int>{1}) << "picked where it came back";

    // Shortcuts reach an active window only.
    QApplication::setActiveWindow(&f);
    Rows().SetCurrent(2);
    f.ListBox1->setFocus();
    QTest::keyClick(f.ListBox1, Qt::Key_Delete);
    EXPECT_EQ(DatBytes(), "07:00:00=a\r\n08:00:00/12345=b\r\n");
    QTest::keyClick(f.ListBox1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(DatBytes(), "07:00:00=a\r\n08:00:00/12345=b\r\n09:00:00=c\r\n");
    QTest::keyClick(f.ListBox1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(errors.boxes.size(), 0) << "nothing more to bring back, and nothing said";

    // In a field, Delete and Ctrl+Z are the field's own.
    f.LabeledEditTS->setFocus();
    f.LabeledEditTS->setText(QStringLiteral("xy"));
    QTest::keyClick(f.LabeledEditTS, Qt::Key_Home);
    QTest::keyClick(f.LabeledEditTS, Qt::Key_Delete);
    EXPECT_EQ(f.LabeledEditTS->text(), QStringLiteral("y"));
    EXPECT_EQ(DatBytes(), "07:00:00=a\r\n08:00:00/12345=b\r\n09:00:00=c\r\n");
}

// A waiting snooze is taken back from its entry's menu.
TEST_F(WindowTest, TheMenuTakesAWaitingSnoozeBack)
{
    WriteDat(QByteArrayLiteral("07:00:00=a\r\n"));
    clock.SetNow(QDateTime(QDate(2020, 2, 3), QTime(6, 59, 59)));
    TForm1& f = Open();
    f.Timer_SYSTIMETimer();
    TickAt(QDateTime(QDate(2020, 2, 3), QTime(7, 0, 0)));
    ASSERT_EQ(notifier->presented.size(), 1);
    emit notifier->Snoozed(notifier->presented[0].name);
    EXPECT_EQ(Rows().Text(0), QStringLiteral("07:00:00=a（贪睡至 07:05:00）"));
    PickFromEntryMenu(f, 0, {QStringLiteral("取消贪睡")});
    EXPECT_EQ(Rows().Text(0), QStringLiteral("07:00:00=a"));
    TickAt(QDateTime(QDate(2020, 2, 3), QTime(7, 5, 0)));
    EXPECT_EQ(notifier->presented.size(), 1) << "it does not come back";
}

// The repeat chosen beside 添加 is the new entry's; 每天 adds what 添加
// always added.
TEST_F(WindowTest, TheRepeatBesideAddIsTheNewEntrys)
{
    TForm1& f = Open();
    const auto add = [&](const QString& time, const QString& message) {
        const QStringList parts = time.split(u':');
        f.Edit1->setText(parts[0]);
        f.Edit2->setText(parts[1]);
        f.Edit3->setText(parts[2]);
        f.LabeledEditTS->setText(message);
        f.Button3Click();
    };
    add(QStringLiteral("07:00:00"), QStringLiteral("a"));
    f.RepeatBox1->setCurrentIndex(1);
    emit f.RepeatBox1->activated(1); // 工作日
    add(QStringLiteral("07:30:00"), QStringLiteral("b"));
    f.RepeatBox1->setCurrentIndex(2);
    emit f.RepeatBox1->activated(2); // 周末
    add(QStringLiteral("09:00:00"), QStringLiteral("c"));
    f.RepeatBox1->setCurrentIndex(0);
    emit f.RepeatBox1->activated(0);
    add(QStringLiteral("10:00:00"), QStringLiteral("d"));
    EXPECT_EQ(DatBytes(), "07:00:00=a\r\n07:30:00/12345=b\r\n09:00:00/67=c\r\n10:00:00=d\r\n");
    EXPECT_EQ(f.RepeatBox1->currentText(), QStringLiteral("每天"));
}

} // namespace
