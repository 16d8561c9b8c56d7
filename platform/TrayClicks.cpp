/*
 * Turns clicks on the tray icon into requests to show the window or open the menu. Where the icon
 * is an XEmbed widget, a filter on the whole application reads its mouse events; elsewhere the
 * icon's own activated signal asks for the window. A right click's menu waits out the double-click
 * interval, so that a second press can still cancel it.
 */
#include "TrayClicks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

#include <utility>

namespace {

// Qt keeps this widget's class private, so it can only be told by its name.
bool IsXEmbedIcon(const QObject* object)
{
    return object->isWidgetType() &&
           qstrcmp(object->metaObject()->className(), "QSystemTrayIconSys") == 0;
}

} // namespace

TrayClicks::TrayClicks(QSystemTrayIcon* icon, QObject* parent) : QObject(parent), icon_(icon)
{
    menuDelay_.setSingleShot(true);
    menuDelay_.setInterval(QApplication::doubleClickInterval());
    connect(&menuDelay_, &QTimer::timeout, this, [this] { Q_EMIT MenuRequested(menuAt_); });
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // XEmbed double-clicks come through the filter below.
                const bool activation =
                    reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
                if (activation && !XEmbed())
                    Q_EMIT ShowRequested();
            });
    // The XEmbed icon is made, and made again, whenever a tray appears.
    qApp->installEventFilter(this);
}

bool TrayClicks::XEmbed()
{
    // Looked up at each activation, as the widget can come and go with the tray.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.cbegin(), widgets.cend(), IsXEmbedIcon);
}

bool TrayClicks::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return false;
    if (!IsXEmbedIcon(watched))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonDblClick:
        menuDelay_.stop();
        // The release that ends a double-click opens no menu.
        inDoubleClick_ = true;
        Q_EMIT ShowRequested();
        return true;
    case QEvent::MouseButtonPress:
        // The menu waits for the release; a second press makes a double-click.
        if (mouse->button() == Qt::RightButton) {
            menuDelay_.stop();
            return true;
        }
        return mouse->button() == Qt::MiddleButton;
    case QEvent::MouseButtonRelease:
        // A right double-click arrives as press, release (starts the delay), double-click (stops
        // it, sets the flag), release. The flag swallows that last release and is cleared by it,
        // so the next click counts again.
        if (std::exchange(inDoubleClick_, false))
            return true;
        if (mouse->button() == Qt::RightButton) {
            // Kept for the timer, which fires after this event is gone.
            menuAt_ = mouse->globalPosition().toPoint();
            menuDelay_.start();
            return true;
        }
        return false;
    default:
        return false;
    }
}
