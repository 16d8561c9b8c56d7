#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QSystemTrayIcon;

// What a person does to the tray icon, told apart the same way on both kinds
// of tray. Qt reports a StatusNotifierItem host's single Activate and a single
// left click on an XEmbed icon alike (Trigger), and on an XEmbed icon reports a
// double-click only for the left button. An XEmbed icon is a widget Qt makes
// of its own, so its presence tells the two kinds apart, and watching it
// shows double-clicks with any button.
class TrayClicks : public QObject
{
    Q_OBJECT
public:
    // The icon must outlive this watcher (both children of the window).
    explicit TrayClicks(QSystemTrayIcon* icon, QObject* parent);

    // Whether the icon sits in an XEmbed tray (as opposed to a
    // StatusNotifierItem host, or no tray at all).
    static bool XEmbed();

Q_SIGNALS:
    // A double-click with any button on an XEmbed icon, or the single
    // Activate a StatusNotifierItem host sends.
    void ShowRequested();
    // The right button released once on an XEmbed icon, and no second press
    // followed within the double-click time.
    void MenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSystemTrayIcon* icon_;
    QTimer menuDelay_;
    QPoint menuAt_;
    bool inDoubleClick_ = false;
};
