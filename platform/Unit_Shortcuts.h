#pragma once

#include <QString>

// Special folders a launcher can be placed in (the codes a Windows build would
// pass; -1 means "use folder").
namespace ShortcutFolder {
inline constexpr int None = -1;
inline constexpr int Desktop = 0;  // XDG desktop folder (user-dirs.dirs), else ~/Desktop
inline constexpr int Programs = 2; // applications menu: $XDG_DATA_HOME/applications
inline constexpr int Startup = 7;  // $XDG_CONFIG_HOME/autostart
} // namespace ShortcutFolder

// Writes "<name>.desktop" (a freedesktop Desktop Entry launching target) into
// the special folder csidl, or into folder when csidl is negative (an empty
// folder with csidl -1 means the desktop). An empty name means the target's
// file name without its extension. False when target does not exist, a given
// folder does not exist, or writing failed.
bool CreateAppShortcut(const QString& target, const QString& name, const QString& folder,
                       int csidl);
