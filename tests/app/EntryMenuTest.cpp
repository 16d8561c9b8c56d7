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
            for (QAction* action : shown->actions())
                EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
            shown->close();
        }
    });
    // What the menu key, or a screen reader's "show menu", sends the list.
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(f.ListBox1, &fromKeyboard);
    EXPECT_NE(shown, nullptr);
}

} // namespace
