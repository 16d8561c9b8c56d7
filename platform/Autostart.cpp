/*
 * Turns starting at login on or off by writing or removing one desktop entry, and answers whether
 * it is on by reading that entry back from disk. Nothing is remembered between calls, so a change
 * made by the desktop's own settings is seen at the next query. Reading undoes writing in reverse
 * order: a value is first unescaped as a desktop file string, then split as a command line, and
 * the program found is compared with the executable by resolved path. The entry's path does not
 * depend on which copy is running, so the query and the removal both check whose entry it is.
 */
#include "Autostart.h"

#include "DesktopEntry.h"
#include "Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <optional>

namespace {

// The program an Exec value starts, as a desktop splits it; nullopt when the
// value breaks the quoting rules.
std::optional<QString> ExecProgram(const QString& exec)
{
    QString program;
    qsizetype i = 0;
    while (i < exec.size() && exec[i] == u' ')
        ++i;
    if (i < exec.size() && exec[i] == u'"') {
        for (++i;; ++i) {
            if (i >= exec.size())
                return std::nullopt;
            if (exec[i] == u'"')
                break;
            // The character after a backslash is taken as it is, past the test for the closing
            // quote: "/a\"b" yields /a"b.
            if (exec[i] == u'\\' && i + 1 < exec.size())
                ++i;
            // A doubled percent sign stands for one, so "/a/50%%" yields /a/50%.
            if (exec[i] == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%')
                ++i;
            program += exec[i];
        }
        // Arguments after the closing quote are not looked at. A value of "" gives an empty
        // program here, not nullopt, which is why StartsThis tests for both.
        return program;
    }
    // Without quotes the program ends at the first space, and a backslash has no special meaning.
    for (; i < exec.size() && exec[i] != u' '; ++i) {
        if (exec[i] == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%')
            ++i;
        program += exec[i];
    }
    return program.isEmpty() ? std::nullopt : std::optional<QString>(program);
}

// The keys of the [Desktop Entry] group, values unescaped.
std::optional<QHash<QString, QString>> ReadMainGroup(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QString> values;
    bool inGroup = false;
    // Lines are split before any value is unescaped, so an escaped line break inside a value
    // cannot cut it in two.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // The index is -1 without an equals sign and 0 with nothing before it; neither line has a
        // key.
        if (!inGroup || equals <= 0 || line.startsWith(u'#'))
            continue;
        // Blanks are trimmed before unescaping, so a leading space written as \s survives. A key
        // that occurs twice keeps its last value.
        values.insert(line.left(equals).trimmed(),
                      DesktopEntry::UnescapeValue(line.mid(equals + 1).trimmed()));
    }
    return values;
}

// What an entry must start to count as ours: the executable as the system
// names it, so a link or "a/../b" does not tell it apart.
QString Canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist; the absolute path then still
    // gives something to compare.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool StartsThis(const QHash<QString, QString>& values, const QString& executablePath)
{
    const std::optional<QString> program = ExecProgram(values.value(QStringLiteral("Exec")));
    return program && !program->isEmpty() && Canonical(*program) == Canonical(executablePath);
}

} // namespace

QString AutostartEntryPath()
{
    const QString folder = DesktopEntry::AutostartFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + Product::Name() + u".desktop";
}

bool AutostartEnabled(const QString& executablePath)
{
    if (executablePath.isEmpty())
        return false;
    const auto values = ReadMainGroup(AutostartEntryPath());
    if (!values)
        return false;
    // A desktop's settings switch an entry off rather than remove it.
    const auto isTrue = [&](const char* key) {
        return values->value(QString::fromLatin1(key)).trimmed() == u"true";
    };
    const auto isFalse = [&](const char* key) {
        return values->value(QString::fromLatin1(key)).trimmed() == u"false";
    };
    // A missing key reads as an empty string, which is neither "true" nor "false": an entry
    // without the two switches counts as on, while one without a Type does not.
    return values->value(QStringLiteral("Type")) == u"Application" && !isTrue("Hidden") &&
           !isFalse("X-GNOME-Autostart-enabled") && StartsThis(*values, executablePath);
}

bool SetAutostart(const QString& executablePath, bool enabled)
{
    const QString path = AutostartEntryPath();
    // With no folder there can be no entry, so switching off has already succeeded and switching
    // on cannot.
    if (path.isEmpty())
        return !enabled;
    if (!enabled) {
        if (!QFileInfo::exists(path))
            return true;
        // Another copy's entry is that copy's business.
        const auto values = ReadMainGroup(path);
        // An entry without a usable Exec value also counts as not ours and stays. One that cannot
        // be read at all goes on to the removal.
        if (values && !StartsThis(*values, executablePath))
            return true;
        return QFile::remove(path);
    }

    const QFileInfo target(executablePath);
    if (executablePath.isEmpty() || !target.isFile())
        return false;
    // DesktopEntry::Write creates no folders, so this one must exist first.
    if (!QDir().mkpath(DesktopEntry::AutostartFolder()))
        return false;
    QString icon = DesktopEntry::BesideIcon(target.absolutePath());
    if (icon.isEmpty())
        icon = Product::Id();
    using DesktopEntry::EscapeValue;
    // Exec is quoted first and escaped second, because a reader unescapes the value before it
    // splits the command. For /a$b the quoting gives "/a\$b" and the file holds "/a\\$b". TryExec
    // and Icon are not command lines and are only escaped.
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Version=1.0\n"
                          u"Name=" +
                          Product::Name() + u"\nName[zh_CN]=" + Product::Name() +
                          u" 闹钟\n"
                          u"Comment=Daily alarms, started at login\n"
                          u"Comment[zh_CN]=每日闹钟，登录时启动\n"
                          u"Exec=" +
                          EscapeValue(DesktopEntry::QuoteExecArgument(target.absoluteFilePath()) +
                                      u' ' + QLatin1String(kAutostartSwitch)) +
                          // The session skips the entry once the program is gone.
                          u"\nTryExec=" + EscapeValue(target.absoluteFilePath()) + u"\nIcon=" +
                          EscapeValue(icon) +
                          u"\nTerminal=false\n"
                          u"X-GNOME-Autostart-enabled=true\n";
    return DesktopEntry::Write(path, entry);
}
