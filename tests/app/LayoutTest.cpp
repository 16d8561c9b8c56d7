/*
 * Pins the window's design to fixed numbers and checks what becomes of it on screens too small for
 * it. A table of controls is compared with the live widgets by object name, and the same
 * comparison runs again after ScreenFit has shrunk the window and let it grow back. The pages
 * behind the first get their controls when first opened, so tests that look inside them open them
 * beforehand. Tab order is read off Qt's focus chain, once against a fixed list and elsewhere
 * against the order noted before shrinking.
 */
#include "CaseName.h"
#include "RepeatBox.h"
#include "ScreenFit.h"
#include "SettingsPage.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

namespace {

// One control as the design has it. The name and parent are Qt object names, and the parent is the
// direct one, since the geometry is relative to it. A row that leaves out the last two fields
// expects a control that is enabled and not hidden.
struct ControlRow
{
    const char* name;
    const char* parent;
    QRect geometry;
    // An empty string is not the same as nullptr: it demands an empty text, as for EditSystime.
    const char* text; // caption, edit text or spin value; nullptr: not checked
    bool enabled = true;
    bool hidden = false;
};

// The layout tables, pixels at 96 dpi, relative to the parent.
const ControlRow kControls[] = {
    {"PageControl1", "TForm1", {0, 0, 335, 452}, nullptr},
    {"Button_Update", "TForm1", {84, 454, 75, 25}, "更新"},
    {"Button2", "TForm1", {165, 454, 75, 25}, "退出"},
    {"Button_SYSICO", "TForm1", {246, 454, 75, 25}, "托盘"},
    {"Edit_SoftVer", "TForm1", {8, 454, 121, 20}, "1.0.20200203", true, true},
    {"StatusBar1", "TForm1", {0, 489, 335, 19}, nullptr},
    {"Edit1", "TabSheet3", {10, 27, 33, 24}, "00"},
    {"Edit2", "TabSheet3", {58, 27, 33, 24}, "00"},
    {"Edit3", "TabSheet3", {106, 27, 33, 24}, "00"},
    {"Label3", "TabSheet3", {49, 30, 64, 16}, ":     : "},
    {"Button3", "TabSheet3", {145, 26, 75, 25}, "添加"},
    {"Button7", "TabSheet3", {226, 26, 75, 25}, "编辑", false},
    {"EditSystime", "TabSheet3", {10, 57, 129, 24}, "", false},
    {"Button6", "TabSheet3", {145, 57, 25, 25}, "↑"},
    {"LabeledEditTS", "TabSheet3", {10, 103, 129, 20}, ""},
    {"LabeledEditTS_EditLabel", "TabSheet3", {10, 88, 48, 12}, "提示内容"},
    {"Button5", "TabSheet3", {64, 137, 75, 25}, "删除"},
    {"Button4", "TabSheet3", {169, 137, 75, 25}, "知道了"},
    {"ListBox1", "TabSheet3", {0, 168, 327, 253}, nullptr},
    {"GroupBox2", "TabSheet1", {0, 0, 327, 421}, "倒计时"},
    {"SpinEdit1", "GroupBox2", {77, 78, 49, 21}, "0"},
    {"SpinEdit2", "GroupBox2", {132, 78, 49, 21}, "0"},
    {"SpinEdit3", "GroupBox2", {187, 78, 49, 21}, "60"},
    {"Label1", "GroupBox2", {46, 167, 222, 42}, "00:00:00"},
    {"Button1", "GroupBox2", {61, 274, 199, 39}, "开始"},
    {"GroupBox1", "TabSheet2", {0, 0, 327, 421}, ""},
    {"Label2", "GroupBox1", {104, 168, 135, 16}, "vellidor.test "},
};

// Gives the text that a table row is compared with, by the kind of widget. A spin box gives its
// bare value, so "60" is compared without any prefix or suffix. A widget of another kind gives a
// marker that no row expects, so naming a text for it in the table fails instead of passing as
// empty.
QString TextOf(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return QStringLiteral("<no text>");
}

// A page's controls are there once it has been opened.
void OpenEveryPage(TForm1& f)
{
    // Runs backwards so that it ends on page 0, the page the window starts on.
    for (int page = f.PageControl1->count() - 1; page >= 0; --page)
        f.PageControl1->setCurrentIndex(page);
}

// Needs the pages opened first, or their controls are not found. A missing control ends the
// comparison at that row, because ASSERT returns from this function; the calling test still goes
// on.
void ExpectTheLayoutTables(TForm1& f)
{
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        auto* w = f.findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        // The search by name goes through all depths, so a control that landed on the wrong page
        // would still be found; this line catches it.
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(w->geometry(), row.geometry);
        if (row.text) {
            EXPECT_EQ(TextOf(w), QString::fromUtf8(row.text));
        }
        EXPECT_EQ(w->isEnabled(), row.enabled);
        // isHidden() is true for a control hidden in its own right, not for one whose page is
        // merely behind another, so all pages can be checked without switching between them.
        EXPECT_EQ(w->isHidden(), row.hidden);
    }
}

} // namespace

TEST_F(WindowTest, EveryControlMatchesTheLayoutTables)
{
    TForm1& f = Open();
    OpenEveryPage(f);
    ExpectTheLayoutTables(f);
}

TEST_F(WindowTest, WindowFramePagesAndSettings)
{
    TForm1& f = Open();
    // The height is where the status bar starts plus its own height: 489 + 19 = 508.
    EXPECT_EQ(f.size(), QSize(335, 508));
    EXPECT_EQ(f.minimumSize(), f.maximumSize()); // not resizable
    const Qt::WindowFlags flags = f.windowFlags();
    // This hint turns off the default title bar buttons, so the window has just those it asks for
    // by name.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    // The three pages of the layout, then 设置.
    ASSERT_EQ(f.PageControl1->count(), 4);
    EXPECT_EQ(f.PageControl1->widget(0), f.TabSheet3);
    EXPECT_EQ(f.PageControl1->widget(1), f.TabSheet1);
    EXPECT_EQ(f.PageControl1->widget(2), f.TabSheet2);
    EXPECT_EQ(f.PageControl1->widget(3), f.SettingsSheet);
    EXPECT_EQ(f.PageControl1->tabText(3), QStringLiteral("设置"));
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("倒计时闹铃"));
    EXPECT_EQ(f.PageControl1->tabText(2), QStringLiteral("关于"));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet3);
    // These three checks must come before the pages are switched below, since opening a page
    // creates its controls.
    EXPECT_EQ(f.SpinEdit1, nullptr) << "the countdown page is filled when first opened";
    EXPECT_EQ(f.Label2, nullptr) << "the about page is filled when first opened";
    EXPECT_EQ(f.SettingsSheet->RingBox, nullptr) << "the settings page is filled when first opened";
    // Fills the countdown and about pages, whose spin boxes and labels are read from here on;
    // without it those pointers are still null.
    f.PageControl1->setCurrentWidget(f.TabSheet1);
    f.PageControl1->setCurrentWidget(f.TabSheet2);

    EXPECT_EQ(f.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(f.SpinEdit1->maximum(), 9999);
    EXPECT_EQ(f.SpinEdit2->maximum(), 60);
    EXPECT_EQ(f.SpinEdit3->maximum(), 60);
    EXPECT_EQ(f.Label1->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(f.Label1->font().bold());
    EXPECT_EQ(f.Label1->font().pixelSize(), 29);
    EXPECT_TRUE(f.Label2->font().bold());
    EXPECT_EQ(f.Label2->font().pixelSize(), 16);
    EXPECT_EQ(f.Edit1->font().pixelSize(), 16);
    EXPECT_EQ(f.Button3->font().pixelSize(), 12);
    EXPECT_TRUE(f.font().families().contains(QStringLiteral("宋体")));
    EXPECT_FALSE(f.Timer1->isActive());

    // The four entries keep their order; 开机启动 comes after them. (What
    // silences a ring shows above them only while one sounds.)
    QList<QAction*> shown = f.PopupMenu1->actions();
    // actions() lists invisible actions too. They are dropped from this copy, not from the menu,
    // so that the positions below are those the user sees.
    shown.removeIf([](const QAction* a) { return !a->isVisible(); });
    // Fatal, because the lines below index up to 4.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.at(4), f.LoginStartItem);
    EXPECT_EQ(f.LoginStartItem->text(), QStringLiteral("开机启动"));
    EXPECT_TRUE(f.LoginStartItem->isCheckable());
    const QStringList captions = {QStringLiteral("显示"), QStringLiteral("隐藏"),
                                  QStringLiteral("退出"), QStringLiteral("关于")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown.at(i)->text(), captions.at(i));
    EXPECT_EQ(shown.at(0), f.N1);
    EXPECT_EQ(shown.at(3), f.N4);
    EXPECT_EQ(f.TrayIcon1->contextMenu(), f.PopupMenu1);
}

TEST_F(WindowTest, EveryControlHasANameAScreenReaderCanSayAndTabFollowsTheEye)
{
    TForm1& f = Open();
    for (QWidget* w : f.findChildren<QWidget*>()) {
        // Buttons and tabs are left out because they bring texts of their own. isVisibleTo() asks
        // whether the widget would show if the window did, so this works before the window is
        // shown and passes over the pages behind the current one.
        if (w->focusPolicy() & Qt::TabFocus && !qobject_cast<QAbstractButton*>(w) &&
            !qobject_cast<QTabBar*>(w) && !qobject_cast<QTabWidget*>(w) && w->isVisibleTo(&f)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    EXPECT_EQ(f.Button6->toolTip(), QStringLiteral("填入当前时间"));

    // The design starts with this button disabled, and the walk below skips disabled widgets, so
    // it would be missing from its place in the order.
    f.Button7->setEnabled(true);
    f.show();
    const QList<QWidget*> order = {f.Edit1,      f.Edit2,        f.Edit3,    f.LabeledEditTS,
                                   f.RepeatBox1, f.Button3,      f.Button7,  f.Button6,
                                   f.Button5,    f.Button4,      f.ListBox1, f.Button_Update,
                                   f.Button2,    f.Button_SYSICO};
    // Compares neighbours: 14 widgets give 13 steps, and where Tab goes after the last one is left
    // open.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        // Skip what Tab skips on this page: hidden pages and the disabled clock field.
        while (!next->isVisibleTo(&f) || !next->isEnabled() ||
               !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1])
            << order[i]->objectName().toStdString() << " -> " << next->objectName().toStdString();
    }
}

// The window manager is told of a title bar and a minimise button but no
// window menu, each time the window is shown.
TEST_F(WindowTest, NoWindowMenuIsAskedFor)
{
    TForm1& f = Open();
    LeaveOutWindowMenu(&f);
    // The second round shows the window again after a hide, to see that the flags hold beyond the
    // first showing.
    for (int shown = 0; shown < 2; ++shown) {
        f.show();
        // Reads the flags of the native window, which are what the platform gets, rather than the
        // widget's own. The handle exists once the window has been shown, so show() comes first.
        const Qt::WindowFlags flags = f.windowHandle()->flags();
        EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        f.hide();
    }
}

struct Placement
{
    const char* name;
    QRect available;
    QPoint expected;
    // googletest finds this through the argument's type and prints a failing case as its rectangle
    // instead of as raw bytes.
    friend void PrintTo(const Placement& c, std::ostream* os) { PrintTo(c.available, os); }
};

class WindowPlacement : public ::testing::TestWithParam<Placement>
{};

// Half the space left over goes before the window, rounded down, and a negative share counts as 0.
// On 1280x800 that is (1280 - 335) / 2 = 472 and (800 - 508) / 2 = 146. At 640x400 the height
// would give -54, so the top stays at 0. On the second screen the offsets are added to its corner:
// 1280 + 472 = 1752 and 24 + 134 = 158.
TEST_P(WindowPlacement, CentredButNeverOffTheTopOrLeft)
{
    EXPECT_EQ(PlaceOnScreen(QSize(335, 508), GetParam().available), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlacement,
    ::testing::Values(
        Placement{"Centred", QRect(0, 0, 1280, 800), QPoint(472, 146)},
        // QT_SCALE_FACTOR=2 on 1280x800: 640x400 logical pixels.
        Placement{"ScaledByTwo", QRect(0, 0, 640, 400), QPoint(152, 0)},
        Placement{"ScreenSmallerThanTheWindow", QRect(0, 30, 300, 400), QPoint(0, 30)},
        Placement{"SecondScreenWithAPanel", QRect(1280, 24, 1280, 776), QPoint(1752, 158)}),
    CaseName());

namespace {

struct SmallScreen
{
    const char* name;
    QRect available;
    friend void PrintTo(const SmallScreen& c, std::ostream* os) { PrintTo(c.available, os); }
};

// The controls Tab stops at on each page, in their order from 更新 on.
QList<QStringList> TabStops(TForm1& f)
{
    QList<QStringList> pages;
    // Walking the pages changes the current one, so it is noted here and put back at the end; the
    // caller finds the window on the page it left.
    const int current = f.PageControl1->currentIndex();
    for (int page = 0; page < f.PageControl1->count(); ++page) {
        f.PageControl1->setCurrentIndex(page);
        QStringList stops;
        // This button lies outside the pages, so it is a stop whichever page is current and can
        // serve as start and end of the walk.
        QWidget* w = f.Button_Update;
        // The focus chain is a ring. The test comes after the step because the walk starts on the
        // very widget that ends it.
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&f) && w->isEnabled())
                stops.append(w->objectName());
            w = w->nextInFocusChain();
        } while (w != f.Button_Update);
        pages.append(stops);
    }
    f.PageControl1->setCurrentIndex(current);
    return pages;
}

// WindowTest already is a googletest fixture, so the parameter comes in through the bare
// interface; TestWithParam would bring in a second Test base.
class WindowOnASmallScreen : public WindowTest, public ::testing::WithParamInterface<SmallScreen>
{};

// Where the design does not fit, the pages scroll at the design's layout and
// the row below them stays in the window; Tab goes the same way. Where it
// fits again, the design is back.
TEST_P(WindowOnASmallScreen, PagesScrollAndTheRowBelowStaysUntilTheDesignFitsAgain)
{
    TForm1& f = Open();
    OpenEveryPage(f);
    // Taken before ScreenFit exists, as the order that both the shrunk and the restored window
    // must match.
    const QList<QStringList> stops = TabStops(f);
    auto* fit = new ScreenFit(&f, f.PageControl1);
    ASSERT_EQ(fit->Scroller(), nullptr) << "the test screen fits the design";
    const QRect area = GetParam().available;
    fit->FitTo(area);
    // The window must lie inside the area given, not merely be small enough: the area may start
    // below a panel or away from the left edge.
    EXPECT_TRUE(area.contains(f.geometry())) << ::testing::PrintToString(f.geometry());
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "still not resizable";
    for (QWidget* w : std::initializer_list<QWidget*>{f.Button_Update, f.Button2, f.Button_SYSICO,
                                                      f.StatusBar1}) {
        EXPECT_TRUE(f.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    // Fatal, since the next line uses the scroller. While it is there, the pages sit somewhere
    // inside it and not directly in the window.
    ASSERT_NE(fit->Scroller(), nullptr);
    EXPECT_TRUE(fit->Scroller()->isAncestorOf(f.PageControl1));
    EXPECT_EQ(f.PageControl1->size(), QSize(335, 452)) << "the pages keep the design's layout";
    EXPECT_EQ(TabStops(f), stops);

    // Large enough for 335x508, so the scroller has to go.
    fit->FitTo(QRect(0, 0, 1280, 800));
    EXPECT_EQ(fit->Scroller(), nullptr);
    EXPECT_EQ(f.size(), QSize(335, 508));
    // The table also names TForm1 as the direct parent of PageControl1, so this fails if the pages
    // were left inside a leftover container.
    ExpectTheLayoutTables(f);
    EXPECT_EQ(TabStops(f), stops);
}

// Every control of every page comes into sight as it takes the focus.
TEST_P(WindowOnASmallScreen, TheFocusedControlIsScrolledIntoSight)
{
    TForm1& f = Open();
    auto* fit = new ScreenFit(&f, f.PageControl1);
    // Shown, it fits itself to the test's own screen first.
    f.show();
    fit->FitTo(GetParam().available);
    // A widget takes the focus at once only in the active window; otherwise setFocus() below would
    // scroll nothing.
    QApplication::setActiveWindow(&f);
    QScrollArea* scroller = fit->Scroller();
    ASSERT_NE(scroller, nullptr);
    const QRect view = scroller->viewport()->rect();
    int seen = 0;
    for (int page = 0; page < f.PageControl1->count(); ++page) {
        // The page must be the current one, or its controls are not visible and the loop below
        // skips them.
        f.PageControl1->setCurrentIndex(page);
        for (QWidget* w : f.PageControl1->widget(page)->findChildren<QWidget*>()) {
            // A control larger than the view cannot be wholly in sight, so it is passed over. At
            // 320x200 this goes for ListBox1, which is 327 wide.
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
                w->width() > view.width() || w->height() > view.height())
                continue;
            w->setFocus(Qt::TabFocusReason);
            // Where the control lies in the viewport after scrolling; the whole control has to be
            // inside, not just an edge of it.
            const QRect at(w->mapTo(scroller->viewport(), QPoint()), w->size());
            EXPECT_TRUE(view.contains(at))
                << w->objectName().toStdString() << " at " << ::testing::PrintToString(at);
            ++seen;
        }
    }
    // Guards the test itself: if the conditions above skipped nearly everything, the loop would
    // pass without having checked much.
    EXPECT_GT(seen, 20);
}

// Each area is too small for 335x508 in at least one direction, as the tests expect a scroller.
// 640x400 and 1280x440 lack height, 300x800 lacks width, and 320x200 lacks both. Two of them do
// not start at the origin, which shows whether the window follows the area's corner.
INSTANTIATE_TEST_SUITE_P(Screens, WindowOnASmallScreen,
                         ::testing::Values(
                             // QT_SCALE_FACTOR=2 on 1280x800: 640x400 logical pixels.
                             SmallScreen{"ScaledByTwo", QRect(0, 0, 640, 400)},
                             SmallScreen{"ScaledByFour", QRect(0, 0, 320, 200)},
                             SmallScreen{"TooNarrowOnly", QRect(100, 0, 300, 800)},
                             SmallScreen{"BelowAPanel", QRect(0, 30, 1280, 440)}),
                         CaseName());

} // namespace
