#include "Unit1.h"

#include "AlarmEntry.h"
#include "AppStyle.h"
#include "Notifier.h"
#include "ProductPage.h"
#include "Ring.h"
#include "Unit_Function.h"
#include "WebPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>

QString SoftName;
QString SoftId;
qint32 CountHours = 0;
qint32 CountMinutes = 0;
qint32 CountSeconds = 0;
TForm1* Form1 = nullptr;

namespace {

// The clock tick lands this long after the second boundary, so that the
// clock read in the tick already shows the new second.
constexpr int kTickPastBoundaryMs = 5;

// The tray keeps no more of a hint than this.
constexpr qsizetype kTrayHintMax = 127;

// Sets a text only when it changes, so an idle window repaints nothing.
template <typename W> void SetTextIfChanged(W* widget, const QString& text)
{
    if (widget->text() != text)
        widget->setText(text);
}

QFont CjkFont(const QStringList& preferred, int pixelSize, bool bold = false)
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

QFont SongTi(int pixelSize, bool bold = false)
{
    return CjkFont({QStringLiteral("宋体"), QStringLiteral("SimSun")}, pixelSize, bold);
}

} // namespace

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      services_(std::move(services))
{
    Form1 = this;
    setupUi(this);
    setFixedSize(335, 508);
    ApplyFonts();
    // A window without its own icon shows the application's; read the files
    // again only when there is none.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(AppIcon());

    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setMinimumWidth(50);
    StatusBar1->addWidget(StatusPanel0, 1);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Timer_SYSTIME = new QTimer(this);
    Timer_SYSTIME->setObjectName(QStringLiteral("Timer_SYSTIME"));
    Timer_SYSTIME->setSingleShot(true);
    Timer_SYSTIME->setTimerType(Qt::PreciseTimer);
    connect(Timer_SYSTIME, &QTimer::timeout, this, &TForm1::Timer_SYSTIMETimer);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("显示"));
    N2 = PopupMenu1->addAction(QStringLiteral("隐藏"));
    N3 = PopupMenu1->addAction(QStringLiteral("退出"));
    N4 = PopupMenu1->addAction(QStringLiteral("关于"));
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    N3->setObjectName(QStringLiteral("N3"));
    N4->setObjectName(QStringLiteral("N4"));
    connect(N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);

    TrayIcon1 = new QSystemTrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    TrayIcon1DblClick();
            });

    if (services_.createNotifier)
        NotificationCenter1 = services_.createNotifier(this);
    if (NotificationCenter1) {
        connect(NotificationCenter1, &Notifier::Activated, this,
                &TForm1::NotificationCenter1ReceiveLocalNotification);
        connect(NotificationCenter1, &Notifier::Failed, this,
                [this](const QString& message) { ShowError(message); });
    }

    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button_Update, &QPushButton::clicked, this, &TForm1::Button_UpdateClick);
    connect(Button_SYSICO, &QPushButton::clicked, this, &TForm1::Button_SYSICOClick);
    // A double-click anywhere on the list acts on the selected entry.
    ListBox1->viewport()->installEventFilter(this);

    // The clock runs from the window's creation on, before FormCreate.
    ArmSysTimer(services_.clock->Now());

    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ApplyFonts()
{
    setFont(SongTi(12));
    const QFont big = SongTi(16);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, EditSystime, ListBox1})
        w->setFont(big);
    // The two colons sit in the gaps between the time fields only when every
    // character is as wide as in SimSun (8 px at 16 px); a stand-in font is
    // spaced to match.
    QFont colons =
        CjkFont({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                 QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("DejaVu Sans Mono")},
                16);
    const int cell = QFontMetrics(colons).horizontalAdvance(QLatin1Char(' '));
    if (cell != 8)
        colons.setLetterSpacing(QFont::AbsoluteSpacing, 8 - cell);
    Label3->setFont(colons);
    Label1->setFont(
        CjkFont({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")}, 29, true));
    Label2->setFont(SongTi(16, true));
}

void TForm1::ShowError(const QString& message) noexcept
{
    try {
        const QString text = ErrorBoxText(message);
        // A second box over an open one would pile up, one per failing tick.
        if (errorBoxOpen_) {
            if (services_.errorLog) {
                services_.errorLog(text);
            } else {
                std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
                std::fflush(stderr);
            }
            return;
        }
        errorBoxOpen_ = true;
        const auto reopen = qScopeGuard([this] { errorBoxOpen_ = false; });
        if (services_.errorBox) {
            services_.errorBox(text);
        } else {
            QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                            QMessageBox::Ok, this);
            box.exec();
        }
    } catch (...) {
        std::fputs("error box failed\n", stderr);
    }
}

void TForm1::FormCreate()
{
    Guarded([&] {
        SoftId = QStringLiteral("Quorvantel");
        SoftName = QStringLiteral("Vellidor");
        setWindowTitle(SoftName + Edit_SoftVer->text());
        PageControl1->setTabText(0, SoftName);
        Label2->setText(services_.siteHost + u' ');
        // A longer host than the layout made room for grows the label rather
        // than losing its end.
        Label2->resize(std::max(Label2->width(), Label2->sizeHint().width()), Label2->height());
        TrayIcon1->setToolTip(windowTitle().left(kTrayHintMax));
        TrayIcon1->setIcon(windowIcon());
        TrayIcon1->show();
        // A launcher that cannot be written must not cost the alarm list.
        Guarded([&] {
            if (services_.createShortcut)
                services_.createShortcut(services_.executablePath, SoftName, QString(), -1);
        });
        LoadAlarmList();
    });
}

QString TForm1::AlarmPath() const
{
    if (!services_.alarmFilePath.isEmpty())
        return services_.alarmFilePath;
    return AlarmFilePath(services_.executablePath);
}

QStringList TForm1::AlarmItems() const
{
    QStringList items;
    items.reserve(ListBox1->count());
    for (int i = 0; i < ListBox1->count(); ++i)
        items.append(ListBox1->item(i)->text());
    return items;
}

void TForm1::LoadAlarmList()
{
    const QStringList lines = alarmFile_.Load(AlarmPath());
    ListBox1->clear();
    ListBox1->addItems(lines);
}

void TForm1::SaveAlarmList()
{
    alarmFile_.Save(AlarmPath(), AlarmItems());
}

int TForm1::SelectedRow() const
{
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    return selected.isEmpty() ? -1 : ListBox1->row(selected.first());
}

void TForm1::RemoveSelected()
{
    const int row = SelectedRow();
    if (row >= 0)
        delete ListBox1->takeItem(row);
}

void TForm1::ShowTimeFields(const TimeFields& fields)
{
    Edit1->setText(fields.hours);
    Edit2->setText(fields.minutes);
    Edit3->setText(fields.seconds);
}

void TForm1::ArmSysTimer(const QDateTime& now)
{
    Timer_SYSTIME->setInterval(1000 - now.time().msec() + kTickPastBoundaryMs);
    if (services_.startTimers)
        Timer_SYSTIME->start();
}

void TForm1::Timer_SYSTIMETimer()
{
    Guarded([&] {
        const QDateTime now = services_.clock->Now();
        // Re-armed first: an error below must not stop the clock.
        ArmSysTimer(now);
        // Hidden in the tray there is nothing to repaint; showing the window
        // brings both texts up to date.
        if (isVisible())
            RefreshClockTexts(now);

        const QStringList entries = AlarmItems();
        for (const QString& clockText : secondTracker_.Advance(now).clockTexts) {
            for (const int index : MatchingEntries(entries, clockText)) {
                const QString& entry = entries.at(index);
                services_.ring->PlayRing();
                if (NotificationCenter1 && NotificationCenter1->Available()) {
                    NotificationCenter1->Present(
                        {QStringLiteral("MyNotification") + EntryTime(entry),
                         QStringLiteral("信息提示"),
                         QStringLiteral("通知内容") + EntryMessage(entry)});
                }
            }
        }
    });
}

void TForm1::RefreshClockTexts(const QDateTime& now)
{
    if (const auto status = StatusText(now, QLocale::system()))
        SetTextIfChanged(StatusPanel0, *status);
    SetTextIfChanged(EditSystime, ClockText(now));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Guarded([&] { RefreshClockTexts(services_.clock->Now()); });
}

void TForm1::NotificationCenter1ReceiveLocalNotification(const QString& /*name*/)
{
    Guarded([&] { services_.ring->StopRing(); });
}

void TForm1::StoreEntry(bool replaceSelected)
{
    // A time that can never fire is refused before anything changes.
    const TimeFieldCheck check = CheckTimeFields(Edit1->text(), Edit2->text(), Edit3->text());
    if (!check.ok)
        throw AppError(check.error);
    SetTextIfChanged(Edit1, check.fields.hours);
    SetTextIfChanged(Edit2, check.fields.minutes);
    SetTextIfChanged(Edit3, check.fields.seconds);
    // A pasted line break or NUL would split the entry, or end the list, at
    // the next load: the message is one line, as the field shows it.
    const QString typed = LabeledEditTS->text();
    const auto lineEnd = std::find_if(typed.cbegin(), typed.cend(), [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar(0);
    });
    if (lineEnd != typed.cend())
        LabeledEditTS->setText(typed.left(lineEnd - typed.cbegin()));
    if (LabeledEditTS->text().isEmpty())
        LabeledEditTS->setText(QStringLiteral("无提示"));
    if (replaceSelected)
        RemoveSelected();
    ListBox1->addItem(ComposeEntry(check.fields.hours, check.fields.minutes, check.fields.seconds,
                                   LabeledEditTS->text()));
    SaveAlarmList();
}

void TForm1::Button3Click()
{
    Guarded([&] { StoreEntry(false); });
}

void TForm1::Button7Click()
{
    Guarded([&] {
        if (LabeledEditTS->text().isEmpty())
            return;
        StoreEntry(true);
    });
}

void TForm1::Button5Click()
{
    Guarded([&] {
        RemoveSelected();
        SaveAlarmList();
    });
}

void TForm1::ListBox1DblClick()
{
    Guarded([&] {
        const int row = SelectedRow();
        if (row < 0)
            return;
        const QString entry = ListBox1->item(row)->text();
        ShowTimeFields(EntryTimeFields(entry));
        LabeledEditTS->setText(EntryMessage(entry));
        Button7->setEnabled(true);
    });
}

void TForm1::Button6Click()
{
    Guarded([&] { ShowTimeFields(EntryTimeFields(ClockText(services_.clock->Now()))); });
}

void TForm1::Button4Click()
{
    Guarded([&] { services_.ring->StopRing(); });
}

void TForm1::SetTimer1(bool enabled, qint64 ms)
{
    timer1Enabled_ = enabled;
    if (!enabled) {
        Timer1->stop();
        return;
    }
    Timer1->setInterval(static_cast<int>(std::clamp<qint64>(ms, 1, 1000)));
    if (services_.startTimers)
        Timer1->start();
}

void TForm1::Button1Click()
{
    Guarded([&] {
        // Enter in a spin edit presses this button before the edit has taken
        // its text in; take it now, as typed.
        for (QSpinBox* spin : {SpinEdit1, SpinEdit2, SpinEdit3})
            spin->interpretText();
        CountHours = SpinEdit1->value();
        CountMinutes = SpinEdit2->value();
        CountSeconds = SpinEdit3->value();
        if (Button1->text() == QStringLiteral("开始")) {
            Button1->setText(QStringLiteral("停止"));
            const qint64 now = services_.clock->MonotonicMs();
            countdown_.Start(CountHours, CountMinutes, CountSeconds, now);
            SetTimer1(true, countdown_.MsUntilNextTick(now));
            Label1->setVisible(true);
        } else {
            Button1->setText(QStringLiteral("开始"));
            SetTimer1(false);
            countdown_.Stop();
            Label1->setText(QStringLiteral("00:00:00"));
            services_.ring->StopRing();
        }
    });
}

void TForm1::Timer1Timer()
{
    Guarded([&] {
        if (countdown_.state() != Countdown::State::Running) {
            SetTimer1(false);
            return;
        }
        const qint64 now = services_.clock->MonotonicMs();
        const Countdown::TickResult tick = countdown_.Tick(now);
        CountHours = static_cast<qint32>(tick.display.hours);
        CountMinutes = tick.display.minutes;
        CountSeconds = tick.display.seconds;
        if (tick.ring) {
            SetTimer1(false);
            Button1->setText(QStringLiteral("结束"));
            Label1->setText(QStringLiteral("00:00:00"));
            services_.ring->PlayRing();
            return;
        }
        SetTextIfChanged(Label1, Countdown::Format(tick.display));
        SetTimer1(true, countdown_.MsUntilNextTick(now));
    });
}

void TForm1::ExitProgram()
{
    close();
    // The window may be hidden in the tray, and closing a hidden window does
    // not end the event loop by itself.
    QuitProgram();
}

void TForm1::QuitProgram()
{
    exitRequested_ = true;
    TrayIcon1->hide();
    QCoreApplication::quit();
}

void TForm1::Button2Click()
{
    Guarded([&] { ExitProgram(); });
}

void TForm1::Button_UpdateClick()
{
    Guarded([&] {
        if (services_.urlOpener)
            services_.urlOpener->Open(
                ProductPageUrl(services_.siteHost, SoftId, Edit_SoftVer->text()));
    });
}

void TForm1::Button_SYSICOClick()
{
    N2Click();
}

void TForm1::TrayIcon1DblClick()
{
    N1Click();
}

void TForm1::N1Click()
{
    Guarded([&] {
        // Hiding first makes a visible window come back to the front too; a
        // minimized one would come back minimized.
        hide();
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    });
}

void TForm1::N2Click()
{
    Guarded([&] {
        HideTaskbarButton();
        hide();
    });
}

void TForm1::N3Click()
{
    Guarded([&] { ExitProgram(); });
}

void TForm1::N4Click()
{
    Button_UpdateClick();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Button1 is the default button of the countdown page: Enter left unused
    // by the focused control presses it while that page is shown.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier && PageControl1->currentWidget() == TabSheet1 &&
        Button1->isEnabled()) {
        event->accept();
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program, whichever way it was closed.
    event->accept();
    QuitProgram();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick)
        ListBox1DblClick();
    return QWidget::eventFilter(watched, event);
}
