#include "AlarmLocation.h"
#include "AppIcon.h"
#include "AppStyle.h"
#include "Clock.h"
#include "CommandLine.h"
#include "ErrorSink.h"
#include "ExecutableFolder.h"
#include "FontWarmUp.h"
#include "FormSupport.h"
#include "ListReadAhead.h"
#include "LocalZone.h"
#include "LocaleCodec.h"
#include "Platform.h"
#include "Product.h"
#include "QtTranslations.h"
#include "ScreenFit.h"
#include "Session.h"
#include "SingleInstance.h"
#include "SoundFileChooser.h"
#include "StateFolder.h"
#include "Unit1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

#ifndef VELLIDOR_SITE_HOST
#error "VELLIDOR_SITE_HOST must name the host of the product page"
#endif
#ifndef VELLIDOR_INSTALL_MARK
#error "VELLIDOR_INSTALL_MARK must give the install's mark, relative to the executable's folder"
#endif

namespace {

// Where there is no list, loads and saves must fail and name a file rather
// than fall back to a time.dat in the working folder. Nothing can ever be
// created under a device.
const QString kNoList = QStringLiteral("/dev/null/time.dat");

// 0 once the text is out; 1 when it could not be written (a full disk, a
// closed pipe), as other programs do.
int Print(const std::string& text)
{
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return Print(HelpText());
    case CommandLine::Action::Version:
        return Print(VersionText());
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", Product::kId,
                     commandLine.error.c_str(), Product::kId);
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    // On X11 each repaint through shared memory comes back as a completion
    // event, which wakes the program a second time every second the clock
    // ticks; the window is small enough to send its pixels over the socket.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // Before any thread reads the environment.
    NameTheLocalZone();
    // A long list takes longer to read than Qt to start, so it is read
    // meanwhile, from where it will be found; the load takes what was read
    // only when it reads the very same bytes in the same character set. The
    // locale is set for it as QCoreApplication sets it, before any thread;
    // the list's own character set is still taken once Qt has started, as a
    // newer Qt may then trade a locale's legacy set for UTF-8.
    std::setlocale(LC_ALL, "");
    // The window speaks Chinese whatever the locale: Qt's own controls (a
    // calendar's month and day names, its dialogs' buttons) do too. Set
    // before any thread, as Qt asks. The list's character set and the status
    // bar's weekday still follow the system's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The display name follows the application name. Setting it as well would
    // make Qt append " — Vellidor" to every window title on X11.
    QCoreApplication::setApplicationName(Product::Name());
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Found through the system rather than Qt, which gives up on a folder
    // whose name is not valid text. It stays open while the program runs.
    std::optional<ExecutableFolder> executableFolder(std::in_place,
                                                     QByteArrayLiteral("/proc/self/exe"));
    std::optional<ListReadAhead> readAhead;
    if (executableFolder->Found()) {
        const AlarmListLocation likely =
            FindAlarmList(*executableFolder, dataFolder, QByteArrayLiteral(VELLIDOR_INSTALL_MARK));
        if (!likely.path.isEmpty())
            readAhead.emplace(likely.path, LocaleCodecName());
    }

    FontWarmUp fonts;
    QApplication app(argc, argv);
    InstallQtTranslations(app, QLocale());

    // Without /proc, the executable as Qt found it.
    if (!executableFolder->Found())
        executableFolder.emplace(QByteArrayLiteral("/proc/self/exe"),
                                 QCoreApplication::applicationFilePath());
    const AlarmListLocation list =
        LocateAlarmList(*executableFolder, dataFolder, QByteArrayLiteral(VELLIDOR_INSTALL_MARK));

    // A second start for the same time.dat (the launcher clicked again) shows
    // the running copy and leaves before it changes the file or the launcher.
    SingleInstance instance(list.path.isEmpty() ? kNoList : list.path);
    // A request that arrives while this copy is still starting (a dialog runs
    // the event loop) is kept for the window.
    TForm1* window = nullptr;
    bool showPending = false;
    QObject::connect(&instance, &SingleInstance::ShowRequested, &app, [&] {
        if (window)
            window->N1Click();
        else
            showPending = true;
    });
    switch (list.path.isEmpty() ? SingleInstance::Role::First : instance.Claim()) {
    case SingleInstance::Role::First:
        if (!instance.Error().isEmpty())
            std::fprintf(stderr, "vellidor: %s\n", qPrintable(instance.Error()));
        break;
    case SingleInstance::Role::Another:
        if (!instance.Error().isEmpty())
            std::fprintf(stderr, "vellidor: %s\n", qPrintable(instance.Error()));
        return 0;
    case SingleInstance::Role::Busy: {
        // Another user's copy, or one from another session: it cannot be
        // brought forward, and two copies would drop each other's alarms.
        const QString text =
            QStringLiteral("另一个 Vellidor 正在使用提醒列表 %1（可能由另一个会话启动）。"
                           "两个程序同时修改它会丢失提醒，所以本程序不再启动。")
                .arg(list.shown);
        std::fprintf(stderr, "vellidor: %s\n%s\n", qPrintable(instance.Error()), qPrintable(text));
        ShowPlainTextBox(nullptr, QMessageBox::Critical, text);
        return 1;
    }
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "vellidor: running without the one-copy guard: %s\n",
                     qPrintable(instance.Error()));
        break;
    }

    QApplication::setWindowIcon(AppIcon());
    // The window hides into the tray, and a message box closed meanwhile must
    // not end the program: only "退出" does.
    QApplication::setQuitOnLastWindowClosed(false);

    // The light style as designed, until the settings ask for the desktop's
    // look; the platform theme's palette, taken first, is one sign of it.
    AppearanceKeeper appearance(QGuiApplication::palette(), [](const QString& text) {
        ShowPlainTextBox(nullptr, QMessageBox::Critical, text, QMessageBox::Close);
    });

    if (!list.note.isEmpty()) {
        std::fprintf(stderr, "vellidor: %s\n", qPrintable(list.note));
        ShowPlainTextBox(nullptr, QMessageBox::Warning, list.note);
    }

    SystemClock clock;
    // Brought up by the session when an alarm is near, not here.
    const std::unique_ptr<Ring> ring = CreateRing();
    const std::unique_ptr<NotifierFactory> notifiers = CreateNotifierFactory();
    const std::unique_ptr<UrlOpener> urlOpener = CreateUrlOpener();
    const std::unique_ptr<Launcher> launcher = CreateLauncher();
    const std::unique_ptr<AlarmSounds> sounds = CreateAlarmSounds();
    SoundFileDialog soundFiles;
    // Qt has no path for an executable in a folder whose name is not valid
    // text, and no launcher or login entry could hold one: that copy writes
    // neither.
    const QString executablePath = QCoreApplication::applicationFilePath();
    const std::unique_ptr<LoginStart> loginStart = CreateLoginStart(executablePath);
    // A login entry written by an older copy may lack what lets the session
    // skip it once the program is gone: it is written again as this copy
    // writes it (and left alone when it says that already).
    if (loginStart->Enabled())
        loginStart->Set(true);
    const std::unique_ptr<TrayHost> tray = CreateTrayHost();
    Waker* const waker = CreateWaker(&app);
    // Its helper is started when something is first due, not here.
    MachineWaker* const machineWaker = CreateMachineWaker(executablePath, &app);
    SleepInhibitor* const inhibitor = CreateSleepInhibitor(&app);
    MessageBoxes errors;

    // Where there is no list, loads and saves must fail and name a file.
    const bool listFound = !list.path.isEmpty();
    Session session(SessionServices{
        .clock = clock,
        .ring = *ring,
        .notifiers = *notifiers,
        .loginStart = *loginStart,
        .waker = *waker,
        .machineWaker = *machineWaker,
        .inhibitor = *inhibitor,
        .list = {.path = listFound ? list.path : kNoList,
                 .shown = listFound ? list.shown : kNoList,
                 .codec = LocaleCodecName(),
                 .copyPath = listFound ? StateFileFor(list.path, QStringLiteral("list-copy"),
                                                      QStringLiteral(".dat"))
                                       : QString()},
        .settingsFallbackPath =
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/' +
            Product::Id() + QStringLiteral(".ini"),
        .snoozeStatePath =
            listFound ? StateFileFor(list.path, QStringLiteral("snoozes")) : QString(),
        .bootId = BootId(),
    });

    // Read with the list, while the window is made, and after every change.
    QObject::connect(
        &session, &Session::SettingsApplied, &appearance,
        [&appearance](const AlarmSettings& values) { appearance.Apply(values.appearance); });

    // Everything above needs no font, and ran while the configuration was
    // read. A box shown before now reads it itself if the read has not ended:
    // fontconfig keeps whichever read ends first.
    fonts.Join();
    TForm1 form(FormServices{
        .session = session,
        .urlOpener = *urlOpener,
        .launcher = *launcher,
        .tray = *tray,
        .errors = errors,
        .sounds = *sounds,
        .soundFiles = soundFiles,
        .executablePath = executablePath,
        .siteHost = QStringLiteral(VELLIDOR_SITE_HOST),
        .readAhead = readAhead ? &*readAhead : nullptr,
    });
    errors.SetWindow(&form);
    if (form.ExitRequested())
        return 0;
    // A screen smaller than the design (a scale factor of two on a laptop)
    // would leave the buttons below its edge.
    new ScreenFit(&form, form.PageControl1);
    DrawTabsAsButtons(form.PageControl1);
    LeaveOutWindowMenu(&form);
    // Started at login: straight into the tray, where there is one to find it in.
    if (!commandLine.autostart || !tray->Available())
        form.show();
    window = &form;
    if (showPending)
        form.N1Click();
    const int status = QApplication::exec();
    window = nullptr;
    return status;
}
