#include "Unit_Shortcuts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

// An XDG base folder from its variable; relative values are to be ignored.
QString XdgBase(const char* variable, const QString& belowHome)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + u'/' + belowHome;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a double-quoted "$HOME/..." or absolute
// path, with backslash escapes as the shell reads them.
std::optional<QString> UserDesktopDir()
{
    QFile file(XdgBase("XDG_CONFIG_HOME", QStringLiteral(".config")) + u"/user-dirs.dirs");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    std::optional<QString> result;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        const QString key = QStringLiteral("XDG_DESKTOP_DIR=");
        if (!line.startsWith(key) || line.size() < key.size() + 2 || line[key.size()] != u'"') {
            continue;
        }
        QString value;
        bool closed = false;
        for (qsizetype i = key.size() + 1; i < line.size(); ++i) {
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
        if (value == home || value.startsWith(home + u'/')) {
            result = QDir::homePath() + value.mid(home.size());
        } else if (value.startsWith(u'/')) {
            result = value;
        }
        // The last valid line wins, as with the shell sourcing the file.
    }
    return result;
}

std::optional<QString> SpecialFolder(int csidl)
{
    switch (csidl) {
    case ShortcutFolder::Desktop:
        return UserDesktopDir().value_or(QDir::homePath() + u"/Desktop");
    case ShortcutFolder::Programs:
        return XdgBase("XDG_DATA_HOME", QStringLiteral(".local/share")) + u"/applications";
    case ShortcutFolder::Startup:
        return XdgBase("XDG_CONFIG_HOME", QStringLiteral(".config")) + u"/autostart";
    default:
        return std::nullopt;
    }
}

// A value of type string or localestring.
QString EscapeValue(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += u"\\\\";
            break;
        case u'\n':
            escaped += u"\\n";
            break;
        case u'\t':
            escaped += u"\\t";
            break;
        case u'\r':
            escaped += u"\\r";
            break;
        default:
            escaped += c;
        }
    }
    // A leading blank would be stripped by readers.
    if (escaped.startsWith(u' ')) {
        escaped.replace(0, 1, QStringLiteral("\\s"));
    }
    return escaped;
}

// One Exec argument that stands for exactly this path: always quoted, so no
// character of it is taken as a separator or shell syntax.
QString QuoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
            quoted += c;
        } else if (c == u'%') {
            quoted += u"%%";
        } else {
            quoted += c;
        }
    }
    return quoted + u'"';
}

} // namespace

bool CreateAppShortcut(const QString& target, const QString& name, const QString& folder, int csidl)
{
    const QFileInfo targetInfo(target);
    if (!targetInfo.isFile()) {
        return false;
    }
    const QString entryName = name.isEmpty() ? targetInfo.completeBaseName() : name;
    // The name becomes a file name in the folder and must stay inside it.
    if (entryName.isEmpty() || entryName.contains(u'/') || entryName.contains(QChar(0))) {
        return false;
    }

    if (folder.isEmpty() && csidl == ShortcutFolder::None) {
        csidl = ShortcutFolder::Desktop;
    }
    QString directory;
    if (csidl >= 0) {
        const std::optional<QString> special = SpecialFolder(csidl);
        if (!special || !QDir().mkpath(*special)) {
            return false;
        }
        directory = *special;
    } else {
        directory = folder;
        while (directory.size() > 1 && directory.endsWith(u'/')) {
            directory.chop(1);
        }
        if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
            return false;
        }
    }

    const QString targetPath = targetInfo.absoluteFilePath();
    const QString targetDir = targetInfo.absolutePath();
    const QFileInfo besideIcon(targetDir + u"/vellidor.png");
    const QString icon =
        besideIcon.isFile() ? besideIcon.absoluteFilePath() : QStringLiteral("vellidor");

    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Version=1.0\n"
                          u"Name=" +
                          EscapeValue(entryName) + u"\nExec=" +
                          EscapeValue(QuoteExecArgument(targetPath)) + u"\nPath=" +
                          EscapeValue(targetDir.endsWith(u'/') ? targetDir : targetDir + u'/') +
                          u"\nIcon=" + EscapeValue(icon) + u"\nTerminal=false\n";

    const QString separator = directory.endsWith(u'/') ? QString() : QStringLiteral("/");
    QSaveFile file(directory + separator + entryName + u".desktop");
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = entry.toUtf8();
    // Desktops run a launcher only when it is marked executable.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    if (file.write(bytes) != bytes.size() || !file.setPermissions(mode)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
