// The floor that Vellidor's whole-program figures are measured against: the
// least a Qt Widgets program with a ticking clock costs. One window, a list,
// a label set once a second; nothing else.
//
//   vellidor_floor [--hidden-label] [--hide-window] [--at X,Y]
//
// --hidden-label  the label sits on the second tab, which is never shown, so
//                 the tick changes its text but nothing is repainted
// --hide-window   the window is never shown (the timer still ticks)
// --at X,Y        where the window's top-left corner goes

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPoint>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    bool hiddenLabel = false;
    bool hideWindow = false;
    QPoint at(20, 20);
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--hidden-label")) {
            hiddenLabel = true;
        } else if (args[i] == QLatin1String("--hide-window")) {
            hideWindow = true;
        } else if (args[i] == QLatin1String("--at") && i + 1 < args.size() &&
                   ParsePoint(args[i + 1], &at)) {
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: vellidor_floor [--hidden-label] [--hide-window] [--at X,Y]\n");
            return 2;
        }
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("vellidor-floor"));
    // As large as Vellidor's window, so both flush the same area when shown.
    window.resize(335, 508);
    window.move(at);

    auto* tabs = new QTabWidget(&window);
    (new QVBoxLayout(&window))->addWidget(tabs);
    auto* listPage = new QWidget(tabs);
    auto* listLayout = new QVBoxLayout(listPage);
    auto* labelPage = new QWidget(tabs);
    auto* labelLayout = new QVBoxLayout(labelPage);
    tabs->addTab(listPage, QStringLiteral("闹铃"));
    tabs->addTab(labelPage, QStringLiteral("时钟"));

    auto* list = new QListWidget(listPage);
    // Chinese text, as in Vellidor's list, so the same CJK font is loaded.
    for (const char* entry : {"07:30:00=开会", "12:00:00=午饭", "18:45:30=回家"})
        list->addItem(QString::fromUtf8(entry));
    listLayout->addWidget(list);

    auto* label = new QLabel(hiddenLabel ? labelPage : listPage);
    (hiddenLabel ? labelLayout : listLayout)->addWidget(label);
    const auto tick = [label] {
        label->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    };
    tick();
    QTimer timer;
    timer.setInterval(1000);
    QObject::connect(&timer, &QTimer::timeout, label, tick);
    timer.start();

    if (!hideWindow)
        window.show();
    return QApplication::exec();
}
