#pragma once

#include "ui_AboutPage.h"
#include "ui_AlarmPage.h"
#include "ui_CountdownPage.h"
#include "ui_Unit1.h"

#include "AlarmEntry.h"
#include "AppError.h"
#include "Countdown.h"
#include "FormSupport.h"

#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

#include <exception>

class AlarmSounds;
class EntryListModel;
class ErrorSink;
class Launcher;
class ListReadAhead;
class Session;
class RepeatBox;
class SettingsPage;
class SoundFileChooser;
class TrayHost;
class UrlOpener;
struct AlarmSettings;
struct ListOutcome;

// Everything the window reaches outside itself, so that tests can stand in:
// the running program it shows, the interfaces it acts through, and the facts
// it is started with.
struct FormServices
{
    Session& session;
    UrlOpener& urlOpener;
    Launcher& launcher;
    TrayHost& tray;
    ErrorSink& errors;
    // The sound theme's alarm sounds, asked for when the settings are first
    // shown; and the file the user picks as a ring.
    AlarmSounds& sounds;
    SoundFileChooser& soundFiles;
    // Full path of the running executable, for the launcher.
    QString executablePath;
    // Host of the maker's site.
    QString siteHost;
    // time.dat as read while the window was being made, if it was.
    ListReadAhead* readAhead = nullptr;
};

// The window shows the session and passes on what the user does. The
// countdown, about and settings pages are filled when first opened: until
// then the controls on them are null.
class TForm1 : public QWidget,
               public Ui::TForm1,
               public Ui::AlarmPage,
               public Ui::CountdownPage,
               public Ui::AboutPage
{
    Q_OBJECT
public:
    explicit TForm1(FormServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    EntryListModel* ListModel = nullptr;  // ListBox1's rows, the session's
    QLabel* StatusPanel0 = nullptr;       // panel 0 of StatusBar1
    RepeatBox* RepeatBox1 = nullptr;      // 重复, beside 添加
    QSystemTrayIcon* TrayIcon1 = nullptr; // made once the first frame is drawn
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* LoginStartItem = nullptr; // 开机启动
    QAction* StopRingItem = nullptr;   // 知道了, while a ring sounds
    QAction* SnoozeItem = nullptr;     // the snooze, while a ring sounds
    QAction* RingSeparator = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer_SYSTIME = nullptr;
    SettingsPage* SettingsSheet = nullptr; // 设置
    QLabel* ListFileNote = nullptr;        // in StatusBar1 while the list's file is gone

    void FormCreate();
    void Timer_SYSTIMETimer();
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
    void LoginStartItemClick();
    // 开机启动 from the tray menu or the settings page.
    void SetLoginStart(bool wanted);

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
    void ShowRefusal(const QString& text);

    void MakeTrayMenu();
    void ConnectSession();
    void ApplyFonts();
    // On screen, not hidden nor minimized: only then is there anything to
    // show each second, and the window ticks the session itself.
    bool Shown() const;
    void ShownAgain();
    void Hidden();
    // What only drawing needs would wake the sleeping program later.
    void FreeDrawingCaches();
    void RefreshClockTexts(const QDateTime& now);
    // The caption, Timer1 and the tray follow the countdown's state.
    void ShowCountdownState();
    void ShowCountdown(const Countdown::Display& display);
    void ShowCountdownText(const QString& text);
    // The tray menu offers to silence or snooze what rings, while it does.
    void ShowRingChoices();
    void ShowTrayHint(const QString& hint);
    void ShowListGone(bool gone);
    void ShowListLocation();
    void CreateTrayIcon();
    int SelectedRow() const;
    void Select(int row);
    void ShowTimeFields(const TimeFields& fields);
    // 添加 and 编辑: the fields checked, then the entry stored.
    void StoreEntry(bool replaceSelected);
    // A command the session refused is said in a box.
    void Refused(const ListOutcome& outcome);
    void ShowEntryMenu(const QPoint& at);
    // 撤销: the last deleted entry back where it was.
    void UndoDelete();
    void CreateRepeatBox();
    // The entry picked was gone from the list read again since: says so.
    bool PickIsGone();
    // A page is filled with its controls the first time it is opened.
    void PageOpened(int index);
    void FillCountdownPage();
    void FillAboutPage();
    void CreateSettingsPage();
    void OpenSettingsPage();
    void ShowSettings(const AlarmSettings& values);
    void ChooseRingFile();
    void ExitProgram();
    void QuitProgram();

    FormServices services_;
    Session& session_;
    QString trayHint_; // TrayIcon1's, kept for it until it is made
    bool ringsListed_ = false;
    bool errorBoxOpen_ = false;
    bool exitRequested_ = false;
    bool sessionEnding_ = false;
    // Said once a run, the first time the window is closed.
    bool closeExplained_ = false;
    // The row and line picked as the list is read again, and a line picked
    // that the list read again no longer holds.
    std::optional<std::pair<int, QString>> pickedBeforeReload_;
    std::optional<QString> pickGone_;
};

extern QString SoftName;
extern QString SoftId;
extern qint32 CountHours;
extern qint32 CountMinutes;
extern qint32 CountSeconds;
extern TForm1* Form1;
