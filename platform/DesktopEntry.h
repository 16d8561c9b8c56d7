#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>

// Pieces of freedesktop Desktop Entry files, for the launcher and the login
// entry alike.
namespace DesktopEntry {
// $HOME when it names a folder; nothing when it is unset or relative: the
// root folder is nobody's home, whatever QDir::homePath() falls back to.
std::optional<QString> HomeFolder();
// An XDG base folder from its variable, or home + belowHome when the variable
// is unset or relative (which readers must ignore); empty without a home.
QString XdgBase(const char* variable, const QString& belowHome);
// Empty without a home.
QString AutostartFolder();
// A value of type string or localestring, and back. Reading keeps the
// character after a backslash the format does not define, as desktops do.
QString EscapeValue(const QString& text);
QString UnescapeValue(const QString& raw);
// One Exec argument that stands for exactly this text: always quoted, so no
// character of it is taken as a separator, a field code or shell syntax.
QString QuoteExecArgument(const QString& argument);
// The icon the build puts beside a portable program, or empty.
QString BesideIcon(const QString& folder);
// Replaces path with text in one step; permissions, when given, are set on
// the new file.
bool Write(const QString& path, const QString& text, QFileDevice::Permissions permissions = {});
} // namespace DesktopEntry
