#include "SettingsPage.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

namespace {

QDateTime At(int h, int m, int s)
{
    return QDateTime(QDate(2020, 2, 3), QTime(h, m, s, 20));
}

class SettingsWindowTest : public WindowTest
{
protected:
    QString IniPath() const { return dir.filePath(QStringLiteral("vellidor.ini")); }
    QByteArray Ini() const
    {
        QFile file(IniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void WriteIni(const QByteArray& text) const
    {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Picks the item with this text, as a user does.
    static void Choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

// The snooze's length and the ring's limit, chosen on the page, are saved
// beside the list and take effect at once.
TEST_F(SettingsWindowTest, ChoicesAreSavedBesideTheListAndTakeEffect)
{
    WriteDat(QByteArrayLiteral("08:00:00=a\r\n"));
    clock.SetNow(At(7, 59, 59));
    TForm1& f = Open();
    EXPECT_EQ(Ini(), "<missing>") << "nothing written until something is chosen";
    EXPECT_EQ(f.TabSheet4->SnoozeBox->currentText(), QStringLiteral("5分钟"));
    EXPECT_EQ(f.TabSheet4->RingLimitBox->currentText(), QStringLiteral("一直响到关闭"));

    Choose(f.TabSheet4->SnoozeBox, QStringLiteral("10分钟"));
    Choose(f.TabSheet4->RingLimitBox, QStringLiteral("1分钟"));
    EXPECT_EQ(Ini(), "ring=builtin\nring-limit-minutes=1\nsnooze-minutes=10\n");

    f.Timer_SYSTIMETimer();
    TickAt(At(8, 0, 0));
    ASSERT_EQ(notifier->presented.size(), 1);
    EXPECT_EQ(notifier->presented[0].snoozeMinutes, 10);
    ASSERT_TRUE(ring.ringing);
    clock.Advance(60'000);
    f.Timer_SYSTIMETimer();
    EXPECT_FALSE(ring.ringing) << "the ring stops by itself after its minute";
    EXPECT_EQ(notifier->presented.size(), 1);

    // The next start reads them back.
    Open();
    EXPECT_EQ(form->TabSheet4->SnoozeBox->currentText(), QStringLiteral("10分钟"));
    EXPECT_EQ(form->TabSheet4->RingLimitBox->currentText(), QStringLiteral("1分钟"));
}

// A damaged file is said once; the defaults stand and its other keys stay.
TEST_F(SettingsWindowTest, ADamagedFileIsReportedOnceAndItsUnknownKeysKept)
{
    WriteIni("snooze-minutes=7\nnext-version=yes\n");
    TForm1& f = Open();
    ASSERT_EQ(errors.boxes.size(), 1);
    EXPECT_TRUE(errors.boxes[0].contains(IniPath())) << errors.boxes[0].toStdString();
    EXPECT_EQ(f.TabSheet4->SnoozeBox->currentText(), QStringLiteral("5分钟"));
    Choose(f.TabSheet4->SnoozeBox, QStringLiteral("15分钟"));
    EXPECT_EQ(Ini(), "snooze-minutes=15\nnext-version=yes\nring=builtin\nring-limit-minutes=0\n");
    EXPECT_EQ(errors.boxes.size(), 1);
}

// 开机启动 on the page is the tray menu's switch, for desktops with no tray.
TEST_F(SettingsWindowTest, StartAtLoginWorksFromThePageAsFromTheTray)
{
    tray.available = false;
    TForm1& f = Open();
    QCheckBox* box = f.TabSheet4->LoginStartBox;
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(loginStart.enabled);
    EXPECT_TRUE(f.N5->isChecked()) << "the tray menu follows";
    f.N5->trigger();
    EXPECT_FALSE(loginStart.enabled);
    EXPECT_FALSE(box->isChecked()) << "the page follows";

    loginStart.writable = false;
    box->click();
    EXPECT_FALSE(box->isChecked()) << "the mark tells the truth";
    EXPECT_EQ(errors.boxes.size(), 1);
    // Changed behind the program's back: the page shows the file when shown.
    loginStart.enabled = true;
    f.PageControl1->setCurrentWidget(f.TabSheet4);
    EXPECT_TRUE(box->isChecked());
}

} // namespace
