#include "FormSupport.h"

#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// A tab is a push button's panel; the current tab's is pressed in.
class ButtonTabStyle final : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element != CE_TabBarTabShape) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionButton button;
        button.QStyleOption::operator=(*option);
        button.state &= ~(State_Selected | State_HasFocus);
        button.state |= option->state & State_Selected ? State_Sunken | State_On : State_Raised;
        // A gap between neighbours, and above the page, as between buttons.
        button.rect = option->rect.adjusted(1, 1, -1, -3);
        QProxyStyle::drawPrimitive(PE_PanelButtonCommand, &button, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // No line runs under buttons.
        if (element == PE_FrameTabBarBase)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        // Every caption sits where a button's does, the current one too.
        if (metric == PM_TabBarTabShiftVertical || metric == PM_TabBarTabShiftHorizontal)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Takes the menu out of the flags the window manager is given whenever the
// window is shown: QWidget puts it back beside a minimise button.
class NoWindowMenu final : public QObject
{
public:
    explicit NoWindowMenu(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent before the window is mapped, so the window manager reads the
        // flags without the menu from the start.
        if (event->type() == QEvent::Show) {
            if (QWindow* handle = static_cast<QWidget*>(watched)->windowHandle())
                handle->setFlags(handle->flags() & ~Qt::WindowSystemMenuHint);
        }
        return false;
    }
};

} // namespace

void DrawTabsAsButtons(QTabWidget* pages)
{
    QTabBar* tabs = pages->tabBar();
    auto* style = new ButtonTabStyle();
    style->setParent(tabs);
    tabs->setStyle(style);
}

void LeaveOutWindowMenu(QWidget* window)
{
    new NoWindowMenu(window);
}

QFont CjkFont(const QStringList& preferred, int pixelSize, bool bold)
{
    QFont font;
    // The Windows fonts first, then the CJK fonts a Linux desktop carries, so
    // the Chinese captions never turn into boxes.
    font.setFamilies(preferred + QStringList{QStringLiteral("WenQuanYi Micro Hei"),
                                             QStringLiteral("Noto Sans CJK SC"),
                                             QStringLiteral("Droid Sans Fallback")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont SongTi(int pixelSize, bool bold)
{
    return CjkFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, pixelSize, bold);
}

// Tab moves from each control to the next in this order.
void ChainFocus(std::initializer_list<QWidget*> chain)
{
    for (auto it = chain.begin(); it + 1 != chain.end(); ++it)
        QWidget::setTabOrder(*it, *(it + 1));
}

AfterFirstFrame::AfterFirstFrame(QWidget* window, std::function<void()> step)
    : QObject(window), window_(window), step_(std::move(step))
{
    window->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        if (!window_->isVisible())
            Run();
    });
    // A window mapped but never exposed still gets its tray icon.
    QTimer::singleShot(kLongestWaitMs, this, &AfterFirstFrame::Run);
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Posted from the paint, so it runs once the frame has been flushed.
    if (watched == window_ && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &AfterFirstFrame::Run);
    return false;
}

void AfterFirstFrame::Run()
{
    if (std::exchange(done_, true))
        return;
    window_->removeEventFilter(this);
    deleteLater();
    step_();
}

QPoint PlaceOnScreen(const QSize& window, const QRect& available)
{
    // A window's position is that of its frame, title bar included.
    const QPoint centred = available.center() - QRect(QPoint(), window).center();
    const int x = std::clamp(centred.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - window.width()));
    const int y = std::clamp(centred.y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - window.height()));
    return {x, y};
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
