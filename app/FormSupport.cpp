#include "FormSupport.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <utility>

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
