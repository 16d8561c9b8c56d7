#pragma once

// Every way the program reaches the desktop and the system. The interfaces the
// window is given, and the real implementation of each for this desktop (which
// one is decided by the build):
#include "AlarmSounds.h"    // AlarmSounds: the sound theme's alarm sounds
#include "Launcher.h"       // Launcher: the desktop launcher written at start
#include "LoginStart.h"     // LoginStart: start at login
#include "MachineWaker.h"   // MachineWaker: the machine woken from suspend for an alarm
#include "Notifier.h"       // NotifierFactory, Notifier: desktop notifications
#include "Ring.h"           // Ring: the looping ring
#include "SleepInhibitor.h" // SleepInhibitor: no sleep while an alarm rings
#include "TrayHost.h"       // TrayHost: whether a tray holds the icon
#include "UrlOpener.h"      // UrlOpener: the maker's page in the browser
#include "Waker.h"          // Waker: a hidden program sleeps until something is due
// Used by the start-up and the window directly, with one implementation each:
//   AlarmLocation.h   where the list lives
//   AppIcon.h         the program's icon from the resources
//   DesktopEntry.h    the desktop entry files both of the above write
//   ExecutableFolder.h the program's own folder, whatever its name
//   LocaleCodec.h     the locale's character set, for lists without a mark
//   SingleInstance.h  one running copy per list
//   TrayClicks.h      what a person does to the tray icon
//   Unit_Function.h   the taskbar button of a hidden window
//   Unit_Shortcuts.h  the launcher files themselves

#include <QList>
#include <QString>

#include <memory>

std::unique_ptr<Ring> CreateRing();
// The alarm sounds of the desktop's sound theme found on this system.
QList<ThemeSound> FindAlarmSounds();
std::unique_ptr<AlarmSounds> CreateAlarmSounds();
std::unique_ptr<NotifierFactory> CreateNotifierFactory();
std::unique_ptr<UrlOpener> CreateUrlOpener();
std::unique_ptr<Launcher> CreateLauncher();
// For the given executable; unavailable when its path is empty.
std::unique_ptr<LoginStart> CreateLoginStart(const QString& executablePath);
std::unique_ptr<TrayHost> CreateTrayHost();
// Parented to parent.
SleepInhibitor* CreateSleepInhibitor(QObject* parent);
// Wakes the sleeping program; parented to parent.
Waker* CreateWaker(QObject* parent);
// Wakes the suspended machine, for the program at executablePath; parented
// to parent.
MachineWaker* CreateMachineWaker(const QString& executablePath, QObject* parent);
