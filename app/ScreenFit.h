#pragma once

#include <QList>
#include <QMargins>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QScreen;
class QScrollArea;
class QWidget;

// Keeps every control of a fixed-size window within reach on a screen too
// small for its design (a scale factor of two on a laptop). Where the design
// does not fit the available area of the window's screen, the pages scroll
// inside what fits, at the design's layout, and the row below them (the
// buttons and the status bar) stays at the window's bottom; where it fits
// again (another screen, a smaller scale), the design comes back as it was.
class ScreenFit final : public QObject
{
public:
    // pages is the window's child that scrolls; the window's other children
    // are the row below it. The window is fitted to its screen at once.
    ScreenFit(QWidget* window, QWidget* pages);

    // Fits the window to an area of the screen, its frame included.
    void FitTo(const QRect& available);
    // What the pages scroll in; null while the design fits.
    QScrollArea* Scroller() const { return scroller_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed
    {
        QPointer<QWidget> widget;
        QRect designed;
    };

    void Refit();
    void WatchScreen(QScreen* screen);
    void Scroll(const QSize& size);
    void Restore();
    // The focused control is scrolled into view, however it got the focus.
    void FocusMoved(QWidget* now);

    QWidget* const window_;
    QWidget* const pages_;
    const QSize design_;
    const QRect pagesDesigned_;
    QList<Placed> row_;
    QScrollArea* scroller_ = nullptr;
    bool pagesFilled_ = false;
    QMargins frame_;
    QMetaObject::Connection screenWatch_;
    bool windowWatched_ = false;
};
