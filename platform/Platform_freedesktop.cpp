#include "Platform.h"

#include "Autostart.h"
#include "DesktopEntry.h"
#include "DesktopUrlOpener.h"
#include "FreedesktopNotifier.h"
#include "LogindInhibitor.h"
#include "Product.h"
#include "PulseAudioRing.h"
#include "RingSound.h"
#include "Settings.h"
#include "StateFolder.h"
#include "TimerFdWaker.h"
#include "Unit_Shortcuts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace {

class FreedesktopNotifierFactory final : public NotifierFactory
{
public:
    Notifier* Create(QObject* parent) override
    {
        // Servers want a file they can read, not a resource of ours: the copy
        // the build puts beside a portable program, else the installed theme
        // icon. A name the theme does not know would only make servers look
        // for it.
        QString appIcon = DesktopEntry::BesideIcon(QCoreApplication::applicationDirPath());
        const bool installed =
            !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                    u"icons/hicolor/48x48/apps/" + Product::Id() + u".png")
                 .isEmpty();
        if (appIcon.isEmpty() && installed)
            appIcon = Product::Id();
        return new FreedesktopNotifier(QDBusConnection::sessionBus(), appIcon, parent);
    }
};

class DesktopFileLauncher final : public Launcher
{
public:
    bool Write(const QString& target, const QString& name) override
    {
        return CreateAppShortcut(target, name, QString(), ShortcutFolder::None);
    }
};

class XdgLoginStart final : public LoginStart
{
public:
    explicit XdgLoginStart(QString executablePath) : executable_(std::move(executablePath)) {}

    bool Available() const override { return !executable_.isEmpty(); }
    bool Enabled() const override { return Available() && AutostartEnabled(executable_); }
    bool Set(bool enabled) override { return Available() && SetAutostart(executable_, enabled); }

private:
    const QString executable_;
};

class SystemTrayHost final : public TrayHost
{
public:
    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
};

} // namespace

std::unique_ptr<Ring> CreateRing()
{
    // One for the user, not one for each list: the outputs are the user's,
    // whichever copy of the program raised one.
    return std::make_unique<PulseAudioRing>(QStringLiteral(":/ring/ring.wav"),
                                            PulseAudioRing::kLibrary,
                                            StateFolder() + QStringLiteral("/raised-output.json"));
}

std::unique_ptr<NotifierFactory> CreateNotifierFactory()
{
    return std::make_unique<FreedesktopNotifierFactory>();
}

std::unique_ptr<UrlOpener> CreateUrlOpener()
{
    return std::make_unique<DesktopUrlOpener>();
}

std::unique_ptr<Launcher> CreateLauncher()
{
    return std::make_unique<DesktopFileLauncher>();
}

std::unique_ptr<LoginStart> CreateLoginStart(const QString& executablePath)
{
    return std::make_unique<XdgLoginStart>(executablePath);
}

std::unique_ptr<TrayHost> CreateTrayHost()
{
    return std::make_unique<SystemTrayHost>();
}

QList<ThemeSound> FindAlarmSounds()
{
    // Sounds of the theme that are made to be heard until answered, or are
    // long and clear enough to wake someone.
    static constexpr struct
    {
        const char* name;
        const char* label;
    } kAlarmLike[] = {
        {"alarm-clock-elapsed", "闹钟"},
        {"phone-incoming-call", "来电铃声"},
        {"bell", "铃铛"},
    };
    QList<ThemeSound> sounds;
    for (const auto& sound : kAlarmLike) {
        const QString name = QLatin1String(sound.name);
        if (!FindThemeSound(name).isEmpty()) {
            sounds.append({QString::fromUtf8(sound.label), QLatin1String(kThemeRingPrefix) + name});
        }
    }
    return sounds;
}

namespace {

class ThemeAlarmSounds final : public AlarmSounds
{
public:
    QList<ThemeSound> Find() override { return FindAlarmSounds(); }
};

} // namespace

std::unique_ptr<AlarmSounds> CreateAlarmSounds()
{
    return std::make_unique<ThemeAlarmSounds>();
}

SleepInhibitor* CreateSleepInhibitor(QObject* parent)
{
    return new LogindInhibitor(parent);
}

Waker* CreateWaker(QObject* parent)
{
    return new TimerFdWaker(ZoneFileInUse(), parent);
}
