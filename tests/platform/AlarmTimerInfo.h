#pragma once

// What the kernel shows of a process's alarm timer and privileges in /proc,
// for the wake helper's tests.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <unistd.h>

// CLOCK_REALTIME_ALARM, as fdinfo names it.
inline constexpr int kRealtimeAlarmClock = 8;

struct AlarmTimerInfo
{
    int fd = -1;
    int clockId = -1;
    qint64 valueSeconds = -1;
    qint64 valueNanoseconds = -1;
    QString settimeFlags;

    bool Disarmed() const { return valueSeconds == 0 && valueNanoseconds == 0; }
};

// The lines of a /proc file, or none.
inline QStringList ProcLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The value of "key:" in a /proc file's lines, spaces taken off.
inline QString ProcValue(const QStringList& lines, QStringView key)
{
    for (const QString& line : lines) {
        if (line.startsWith(key) && line.mid(key.size()).startsWith(u':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

// Whether this process may look at the descriptors of process pid: not at
// those of a helper that gained a file capability, unless it is root.
inline bool FilesShown(pid_t pid)
{
    return ::access(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData(), R_OK) == 0;
}

// The descriptors a process holds, by number, with what each leads to.
inline QStringList OpenFiles(pid_t pid)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    QStringList files;
    for (const QString& fd : QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name)) {
        files << fd + u" -> " + QFile::symLinkTarget(folder + u'/' + fd).section(u'/', -1);
    }
    return files;
}

// The process's one timerfd, as fdinfo tells it.
inline std::optional<AlarmTimerInfo> TimerOf(pid_t pid)
{
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(folder).entryList(QDir::Files | QDir::System)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(folder + u'/' + fd);
        if (::readlink(link.constData(), target, sizeof target - 1) <= 0 ||
            QByteArray(target) != "anon_inode:[timerfd]")
            continue;
        const QStringList info = ProcLines(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        AlarmTimerInfo timer;
        timer.fd = fd.toInt();
        timer.clockId = ProcValue(info, u"clockid").toInt();
        timer.settimeFlags = ProcValue(info, u"settime flags");
        // "(299, 445382669)"
        const QString value = ProcValue(info, u"it_value").remove(u'(').remove(u')');
        timer.valueSeconds = value.section(u',', 0, 0).trimmed().toLongLong();
        timer.valueNanoseconds = value.section(u',', 1, 1).trimmed().toLongLong();
        return timer;
    }
    return std::nullopt;
}

// The children of this process whose command is name (which the kernel
// keeps to 15 bytes).
inline QList<pid_t> ChildrenNamed(const QString& name)
{
    QList<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...", where comm may hold spaces and brackets.
        const QString text = QString::fromUtf8(stat.readAll());
        const qsizetype open = text.indexOf(u'('), close = text.lastIndexOf(u')');
        if (open < 0 || close < open)
            continue;
        const QString comm = text.mid(open + 1, close - open - 1);
        const pid_t parent = text.mid(close + 2).section(u' ', 1, 1).toInt();
        if (parent == ::getpid() && comm == name.left(15))
            children << pid;
    }
    return children;
}
