#include "AppStyle.h"
#include "CaseName.h"
#include "ColorScheme.h"
#include "ScopedEnv.h"
#include "SettingsPage.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDBusVariant>
#include <QDir>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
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
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    EXPECT_EQ(f.SettingsSheet->SnoozeBox->currentText(), QStringLiteral("5分钟"));
    EXPECT_EQ(f.SettingsSheet->RingLimitBox->currentText(), QStringLiteral("一直响到关闭"));

    Choose(f.SettingsSheet->SnoozeBox, QStringLiteral("10分钟"));
    Choose(f.SettingsSheet->RingLimitBox, QStringLiteral("1分钟"));
    EXPECT_EQ(Ini(), "ring=builtin\nring-limit-minutes=1\nsnooze-minutes=10\nwake-machine=yes\n"
                     "ring-when-muted=yes\nring-volume-percent=100\nring-fade-in=no\n"
                     "appearance=light\n");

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
    form->PageControl1->setCurrentWidget(form->SettingsSheet);
    EXPECT_EQ(form->SettingsSheet->SnoozeBox->currentText(), QStringLiteral("10分钟"));
    EXPECT_EQ(form->SettingsSheet->RingLimitBox->currentText(), QStringLiteral("1分钟"));
}

// A damaged file is said once; the defaults stand and its other keys stay.
TEST_F(SettingsWindowTest, ADamagedFileIsReportedOnceAndItsUnknownKeysKept)
{
    WriteIni("snooze-minutes=7\nnext-version=yes\n");
    TForm1& f = Open();
    ASSERT_EQ(errors.boxes.size(), 1);
    EXPECT_TRUE(errors.boxes[0].contains(IniPath())) << errors.boxes[0].toStdString();
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    EXPECT_EQ(f.SettingsSheet->SnoozeBox->currentText(), QStringLiteral("5分钟"));
    Choose(f.SettingsSheet->SnoozeBox, QStringLiteral("15分钟"));
    EXPECT_EQ(Ini(), "snooze-minutes=15\nnext-version=yes\nring=builtin\nring-limit-minutes=0\n"
                     "wake-machine=yes\nring-when-muted=yes\nring-volume-percent=100\n"
                     "ring-fade-in=no\nappearance=light\n");
    EXPECT_EQ(errors.boxes.size(), 1);
}

// How loud the ring is, and whether the machine is woken: saved and applied;
// where the machine cannot be woken, the page says why.
TEST_F(SettingsWindowTest, LoudnessAndWakingAreChosenOnThePage)
{
    WriteDat(QByteArrayLiteral("08:00:00=a\r\n"));
    clock.SetNow(At(7, 0, 0));
    TForm1& f = Open();
    f.Timer_SYSTIMETimer();
    EXPECT_TRUE(machineWaker.armedAt);
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    SettingsPage& page = *f.SettingsSheet;
    EXPECT_EQ(page.VolumeSlider->value(), 100);
    EXPECT_TRUE(page.RingWhenMutedBox->isChecked());
    EXPECT_FALSE(page.FadeInBox->isChecked());
    ASSERT_TRUE(page.WakeMachineBox->isChecked());

    page.VolumeSlider->triggerAction(QAbstractSlider::SliderPageStepSub);
    page.FadeInBox->click();
    page.RingWhenMutedBox->click();
    EXPECT_EQ(ring.loudness, (RingLoudness{90, true, false}));
    page.WakeMachineBox->click();
    EXPECT_FALSE(machineWaker.armedAt);
    EXPECT_TRUE(Ini().contains("ring-volume-percent=90\n")) << Ini().constData();
    EXPECT_TRUE(Ini().contains("wake-machine=no\n")) << Ini().constData();
    page.WakeMachineBox->click();
    f.Timer_SYSTIMETimer();
    EXPECT_TRUE(machineWaker.armedAt);

    EXPECT_TRUE(page.WakeProblemLabel->isHidden());
    machineWaker.Fail(QStringLiteral("没有唤醒电脑的权限"));
    EXPECT_FALSE(page.WakeMachineBox->isEnabled());
    EXPECT_FALSE(page.WakeMachineBox->isChecked());
    EXPECT_FALSE(page.WakeProblemLabel->isHidden());
    EXPECT_EQ(page.WakeProblemLabel->text(), QStringLiteral("无法唤醒电脑：没有唤醒电脑的权限"));
    EXPECT_EQ(errors.boxes.size(), 0) << "said on the page, not in a box";
}

// 开机启动 on the page is the tray menu's switch, for desktops with no tray.
TEST_F(SettingsWindowTest, StartAtLoginWorksFromThePageAsFromTheTray)
{
    tray.available = false;
    TForm1& f = Open();
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    QCheckBox* box = f.SettingsSheet->LoginStartBox;
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(loginStart.enabled);
    EXPECT_TRUE(f.LoginStartItem->isChecked()) << "the tray menu follows";
    f.LoginStartItem->trigger();
    EXPECT_FALSE(loginStart.enabled);
    EXPECT_FALSE(box->isChecked()) << "the page follows";

    loginStart.writable = false;
    box->click();
    EXPECT_FALSE(box->isChecked()) << "the mark tells the truth";
    EXPECT_EQ(errors.boxes.size(), 1);
    // Changed behind the program's back: the page shows the file when shown.
    loginStart.enabled = true;
    f.PageControl1->setCurrentWidget(f.TabSheet3);
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    EXPECT_TRUE(box->isChecked());
}

// The ring: the built-in one, a sound of the desktop's theme, or a file of
// the user's, which is refused with the reason when it cannot be played.
TEST_F(SettingsWindowTest, TheRingIsChosenHeardAndAnUnplayableFileRefused)
{
    sounds.sounds = {
        {QStringLiteral("闹钟（系统声音）"), QStringLiteral("theme:alarm-clock-elapsed")}};
    TForm1& f = Open();
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    QComboBox* rings = f.SettingsSheet->RingBox;
    EXPECT_EQ(rings->currentText(), QStringLiteral("内置铃声"));
    Choose(rings, QStringLiteral("闹钟（系统声音）"));
    EXPECT_EQ(ring.sound, QStringLiteral("theme:alarm-clock-elapsed"));
    f.SettingsSheet->PreviewButton->click();
    EXPECT_EQ(ring.previews, QStringList{QStringLiteral("theme:alarm-clock-elapsed")});

    soundFiles.chosen = dir.filePath(QStringLiteral("notes.txt"));
    ring.unplayable.insert(soundFiles.chosen, QStringLiteral("不是声音文件"));
    Choose(rings, QStringLiteral("选择文件…"));
    ASSERT_EQ(errors.refusals.size(), 1);
    EXPECT_TRUE(errors.refusals[0].contains(QStringLiteral("不是声音文件")));
    EXPECT_EQ(ring.sound, QStringLiteral("theme:alarm-clock-elapsed")) << "the old ring stays";
    EXPECT_EQ(rings->currentText(), QStringLiteral("闹钟（系统声音）"));

    soundFiles.chosen = dir.filePath(QStringLiteral("叫醒.flac"));
    Choose(rings, QStringLiteral("选择文件…"));
    EXPECT_EQ(ring.sound, soundFiles.chosen);
    EXPECT_EQ(rings->currentText(), QStringLiteral("叫醒.flac"));
    EXPECT_TRUE(Ini().contains(QByteArray("ring=" + soundFiles.chosen.toUtf8() + "\n")));
    // The next start rings with it.
    ring.sound.clear();
    Open();
    EXPECT_EQ(ring.sound, soundFiles.chosen);
}

// 试听 becomes 停止 while the preview plays: pressed, or with the page left
// (another page, the window hidden), the page asks for the preview to stop;
// a preview that ended by itself turns it back without asking.
TEST_F(SettingsWindowTest, APreviewIsStoppedWithItsButtonOrByLeavingThePage)
{
    TForm1& f = Open();
    f.show();
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    SettingsPage& page = *f.SettingsSheet;
    int stops = 0;
    QObject::connect(&page, &SettingsPage::PreviewStopWanted, &page, [&] { ++stops; });
    QPushButton* button = page.PreviewButton;
    const auto heard = [&] {
        return ring.previews.size();
    };

    button->click();
    EXPECT_EQ(heard(), 1);
    EXPECT_EQ(button->text(), QStringLiteral("停止"));
    button->click();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(heard(), 1) << "停止 starts nothing";
    EXPECT_EQ(button->text(), QStringLiteral("试听"));

    button->click();
    f.PageControl1->setCurrentWidget(f.TabSheet3);
    EXPECT_EQ(stops, 2) << "another page";
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    EXPECT_EQ(button->text(), QStringLiteral("试听"));

    button->click();
    f.Button_SYSICOClick();
    EXPECT_EQ(stops, 3) << "the window hidden";
    f.N1Click();
    EXPECT_EQ(button->text(), QStringLiteral("试听"));

    button->click();
    ring.EndPreview(); // played to its end, told from the ring's thread
    QCoreApplication::processEvents();
    EXPECT_EQ(button->text(), QStringLiteral("试听"));
    f.PageControl1->setCurrentWidget(f.TabSheet3);
    EXPECT_EQ(stops, 3) << "nothing to stop once it ended";
    EXPECT_EQ(heard(), 4);
}

// 外观 shows the look kept in the settings and says what the user chose.
TEST_F(SettingsWindowTest, TheLookIsShownAndChosenOnThePage)
{
    WriteIni("appearance=system\n");
    TForm1& f = Open();
    f.PageControl1->setCurrentWidget(f.SettingsSheet);
    SettingsPage& page = *f.SettingsSheet;
    EXPECT_EQ(page.AppearanceBox->currentText(), QStringLiteral("跟随系统"));
    EXPECT_EQ(page.AppearanceBox->accessibleName(), QStringLiteral("外观"));
    QList<AlarmSettings::Appearance> chosen;
    QObject::connect(&page, &SettingsPage::AppearanceChosen, &page,
                     [&](AlarmSettings::Appearance a) { chosen.append(a); });
    Choose(page.AppearanceBox, QStringLiteral("浅色"));
    EXPECT_EQ(chosen, QList{AlarmSettings::Appearance::Light});
}

// A ring that cannot be heard is said in the alarm's notification, which
// then lets the desktop's own sound through.
TEST_F(SettingsWindowTest, ARingThatCannotBeHeardIsSaidInTheNotification)
{
    WriteDat(QByteArrayLiteral("08:00:00=开会\r\n08:00:01=b\r\n"));
    clock.SetNow(At(7, 59, 59));
    TForm1& f = Open();
    f.Timer_SYSTIMETimer();
    TickAt(At(8, 0, 0));
    ASSERT_EQ(notifier->presented.size(), 1);
    EXPECT_FALSE(notifier->presented[0].ringSilent);

    ring.ReportFailure(QStringLiteral("没有可用的声音服务器"));
    QCoreApplication::processEvents(); // told from the ring's thread
    ASSERT_EQ(notifier->presented.size(), 2);
    const LocalNotification& again = notifier->presented[1];
    EXPECT_EQ(again.name, notifier->presented[0].name) << "it replaces the first";
    EXPECT_EQ(again.alertBody,
              QStringLiteral("通知内容开会\n（铃声无法播放：没有可用的声音服务器）"));
    EXPECT_TRUE(again.ringSilent);
    // The next alarm says so at once.
    TickAt(At(8, 0, 1));
    EXPECT_TRUE(notifier->presented.last().ringSilent);
    // Heard again: the notifications on screen drop the note.
    ring.ReportFailure(QString());
    QCoreApplication::processEvents();
    ASSERT_EQ(notifier->presented.size(), 5);
    EXPECT_EQ(notifier->presented[3].alertBody, QStringLiteral("通知内容开会"));
    EXPECT_EQ(notifier->presented[4].alertBody, QStringLiteral("通知内容b"));
    EXPECT_FALSE(notifier->presented.last().ringSilent);
    // Once answered, no more.
    ring.ReportFailure(QStringLiteral("没有可用的声音服务器"));
    QCoreApplication::processEvents();
    const qsizetype shown = notifier->presented.size();
    f.Button4Click();
    ring.ReportFailure(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(notifier->presented.size(), shown);
}

struct SchemeCase
{
    const char* name;
    ColorScheme (*read)(const QByteArray& text);
    QByteArray text;
    ColorScheme scheme;
};

class DesktopScheme : public testing::TestWithParam<SchemeCase>
{};

// What GNOME's setting and GTK's settings.ini say of the desktop's look.
TEST_P(DesktopScheme, IsReadAsTheDesktopMeansIt)
{
    EXPECT_EQ(GetParam().read(GetParam().text), GetParam().scheme);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopScheme,
    testing::Values(
        SchemeCase{"GnomePrefersDark", SchemeFromGSettings, "'prefer-dark'\n", ColorScheme::Dark},
        SchemeCase{"GnomePrefersLight", SchemeFromGSettings, "'prefer-light'\n",
                   ColorScheme::Light},
        SchemeCase{"GnomeNeverSet", SchemeFromGSettings, "'default'\n", ColorScheme::Unknown},
        SchemeCase{"GnomeWithoutTheKey", SchemeFromGSettings, "", ColorScheme::Unknown},
        SchemeCase{"GtkPrefersDark", SchemeFromGtkSettings,
                   "[Settings]\ngtk-application-prefer-dark-theme = true\n", ColorScheme::Dark},
        SchemeCase{"GtkDarkTheme", SchemeFromGtkSettings,
                   "[Settings]\ngtk-application-prefer-dark-theme=0\ngtk-theme-name=Adwaita-dark\n",
                   ColorScheme::Dark},
        SchemeCase{"GtkLightTheme", SchemeFromGtkSettings, "[Settings]\ngtk-theme-name=Adwaita\n",
                   ColorScheme::Light},
        SchemeCase{"GtkOtherSection", SchemeFromGtkSettings,
                   "[Other]\ngtk-application-prefer-dark-theme=1\n", ColorScheme::Unknown},
        SchemeCase{"GtkNothingSaid", SchemeFromGtkSettings, "[Settings]\ngtk-font-name=Sans 10\n",
                   ColorScheme::Unknown}),
    CaseName());

// The portal's value comes wrapped in variants; the platform theme's palette
// says dark when its window is darker than its text.
TEST(DesktopScheme, FromThePortalAndThePlatformTheme)
{
    const auto wrapped = [](uint value) {
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))));
    };
    EXPECT_EQ(SchemeFromPortal(wrapped(1)), ColorScheme::Dark);
    EXPECT_EQ(SchemeFromPortal(wrapped(2)), ColorScheme::Light);
    EXPECT_EQ(SchemeFromPortal(wrapped(0)), ColorScheme::Unknown);
    EXPECT_EQ(SchemeFromPortal(QVariant(QStringLiteral("dark"))), ColorScheme::Unknown);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    EXPECT_EQ(SchemeFromPalette(palette), ColorScheme::Dark);
    palette.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(SchemeFromPalette(palette), ColorScheme::Light);
}

// 浅色 is light whatever the desktop; 跟随系统 is dark where the desktop
// prefers dark, and light where nothing says so.
TEST(Appearance, LightAsDesignedOrAsTheDesktopPrefers)
{
    QTemporaryDir config;
    const ScopedEnv configHome("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // No portal and no GNOME to ask here: only the file and the palette.
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const ScopedEnv path("PATH", QFile::encodeName(config.path()));
    const QPalette before = QApplication::palette();
    const auto lightness = [] {
        return QApplication::palette().color(QPalette::Window).lightness();
    };
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);

    AppearanceKeeper keeper(light, {});
    EXPECT_EQ(keeper.Style(), QStringLiteral("Light"));
    keeper.Apply(AlarmSettings::Appearance::System);
    EXPECT_EQ(keeper.Style(), QStringLiteral("Light")) << "nothing says dark";
    keeper.Apply(AlarmSettings::Appearance::Light);

    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("gtk-3.0")));
    QFile ini(config.filePath(QStringLiteral("gtk-3.0/settings.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\ngtk-application-prefer-dark-theme=1\n");
    ini.close();
    keeper.Apply(AlarmSettings::Appearance::Light);
    EXPECT_GT(lightness(), 200) << "light whatever the desktop";
    keeper.Apply(AlarmSettings::Appearance::System);
    EXPECT_EQ(keeper.Style(), QStringLiteral("Night"));
    EXPECT_LT(lightness(), 80);
    keeper.Apply(AlarmSettings::Appearance::Light);
    EXPECT_EQ(keeper.Style(), QStringLiteral("Light"));
    EXPECT_GT(lightness(), 200);
    QApplication::setPalette(before);
}

} // namespace
