/*
 * Fits a fixed-size window to the available area of its screen by switching between two layouts.
 * The constructor records the designed geometry; Refit then runs at once, on show, when the
 * frame's margins change, and when the screen or its available area changes. FitTo picks Restore
 * or Scroll and moves the window back inside the area. Both layouts are computed from the recorded
 * design, not from the current geometry, so repeated fits do not drift.
 */
#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// The window and its children must have their designed geometry by now, as it is recorded here
// once. A child added later is not in row_ and would not move with the row.
ScreenFit::ScreenFit(QWidget* window, QWidget* pages)
    : QObject(window), window_(window), pages_(pages), design_(window->size()),
      pagesDesigned_(pages->geometry())
{
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != pages && !child->isWindow())
            row_.append({child, child->geometry()});
    }
    window->installEventFilter(this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { FocusMoved(now); });
    Refit();
}

void ScreenFit::Refit()
{
    QScreen* screen = window_->screen();
    if (!screen)
        return;
    WatchScreen(screen);
    FitTo(screen->availableGeometry());
}

void ScreenFit::WatchScreen(QScreen* screen)
{
    // Without this, every Refit would add one more connection, and a screen the window has left
    // would still trigger fits.
    disconnect(screenWatch_);
    screenWatch_ = connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::Refit);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    if (event->type() == QEvent::Show) {
        // The native handle may not exist before the window is shown, so its signal is connected
        // here; windowWatched_ keeps later shows from connecting it again.
        if (QWindow* handle = window_->windowHandle(); handle && !windowWatched_) {
            windowWatched_ = true;
            connect(handle, &QWindow::screenChanged, this, &ScreenFit::Refit);
        }
        Refit();
    } else if (event->type() == QEvent::Move) {
        // The frame is known once the window manager has put it around the
        // window, and the title bar takes its height from what fits.
        if (QWindow* handle = window_->windowHandle(); handle && handle->frameMargins() != frame_)
            Refit();
    }
    return false;
}

void ScreenFit::FitTo(const QRect& available)
{
    // Until the window is visible, frame_ keeps its last value, at first zero margins.
    if (QWindow* handle = window_->windowHandle(); handle && window_->isVisible())
        frame_ = handle->frameMargins();
    const QSize room = available.size().shrunkBy(frame_);
    if (design_.width() <= room.width() && design_.height() <= room.height()) {
        Restore();
    } else {
        const int bar = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
        // bottom() is the last pixel row inside the pages, hence the extra 1: a design 400 high
        // with pages in rows 0 to 299 leaves 400 - 299 - 1 = 100 for the row.
        const int rowHeight = design_.height() - pagesDesigned_.bottom() - 1;
        // Some of the pages stays in sight however small the screen.
        const int height = std::clamp(room.height(), rowHeight + 4 * bar, design_.height());
        // The vertical bar would cover part of the pages, so the window grows by its width where
        // there is room. With a 600 by 400 design, pages 300 high, a row of 100, a bar of 16 and
        // room for 700 by 350, 300 > 250 holds and the width becomes 616.
        const bool scrolls = pagesDesigned_.height() > height - rowHeight;
        const int width =
            std::max(std::min(room.width(), design_.width() + (scrolls ? bar : 0)), 8 * bar);
        Scroll({width, height});
    }
    // Back within the area, where the new size would leave it across an edge.
    const QSize outer = window_->size().grownBy(frame_);
    const QPoint at = window_->pos();
    // The inner max keeps the clamp's bounds in order when the window is larger than the area; the
    // left and top edges then win. In an area 800 wide from 0, a window 300 wide at x = 600 moves
    // to 500.
    const QPoint within(
        std::clamp(at.x(), available.left(),
                   std::max(available.left(), available.right() + 1 - outer.width())),
        std::clamp(at.y(), available.top(),
                   std::max(available.top(), available.bottom() + 1 - outer.height())));
    if (within != at)
        window_->move(within);
}

void ScreenFit::Scroll(const QSize& size)
{
    if (!scroller_) {
        scroller_ = new QScrollArea(window_);
        scroller_->setObjectName(QStringLiteral("PageScroll"));
        scroller_->setAccessibleName(QStringLiteral("页面"));
        scroller_->verticalScrollBar()->setAccessibleName(QStringLiteral("上下滚动"));
        scroller_->horizontalScrollBar()->setAccessibleName(QStringLiteral("左右滚动"));
        scroller_->setFrameShape(QFrame::NoFrame);
        // Tab goes from control to control; the scroll follows the focus.
        scroller_->setFocusPolicy(Qt::NoFocus);
        // setWidget turns the background fill on, so the old value is read first for Restore.
        pagesFilled_ = pages_->autoFillBackground();
        scroller_->setWidget(pages_);
        pages_->show();
        scroller_->show();
    }
    const int rowTop = pagesDesigned_.bottom() + 1;
    scroller_->setGeometry(0, 0, size.width(), size.height() - (design_.height() - rowTop));
    // The row keeps its place below the pages; narrower than designed, it
    // moves left as far as its leftmost control allows.
    int left = design_.width();
    for (const Placed& placed : std::as_const(row_)) {
        if (placed.widget && !placed.widget->isHidden() &&
            placed.designed.width() < design_.width())
            left = std::min(left, placed.designed.left());
    }
    // With a design of 600, a window of 500 and the leftmost control at 40, dx is -40, not -100,
    // so that control stops at the edge. A control at 150 would allow the full -100.
    const int dx = std::min(0, std::max(size.width() - design_.width(), -left));
    const int dy = size.height() - design_.height();
    for (const Placed& placed : std::as_const(row_)) {
        // The pointer is null once its control has been deleted.
        if (!placed.widget)
            continue;
        // What spans the design's width (the status bar) spans the window's.
        if (placed.designed.left() == 0 && placed.designed.width() == design_.width())
            placed.widget->setGeometry(0, placed.designed.top() + dy, size.width(),
                                       placed.designed.height());
        else
            placed.widget->setGeometry(placed.designed.translated(dx, dy));
    }
    window_->setFixedSize(size);
}

void ScreenFit::Restore()
{
    if (!scroller_)
        return;
    // The scroll area owns the pages since setWidget; they must be taken out before it is deleted,
    // or they would go with it.
    QWidget* pages = scroller_->takeWidget();
    pages->setParent(window_);
    pages->setAutoFillBackground(pagesFilled_);
    pages->setGeometry(pagesDesigned_);
    // First among the window's children again, as designed.
    pages->lower();
    // Changing the parent hides a widget, so the pages have to be shown again.
    pages->show();
    delete scroller_;
    scroller_ = nullptr;
    for (const Placed& placed : std::as_const(row_)) {
        if (placed.widget)
            placed.widget->setGeometry(placed.designed);
    }
    window_->setFixedSize(design_);
}

void ScreenFit::FocusMoved(QWidget* now)
{
    if (scroller_ && now && pages_->isAncestorOf(now))
        scroller_->ensureWidgetVisible(now, 8, 8);
}
