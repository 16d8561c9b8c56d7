#include "Unit1.h"

#include "AlarmEntry.h"
#include "AppIcon.h"
#include "EntryDialogs.h"
#include "ErrorSink.h"
#include "Launcher.h"
#include "ListReadAhead.h"
#include "ListWatcher.h"
#include "LoginStart.h"
#include "Notifier.h"
#include "Product.h"
#include "ProductPage.h"
#include "Ring.h"
#include "SettingsPage.h"
#include "SnoozeStore.h"
#include "TrayClicks.h"
#include "TrayHost.h"
#include "Unit_Function.h"
#include "UrlOpener.h"
#include "Waker.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPixmapCache>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <utility>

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

// Tab moves from each control to the next in this order.
void ChainFocus(std::initializer_list<QWidget*> chain)
{
    for (auto it = chain.begin(); it + 1 != chain.end(); ++it)
        QWidget::setTabOrder(*it, *(it + 1));
}

// Runs a step once the window's first frame has been drawn, or at the event
// loop's first pass when the window is not shown by then (a copy started in
// the tray, or a box at start-up running its own loop).
class AfterFirstFrame final : public QObject
{
public:
    AfterFirstFrame(QWidget* window, std::function<void()> step)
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

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Posted from the paint, so it runs once the frame has been flushed.
        if (watched == window_ && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, &AfterFirstFrame::Run);
        return false;
    }

private:
    static constexpr int kLongestWaitMs = 1000;

    void Run()
    {
        if (std::exchange(done_, true))
            return;
        window_->removeEventFilter(this);
        deleteLater();
        step_();
    }

    QWidget* const window_;
    const std::function<void()> step_;
    bool done_ = false;
};

} // namespace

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

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      Ui::CountdownPage(), Ui::AboutPage(), services_(std::move(services))
{
    Form1 = this;
    // Before the controls exist, which take it as they are made: set after,
    // it would be passed down to every one of them again.
    setFont(SongTi(12));
    Ui::TForm1::setupUi(this);
    // Made inside a page that is already in the window: made on their own and
    // moved in, the controls would lay out their text in the desktop's font
    // first.
    Ui::AlarmPage::setupUi(TabSheet3);
    ChainFocus({ListBox1, Button_Update, Button2, Button_SYSICO, PageControl1});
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
        move(PlaceOnScreen(size(), screen->availableGeometry()));
    // The colons are drawn across the time fields; clicks go to the fields.
    Label3->setAttribute(Qt::WA_TransparentForMouseEvents);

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
    N5 = PopupMenu1->addAction(QStringLiteral("开机启动"));
    N5->setObjectName(QStringLiteral("N5"));
    N5->setCheckable(true);
    N5->setEnabled(services_.loginStart.Available());
    N5->setChecked(N5->isEnabled() && services_.loginStart.Enabled());
    connect(N5, &QAction::triggered, this, &TForm1::N5Click);
    // While a ring sounds, the menu can silence it or snooze it, at its top.
    N6 = new QAction(QStringLiteral("知道了"), PopupMenu1);
    N6->setObjectName(QStringLiteral("N6"));
    N7 = new QAction(PopupMenu1);
    N7->setObjectName(QStringLiteral("N7"));
    RingSeparator = new QAction(PopupMenu1);
    RingSeparator->setSeparator(true);
    PopupMenu1->insertActions(N1, {N6, N7, RingSeparator});
    connect(N6, &QAction::triggered, this, &TForm1::Button4Click);
    connect(N7, &QAction::triggered, this, [this] {
        const QList<LocalNotification> ringing = ringingNotices_;
        for (const LocalNotification& notice : ringing)
            Snooze(notice.name);
    });
    FollowRing();
    // The entry may have been changed by the desktop's settings meanwhile.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        if (N5->isEnabled())
            N5->setChecked(services_.loginStart.Enabled());
        FollowRing();
    });

    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button_Update, &QPushButton::clicked, this, &TForm1::Button_UpdateClick);
    connect(Button_SYSICO, &QPushButton::clicked, this, &TForm1::Button_SYSICOClick);
    CreateSettingsPage();
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::PageOpened);
    // The clock outlives the window; the window's own members may not, while
    // its children go.
    ListModel = new EntryListModel([&clock = services_.clock] { return clock.Now(); }, this);
    ListModel->SetDormantBrush(ListBox1->palette().brush(QPalette::Disabled, QPalette::Text));
    ListBox1->setModel(ListModel);
    // Every entry is one line in one font: one height for all, so a change to
    // a long list does not measure every item again.
    ListBox1->setUniformItemSizes(true);

    // A double-click anywhere on the list acts on the selected entry; a right
    // click, the menu key or Shift+F10 opens the entry's menu.
    ListBox1->viewport()->installEventFilter(this);
    ListBox1->installEventFilter(this);

    services_.ring.SetFailureHandler([this](const QString& reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { RingFailed(reason); }, Qt::QueuedConnection);
    });

    // The clock runs from the window's creation on, before FormCreate.
    Timer_SYSTIME->start(1000 - services_.clock.Now().time().msec() + kTickPastBoundaryMs);
    connect(&services_.waker, &Waker::Woke, this, &TForm1::Timer_SYSTIMETimer);

    FormCreate();
}

void TForm1::CreateTrayIcon()
{
    if (TrayIcon1)
        return;
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(trayHint_);
    TrayIcon1->setContextMenu(PopupMenu1);
    auto* trayClicks = new TrayClicks(TrayIcon1, this);
    connect(trayClicks, &TrayClicks::ShowRequested, this, &TForm1::TrayIcon1DblClick);
    connect(trayClicks, &TrayClicks::MenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(at);
        PopupMenu1->activateWindow();
    });
}

void TForm1::CreateNotificationCenter()
{
    // Made once, by whoever needs it first.
    if (std::exchange(notifierCreated_, true))
        return;
    NotificationCenter1 = services_.notifiers.Create(this);
    if (!NotificationCenter1)
        return;
    connect(NotificationCenter1, &Notifier::Activated, this,
            &TForm1::NotificationCenter1ReceiveLocalNotification);
    // The alarm rings whatever the server does with its notification: say so,
    // in a box that leaves 知道了 and everything else reachable.
    connect(NotificationCenter1, &Notifier::Failed, this, [this](const QString& message) {
        Guarded([&] {
            const QString text =
                QStringLiteral("桌面通知服务拒绝显示提醒：%1\n闹钟照常响铃，按“知道了”可停止。")
                    .arg(message);
            LogError(text);
            services_.errors.Notice(text);
        });
    });
    // Closed by the user: the same answer as 知道了.
    connect(NotificationCenter1, &Notifier::Dismissed, this,
            &TForm1::NotificationCenter1ReceiveLocalNotification);
    connect(NotificationCenter1, &Notifier::Unanswered, this,
            [this](const QString& message) { LogError(message); });
    connect(NotificationCenter1, &Notifier::Snoozed, this, &TForm1::Snooze);
}

TForm1::~TForm1()
{
    // The ring may outlive the window; it must not call back into it.
    services_.ring.SetFailureHandler(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ApplyFonts()
{
    const QFont big = SongTi(16);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3, EditSystime, ListBox1})
        w->setFont(big);
    // The two colons sit in the gaps between the time fields when they are
    // 48 px apart, six SimSun cells of 8 px; the fields' own font, whatever
    // stands in for SimSun, is spaced to put them there.
    QFont colons = big;
    const qreal sixCells = QFontMetricsF(colons).horizontalAdvance(Label3->text().left(6));
    colons.setLetterSpacing(QFont::AbsoluteSpacing, (48 - sixCells) / 6);
    Label3->setFont(colons);
}

void TForm1::PageOpened(int index)
{
    QWidget* const page = PageControl1->widget(index);
    if (page == TabSheet1)
        FillCountdownPage();
    else if (page == TabSheet2)
        FillAboutPage();
    else if (page == TabSheet4)
        OpenSettingsPage();
    // The focus left on the page that was closed moves to the page opened,
    // which was still empty then: on to its first control, as on a page
    // filled before.
    if (page && page->hasFocus())
        for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain())
            if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                !w->focusProxy() && w->isVisibleTo(page) && w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
}

void TForm1::FillCountdownPage()
{
    if (GroupBox2)
        return;
    Ui::CountdownPage::setupUi(TabSheet1);
    Label1->setFont(
        CjkFont({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")}, 29, true));
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    ChainFocus({ListBox1, SpinEdit1, SpinEdit2, SpinEdit3, Button1, Button_Update});
    // The page is on screen already, and a control made on a shown page is not
    // shown with it.
    GroupBox2->show();
}

void TForm1::FillAboutPage()
{
    if (GroupBox1)
        return;
    Ui::AboutPage::setupUi(TabSheet2);
    Label2->setFont(SongTi(16, true));
    Label2->setText(services_.siteHost + u' ');
    // A longer host than the layout made room for grows the label rather
    // than losing its end.
    Label2->resize(std::max(Label2->width(), Label2->sizeHint().width()), Label2->height());
    ShowListLocation();
    GroupBox1->show();
}

void TForm1::LogError(const QString& text) noexcept
{
    try {
        services_.errors.Log(text);
    } catch (...) {
        std::fputs("vellidor: logging failed\n", stderr);
    }
}

void TForm1::ShowError(const QString& message) noexcept
{
    try {
        const QString text = ErrorBoxText(message);
        // A second box over an open one would pile up, one per failing tick.
        if (errorBoxOpen_) {
            LogError(text);
            return;
        }
        errorBoxOpen_ = true;
        const auto reopen = qScopeGuard([this] { errorBoxOpen_ = false; });
        services_.errors.Show(text);
    } catch (...) {
        std::fputs("error box failed\n", stderr);
    }
}

void TForm1::FormCreate()
{
    Guarded([&] {
        SoftId = QStringLiteral("Quorvantel");
        SoftName = Product::Name();
        setWindowTitle(SoftName + Edit_SoftVer->text());
        schedule_.SetCaption(windowTitle());
        PageControl1->setTabText(0, SoftName);
        ShowTrayHint(windowTitle().left(AlarmSchedule::kTrayHintMax));
        // The tray icon and the notifications ask the desktop over the session
        // bus and wait for its answers, which the first frame need not.
        new AfterFirstFrame(this, [this] {
            Guarded([&] {
                CreateTrayIcon();
                if (!exitRequested_)
                    TrayIcon1->show();
                CreateNotificationCenter();
            });
        });
        // A launcher that cannot be written must not cost the alarm list.
        Guarded([&] { services_.launcher.Write(services_.executablePath, SoftName); });
        // Another program's change to the list is shown, and rings, at once.
        auto* watcher = new ListWatcher(AlarmPath(), this);
        connect(watcher, &ListWatcher::Changed, this, &TForm1::ListFileChanged);
        LoadAlarmList(services_.readAhead);
        UpdateTrayHint();
        LoadSettings();
        RestoreSnoozes();
    });
}

void TForm1::ShowListLocation()
{
    // Where the list is, so a user can find it and keep a copy.
    auto* where = new QLabel(GroupBox1);
    where->setObjectName(QStringLiteral("LabelListFile"));
    where->setText(QStringLiteral("提醒列表保存在：\n") + AlarmShown());
    where->setAccessibleName(QStringLiteral("提醒列表文件"));
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setGeometry(8, Label2->geometry().bottom() + 24, GroupBox1->width() - 16, 80);
    where->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

QString TForm1::AlarmShown() const
{
    return services_.alarmFileShown.isEmpty() ? AlarmPath() : services_.alarmFileShown;
}

QString TForm1::AlarmPath() const
{
    if (!services_.alarmFilePath.isEmpty())
        return services_.alarmFilePath;
    return AlarmFilePath(services_.executablePath);
}

QStringList TForm1::AlarmItems() const
{
    return ListModel->Lines();
}

void TForm1::AppendEntry(const QString& entry)
{
    ListModel->Append(entry);
    schedule_.Appended();
}

void TForm1::ReplaceEntry(int row, const QString& entry)
{
    ListModel->Replace(row, entry);
    schedule_.Replaced(row);
    KeepSnoozes();
    SaveAlarmList();
}

void TForm1::LoadAlarmList(ListReadAhead* ahead)
{
    // Should the load throw, the file stays unread: no save may replace it.
    alarmWriteBack_ = WriteBack::Unread();
    std::optional<ListReadAhead::Found> found = ahead ? ahead->Take() : std::nullopt;
    LoadedList loaded = AlarmFile(services_.listCodec, services_.listCopyPath)
                            .Load(AlarmPath(), AlarmShown(), found ? &found->read : nullptr);
    alarmWriteBack_ = loaded.writeBack;
    ShowListGone(false);
    AlarmIndex index;
    if (found && found->read.taken)
        index = std::move(found->index);
    else
        index.Assign(loaded.lines);
    // The rows' texts wait until they are on screen.
    ListModel->Reset(std::move(loaded.lines));
    schedule_.Reloaded(std::move(index));
}

void TForm1::SaveAlarmList()
{
    UpdateTrayHint();
    alarmWriteBack_ = AlarmFile(services_.listCodec, services_.listCopyPath)
                          .Save(AlarmPath(), AlarmItems(), alarmWriteBack_, AlarmShown());
    ShowListGone(false);
}

void TForm1::ListFileChanged()
{
    Guarded([&] {
        // The window's own save, or another file in the folder.
        if (alarmWriteBack_.version && !ListChangedOnDisk())
            return;
        if (!QFileInfo::exists(AlarmPath())) {
            // Not written again from memory behind the user's back: a file
            // deleted on purpose stays deleted until the list is changed.
            if (alarmWriteBack_.version && alarmWriteBack_.version->exists)
                ShowListGone(true);
            return;
        }
        try {
            ReadListAgain();
        } catch (const AppError& e) {
            // Said at the next command, which it refuses; not once per write.
            LogError(e.Message());
        }
    });
}

bool TForm1::ListChangedOnDisk() const
{
    return alarmWriteBack_.version && AlarmFile::Changed(AlarmPath(), *alarmWriteBack_.version);
}

void TForm1::ReadListAgain()
{
    LoadAlarmList();
    UpdateTrayHint();
    Replan();
}

std::optional<int> TForm1::CatchUpWithFile(int row)
{
    if (!ListChangedOnDisk())
        return row;
    if (!QFileInfo::exists(AlarmPath())) {
        // Written again from the list on screen once the user has been told.
        if (!listGone_) {
            ShowListGone(true);
            ShowRefusal(QStringLiteral("提醒列表文件已不在：\n%1\n屏幕上的列表还在；再做一次"
                                       "更改，就按它重新写入这个文件。")
                            .arg(AlarmShown()));
            return std::nullopt;
        }
        alarmWriteBack_.version = FileVersion{};
        return row;
    }
    const QString entry = row >= 0 ? At(row) : QString();
    ReadListAgain();
    if (row < 0)
        return row;
    // The command names its entry by its line; the first of equal lines will do.
    const int found =
        row < Count() && At(row) == entry ? row : static_cast<int>(AlarmItems().indexOf(entry));
    if (found < 0) {
        ShowRefusal(QStringLiteral("这个提醒已不在提醒列表文件中：\n%1\n%2\n"
                                   "别的程序改过这个文件，现在显示的是文件里的列表。")
                        .arg(ShownEntry(entry), AlarmShown()));
        return std::nullopt;
    }
    ListBox1->selectionModel()->setCurrentIndex(ListModel->index(found),
                                                QItemSelectionModel::ClearAndSelect);
    return found;
}

void TForm1::ShowListGone(bool gone)
{
    listGone_ = gone;
    // Made when first needed: its text would be laid out before the first
    // frame for a note that nearly every start leaves hidden.
    if (!ListFileNote && gone) {
        ListFileNote = new QLabel(QStringLiteral("列表文件已不在，下次更改时重新写入"), StatusBar1);
        ListFileNote->setObjectName(QStringLiteral("ListFileNote"));
        ListFileNote->setAccessibleName(QStringLiteral("提醒列表文件状态"));
        StatusBar1->addWidget(ListFileNote, 1);
    }
    StatusPanel0->setVisible(!gone);
    if (!ListFileNote)
        return;
    ListFileNote->setToolTip(gone ? AlarmShown() : QString());
    ListFileNote->setVisible(gone);
}

int TForm1::SelectedRow() const
{
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TForm1::RemoveSelected()
{
    const int row = SelectedRow();
    if (row >= 0) {
        ListModel->Remove(row);
        // A snoozed alarm whose entry was deleted or edited does not come back.
        schedule_.Removed(row);
        KeepSnoozes();
    }
    // Qt hands the selection on to a neighbour; the next 删除 or 编辑 must not
    // act on an entry the user never chose.
    ListBox1->selectionModel()->clear();
}

void TForm1::ShowTimeFields(const TimeFields& fields)
{
    SetTextIfChanged(Edit1, fields.hours);
    SetTextIfChanged(Edit2, fields.minutes);
    SetTextIfChanged(Edit3, fields.seconds);
}

bool TForm1::Shown() const
{
    return isVisible() && !isMinimized();
}

void TForm1::ArmSysTimer(const QDateTime& now, std::optional<qint64> wakeInMs)
{
    if (Shown()) {
        services_.waker.Cancel();
        Timer_SYSTIME->start(1000 - now.time().msec() + kTickPastBoundaryMs);
        return;
    }
    // Hidden there is nothing to show each second: the program sleeps until
    // something is due, or the clock, the zone or a resume wakes it.
    Timer_SYSTIME->stop();
    if (wakeInMs)
        services_.waker.WakeIn(*wakeInMs + kTickPastBoundaryMs);
    else
        services_.waker.Cancel();
}

void TForm1::Replan()
{
    // Shown, the next second's tick takes any change in.
    if (!Shown())
        Timer_SYSTIMETimer();
}

void TForm1::Timer_SYSTIMETimer()
{
    Guarded([&] {
        const ClockReading now = ReadClock();
        // Armed again whatever happens below; a tick that could not plan
        // tries again a second on.
        std::optional<qint64> wakeInMs = 1000;
        const auto rearm = qScopeGuard([&] { ArmSysTimer(now.wall, wakeInMs); });
        // Hidden in the tray there is nothing to repaint; showing the window
        // brings both texts up to date.
        if (Shown())
            RefreshClockTexts(now.wall);
        // Hidden, the countdown has no display to count down: its end is
        // among what the schedule wakes for.
        if (schedule_.CountdownTimer().CurrentState() == Countdown::State::Running &&
            (!Shown() || !Timer1->isActive()))
            Timer1Timer();
        const TickPlan plan = schedule_.Tick(now);
        wakeInMs = plan.wakeInMs;
        CarryOut(plan);
        KeepSnoozes();
    });
}

void TForm1::RestoreSnoozes()
{
    if (services_.snoozeStatePath.isEmpty())
        return;
    const KeptSnoozes kept = LoadSnoozes(services_.snoozeStatePath);
    schedule_.Restore(kept.snoozes, !kept.bootId.isEmpty() && kept.bootId == services_.bootId,
                      ReadClock());
    keptSnoozeChanges_ = schedule_.SnoozeChanges();
}

void TForm1::KeepSnoozes()
{
    if (services_.snoozeStatePath.isEmpty() || schedule_.SnoozeChanges() == keptSnoozeChanges_)
        return;
    keptSnoozeChanges_ = schedule_.SnoozeChanges();
    try {
        SaveSnoozes(services_.snoozeStatePath, {services_.bootId, schedule_.Snoozes()});
    } catch (const AppError& e) {
        // Said, not boxed: the snoozes still come back in this run.
        LogError(e.Message());
    }
}

void TForm1::CarryOut(const TickPlan& plan)
{
    ShowTrayHint(plan.trayHint);
    // A ring that cannot start must not cost the notifications, nor one
    // notification the next.
    if (plan.readyRing)
        Guarded([&] { services_.ring.PrepareRing(); });
    if (plan.missed)
        Guarded([&] { Present(*plan.missed); });
    // One start however many alarms this tick holds: restarts in quick
    // succession can leave a sound device playing silence.
    if (plan.ring)
        Guarded([&] { services_.ring.PlayRing(); });
    for (const LocalNotification& notice : plan.notices)
        Guarded([&] { Present(notice); });
    if (plan.stopRing)
        Guarded([&] { SilenceRing(); });
    for (const int row : plan.passed)
        ListModel->ShowAgain(row);
}

void TForm1::SilenceRing()
{
    schedule_.RingStopped();
    ringingNotices_.clear();
    FollowRing();
    services_.ring.StopRing();
}

void TForm1::FollowRing()
{
    const bool ringing = !ringingNotices_.isEmpty();
    N6->setVisible(ringing);
    N7->setVisible(ringing);
    N7->setText(QStringLiteral("%1分钟后再提醒").arg(schedule_.SnoozeMinutes()));
    RingSeparator->setVisible(ringing);
}

LocalNotification TForm1::WithRingState(LocalNotification notification) const
{
    if (notification.ringing && !ringFailure_.isEmpty()) {
        notification.alertBody += QStringLiteral("\n（铃声无法播放：%1）").arg(ringFailure_);
        notification.ringSilent = true;
    }
    return notification;
}

void TForm1::RingFailed(const QString& reason)
{
    Guarded([&] {
        ringFailure_ = reason;
        if (reason.isEmpty())
            return;
        // Said again in the notifications on screen, which replace the first.
        const QList<LocalNotification> ringing = ringingNotices_;
        for (const LocalNotification& notice : ringing)
            Present(notice);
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
    ShownAgain();
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Minimized it sleeps as if hidden; restored it ticks again.
    if (Shown()) {
        ShownAgain();
        return;
    }
    LetGoOfDrawing();
    Replan();
}

void TForm1::LetGoOfDrawing()
{
    // What only drawing needs would otherwise wake the sleeping program half
    // a minute later to let itself go: the style's cached pixmaps on their
    // flush timer, and the painter's idle helper threads.
    QPixmapCache::clear();
    QThreadPool::globalInstance()->waitForDone(0);
}

void TForm1::ShownAgain()
{
    Guarded([&] {
        if (!Shown())
            return;
        const QDateTime now = services_.clock.Now();
        RefreshClockTexts(now);
        // Ticking each second again, the countdown's display too.
        ArmSysTimer(now, std::nullopt);
        if (schedule_.CountdownTimer().CurrentState() == Countdown::State::Running)
            Timer1Timer();
    });
}

void TForm1::NotificationCenter1ReceiveLocalNotification(const QString& name)
{
    Guarded([&] {
        if (AlarmSchedule::Silences(name))
            SilenceRing();
    });
}

void TForm1::Present(const LocalNotification& original)
{
    const LocalNotification notification = WithRingState(original);
    if (notification.ringing) {
        ringingNotices_.removeIf(
            [&](const LocalNotification& n) { return n.name == notification.name; });
        ringingNotices_.append(original);
        FollowRing();
    }
    CreateNotificationCenter();
    // The notifier itself knows whether, or once, a server is there.
    if (NotificationCenter1)
        NotificationCenter1->Present(notification);
}

void TForm1::ShowTrayHint(const QString& hint)
{
    // Compared first: the hidden program must not wake the tray every second.
    if (trayHint_ == hint)
        return;
    trayHint_ = hint;
    // Before the first frame there is no icon yet; it takes the hint when made.
    if (TrayIcon1)
        TrayIcon1->setToolTip(hint);
}

void TForm1::UpdateTrayHint()
{
    ShowTrayHint(schedule_.TrayHint(ReadClock()));
}

void TForm1::Snooze(const QString& name)
{
    Guarded([&] {
        SilenceRing();
        schedule_.Snooze(name, ReadClock());
        KeepSnoozes();
        Replan();
    });
}

void TForm1::StoreEntry(bool replaceSelected)
{
    const EntryToStore store =
        PrepareEntry(Edit1->text(), Edit2->text(), Edit3->text(), LabeledEditTS->text());
    if (!store.check.ok) {
        // A time that can never fire is refused before anything changes.
        QLineEdit* const fields[] = {Edit1, Edit2, Edit3};
        QLineEdit* bad = fields[static_cast<int>(store.check.badField)];
        ShowRefusal(store.check.error);
        bad->setFocus(Qt::OtherFocusReason);
        bad->selectAll();
        return;
    }
    ShowTimeFields(store.check.fields);
    SetTextIfChanged(LabeledEditTS, store.message);
    const std::optional<int> row = CatchUpWithFile(replaceSelected ? SelectedRow() : -1);
    if (!row)
        return;
    QString entry = store.entry;
    if (replaceSelected) {
        if (*row >= 0)
            entry = KeepingRule(entry, At(*row));
        RemoveSelected();
    }
    AppendEntry(entry);
    SaveAlarmList();
}

void TForm1::ShowRefusal(const QString& text)
{
    services_.errors.Warn(text);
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
        if (!CatchUpWithFile(SelectedRow()))
            return;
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
        const QString entry = At(row);
        ShowTimeFields(PickedTimeFields(entry));
        LabeledEditTS->setText(EntryMessage(entry));
        Button7->setEnabled(true);
    });
}

void TForm1::Button6Click()
{
    Guarded([&] { ShowTimeFields(EntryTimeFields(ClockText(services_.clock.Now()))); });
}

void TForm1::Button4Click()
{
    Guarded([&] { SilenceRing(); });
}

void TForm1::FollowCountdown(qint64 nowMonotonicMs)
{
    const QString caption = Button1->text();
    const Countdown& countdown = schedule_.CountdownTimer();
    switch (countdown.CurrentState()) {
    case Countdown::State::Ready:
        SetTextIfChanged(Button1, QStringLiteral("开始"));
        Timer1->stop();
        break;
    case Countdown::State::Running:
        SetTextIfChanged(Button1, QStringLiteral("停止"));
        // Armed for the moment the shown second changes, not a second on from
        // this tick, so late ticks do not add up. Hidden, nobody sees it.
        if (Shown())
            Timer1->start(static_cast<int>(
                std::clamp<qint64>(countdown.MsUntilNextTick(nowMonotonicMs), 1, 1000)));
        else
            Timer1->stop();
        break;
    case Countdown::State::Ended:
        SetTextIfChanged(Button1, QStringLiteral("结束"));
        Timer1->stop();
        break;
    }
    // The hint names the countdown's end, which only a new state changes; the
    // clock's own tick keeps the rest of it current.
    if (Button1->text() != caption)
        UpdateTrayHint();
}

void TForm1::Button1Click()
{
    Guarded([&] {
        // Enter in a field presses this button before the field has taken
        // its text in: read as typed, an emptied field as 0.
        CountHours = SpinEdit1->TypedValue();
        CountMinutes = SpinEdit2->TypedValue();
        CountSeconds = SpinEdit3->TypedValue();
        const qint64 now = services_.clock.MonotonicMs();
        if (schedule_.CountdownTimer().CurrentState() == Countdown::State::Ready) {
            schedule_.StartCountdown(CountHours, CountMinutes, CountSeconds, now);
            Label1->setVisible(true);
        } else {
            schedule_.StopCountdown();
            Label1->setText(QStringLiteral("00:00:00"));
            SilenceRing();
        }
        FollowCountdown(now);
    });
}

void TForm1::Timer1Timer()
{
    Guarded([&] {
        const qint64 now = services_.clock.MonotonicMs();
        if (schedule_.CountdownTimer().CurrentState() != Countdown::State::Running) {
            FollowCountdown(now);
            return;
        }
        const AlarmSchedule::CountdownStep step = schedule_.TickCountdown(now);
        CountHours = static_cast<qint32>(step.display.hours);
        CountMinutes = step.display.minutes;
        CountSeconds = step.display.seconds;
        SetTextIfChanged(Label1, Countdown::Format(step.display));
        // Shown as ended before the ring starts, which may fail.
        FollowCountdown(now);
        if (step.ended) {
            Guarded([&] { services_.ring.PlayRing(); });
            Present(*step.ended);
        }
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
    if (TrayIcon1)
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
        services_.urlOpener.Open(ProductPageUrl(services_.siteHost, SoftId, Edit_SoftVer->text()));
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
        // Without a tray a hidden window could only come back by a second
        // start; it stays on the taskbar instead.
        if (!services_.tray.Available()) {
            showMinimized();
            return;
        }
        HideTaskbarButton();
        hide();
        LetGoOfDrawing();
        Replan();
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

void TForm1::N5Click()
{
    // The click has toggled the mark already; what counts is the file.
    SetLoginStart(!services_.loginStart.Enabled());
}

void TForm1::SetLoginStart(bool wanted)
{
    Guarded([&] {
        if (!services_.loginStart.Available())
            return;
        const bool done = services_.loginStart.Set(wanted);
        const bool enabled = services_.loginStart.Enabled();
        N5->setChecked(enabled);
        TabSheet4->ShowLoginStart(true, enabled);
        if (!done)
            ShowError(wanted ? QStringLiteral("无法设置开机启动")
                             : QStringLiteral("无法取消开机启动"));
    });
}

void TForm1::CreateSettingsPage()
{
    TabSheet4 = new SettingsPage(PageControl1);
    PageControl1->addTab(TabSheet4, QStringLiteral("设置"));
    connect(TabSheet4, &SettingsPage::LoginStartChosen, this, &TForm1::SetLoginStart);
    connect(TabSheet4, &SettingsPage::RingLimitChosen, this, [this](int minutes) {
        ChangeSettings([minutes](AlarmSettings& s) { s.ringLimitMinutes = minutes; });
    });
    connect(TabSheet4, &SettingsPage::SnoozeChosen, this, [this](int minutes) {
        ChangeSettings([minutes](AlarmSettings& s) { s.snoozeMinutes = minutes; });
    });
    connect(TabSheet4, &SettingsPage::RingChosen, this, [this](const QString& ring) {
        ChangeSettings([&ring](AlarmSettings& s) { s.ring = ring; });
    });
    connect(TabSheet4, &SettingsPage::RingFileWanted, this, &TForm1::ChooseRingFile);
    connect(TabSheet4, &SettingsPage::PreviewWanted, this,
            [this](const QString& ring) { Guarded([&] { services_.ring.Preview(ring); }); });
}

void TForm1::OpenSettingsPage()
{
    TabSheet4->Fill();
    // The entry may have been changed by the desktop's settings meanwhile.
    TabSheet4->ShowLoginStart(services_.loginStart.Available(), services_.loginStart.Enabled());
    // The sound theme is looked up when the page is first wanted, not at start.
    if (!std::exchange(ringsListed_, true) && services_.findRings)
        TabSheet4->SetRingOptions(services_.findRings());
}

void TForm1::LoadSettings()
{
    const QString beside =
        QFileInfo(AlarmPath()).absolutePath() + u'/' + Product::Id() + QStringLiteral(".ini");
    settingsFile_ = SettingsFile(
        beside, services_.settingsFallbackPath.isEmpty() ? beside : services_.settingsFallbackPath);
    settings_ = settingsFile_.Load();
    ApplySettings();
    // Said once; the defaults stand in until the user sets them anew.
    if (!settings_.problem.isEmpty())
        ShowError(settings_.problem);
}

void TForm1::ChooseRingFile()
{
    Guarded([&] {
        if (!services_.chooseSoundFile)
            return;
        const QString path = services_.chooseSoundFile(this);
        if (path.isEmpty())
            return;
        // Refused now, with the reason, rather than silent at the alarm.
        if (const QString why = services_.ring.Check(path); !why.isEmpty()) {
            ShowRefusal(QStringLiteral("无法使用这个铃声文件：%1\n%2").arg(path, why));
            return;
        }
        ChangeSettings([&path](AlarmSettings& s) { s.ring = path; });
    });
}

void TForm1::ApplySettings()
{
    const AlarmSettings& values = settings_.values;
    schedule_.SetSnoozeMinutes(values.snoozeMinutes);
    schedule_.SetRingLimitMinutes(values.ringLimitMinutes);
    services_.ring.SetSound(values.ring);
    TabSheet4->Show(values);
}

void TForm1::ChangeSettings(const std::function<void(AlarmSettings&)>& change)
{
    Guarded([&] {
        AlarmSettings values = settings_.values;
        change(values);
        const AlarmSettings before = settings_.values;
        settings_.values = values;
        ApplySettings();
        if (values == before)
            return;
        settingsFile_.Save(settings_, values);
        settings_ = settingsFile_.Load();
    });
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    QWidget* focused = focusWidget();
    // Enter presses the focused button; on a page tab it does nothing.
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        event->accept();
        button->click();
        return;
    }
    if (qobject_cast<QTabBar*>(focused)) {
        event->accept();
        return;
    }
    // Otherwise Button1 is the default button of the countdown page.
    if (PageControl1->currentWidget() == TabSheet1 && Button1->isEnabled()) {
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
    if (watched == ListBox1->viewport() && event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        const QModelIndex at = ListBox1->indexAt(menu->pos());
        if (at.isValid()) {
            ListBox1->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
            ShowEntryMenu(menu->globalPos());
        }
        return true;
    }
    const bool shiftF10 = event->type() == QEvent::KeyPress &&
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10 &&
                          static_cast<QKeyEvent*>(event)->modifiers() == Qt::ShiftModifier;
    const bool menuKey =
        event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    if (watched == ListBox1 && (shiftF10 || menuKey)) {
        if (const QModelIndex current = ListBox1->currentIndex(); current.isValid()) {
            ListBox1->selectionModel()->select(current, QItemSelectionModel::Select);
            const QRect place = ListBox1->visualRect(current);
            ShowEntryMenu(ListBox1->viewport()->mapToGlobal(place.bottomLeft()));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ShowEntryMenu(const QPoint& at)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const std::optional<EntryRule> rule = ReadEntryRule(At(row));
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("EntryMenu"));
    QMenu* repeat = menu.addMenu(QStringLiteral("重复"));
    auto* choices = new QActionGroup(repeat);
    const auto choice = [&](const QString& text, bool chosen,
                            std::function<bool(EntryRule&)> choose) {
        QAction* action = repeat->addAction(text);
        action->setCheckable(true);
        action->setChecked(chosen);
        choices->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, choose = std::move(choose)] { SetRepeat(choose); });
    };
    using Repeat = EntryRule::Repeat;
    const Repeat now = rule ? rule->repeat : Repeat::Daily;
    const quint8 days = rule && now == Repeat::Weekdays ? rule->weekdays : 0;
    const bool daily = rule && (now == Repeat::Daily || days == EntryRule::kEveryDay);
    const auto onDays = [](quint8 mask) {
        return [mask](EntryRule& r) {
            r.repeat = Repeat::Weekdays;
            r.weekdays = mask;
            return true;
        };
    };
    choice(QStringLiteral("每天"), daily, [](EntryRule& r) {
        r.repeat = Repeat::Daily;
        return true;
    });
    choice(QStringLiteral("工作日（周一至周五）"), days == EntryRule::kWorkdays,
           onDays(EntryRule::kWorkdays));
    choice(QStringLiteral("周末"), days == EntryRule::kWeekend, onDays(EntryRule::kWeekend));
    choice(QStringLiteral("选择星期…"),
           days != 0 && days != EntryRule::kWorkdays && days != EntryRule::kWeekend && !daily,
           [this](EntryRule& r) {
               const quint8 current = r.repeat == Repeat::Weekdays ? r.weekdays
                                      : r.repeat == Repeat::Daily  ? EntryRule::kEveryDay
                                                                   : 0;
               const std::optional<quint8> chosen = AskWeekdays(this, current);
               if (!chosen)
                   return false;
               r.repeat = *chosen == EntryRule::kEveryDay ? Repeat::Daily : Repeat::Weekdays;
               r.weekdays = r.repeat == Repeat::Weekdays ? *chosen : 0;
               return true;
           });
    choice(QStringLiteral("仅一次…"), rule && now == Repeat::Once, [this](EntryRule& r) {
        const QDateTime clock = services_.clock.Now();
        const QDate today = clock.date();
        // By default the next day this time comes.
        QDate initial =
            r.second > clock.time().msecsSinceStartOfDay() / 1000 ? today : today.addDays(1);
        if (r.repeat == Repeat::Once && r.date >= today)
            initial = r.date;
        const std::optional<QDate> date = AskDate(this, initial, today);
        if (!date)
            return false;
        r.repeat = Repeat::Once;
        r.date = *date;
        r.weekdays = 0;
        return true;
    });
    QAction* pause =
        menu.addAction(rule && rule->paused ? QStringLiteral("恢复") : QStringLiteral("暂停"));
    pause->setObjectName(QStringLiteral("PauseEntry"));
    connect(pause, &QAction::triggered, this, [this] {
        SetRepeat([](EntryRule& r) {
            r.paused = !r.paused;
            return true;
        });
    });
    // A line in none of the forms is kept as it is.
    repeat->setEnabled(rule.has_value());
    pause->setEnabled(rule.has_value());
    menu.exec(at);
}

void TForm1::SetRepeat(const std::function<bool(EntryRule&)>& choose)
{
    Guarded([&] {
        const int row = SelectedRow();
        if (row < 0)
            return;
        const QString entry = At(row);
        const std::optional<EntryRule> rule = ReadEntryRule(entry);
        if (!rule)
            return;
        EntryRule changed = *rule;
        if (!choose(changed) || changed == *rule)
            return;
        // A dialog may have been open while the file changed.
        const std::optional<int> at = CatchUpWithFile(row);
        if (!at)
            return;
        ReplaceEntry(*at, EntryWithRule(entry, changed));
    });
}
