// The floor that Vellidor's whole-program figures are measured against: the
// least a Qt Widgets program with this window's Chinese text and a ticking
// clock costs. One window of Vellidor's size in Vellidor's fonts, its
// captions in a label drawn once, and a clock label set once a second.
// Both labels have fixed sizes and no layout, so a tick repaints the clock's
// few pixels and relays nothing out. The captions are measured before the
// window is shown, as a layout measures its labels and as Vellidor's controls
// measure theirs, so that the window maps with the fonts of its text loaded;
// measured only when first painted, they would load after it had mapped, and
// its start-up would leave out the cost of its text. A click anywhere hides
// the window, as "托盘" hides Vellidor's; hidden, it does nothing at all.
//
//   vellidor_floor [--hide-window] [--at X,Y]
//
// --hide-window   the window is never shown
// --at X,Y        where the window's top-left corner goes

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

bool ParsePoint(const QString& text, QPoint* point)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool okX = false;
    bool okY = false;
    point->setX(parts[0].toInt(&okX));
    point->setY(parts[1].toInt(&okY));
    return okX && okY;
}

// Vellidor's window font: SimSun where there is one, else the CJK fonts a
// Linux desktop carries.
QFont SongTi(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Droid Sans Fallback")});
    font.setPixelSize(pixelSize);
    return font;
}

class FloorWindow final : public QWidget
{
public:
    FloorWindow()
    {
        setWindowTitle(QStringLiteral("vellidor-floor"));
        setFont(SongTi(12));
        setFixedSize(335, 508);

        auto* captions = new QLabel(this);
        captions->setWordWrap(true);
        captions->setText(QStringLiteral(
            "小时 分钟 秒 添加 编辑 当前时间 填入当前时间 提示内容 删除 知道了 提醒列表 "
            "倒计时闹铃 倒计时 开始 关于 更新 退出 托盘 07:30:00=开会 12:00:00=午饭"));
        captions->setGeometry(10, 10, 315, 120);
        captions->heightForWidth(captions->width());

        clock_ = new QLabel(this);
        clock_->setFont(SongTi(16));
        clock_->setGeometry(10, 140, 100, 24);
        // A fixed size: a new text repaints the label and asks no layout.
        clock_->setFixedSize(clock_->size());

        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &FloorWindow::Tick);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        Tick();
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        timer_->stop();
    }

    void mousePressEvent(QMouseEvent*) override { hide(); }

private:
    void Tick()
    {
        const QTime now = QTime::currentTime();
        clock_->setText(now.toString(QStringLiteral("hh:mm:ss")));
        // Just past the next second, as a clock that shows seconds wakes.
        timer_->start(1000 - now.msec() + 5);
    }

    QLabel* clock_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace

int main(int argc, char* argv[])
{
    // As Vellidor does: a repaint then sends no shared-memory completion
    // event back, which would wake the program once more per frame.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    bool hideWindow = false;
    QPoint at(20, 20);
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--hide-window")) {
            hideWindow = true;
        } else if (args[i] == QLatin1String("--at") && i + 1 < args.size() &&
                   ParsePoint(args[i + 1], &at)) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: vellidor_floor [--hide-window] [--at X,Y]\n");
            return 2;
        }
    }

    FloorWindow window;
    window.move(at);
    if (!hideWindow)
        window.show();
    return QApplication::exec();
}
