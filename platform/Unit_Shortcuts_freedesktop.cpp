/*
 * Writes a desktop launcher for an existing file. CreateAppShortcut checks the target and the
 * entry name, settles on a directory, builds the entry's text and hands it to DesktopEntry::Write
 * with the file mode. A folder code goes through SpecialFolder, which for the desktop asks
 * UserDesktopDir first and falls back to a folder under home. Folders found by code are created
 * when absent, while one given by path must already exist. Nothing is kept between calls.
 */
#include "Unit_Shortcuts.h"

#include "DesktopEntry.h"
#include "Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

using DesktopEntry::EscapeValue;
using DesktopEntry::QuoteExecArgument;
using DesktopEntry::XdgBase;

// XDG_DESKTOP_DIR from user-dirs.dirs: a double-quoted "$HOME/..." or absolute
// path, with backslash escapes as the shell reads them.
std::optional<QString> UserDesktopDir()
{
    const QString config = XdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"));
    if (config.isEmpty())
        return std::nullopt;
    QFile file(config + u"/user-dirs.dirs");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    // Stays unset when no line yields a usable path; SpecialFolder then falls back to Desktop
    // under home.
    std::optional<QString> result;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        const QString key = QStringLiteral("XDG_DESKTOP_DIR=");
        // The size test comes before the index: a bare XDG_DESKTOP_DIR= has no character at
        // key.size() to look at.
        if (!line.startsWith(key) || line.size() < key.size() + 2 || line[key.size()] != u'"') {
            continue;
        }
        QString value;
        bool closed = false;
        for (qsizetype i = key.size() + 1; i < line.size(); ++i) {
            // A backslash gives the next character as it is, so an escaped quote does not end the
            // value. One at the very end of the line is kept itself, and the line is then dropped
            // as unclosed.
            if (line[i] == u'\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == u'"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) {
            continue;
        }
        const QString home = QStringLiteral("$HOME");
        // The slash is part of the test so that $HOMES/x is not taken for a path under home. With
        // /home/u as home, $HOME/Desk becomes /home/u/Desk. A relative path matches neither branch
        // and leaves an earlier result standing.
        if (value == home || value.startsWith(home + u'/')) {
            if (const std::optional<QString> homeFolder = DesktopEntry::HomeFolder())
                result = *homeFolder + value.mid(home.size());
        } else if (value.startsWith(u'/')) {
            result = value;
        }
        // The last valid line wins, as with the shell sourcing the file.
    }
    return result;
}

// Names the folder without creating it. Empty for a code not listed here or when no base folder is
// known, and the caller then writes nothing.
std::optional<QString> SpecialFolder(int csidl)
{
    switch (csidl) {
    case ShortcutFolder::Desktop: {
        // Without a home there is no desktop of the user's to put it on.
        if (std::optional<QString> desktop = UserDesktopDir())
            return desktop;
        if (const std::optional<QString> home = DesktopEntry::HomeFolder())
            return *home + u"/Desktop";
        return std::nullopt;
    }
    case ShortcutFolder::Programs: {
        const QString data = XdgBase("XDG_DATA_HOME", QStringLiteral(".local/share"));
        if (data.isEmpty())
            return std::nullopt;
        return data + u"/applications";
    }
    case ShortcutFolder::Startup: {
        QString autostart = DesktopEntry::AutostartFolder();
        if (autostart.isEmpty())
            return std::nullopt;
        return autostart;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool CreateAppShortcut(const QString& target, const QString& name, const QString& folder, int csidl)
{
    const QFileInfo targetInfo(target);
    if (!targetInfo.isFile()) {
        return false;
    }
    // Only the last extension is cut: tool.tar.gz gives tool.tar. A target named .tool gives an
    // empty name, which the next test refuses.
    const QString entryName = name.isEmpty() ? targetInfo.completeBaseName() : name;
    // The name becomes a file name in the folder and must stay inside it.
    if (entryName.isEmpty() || entryName.contains(u'/') || entryName.contains(QChar(0))) {
        return false;
    }

    // Has to come before the choice below: left at -1 with no folder, the call would take the else
    // branch and fail on an empty directory.
    if (folder.isEmpty() && csidl == ShortcutFolder::None) {
        csidl = ShortcutFolder::Desktop;
    }
    QString directory;
    // A code of zero or more wins over folder, even when both are given.
    if (csidl >= 0) {
        const std::optional<QString> special = SpecialFolder(csidl);
        if (!special || !QDir().mkpath(*special)) {
            return false;
        }
        directory = *special;
    } else {
        directory = folder;
        // Stops at one character so that the root folder stays /, while /opt/apps// becomes
        // /opt/apps.
        while (directory.size() > 1 && directory.endsWith(u'/')) {
            directory.chop(1);
        }
        if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
            return false;
        }
    }

    // Absolute, since the launcher is read later by a desktop with a working directory of its own.
    const QString targetPath = targetInfo.absoluteFilePath();
    const QString targetDir = targetInfo.absolutePath();
    QString icon = DesktopEntry::BesideIcon(targetDir);
    if (icon.isEmpty())
        icon = Product::Id();

    // Exec is treated twice, in this order: quoted as an argument, then escaped as a string value,
    // because a reader undoes them the other way round. TryExec and Path are plain string values,
    // so quoting them would make the quotes part of the path.
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Version=1.0\n"
                          u"Name=" +
                          EscapeValue(entryName) + u"\nExec=" +
                          EscapeValue(QuoteExecArgument(targetPath)) +
                          // Desktops skip the launcher once the program is gone.
                          u"\nTryExec=" + EscapeValue(targetPath) + u"\nPath=" +
                          EscapeValue(targetDir.endsWith(u'/') ? targetDir : targetDir + u'/') +
                          u"\nIcon=" + EscapeValue(icon) + u"\nTerminal=false\n";

    // The root folder still ends in a slash here, and a special folder is not trimmed above.
    const QString separator = directory.endsWith(u'/') ? QString() : QStringLiteral("/");
    // Desktops run a launcher only when it is marked executable.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    return DesktopEntry::Write(directory + separator + entryName + u".desktop", entry, mode);
}
