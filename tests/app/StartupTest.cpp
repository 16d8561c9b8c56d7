#include "AppStyle.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

TEST_F(WindowTest, FormCreateSetsIdentityTrayLauncherAndLoadsTheList)
{
    WriteDat(QByteArrayLiteral("07:30:00=开会\r\n12:00:00=午饭\r\n"));
    // The launcher comes after the caption, before the list; the tray icon
    // waits for the first frame.
    launcher.onCall = [] {
        EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Vellidor1.0.20200203"));
        EXPECT_FALSE(Form1->TrayIcon1->isVisible());
        EXPECT_EQ(Form1->ListBox1->count(), 0);
    };
    TForm1& f = Open();

    EXPECT_EQ(SoftId, QStringLiteral("Quorvantel"));
    EXPECT_EQ(SoftName, QStringLiteral("Vellidor"));
    EXPECT_EQ(Form1, &f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Vellidor1.0.20200203"));
    EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Vellidor"));
    // The caption is the hint's first line; the next alarm may follow.
    EXPECT_EQ(f.TrayIcon1->toolTip().section(u'\n', 0, 0), QStringLiteral("Vellidor1.0.20200203"));
    EXPECT_TRUE(f.TrayIcon1->isVisible());
    EXPECT_FALSE(f.TrayIcon1->icon().isNull());
    // Every size the program carries was read, not just some.
    EXPECT_EQ(f.windowIcon().availableSizes().size(), 8);

    const QList<FakeLauncher::Call> expected = {
        {ExePath(), QStringLiteral("Vellidor"), QString(), -1}};
    EXPECT_EQ(launcher.calls, expected);

    EXPECT_EQ(Items(),
              (QStringList{QStringLiteral("07:30:00=开会"), QStringLiteral("12:00:00=午饭")}));
    EXPECT_TRUE(errors.boxes.isEmpty());
}

TEST_F(WindowTest, FirstStartWithoutTimeDatIsAnEmptyListWithoutABox)
{
    launcher.result = false; // a launcher that could not be written is not reported
    TForm1& f = Open();
    EXPECT_EQ(f.ListBox1->count(), 0);
    EXPECT_TRUE(errors.boxes.isEmpty());
    EXPECT_EQ(DatBytes(), QByteArrayLiteral("<missing>")); // nothing saved at start
}

TEST_F(WindowTest, UnreadableTimeDatShowsTheErrorAndTheWindowStillOpens)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("time.dat")));
    TForm1& f = Open();
    ASSERT_EQ(errors.boxes.size(), 1);
    EXPECT_TRUE(
        errors.boxes[0].startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(DatPath())))
        << errors.boxes[0].toStdString();
    EXPECT_EQ(f.ListBox1->count(), 0);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Vellidor1.0.20200203"));
}

// "退出" in the tray menu while the start-up box is open: the program's own
// event loop has not begun, so the window must say it is not to be shown.
TEST_F(WindowTest, ExitChosenWhileTheStartUpBoxIsOpenIsKept)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("time.dat")));
    errors.whileBoxOpen = [] {
        Form1->N3->trigger();
    };
    TForm1& f = Open();
    ASSERT_EQ(errors.boxes.size(), 1);
    EXPECT_TRUE(f.ExitRequested());
    EXPECT_FALSE(f.TrayIcon1->isVisible());
}

struct StyleCase
{
    const char* name;
    const char* folder;
    bool found;
    friend void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.folder << " " << c.name; }
};

class StyleLookup : public ::testing::TestWithParam<StyleCase>
{};

TEST_P(StyleLookup, FindsCarriedStylesIgnoringCaseOrReportsTheMissingOne)
{
    const StyleCase& c = GetParam();
    const QPalette plain = QApplication::palette();
    QStringList dialogs;
    const bool ok = TrySetStyle(
        QString::fromLatin1(c.name), [&](const QString& text) { dialogs.append(text); },
        QString::fromLatin1(c.folder));
    EXPECT_EQ(ok, c.found);
    if (c.found) {
        EXPECT_TRUE(dialogs.isEmpty());
        EXPECT_FALSE(qApp->styleSheet().isEmpty());
        qApp->setStyleSheet(QString());
        QApplication::setPalette(plain);
    } else {
        EXPECT_EQ(dialogs,
                  QStringList{QStringLiteral("Style '%1' not found").arg(QLatin1String(c.name))});
        EXPECT_TRUE(qApp->styleSheet().isEmpty()); // the plain look stays
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, StyleLookup,
                         ::testing::Values(StyleCase{"Light", ":/styles", true},
                                           StyleCase{"light", ":/styles", true},
                                           StyleCase{"LIGHT", ":/styles", true},
                                           StyleCase{"Dark", ":/styles", false},
                                           StyleCase{"Light", ":/no-such-folder", false}));

TEST(StyleFiles, OnlyStyleSheetsCountAndTheirSuffixIgnoresCase)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"Light.txt", "Light", "Dark.QSS"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("QWidget {}");
    }
    EXPECT_EQ(FindStyleFile(QStringLiteral("Light"), folder.path()), QString());
    EXPECT_EQ(FindStyleFile(QStringLiteral("dark"), folder.path()),
              folder.filePath(QStringLiteral("Dark.QSS")));
}

TEST_F(WindowTest, TheAboutPageSaysWhereTheListIsKept)
{
    TForm1& f = Open();
    auto* where = f.TabSheet2->findChild<QLabel*>(QStringLiteral("LabelListFile"));
    ASSERT_NE(where, nullptr);
    EXPECT_TRUE(where->text().contains(DatPath())) << where->text().toStdString();
}
