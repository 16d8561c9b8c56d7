#include "AppStyle.h"
#include "CaseName.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>

#include <optional>
#include <string>
#include <string_view>

using CaseNamePrinting::PrintTo;

TEST_F(WindowTest, FormCreateSetsIdentityTrayLauncherAndLoadsTheList)
{
    WriteDat(QByteArrayLiteral("07:30:00=开会\r\n12:00:00=午饭\r\n"));
    // The launcher comes after the caption, before the list; the tray icon
    // waits for the first frame.
    launcher.onCall = [] {
        EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Vellidor1.0.20200203"));
        EXPECT_TRUE(!Form1->TrayIcon1 || !Form1->TrayIcon1->isVisible());
        EXPECT_EQ(ListRows(*Form1).Count(), 0);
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
    // Every size a title bar, task bar or tray shows, and none larger: the
    // window manager is sent each one before the window maps.
    QList<int> sides;
    for (const QSize& size : f.windowIcon().availableSizes())
        sides.append(size.width());
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, QList<int>({16, 22, 24, 32, 48, 64}));

    const QList<FakeLauncher::Call> expected = {{ExePath(), QStringLiteral("Vellidor")}};
    EXPECT_EQ(launcher.calls, expected);

    EXPECT_EQ(Items(),
              (QStringList{QStringLiteral("07:30:00=开会"), QStringLiteral("12:00:00=午饭")}));
    EXPECT_TRUE(errors.boxes.isEmpty());
}

// A long list costs its rows' texts only for those on screen.
TEST_F(WindowTest, ALongListWorksOutOnlyTheRowsItShows)
{
    QByteArray list;
    for (int i = 0; i < 20000; ++i)
        list +=
            (i % 2 ? "#07:00:00/67=x" : "09:30:00/2020-02-03=y") + QByteArray::number(i) + "\r\n";
    WriteDat(list);
    TForm1& f = Open();
    f.show();
    QCoreApplication::processEvents();
    f.ListBox1->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows().Count(), 20000);
    EXPECT_EQ(Rows().Text(19999), QStringLiteral("（已暂停）07:00:00 周末 x19999"));
    EXPECT_LT(clock.nowReads, 1000);
}

TEST_F(WindowTest, FirstStartWithoutTimeDatIsAnEmptyListWithoutABox)
{
    launcher.result = false; // a launcher that could not be written is not reported
    Open();
    EXPECT_EQ(Rows().Count(), 0);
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
    EXPECT_EQ(Rows().Count(), 0);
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
    const QPalette applied = QApplication::palette();
    QApplication::setPalette(plain);
    if (c.found) {
        EXPECT_TRUE(dialogs.isEmpty());
        // The light look: its own face colour, and grey text when disabled.
        EXPECT_EQ(applied.color(QPalette::Active, QPalette::Window), QColor(0xf0, 0xf0, 0xf0));
        EXPECT_EQ(applied.color(QPalette::Inactive, QPalette::Window), QColor(0xf0, 0xf0, 0xf0));
        EXPECT_EQ(applied.color(QPalette::Disabled, QPalette::Text), QColor(0x9a, 0x9a, 0x9a));
        EXPECT_EQ(applied.color(QPalette::Active, QPalette::Text), QColor(0x1f, 0x1f, 0x1f));
    } else {
        EXPECT_EQ(dialogs,
                  QStringList{QStringLiteral("Style '%1' not found").arg(QLatin1String(c.name))});
        EXPECT_EQ(applied, plain); // the plain look stays
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, StyleLookup,
    ::testing::Values(StyleCase{"Light", ":/styles", true}, StyleCase{"light", ":/styles", true},
                      StyleCase{"LIGHT", ":/styles", true}, StyleCase{"Dark", ":/styles", false},
                      StyleCase{"Light", ":/no-such-folder", false}),
    [](const auto& info) {
        // The style's name as asked for, spelt as the case spells it.
        const bool carried = std::string_view(info.param.folder) == ":/styles";
        return info.param.name + std::string(carried ? "" : "InAMissingFolder");
    });

TEST(StyleFiles, OnlyPaletteFilesCountAndTheirSuffixIgnoresCase)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"Light.txt", "Light", "Light.qss", "Dark.PALETTE"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Window #000000\n");
    }
    EXPECT_EQ(FindStyleFile(QStringLiteral("Light"), folder.path()), QString());
    EXPECT_EQ(FindStyleFile(QStringLiteral("dark"), folder.path()),
              folder.filePath(QStringLiteral("Dark.PALETTE")));
}

struct PaletteCase
{
    const char* name;
    const char* text;
    bool readable;
};

class StylePalette : public ::testing::TestWithParam<PaletteCase>
{};

// A damaged style is refused whole, and one that is found but damaged is
// reported like a missing one.
TEST_P(StylePalette, ReadsEveryLineOrNothing)
{
    const PaletteCase& c = GetParam();
    const std::optional<QPalette> palette = ReadStylePalette(c.text);
    ASSERT_EQ(palette.has_value(), c.readable);
    if (palette) {
        EXPECT_EQ(palette->color(QPalette::Active, QPalette::Base), QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(palette->color(QPalette::Disabled, QPalette::Base), QColor(0x12, 0x34, 0x56));
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("Odd.palette")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.text);
    file.close();
    const QPalette plain = QApplication::palette();
    QStringList dialogs;
    EXPECT_EQ(TrySetStyle(
                  QStringLiteral("odd"), [&](const QString& text) { dialogs.append(text); },
                  folder.path()),
              c.readable);
    QApplication::setPalette(plain);
    EXPECT_EQ(dialogs.isEmpty(), c.readable);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StylePalette,
    ::testing::Values(
        PaletteCase{"EveryGroup", "# a comment\n\n  Base   #123456  \r\n", true},
        PaletteCase{"OneGroupAfterAll", "Base #123456\nActive WindowText #010203\n", true},
        PaletteCase{"UnknownRole", "Base #123456\nBackdrop #ffffff\n", false},
        PaletteCase{"UnknownGroup", "Base #123456\nFaded Text #ffffff\n", false},
        PaletteCase{"RoleCountIsNoRole", "Base #123456\nNColorRoles #ffffff\n", false},
        PaletteCase{"NamedColour", "Base #123456\nText red\n", false},
        PaletteCase{"BadColour", "Base #12345g\n", false}, PaletteCase{"NoColour", "Base\n", false},
        PaletteCase{"TooMuch", "Disabled Base #123456 #654321\n", false}),
    CaseName());

TEST_F(WindowTest, TheAboutPageSaysWhereTheListIsKept)
{
    TForm1& f = Open();
    f.PageControl1->setCurrentWidget(f.TabSheet2);
    auto* where = f.TabSheet2->findChild<QLabel*>(QStringLiteral("LabelListFile"));
    ASSERT_NE(where, nullptr);
    EXPECT_TRUE(where->text().contains(DatPath())) << where->text().toStdString();
}
