#include "Unit1.h"

#include "AlarmSounds.h"
#include "AppIcon.h"
#include "CountdownChoices.h"
#include "EntryListModel.h"
#include "EntryMenu.h"
#include "ErrorSink.h"
#include "FormSupport.h"
#include "Launcher.h"
#include "Product.h"
#include "ProductPage.h"
#include "RepeatBox.h"
#include "Session.h"
#include "SettingsPage.h"
#include "SoundFileChooser.h"
#include "TrayClicks.h"
#include "TrayHost.h"
#include "Unit_Function.h"
#include "UrlOpener.h"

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
#include <QShortcut>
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

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint),
      Ui::CountdownPage(), Ui::AboutPage(), services_(std::move(services)),
      session_(services_.session)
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
    CreateRepeatBox();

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

    MakeTrayMenu();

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
    ListModel = &session_.Model();
    ListModel->SetDormantLook(ListBox1->palette().brush(QPalette::Disabled, QPalette::Text));
    ListBox1->setModel(ListModel);
    // Qt hands the selection of a row removed on to a neighbour; the next 删除
    // or 编辑 must not act on an entry the user never chose.
    connect(ListModel, &QAbstractItemModel::rowsRemoved, this,
            [this] { ListBox1->selectionModel()->clear(); });
    // Another program's version of the list: the entry picked is picked again
    // where that version has it, found by its line.
    connect(ListModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const int row = SelectedRow();
        pickedBeforeReload_ =
            row >= 0 ? std::optional(std::pair(row, ListModel->At(row))) : std::nullopt;
    });
    connect(ListModel, &QAbstractItemModel::modelReset, this, [this] {
        const auto picked = std::exchange(pickedBeforeReload_, std::nullopt);
        if (!picked)
            return;
        const auto& [row, line] = *picked;
        const int found = row < ListModel->Count() && ListModel->At(row) == line
                              ? row
                              : int(ListModel->Lines().indexOf(line));
        if (found >= 0)
            Select(found);
        else
            pickGone_ = line;
    });
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (SelectedRow() >= 0)
            pickGone_.reset();
    });
    // Every entry is one line in one font: one height for all, so a change to
    // a long list does not measure every item again.
    ListBox1->setUniformItemSizes(true);

    // A double-click anywhere on the list acts on the selected entry; a right
    // click, the menu key or Shift+F10 opens the entry's menu.
    ListBox1->viewport()->installEventFilter(this);
    ListBox1->installEventFilter(this);
    // A field's own undo comes first: it takes Ctrl+Z while it has the focus.
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this,
            &TForm1::UndoDelete);

    ConnectSession();
    // A logout asks every window to close first; none may hold it up.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
                [this] { sessionEnding_ = true; });
    // The clock runs from the window's creation on, before FormCreate.
    Timer_SYSTIME->start(1000 - session_.ReadClock().wall.time().msec() +
                         Session::kTickPastBoundaryMs);

    FormCreate();
}

TForm1::~TForm1()
{
    // The session may outlive the window; it must not show anything in it.
    session_.disconnect(this);
    session_.SetWatched(false);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::MakeTrayMenu()
{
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
    LoginStartItem = PopupMenu1->addAction(QStringLiteral("开机启动"));
    LoginStartItem->setObjectName(QStringLiteral("LoginStartItem"));
    LoginStartItem->setCheckable(true);
    LoginStartItem->setEnabled(session_.LoginStartAvailable());
    LoginStartItem->setChecked(LoginStartItem->isEnabled() && session_.LoginStartEnabled());
    connect(LoginStartItem, &QAction::triggered, this, &TForm1::LoginStartItemClick);
    // While a ring sounds, the menu can silence it or snooze it, at its top.
    StopRingItem = new QAction(QStringLiteral("知道了"), PopupMenu1);
    StopRingItem->setObjectName(QStringLiteral("StopRingItem"));
    SnoozeItem = new QAction(PopupMenu1);
    SnoozeItem->setObjectName(QStringLiteral("SnoozeItem"));
    RingSeparator = new QAction(PopupMenu1);
    RingSeparator->setSeparator(true);
    PopupMenu1->insertActions(N1, {StopRingItem, SnoozeItem, RingSeparator});
    connect(StopRingItem, &QAction::triggered, this, &TForm1::Button4Click);
    connect(SnoozeItem, &QAction::triggered, this,
            [this] { Guarded([&] { session_.SnoozeRinging(); }); });
    ShowRingChoices();
    // The entry may have been changed by the desktop's settings meanwhile.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        if (LoginStartItem->isEnabled())
            LoginStartItem->setChecked(session_.LoginStartEnabled());
        ShowRingChoices();
    });
}

void TForm1::ConnectSession()
{
    connect(&session_, &Session::Failed, this, &TForm1::ShowError);
    connect(&session_, &Session::Logged, this, &TForm1::LogError);
    connect(&session_, &Session::Noticed, this,
            [this](const QString& text) { Guarded([&] { services_.errors.Notice(text); }); });
    connect(&session_, &Session::TrayHintChanged, this, &TForm1::ShowTrayHint);
    connect(&session_, &Session::RingingChanged, this, &TForm1::ShowRingChoices);
    connect(&session_, &Session::CountdownTicked, this, &TForm1::ShowCountdown);
    connect(&session_, &Session::SettingsApplied, this, &TForm1::ShowSettings);
    connect(&session_, &Session::TickWanted, this, &TForm1::Timer_SYSTIMETimer);
    connect(&session_.List(), &AlarmList::GoneChanged, this, &TForm1::ShowListGone);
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
    else if (page == SettingsSheet)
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
    const QList<QPushButton*> choices = AddCountdownChoices(SpinEdit1, SpinEdit2, SpinEdit3);
    ChainFocus({ListBox1, SpinEdit1, SpinEdit2, SpinEdit3});
    QWidget* previous = SpinEdit3;
    for (QPushButton* choice : choices)
        QWidget::setTabOrder(std::exchange(previous, choice), choice);
    ChainFocus({previous, Button1, Button_Update});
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

void TForm1::ShowRefusal(const QString& text)
{
    services_.errors.Warn(text);
}

void TForm1::FormCreate()
{
    Guarded([&] {
        SoftId = QStringLiteral("Quorvantel");
        SoftName = Product::Name();
        setWindowTitle(SoftName + Edit_SoftVer->text());
        session_.SetCaption(windowTitle());
        PageControl1->setTabText(0, SoftName);
        ShowTrayHint(windowTitle().left(AlarmSchedule::kTrayHintMax));
        // The tray icon and the notifications ask the desktop over the session
        // bus and wait for its answers, which the first frame need not.
        new AfterFirstFrame(this, [this] {
            Guarded([&] {
                CreateTrayIcon();
                if (!exitRequested_)
                    TrayIcon1->show();
                session_.CreateNotifier();
            });
        });
        // A launcher that cannot be written must not cost the alarm list.
        Guarded([&] { services_.launcher.Write(services_.executablePath, SoftName); });
        session_.Start(services_.readAhead);
    });
}

void TForm1::ShowListLocation()
{
    // Where the list is, so a user can find it and keep a copy.
    auto* where = new QLabel(GroupBox1);
    where->setObjectName(QStringLiteral("LabelListFile"));
    where->setText(QStringLiteral("提醒列表保存在：\n") + session_.List().Shown());
    // Its name would hide its text from a screen reader: the path is said as
    // its description.
    where->setAccessibleName(QStringLiteral("提醒列表文件"));
    where->setAccessibleDescription(session_.List().Shown());
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setGeometry(8, Label2->geometry().bottom() + 24, GroupBox1->width() - 16, 80);
    where->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void TForm1::ShowListGone(bool gone)
{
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
    ListFileNote->setToolTip(gone ? session_.List().Shown() : QString());
    ListFileNote->setVisible(gone);
}

int TForm1::SelectedRow() const
{
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TForm1::Select(int row)
{
    ListBox1->selectionModel()->setCurrentIndex(ListModel->index(row),
                                                QItemSelectionModel::ClearAndSelect);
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

void TForm1::Timer_SYSTIMETimer()
{
    Guarded([&] {
        const bool shown = Shown();
        const ClockReading now = session_.ReadClock();
        // Shown, the next tick comes just after the next second begins;
        // hidden, the session sleeps until something is due.
        const auto rearm = qScopeGuard([&] {
            if (shown)
                Timer_SYSTIME->start(1000 - now.wall.time().msec() + Session::kTickPastBoundaryMs);
            else
                Timer_SYSTIME->stop();
        });
        session_.SetWatched(shown);
        // Hidden in the tray there is nothing to repaint; showing the window
        // brings both texts up to date.
        if (shown) {
            RefreshClockTexts(now.wall);
            if (session_.Schedule().CountdownTimer().CurrentState() == Countdown::State::Running &&
                !Timer1->isActive())
                Timer1Timer();
        }
        session_.Tick(now);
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
    if (Shown())
        ShownAgain();
    else
        Hidden();
}

void TForm1::Hidden()
{
    Guarded([&] {
        Timer_SYSTIME->stop();
        FreeDrawingCaches();
        session_.SetWatched(false);
        session_.Replan();
    });
}

void TForm1::FreeDrawingCaches()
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
        const QDateTime now = session_.ReadClock().wall;
        RefreshClockTexts(now);
        // Ticking each second again, the countdown's display too.
        session_.SetWatched(true);
        Timer_SYSTIME->start(1000 - now.time().msec() + Session::kTickPastBoundaryMs);
        if (session_.Schedule().CountdownTimer().CurrentState() == Countdown::State::Running)
            Timer1Timer();
    });
}

void TForm1::ShowRingChoices()
{
    const bool ringing = session_.Ringing();
    StopRingItem->setVisible(ringing);
    SnoozeItem->setVisible(ringing);
    SnoozeItem->setText(QStringLiteral("%1分钟后再提醒").arg(session_.SnoozeMinutes()));
    RingSeparator->setVisible(ringing);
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

void TForm1::Refused(const ListOutcome& outcome)
{
    if (!outcome.refusal.isEmpty())
        ShowRefusal(outcome.refusal);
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
    if (!replaceSelected) {
        Refused(session_.Add(RepeatBox1->Apply(store.entry)));
        return;
    }
    const ListOutcome outcome = session_.Edit(SelectedRow(), store.entry);
    Refused(outcome);
    // The entry moved to the end stays picked: a second 编辑 edits it again
    // rather than adding a daily copy without its repeat.
    if (outcome.done && outcome.row)
        Select(*outcome.row);
}

void TForm1::Button3Click()
{
    Guarded([&] { StoreEntry(false); });
}

void TForm1::Button7Click()
{
    Guarded([&] {
        if (LabeledEditTS->text().isEmpty() || PickIsGone())
            return;
        StoreEntry(true);
    });
}

void TForm1::Button5Click()
{
    Guarded([&] {
        if (!PickIsGone())
            Refused(session_.Remove(SelectedRow()));
    });
}

bool TForm1::PickIsGone()
{
    // Acting on nothing instead would add a copy without the entry's repeat,
    // or delete nothing, in silence.
    if (SelectedRow() >= 0 || !pickGone_)
        return false;
    ShowRefusal(QStringLiteral("选中的提醒已不在提醒列表文件中：\n%1\n别的程序改过这个文件，"
                               "现在显示的是文件里的列表，什么也没有改动。")
                    .arg(ShownEntry(*std::exchange(pickGone_, std::nullopt))));
    return true;
}

void TForm1::ListBox1DblClick()
{
    Guarded([&] {
        const int row = SelectedRow();
        if (row < 0)
            return;
        const QString entry = ListModel->At(row);
        ShowTimeFields(PickedTimeFields(entry));
        LabeledEditTS->setText(EntryMessage(entry));
        Button7->setEnabled(true);
    });
}

void TForm1::Button6Click()
{
    Guarded([&] { ShowTimeFields(EntryTimeFields(ClockText(session_.ReadClock().wall))); });
}

void TForm1::Button4Click()
{
    Guarded([&] { session_.StopRing(); });
}

void TForm1::ShowCountdownState()
{
    const QString caption = Button1->text();
    const Countdown& countdown = session_.Schedule().CountdownTimer();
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
            Timer1->start(static_cast<int>(std::clamp<qint64>(
                countdown.MsUntilNextTick(session_.ReadClock().monotonicMs), 1, 1000)));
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
        ShowTrayHint(session_.TrayHint());
}

void TForm1::ShowCountdown(const Countdown::Display& display)
{
    CountHours = static_cast<qint32>(display.hours);
    CountMinutes = display.minutes;
    CountSeconds = display.seconds;
    // The page may not have been opened yet.
    if (!Button1)
        return;
    ShowCountdownText(Countdown::Format(display));
    ShowCountdownState();
}

void TForm1::ShowCountdownText(const QString& text)
{
    // The label is named for what it is; a screen reader reads the time it
    // shows from its description.
    if (SetTextIfChanged(Label1, text))
        Label1->setAccessibleDescription(text);
}

void TForm1::Button1Click()
{
    Guarded([&] {
        // Enter in a field presses this button before the field has taken
        // its text in: read as typed, an emptied field as 0.
        CountHours = SpinEdit1->TypedValue();
        CountMinutes = SpinEdit2->TypedValue();
        CountSeconds = SpinEdit3->TypedValue();
        if (session_.Schedule().CountdownTimer().CurrentState() == Countdown::State::Ready) {
            session_.StartCountdown(CountHours, CountMinutes, CountSeconds);
            Label1->setVisible(true);
        } else {
            ShowCountdownText(QStringLiteral("00:00:00"));
            session_.StopCountdown();
        }
        ShowCountdownState();
    });
}

void TForm1::Timer1Timer()
{
    Guarded([&] {
        if (session_.Schedule().CountdownTimer().CurrentState() != Countdown::State::Running) {
            if (Button1)
                ShowCountdownState();
            return;
        }
        session_.TickCountdown();
    });
}

void TForm1::ExitProgram()
{
    exitRequested_ = true;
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
        Hidden();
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

void TForm1::LoginStartItemClick()
{
    // The click has toggled the mark already; what counts is the file.
    SetLoginStart(!session_.LoginStartEnabled());
}

void TForm1::SetLoginStart(bool wanted)
{
    Guarded([&] {
        if (!session_.LoginStartAvailable())
            return;
        const bool done = session_.SetLoginStart(wanted);
        const bool enabled = session_.LoginStartEnabled();
        LoginStartItem->setChecked(enabled);
        SettingsSheet->ShowLoginStart(true, enabled);
        if (!done)
            ShowError(wanted ? QStringLiteral("无法设置开机启动")
                             : QStringLiteral("无法取消开机启动"));
    });
}

void TForm1::CreateSettingsPage()
{
    SettingsSheet = new SettingsPage(PageControl1);
    PageControl1->addTab(SettingsSheet, QStringLiteral("设置"));
    connect(SettingsSheet, &SettingsPage::LoginStartChosen, this, &TForm1::SetLoginStart);
    const auto change = [this](auto apply) {
        Guarded([&] { session_.ChangeSettings(apply); });
    };
    connect(SettingsSheet, &SettingsPage::RingLimitChosen, this, [change](int minutes) {
        change([minutes](AlarmSettings& s) { s.ringLimitMinutes = minutes; });
    });
    connect(SettingsSheet, &SettingsPage::SnoozeChosen, this, [change](int minutes) {
        change([minutes](AlarmSettings& s) { s.snoozeMinutes = minutes; });
    });
    connect(SettingsSheet, &SettingsPage::RingChosen, this, [change](const QString& ring) {
        change([&ring](AlarmSettings& s) { s.ring = ring; });
    });
    connect(SettingsSheet, &SettingsPage::RingVolumeChosen, this, [change](int percent) {
        change([percent](AlarmSettings& s) { s.ringVolumePercent = percent; });
    });
    connect(SettingsSheet, &SettingsPage::FadeInChosen, this,
            [change](bool on) { change([on](AlarmSettings& s) { s.ringFadeIn = on; }); });
    connect(SettingsSheet, &SettingsPage::RingWhenMutedChosen, this,
            [change](bool on) { change([on](AlarmSettings& s) { s.ringWhenMuted = on; }); });
    connect(SettingsSheet, &SettingsPage::WakeMachineChosen, this,
            [change](bool on) { change([on](AlarmSettings& s) { s.wakeMachine = on; }); });
    connect(&session_, &Session::MachineWakeProblemChanged, SettingsSheet,
            &SettingsPage::ShowMachineWakeProblem);
    connect(SettingsSheet, &SettingsPage::RingFileWanted, this, &TForm1::ChooseRingFile);
    connect(SettingsSheet, &SettingsPage::PreviewWanted, this,
            [this](const QString& ring) { Guarded([&] { session_.PreviewSound(ring); }); });
    connect(SettingsSheet, &SettingsPage::PreviewStopWanted, this,
            [this] { Guarded([&] { session_.StopPreview(); }); });
    connect(&session_, &Session::PreviewEnded, SettingsSheet, &SettingsPage::ShowPreviewEnded);
    // An alarm's ring cuts a preview short.
    connect(&session_, &Session::RingingChanged, SettingsSheet, [this] {
        if (session_.Ringing())
            SettingsSheet->ShowPreviewEnded();
    });
    connect(SettingsSheet, &SettingsPage::AppearanceChosen, this,
            [change](AlarmSettings::Appearance appearance) {
                change([appearance](AlarmSettings& s) { s.appearance = appearance; });
            });
}

void TForm1::OpenSettingsPage()
{
    SettingsSheet->Fill();
    // The entry may have been changed by the desktop's settings meanwhile.
    SettingsSheet->ShowLoginStart(session_.LoginStartAvailable(), session_.LoginStartEnabled());
    SettingsSheet->ShowMachineWakeProblem(session_.MachineWakeProblem());
    // The sound theme is looked up when the page is first wanted, not at start.
    if (!std::exchange(ringsListed_, true)) {
        QList<RingOption> rings;
        for (const ThemeSound& sound : services_.sounds.Find())
            rings.append({sound.label, sound.value});
        SettingsSheet->SetRingOptions(rings);
    }
}

void TForm1::ShowSettings(const AlarmSettings& values)
{
    SettingsSheet->Show(values);
}

void TForm1::ChooseRingFile()
{
    Guarded([&] {
        const QString path = services_.soundFiles.Choose(this);
        if (path.isEmpty())
            return;
        // Refused now, with the reason, rather than silent at the alarm.
        if (const QString why = session_.CheckSound(path); !why.isEmpty()) {
            ShowRefusal(QStringLiteral("无法使用这个铃声文件：%1\n%2").arg(path, why));
            return;
        }
        session_.ChangeSettings([&path](AlarmSettings& s) { s.ring = path; });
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
    // 退出 and the end of the desktop's session end the program. The close
    // button the desktop adds only puts the window away, as 托盘 does: an
    // alarm clock closed in the evening would ring nobody awake.
    if (exitRequested_ || sessionEnding_) {
        event->accept();
        QuitProgram();
        return;
    }
    event->ignore();
    N2Click();
    if (!std::exchange(closeExplained_, true))
        Guarded(
            [&] { session_.Inform(AlarmSchedule::StillRunningNote(services_.tray.Available())); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick)
        ListBox1DblClick();
    if (watched == ListBox1->viewport() && event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        const QModelIndex at = ListBox1->indexAt(menu->pos());
        if (at.isValid()) {
            Select(at.row());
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
    if (watched == ListBox1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        Button5Click();
        return true;
    }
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
    Guarded([&] {
        const int row = SelectedRow();
        if (row < 0)
            return;
        const QString entry = ListModel->At(row);
        const EntryMenuChoice chosen = EntryMenu::Choose(
            this, entry, session_.ReadClock().wall, at,
            {.canUndo = session_.CanUndo(), .snoozed = session_.SnoozeWaits(entry)});
        using Action = EntryMenuChoice::Action;
        switch (chosen.action) {
        case Action::None:
            return;
        case Action::Edit:
            ListBox1DblClick();
            Edit1->setFocus(Qt::OtherFocusReason);
            return;
        case Action::Delete:
            Button5Click();
            return;
        case Action::Undo:
            UndoDelete();
            return;
        case Action::CancelSnooze:
            session_.CancelSnooze(entry);
            return;
        case Action::Rule:
            break;
        }
        // A dialog may have been open while the file changed: the entry is
        // found again by its line.
        const ListOutcome outcome = session_.Replace(row, EntryWithRule(entry, chosen.rule));
        if (outcome.row && SelectedRow() != *outcome.row)
            Select(*outcome.row);
        Refused(outcome);
    });
}

void TForm1::UndoDelete()
{
    Guarded([&] {
        // A stray Ctrl+Z with nothing to bring back says nothing.
        if (!session_.CanUndo())
            return;
        const ListOutcome outcome = session_.Undo();
        if (outcome.done && outcome.row)
            Select(*outcome.row);
        Refused(outcome);
    });
}

void TForm1::CreateRepeatBox()
{
    // In the free space right of 提示内容, under 添加 and 编辑.
    RepeatBox1 = new RepeatBox([this] { return session_.ReadClock().wall; }, TabSheet3);
    auto* caption = new QLabel(QStringLiteral("重复"), TabSheet3);
    caption->setBuddy(RepeatBox1);
    const QRect field = LabeledEditTS->geometry();
    const QRect label = LabeledEditTS_EditLabel->geometry();
    const int left = Button3->geometry().left();
    RepeatBox1->setGeometry(left, field.top() - 1, Button7->geometry().right() + 1 - left,
                            field.height() + 2);
    caption->setGeometry(left, label.top(), label.width(), label.height());
    caption->setFont(LabeledEditTS_EditLabel->font());
    QWidget::setTabOrder(LabeledEditTS, RepeatBox1);
}
