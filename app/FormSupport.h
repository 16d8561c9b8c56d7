#pragma once

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>

class QTabWidget;

// What the window's look and start-up are made of.

// Sets a text only when it changes, so an idle window repaints nothing; true
// when it changed.
template <typename W> bool SetTextIfChanged(W* widget, const QString& text)
{
    if (widget->text() == text)
        return false;
    widget->setText(text);
    return true;
}

// The preferred fonts first, then the CJK fonts a Linux desktop carries, so
// the Chinese captions never turn into boxes.
QFont CjkFont(const QStringList& preferred, int pixelSize, bool bold = false);
// SimSun, as the window is laid out for.
QFont SongTi(int pixelSize, bool bold = false);

// Tab moves from each control to the next in this order.
void ChainFocus(std::initializer_list<QWidget*> chain);

// The error box text: message plus a full stop when its last character's code
// is above that of ".".
QString ErrorBoxText(const QString& message);

// Where the fixed-size window goes: centred in the available area, but never
// with its title bar or its left edge off screen.
QPoint PlaceOnScreen(const QSize& window, const QRect& available);

// The pages' tabs drawn as push buttons, the current one pressed in, as the
// design shows them; still a tab bar to the keyboard and to screen readers.
void DrawTabsAsButtons(QTabWidget* pages);

// The window asks the window manager for no window menu, as designed, and
// keeps its title bar and its buttons.
void LeaveOutWindowMenu(QWidget* window);

// Runs a step once the window's first frame has been drawn, or at the event
// loop's first pass when the window is not shown by then (a copy started in
// the tray, or a box at start-up running its own loop).
class AfterFirstFrame final : public QObject
{
public:
    AfterFirstFrame(QWidget* window, std::function<void()> step);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kLongestWaitMs = 1000;

    void Run();

    QWidget* const window_;
    const std::function<void()> step_;
    bool done_ = false;
};
