/*
 * Finds the user's configuration folders and turns text into desktop entry syntax and back. Two
 * layers of syntax are kept apart: QuoteExecArgument protects one argument of a command line,
 * while EscapeValue protects a whole value within its line, so a command is quoted before it is
 * escaped. Write then puts the finished text on disk, but only when the file there differs.
 * Failures are reported through empty or false results.
 */
#include "DesktopEntry.h"

#include "Product.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <iterator>
#include <utility>

namespace DesktopEntry {

std::optional<QString> HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home))
        return std::nullopt;
    return home;
}

QString XdgBase(const char* variable, const QString& belowHome)
{
    // An unset variable reads as an empty string, which is not absolute, so it takes the same way
    // as a relative one: with HOME=/home/u, both give /home/u/.config for the configuration
    // folder.
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return value;
    const std::optional<QString> home = HomeFolder();
    return home ? *home + u'/' + belowHome : QString();
}

QString AutostartFolder()
{
    const QString config = XdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"));
    return config.isEmpty() ? QString() : config + u"/autostart";
}

namespace {

// The format's string escapes, both ways: a character, and the letter written
// after a backslash for it. A space ("\s") is escaped only where a reader
// would strip it.
constexpr std::pair<char16_t, char16_t> kEscapes[] = {
    {u'\\', u'\\'}, {u'\n', u'n'}, {u'\t', u't'}, {u'\r', u'r'}};

} // namespace

QString EscapeValue(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        const auto* found = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [c](const auto& e) { return e.first == c; });
        if (found != std::end(kEscapes)) {
            escaped += u'\\';
            escaped += QChar(found->second);
        } else {
            escaped += c;
        }
    }
    // A leading blank would be stripped by readers.
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString UnescapeValue(const QString& raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        // Stepping over the letter keeps an escaped backslash from starting another escape: \\n
        // reads as a backslash and an n, not as a line break.
        const QChar next = raw[++i];
        if (next == u's') {
            value += u' ';
            continue;
        }
        const auto* found = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                         [next](const auto& e) { return e.second == next; });
        // kEscapes is searched by its second member here and by its first in EscapeValue, so a new
        // pair serves both directions.
        value += found != std::end(kEscapes) ? QChar(found->first) : next;
    }
    return value;
}

QString QuoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // These four keep a special meaning inside double quotes and need a backslash; a percent
        // sign would begin a field code and is doubled instead.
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

QString BesideIcon(const QString& folder)
{
    const QFileInfo icon(folder + u'/' + Product::Id() + u".png");
    return icon.isFile() ? icon.absoluteFilePath() : QString();
}

bool Write(const QString& path, const QString& text, QFileDevice::Permissions permissions)
{
    const QByteArray bytes = text.toUtf8();
    // The launcher is written at every start: when it says this already, the
    // flush to disk and the change that desktops watching the folder react
    // to are spared.
    const QFileDevice::Permissions modeBits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFile current(path);
    // The sizes are compared first, so a file of another length is not read. The mask drops the
    // flags Qt adds for the current user, which would make equal modes look different.
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() &&
        current.readAll() == bytes &&
        (!permissions || (current.permissions() & modeBits) == permissions))
        return true;
    current.close();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The mode is set before the commit, so the file never appears under its name without it. On
    // failure the temporary file is discarded and the old entry stays as it was.
    if (file.write(bytes) != bytes.size() || (permissions && !file.setPermissions(permissions))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace DesktopEntry
