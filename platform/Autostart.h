#pragma once

#include <QString>

// Start at login through the freedesktop autostart folder: one entry,
// "$XDG_CONFIG_HOME/autostart/Vellidor.desktop", that runs the executable with
// --autostart.

// The switch the login entry passes, so the program can start in the tray.
inline constexpr char kAutostartSwitch[] = "--autostart";

// Whether the login entry exists, is not switched off, and starts exactly
// this executable.
bool AutostartEnabled(const QString& executablePath);

// Writes the login entry for this executable, or removes it (an entry that
// starts another copy is left alone). False when the executable does not
// exist or the folder cannot be written.
bool SetAutostart(const QString& executablePath, bool enabled);

// The file AutostartEnabled and SetAutostart work on.
QString AutostartEntryPath();
