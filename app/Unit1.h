#pragma once

#include "ui_AboutPage.h"
#include "ui_AlarmPage.h"
#include "ui_CountdownPage.h"
#include "ui_Unit1.h"

#include "AlarmEntry.h"
#include "AlarmFile.h"
#include "AlarmSchedule.h"
#include "AppError.h"
#include "Clock.h"
#include "EntryListModel.h"
#include "EntryRule.h"
#include "Notifier.h"
#include "Settings.h"
#include "SettingsPage.h"

#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>

class ErrorSink;
class Launcher;
class ListReadAhead;
class LoginStart;
class NotifierFactory;
class Ring;
class TrayHost;
class UrlOpener;
class Waker;

// Everything the window reaches outside itself, so that tests can stand in:
// the interfaces it acts through, and the facts it is started with.
struct FormServices
{
    Clock& clock;
    Ring& ring;
    NotifierFactory& notifiers;
    UrlOpener& urlOpener;
    Launcher& launcher;
    LoginStart& loginStart;
    TrayHost& tray;
    Waker& waker;
    ErrorSink& errors;
    // Full path of the running executable, for the launcher.
    QString executablePath;
    // The list in use, as opened, and as shown to the user (they differ when
    // the folder's name is not valid text). Empty: time.dat beside the
    // executable.
    QString alarmFilePath;
    QString alarmFileShown;
    // Host of the maker's site.
    QString siteHost;
    // The character set of a list without a mark, as QStringDecoder names it.
    QByteArray listCodec;
    // Where the settings go when the list's folder takes no new file; empty:
    // nowhere else.
    QString settingsFallbackPath;
    // Where the snoozes are kept over a restart (empty: not kept), and this
    // boot of the machine.
    QString snoozeStatePath;
    QString bootId;
    // Where a save that has to rewrite the list in place keeps a whole copy of
    // it first (empty: nowhere).
    QString listCopyPath;
    // The sound theme's alarm sounds, asked for when the settings are first
    // shown; and the file the user picks as a ring (empty: none picked).
    std::function<QList<RingOption>()> findRings;
    std::function<QString(QWidget* parent)> chooseSoundFile;
    // time.dat as read while the window was being made, if it was.
    ListReadAhead* readAhead = nullptr;
};

// The error box text: message plus a full stop when its last character's code
// is above that of ".".
QString ErrorBoxText(const QString& message);

// Where the fixed-size window goes: centred in the available area, but never
// with its title bar or its left edge off screen.
QPoint PlaceOnScreen(const QSize& window, const QRect& available);

// The list box's model is the one copy of the entries; the schedule reads them
// from it. The countdown, about and settings pages are filled when first
// opened: until then the controls on them are null.
class TForm1 : public QWidget,
               public Ui::TForm1,
               public Ui::AlarmPage,
               public Ui::CountdownPage,
               public Ui::AboutPage,
               private EntryRows
{
    Q_OBJECT
public:
    explicit TForm1(FormServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    EntryListModel* ListModel = nullptr;  // ListBox1's rows
    QLabel* StatusPanel0 = nullptr;       // panel 0 of StatusBar1
    QSystemTrayIcon* TrayIcon1 = nullptr; // made once the first frame is drawn
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr; // 知道了, while a ring sounds
    QAction* N7 = nullptr; // the snooze, while a ring sounds
    QAction* RingSeparator = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer_SYSTIME = nullptr;
    Notifier* NotificationCenter1 = nullptr;
    SettingsPage* TabSheet4 = nullptr; // 设置
    QLabel* ListFileNote = nullptr;    // in StatusBar1 while the list's file is gone

    void FormCreate();
    void Timer_SYSTIMETimer();
    void NotificationCenter1ReceiveLocalNotification(const QString& name);
    void Button3Click();
    void Button7Click();
    void Button5Click();
    void ListBox1DblClick();
    void Button6Click();
    void Button4Click();
    void Button1Click();
    void Timer1Timer();
    void Button2Click();
    void Button_UpdateClick();
    void Button_SYSICOClick();
    void TrayIcon1DblClick();
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    // 开机启动 from the tray menu or the settings page.
    void SetLoginStart(bool wanted);

    void LoadAlarmList(ListReadAhead* ahead = nullptr);
    void SaveAlarmList();
    // The list's file may have been written by another program.
    void ListFileChanged();

    // "退出" was chosen, possibly while a box at start-up ran its own event
    // loop, before the program's loop (which a quit would have ended) began.
    bool ExitRequested() const { return exitRequested_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename F> void Guarded(F&& body) noexcept
    {
        try {
            body();
        } catch (const AppError& e) {
            ShowError(e.Message());
        } catch (const std::exception& e) {
            ShowError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowError(QStringLiteral("Unknown error"));
        }
    }
    void ShowError(const QString& message) noexcept;
    void LogError(const QString& text) noexcept;

    void ApplyFonts();
    ClockReading ReadClock() const { return ClockReading::Of(services_.clock); }
    // Shown, the next tick comes just after the next second begins; hidden,
    // when something is next due.
    void ArmSysTimer(const QDateTime& now, std::optional<qint64> wakeInMs);
    // Hidden, what is waited for changed: plan again now.
    void Replan();
    // On screen, not hidden nor minimized: only then is there anything to
    // show each second.
    bool Shown() const;
    void ShownAgain();
    void LetGoOfDrawing();
    // Does what a tick of the schedule decided, each step on its own.
    void CarryOut(const TickPlan& plan);
    void RefreshClockTexts(const QDateTime& now);
    // The caption, Timer1 and the tray follow the countdown's state.
    void FollowCountdown(qint64 nowMonotonicMs);
    int SelectedRow() const;
    void RemoveSelected();
    void ShowTimeFields(const TimeFields& fields);
    QStringList AlarmItems() const;
    QString AlarmPath() const;
    QString AlarmShown() const;
    void ShowListLocation();
    void CreateTrayIcon();
    void CreateNotificationCenter();
    void StoreEntry(bool replaceSelected);
    void Present(const LocalNotification& notification);
    void Snooze(const QString& name);
    void ShowTrayHint(const QString& hint);
    void SilenceRing();
    // The tray menu offers to silence or snooze what rings, while it does.
    void FollowRing();
    void UpdateTrayHint();
    void AppendEntry(const QString& entry);
    // Writes the entry at row anew, saved like any other change.
    void ReplaceEntry(int row, const QString& entry);
    void ShowEntryMenu(const QPoint& at);
    // The repeat chosen from the entry menu, for the selected entry.
    void SetRepeat(const std::function<bool(EntryRule&)>& choose);
    int Count() const override { return ListModel->Count(); }
    QString At(int row) const override { return ListModel->At(row); }
    void ShowRefusal(const QString& text);
    // Before a command changes the list: another program's change to the file
    // is read in first. Row names the entry the command acts on (-1: none);
    // the result is its row in the list as read, or none when the command
    // must not go on (said in a box).
    std::optional<int> CatchUpWithFile(int row);
    // The file is gone: the list stays on screen, and the status says that the
    // next change writes it again.
    void ShowListGone(bool gone);
    // The file is no longer the version last loaded or saved (a file never
    // read counts as unchanged).
    bool ListChangedOnDisk() const;
    // The list as the file now holds it, on screen and in the schedule.
    void ReadListAgain();
    void CreateSettingsPage();
    // A page is filled with its controls the first time it is opened.
    void PageOpened(int index);
    void FillCountdownPage();
    void FillAboutPage();
    void OpenSettingsPage();
    void LoadSettings();
    // Takes a change of the settings: applied at once, then saved.
    void ChangeSettings(const std::function<void(AlarmSettings&)>& change);
    void ApplySettings();
    void RestoreSnoozes();
    void ChooseRingFile();
    // The ring told, from its own thread, that it cannot be heard (or, with
    // no reason, that it is heard again).
    void RingFailed(const QString& reason);
    // An alarm's notification says when its ring cannot be heard, and lets
    // the desktop's own sound be heard instead.
    LocalNotification WithRingState(LocalNotification notification) const;
    // Writes the snoozes when they changed since they were last written.
    void KeepSnoozes();
    void ExitProgram();
    void QuitProgram();

    FormServices services_;
    // What the last load of time.dat allows a save over it.
    WriteBack alarmWriteBack_ = WriteBack::Unread();
    AlarmSchedule schedule_{*this};
    SettingsFile settingsFile_{QString(), QString()};
    SettingsText settings_;
    quint64 keptSnoozeChanges_ = 0;
    QString trayHint_; // TrayIcon1's, kept for it until it is made
    bool ringsListed_ = false;
    // Why the ring cannot be heard, while it cannot; the ringing alarms'
    // notifications as presented, to say so in them.
    QString ringFailure_;
    QList<LocalNotification> ringingNotices_;
    bool notifierCreated_ = false;
    bool errorBoxOpen_ = false;
    bool exitRequested_ = false;
    bool listGone_ = false;
};

extern QString SoftName;
extern QString SoftId;
extern qint32 CountHours;
extern qint32 CountMinutes;
extern qint32 CountSeconds;
extern TForm1* Form1;
