#include "DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopEntry {

QString XdgBase(const char* variable, const QString& belowHome)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + u'/' + belowHome;
}

QString AutostartFolder()
{
    return XdgBase("XDG_CONFIG_HOME", QStringLiteral(".config")) + u"/autostart";
}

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
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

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

QString BesideIcon(const QString& folder)
{
    const QFileInfo icon(folder + u"/vellidor.png");
    return icon.isFile() ? icon.absoluteFilePath() : QString();
}

bool Write(const QString& path, const QString& text, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || (permissions && !file.setPermissions(permissions))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace DesktopEntry
